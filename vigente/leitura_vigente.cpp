#include "vigente/leitura_vigente.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <unordered_set>
#include <utility>

#include "core/bounds.h"
#include "core/encoding.h"
#include "core/errors.h"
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

// What a text really takes: its own size, and beyond the few units it holds in itself, a
// block of the heap with the allocator's rounding and overhead.
int64_t Custo(size_t unidades) {
  constexpr size_t kNoProprio = 15 / sizeof(char16_t);
  int64_t bytes = sizeof(Text);
  if (unidades > kNoProprio)
    bytes += static_cast<int64_t>(((unidades + 1) * sizeof(char16_t) + 8 + 15) & ~size_t{15});
  return bytes;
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
  // Charged with what the codes, the entries in force and the history's rows will hold, as
  // they will be allocated, before any of them is.
  int64_t usados = 0;
  FCodigos.assign(FRedacoes.size(), {});
  for (size_t i = 0; i < FRedacoes.size(); ++i) {
    const TRedacao& w = FRedacoes[i];
    const TSegmento& segmento = FSegmentos[FSegmentoDe[i]];
    const bool emVigor = EmVigor(w, FAnexos);
    const bool avisar = FComHistorico || emVigor;
    int64_t porCodigo = 0;
    if (emVigor) {
      // Its place in the order and its entry in the list (whose texts but the code are the
      // wording's own, held once), and the texts the entry is written out and compared with
      // downstream, as its own copies.
      porCodigo += static_cast<int64_t>(sizeof(std::pair<uint32_t, uint32_t>) +
                                        sizeof(TEntradaIndexada) - sizeof(Text)) +
                   static_cast<int64_t>(sizeof(TEntrada)) - 4 * static_cast<int64_t>(sizeof(Text)) +
                   Custo(w.CEST.size()) + Custo(w.Descricao.size());
    }
    if (FComHistorico) {
      // The row, its place in the sort (two indexes) and its copy in the sorted list.
      porCodigo += static_cast<int64_t>(sizeof(TLinhaHistorico) + 2 * sizeof(size_t)) -
                   static_cast<int64_t>(sizeof(Text)) * 2 + Custo(FAnexos[w.Anexo].Numero.size()) +
                   Custo(w.ItemTexto.size()) + Custo(w.CEST.size()) + Custo(w.Descricao.size()) +
                   Custo(NomeDaSituacao(w.Situacao).size()) + 2 * Custo(10) + Custo(w.Ato.size()) +
                   Custo(segmento.Codigo.size()) + Custo(segmento.Nome.size()) +
                   static_cast<int64_t>(sizeof(TLinhaHistorico));
    }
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
      for (const Text& codigo : expandido.codigos) {
        // The code's own text in the list, and once more in each entry or row that takes it.
        const int64_t codigoCusto = Custo(codigo.size());
        usados += codigoCusto + porCodigo + (emVigor ? codigoCusto : 0) +
                  (FComHistorico ? codigoCusto : 0);
      }
      if (usados > kMaxBytesDasLinhas) {
        throw ELimiteDeItensError(u"As linhas do CEST " + w.CEST + u" passam de " +
                                  FormatInteger(static_cast<int32_t>(kMaxBytesDasLinhas >> 20)) +
                                  u" MiB de entradas, o limite de uma p\u00E1gina");
      }
      for (Text& codigo : expandido.codigos)
        FCodigos[i].push_back(std::move(codigo));
    }
  }
}

