#include "vigente/leitura_vigente.h"

#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <new>
#include <utility>

#include "core/bounds.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/item_budget.h"
#include "net/http.h"
#include "vigente/cell_text.h"
#include "vigente/html_tables.h"
#include "vigente/ncm_text_expansion.h"
#include "vigente/vigente_errors.h"
#include "vigente/warning_texts.h"
#include "vigente/wording_reader.h"
#include "vigente/wording_status.h"

namespace rolvane {
namespace {

Text Aspas(TextView texto) {
  Text out = u"'";
  out += texto;
  out += u'\'';
  return out;
}

std::string SHA256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw std::bad_alloc();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

// What the rules make of one NCM text of a wording: its codes, or the text as written with
// the reason when they cannot read it (it fails, or leaves pieces that are no codes).
struct TExpandido {
  TextList codigos;
  Text motivo;
};

TExpandido Expandir(TExpansaoNCM& expansao, const Text& ncm) {
  TExpandido r;
  if (ncm.empty()) {
    r.codigos.emplace_back();  // an empty NCM cell: one entry without a code, as the exact reading
    return r;
  }
  try {
    for (Text& codigo : expansao.Expandir(ncm)) {
      if (codigo.empty())
        continue;  // a run of blanks the rules leave behind
      if (!PareceCodigoNCM(codigo)) {
        r.motivo = MotivoNaoCodigo(codigo);
        break;
      }
      r.codigos.push_back(std::move(codigo));
    }
  } catch (const EConvertError& e) {
    r.motivo = MotivoEmPortugues(e.Message());
  } catch (const EFaixaNCMError& e) {
    r.motivo = MotivoEmPortugues(e.Message());
  }
  if (!r.motivo.empty())
    r.codigos = {ncm};
  return r;
}

bool EmVigor(const TRedacao& w, const std::vector<TAnexo>& anexos) {
  return w.Situacao == TSituacao::Vigente && !anexos[w.Anexo].AParte;
}

bool Entre(const std::optional<TData>& data, TData desde, TData ate) {
  return data && *data > desde && *data <= ate;
}

}  // namespace

TLeituraVigente::TLeituraVigente() : TLeituraVigente(DownloadSettings{}) {}

TLeituraVigente::TLeituraVigente(DownloadSettings download)
    : FURL(kEnderecoVigente), FDownload(std::move(download)), FReferencia(HojeEmBrasilia()) {}

void TLeituraVigente::Ler() {
  TACBrHTTP http(FDownload);
  http.HTTPGet(FURL);
  platform::ByteBuffer corpo = http.TakeBody();
  LerBytes(corpo, http.Utf8());
}

void TLeituraVigente::LerBytes(platform::ByteBuffer& bytes, bool utf8) {
  const TBytesDoTexto pagina = BytesDoTexto(bytes.View(), utf8);
  if (pagina.utf8) {
    std::string copia;
    const std::string_view texto = Utf8DaPagina(pagina, copia);
    // Bytes that had to be mended into a copy are not needed while the copy is parsed.
    if (texto.data() == copia.data())
      bytes = platform::ByteBuffer();
    LerUtf8(texto);
    return;
  }
  // Windows-1252 (a byte order mark would have made it UTF-8): its bytes up to the first
  // NUL, rewritten as UTF-8 in the buffer grown for them.
  const size_t n = pagina.bytes.size();
  const size_t tamanho = Utf8SizeOfWindows1252(pagina.bytes);
  if (n < bytes.Size())
    bytes.Truncate(n);
  bytes.Reserve(tamanho - n);
  Windows1252ToUtf8InPlace(bytes.Data(), n, tamanho);
  bytes.Added(tamanho - n);
  LerUtf8(bytes.View());
}

void TLeituraVigente::LerBytes(TBytesDoTexto pagina) {
  std::string copia;
  LerUtf8(Utf8DaPagina(pagina, copia));
}

void TLeituraVigente::LerTexto(TextView pagina) {
  LerUtf8(TextToUtf8(pagina));
}

void TLeituraVigente::Expandir(bool estrito) {
  TExpansaoNCM expansao;
  TOrcamentoItens orcamento{kMaxBytesDasLinhas};
  FCodigos.assign(FRedacoes.size(), {});
  for (size_t i = 0; i < FRedacoes.size(); ++i) {
    const TRedacao& w = FRedacoes[i];
    const bool avisar = FComHistorico || EmVigor(w, FAnexos);
    const TextList ncms = w.NCMs.empty() ? TextList{Text()} : w.NCMs;
    for (const Text& ncm : ncms) {
      TExpandido expandido = rolvane::Expandir(expansao, ncm);
      if (!expandido.motivo.empty() && avisar) {
        if (estrito)
          throw ETabelaVigenteError(FalhaDeExpansao(w.CEST, ncm, expandido.motivo));
        FAvisos.push_back(AvisoComoEscrito(w.CEST, ncm, expandido.motivo));
        FRelatorio.NCMsComoEscritos.push_back(
            {FAnexos[w.Anexo].Numero, w.ItemTexto, w.CEST, ncm, expandido.motivo});
      }
      size_t caracteres = 0;
      for (const Text& codigo : expandido.codigos)
        caracteres += codigo.size();
      if (!orcamento.Cobrar(expandido.codigos.size(),
                            w.CEST.size() + w.Descricao.size() + FSegmentos[i].Nome.size(),
                            caracteres)) {
        throw ELimiteDeItensError(u"The rows of CEST " + w.CEST + u" make more than " +
                                  FormatInteger(static_cast<int32_t>(orcamento.LimiteMiB())) +
                                  u" MiB of items");
      }
      for (Text& codigo : expandido.codigos)
        FCodigos[i].push_back(std::move(codigo));
    }
  }
}

void TLeituraVigente::MontarEntradas() {
  for (size_t i = 0; i < FRedacoes.size(); ++i) {
    const TRedacao& w = FRedacoes[i];
    ++FRelatorio.PorSituacao[static_cast<size_t>(w.Situacao)];
    if (!EmVigor(w, FAnexos))
      continue;
    for (const Text& codigo : FCodigos[i])
      FEntradas.push_back({w.CEST, codigo, w.Descricao, FSegmentos[i].Nome});
  }
  std::stable_sort(FEntradas.begin(), FEntradas.end(), [](const TEntrada& a, const TEntrada& b) {
    const int c = CompareOrdinal(a.CEST, b.CEST);
    return c != 0 ? c < 0 : CompareOrdinal(a.NCM, b.NCM) < 0;
  });
  // A pair in force with two texts: both are kept, since nobody can tell which is meant.
  for (size_t i = 0; i < FEntradas.size();) {
    size_t fim = i + 1;
    TextList textos{FEntradas[i].Descricao};
    while (fim < FEntradas.size() && FEntradas[fim].CEST == FEntradas[i].CEST &&
           FEntradas[fim].NCM == FEntradas[i].NCM) {
      if (std::find(textos.begin(), textos.end(), FEntradas[fim].Descricao) == textos.end())
        textos.push_back(FEntradas[fim].Descricao);
      ++fim;
    }
    if (textos.size() > 1) {
      FRelatorio.ParesComTextosDiferentes.push_back(
          {FEntradas[i].CEST, FEntradas[i].NCM, std::move(textos)});
    }
    i = fim;
  }
}

void TLeituraVigente::LerUtf8(std::string_view utf8) {
  FAnexos.clear();
  FRedacoes.clear();
  FCodigos.clear();
  FSegmentos.clear();
  FEntradas.clear();
  FAvisos.clear();
  FRelatorio = TRelatorioLeitura{};
  FRelatorio.Referencia = FReferencia;
  try {
    TPaginaLida lida;
    {
      FRelatorio.SHA256 = SHA256Hex(utf8);
      FRelatorio.Bytes = utf8.size();
      TLeitorRedacoes leitor(lida, FRelatorio);
      PercorrerTabelas(utf8, leitor);
      leitor.Terminar();
    }
    if (FEstrito && !lida.NotasIlegiveis.empty()) {
      throw ETabelaVigenteError(u"A note of no kind the reading knows names an item: " +
                                Aspas(lida.NotasIlegiveis.front().Texto));
    }
    ResolverSituacoes(lida.Redacoes, lida.Revogacoes, FReferencia);
    FAnexos = std::move(lida.Anexos);
    if (FAnexos.empty())
      FAnexos.emplace_back();
    FRedacoes = std::move(lida.Redacoes);
    FSegmentos.reserve(FRedacoes.size());
    for (const TRedacao& w : FRedacoes) {
      auto segmento = lida.Segmentos.DoCEST(w.CEST);
      FSegmentos.push_back(segmento ? std::move(*segmento)
                                    : TSegmento{Text(), FAnexos[w.Anexo].Titulo});
    }
    Expandir(FEstrito);
    MontarEntradas();
  } catch (...) {
    // A failed reading leaves no part of a table behind.
    FRedacoes.clear();
    FCodigos.clear();
    FEntradas.clear();
    throw;
  }
  if (FEntradas.empty() && !FAceitaVazia) {
    throw ETabelaVigenteError(
        u"The page has no row of the CEST table in force (ITEM, CEST, NCM/SH, "
        u"DESCRI\u00C7\u00C3O)");
  }
}

THistorico TLeituraVigente::LinhasDe(const std::vector<size_t>& redacoes) const {
  THistorico linhas;
  for (const size_t i : redacoes) {
    const TRedacao& w = FRedacoes[i];
    for (const Text& codigo : FCodigos[i]) {
      linhas.push_back({FAnexos[w.Anexo].Numero, w.ItemTexto, w.CEST, codigo, w.Descricao,
                        Text(NomeDaSituacao(w.Situacao)), DataISOTexto(w.Inicio),
                        DataISOTexto(w.Fim), w.Ato, FSegmentos[i].Codigo, FSegmentos[i].Nome});
    }
  }
  // Sorted by annex (in page order), CEST and NCM; a stable sort keeps the page's order.
  std::vector<size_t> anexoDe;
  anexoDe.reserve(linhas.size());
  for (const size_t i : redacoes)
    anexoDe.insert(anexoDe.end(), FCodigos[i].size(), FRedacoes[i].Anexo);
  std::vector<size_t> ordem(linhas.size());
  for (size_t i = 0; i < ordem.size(); ++i)
    ordem[i] = i;
  std::stable_sort(ordem.begin(), ordem.end(), [&](size_t a, size_t b) {
    if (anexoDe[a] != anexoDe[b])
      return anexoDe[a] < anexoDe[b];
    const int c = CompareOrdinal(linhas[a].CEST, linhas[b].CEST);
    return c != 0 ? c < 0 : CompareOrdinal(linhas[a].NCM, linhas[b].NCM) < 0;
  });
  THistorico ordenadas;
  ordenadas.reserve(linhas.size());
  for (const size_t i : ordem)
    ordenadas.push_back(std::move(linhas[i]));
  return ordenadas;
}

THistorico TLeituraVigente::Historico() const {
  std::vector<size_t> todas(FRedacoes.size());
  for (size_t i = 0; i < todas.size(); ++i)
    todas[i] = i;
  return LinhasDe(todas);
}

THistorico TLeituraVigente::AlteracoesDesde(TData desde) const {
  std::vector<size_t> alteradas;
  for (size_t i = 0; i < FRedacoes.size(); ++i) {
    const TRedacao& w = FRedacoes[i];
    if (Entre(w.Inicio, desde, FReferencia) || Entre(w.Fim, desde, FReferencia) ||
        Entre(w.Revogacao, desde, FReferencia))
      alteradas.push_back(i);
  }
  return LinhasDe(alteradas);
}

}  // namespace rolvane