void TLeituraVigente::MontarEntradas() {
  // The wordings in force, in page order, and each one's CEST's place among theirs: equal
  // CESTs share a place, so that the entries sort by a number first and by text only within
  // one CEST.
  std::vector<uint32_t> emVigor;
  for (size_t i = 0; i < FRedacoes.size(); ++i) {
    const TRedacao& w = FRedacoes[i];
    ++FRelatorio.PorSituacao[static_cast<size_t>(w.Situacao)];
    if (EmVigor(w, FAnexos) && !FCodigos[i].empty())
      emVigor.push_back(static_cast<uint32_t>(i));
  }
  const auto cestDe = [&](uint32_t i) -> const Text& { return FRedacoes[i].CEST; };
  std::vector<uint32_t> porCEST = emVigor;
  std::stable_sort(porCEST.begin(), porCEST.end(), [&](uint32_t a, uint32_t b) {
    return CompareOrdinal(cestDe(a), cestDe(b)) < 0;
  });
  std::vector<uint32_t> lugar(FRedacoes.size(), 0);
  std::vector<size_t> contagem;  // the pairs of each place
  for (size_t k = 0; k < porCEST.size(); ++k) {
    if (k == 0 || cestDe(porCEST[k]) != cestDe(porCEST[k - 1]))
      contagem.push_back(0);
    lugar[porCEST[k]] = static_cast<uint32_t>(contagem.size() - 1);
    contagem.back() += FCodigos[porCEST[k]].size();
  }
  // Sorted as (wording, code) pairs, small to move: by place, keeping the page's order (a
  // counting sort), then each place's pairs by code, stably.
  std::vector<size_t> inicio(contagem.size() + 1, 0);
  for (size_t p = 0; p < contagem.size(); ++p)
    inicio[p + 1] = inicio[p] + contagem[p];
  std::vector<std::pair<uint32_t, uint32_t>>& ordem = FOrdem;
  ordem.assign(inicio.back(), {});
  {
    std::vector<size_t> proximo(inicio.begin(), inicio.end() - 1);
    for (const uint32_t i : emVigor) {
      for (size_t c = 0; c < FCodigos[i].size(); ++c)
        ordem[proximo[lugar[i]]++] = {i, static_cast<uint32_t>(c)};
    }
  }
  const auto ncm = [&](const std::pair<uint32_t, uint32_t>& p) -> const Text& {
    return FCodigos[p.first][p.second];
  };
  const auto pelaNCM = [&](const auto& a, const auto& b) {
    return CompareOrdinal(ncm(a), ncm(b)) < 0;
  };
  for (size_t p = 0; p < contagem.size(); ++p) {
    if (contagem[p] > 1) {
      const auto de = ordem.begin() + static_cast<std::ptrdiff_t>(inicio[p]);
      std::stable_sort(de, de + static_cast<std::ptrdiff_t>(contagem[p]), pelaNCM);
    }
  }
  // A pair in force with two texts: both are kept, since nobody can tell which is meant.
  for (size_t i = 0; i < ordem.size();) {
    size_t fim = i + 1;
    while (fim < ordem.size() && lugar[ordem[fim].first] == lugar[ordem[i].first] &&
           ncm(ordem[fim]) == ncm(ordem[i]))
      ++fim;
    if (fim == i + 1) {
      i = fim;
      continue;
    }
    // A pair may come in thousands of texts: they are told apart by hashing, in page order.
    TextList textos;
    std::unordered_set<TextView> vistos;
    for (size_t k = i; k < fim; ++k) {
      const Text& descricao = FRedacoes[ordem[k].first].Descricao;
      if (vistos.insert(descricao).second)
        textos.push_back(descricao);
    }
    if (textos.size() > 1) {
      FRelatorio.ParesComTextosDiferentes.push_back(
          {cestDe(ordem[i].first), ncm(ordem[i]), std::move(textos)});
    }
    i = fim;
  }
}

const std::vector<TEntrada>& TLeituraVigente::Entradas() const {
  if (FEntradas.empty() && !FOrdem.empty()) {
    FEntradas.reserve(FOrdem.size());
    for (const auto& [i, c] : FOrdem) {
      const TRedacao& w = FRedacoes[i];
      FEntradas.push_back({w.CEST, FCodigos[i][c], w.Descricao, FSegmentos[FSegmentoDe[i]].Nome});
    }
  }
  return FEntradas;
}

std::vector<TEntrada> TLeituraVigente::TomarEntradas() {
  Entradas();
  FOrdem.clear();
  return std::move(FEntradas);
}

TListaEntradas TLeituraVigente::TomarLista(bool comSegmento) {
  // The shared texts: the segments, then each wording's CEST and description as they come.
  TextList textos;
  textos.reserve(FSegmentos.size());
  for (TSegmento& s : FSegmentos)
    textos.push_back(std::move(s.Nome));
  std::vector<uint32_t> primeiro(FRedacoes.size(), UINT32_MAX);  // a wording's CEST's index
  std::vector<TEntradaIndexada> entradas;
  entradas.reserve(FOrdem.size());
  for (const auto& [i, c] : FOrdem) {
    if (primeiro[i] == UINT32_MAX) {
      primeiro[i] = static_cast<uint32_t>(textos.size());
      textos.push_back(std::move(FRedacoes[i].CEST));
      textos.push_back(std::move(FRedacoes[i].Descricao));
    }
    entradas.push_back({primeiro[i], primeiro[i] + 1, static_cast<uint32_t>(FSegmentoDe[i]),
                        std::move(FCodigos[i][c])});
  }
  FOrdem.clear();
  FEntradas.clear();
  FCodigos.clear();
  FSegmentos.clear();
  return TListaEntradas(std::move(entradas), std::move(textos), comSegmento);
}

void TLeituraVigente::LerUtf8(std::string_view utf8) {
  FAnexos.clear();
  FRedacoes.clear();
  FCodigos.clear();
  FSegmentos.clear();
  FSegmentoDe.clear();
  FOrdem.clear();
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
      throw ETabelaVigenteError(u"Uma nota de tipo desconhecido nomeia um item: " +
                                Aspas(lida.NotasIlegiveis.front().Texto));
    }
    ResolverSituacoes(lida.Redacoes, lida.Revogacoes, FReferencia);
    FAnexos = std::move(lida.Anexos);
    if (FAnexos.empty())
      FAnexos.emplace_back();
    FRedacoes = std::move(lida.Redacoes);
    // Each segment once: Anexo I's by their code, an annex's own title for the codes Anexo I
    // does not name.
    std::map<Text, size_t> doCodigo;
    std::vector<size_t> doAnexo(FAnexos.size(), SIZE_MAX);
    FSegmentoDe.reserve(FRedacoes.size());
    for (const TRedacao& w : FRedacoes) {
      const Text codigo(TextView(w.CEST).substr(0, 2));
      auto it = doCodigo.find(codigo);
      if (it == doCodigo.end()) {
        auto segmento = lida.Segmentos.DoCEST(w.CEST);
        const size_t indice = segmento ? FSegmentos.size() : SIZE_MAX;
        if (segmento)
          FSegmentos.push_back(std::move(*segmento));
        it = doCodigo.emplace(codigo, indice).first;
      }
      size_t indice = it->second;
      if (indice == SIZE_MAX) {
        if (doAnexo[w.Anexo] == SIZE_MAX) {
          doAnexo[w.Anexo] = FSegmentos.size();
          FSegmentos.push_back({Text(), FAnexos[w.Anexo].Titulo});
        }
        indice = doAnexo[w.Anexo];
      }
      FSegmentoDe.push_back(indice);
    }
    Expandir(FEstrito);
    MontarEntradas();
  } catch (...) {
    // A failed reading leaves no part of a table behind.
    FRedacoes.clear();
    FCodigos.clear();
    FOrdem.clear();
    FEntradas.clear();
    throw;
  }
  if (FOrdem.empty() && !FAceitaVazia) {
    throw ETabelaVigenteError(
        u"A p\u00E1gina n\u00E3o tem nenhuma linha da tabela CEST em vigor (ITEM, CEST, NCM/SH, "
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
                        DataISOTexto(w.Fim), w.Ato, FSegmentos[FSegmentoDe[i]].Codigo,
                        FSegmentos[FSegmentoDe[i]].Nome});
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
