#include "vigente/leitura_vigente.h"

#include <algorithm>
#include <utility>

#include "core/bounds.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/item_budget.h"
#include "net/http.h"
#include "reading/leitura_cest.h"
#include "vigente/cell_text.h"
#include "vigente/expansao_ncm.h"
#include "vigente/html_tables.h"
#include "vigente/vigente_errors.h"

namespace rolvane {
namespace {

// The cells of a data row, in order.
enum Coluna : size_t { kItem = 0, kCEST = 1, kNCM = 2, kDescricao = 3, kColunas = 4 };

Text Juntar(const TextList& paragrafos) {
  Text texto;
  for (const Text& p : paragrafos) {
    if (!texto.empty())
      texto += u' ';
    texto += p;
  }
  return texto;
}

bool EhLetra(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

bool EhMinuscula(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

// A segment's name on the council's pages is written in capitals ("AUTOPEÇAS"); notes
// between the heading and the table are not.
bool PareceNomeDeSegmento(TextView texto) {
  return std::any_of(texto.begin(), texto.end(), EhLetra) &&
         std::none_of(texto.begin(), texto.end(), EhMinuscula);
}

bool EhSeparador(char16_t c) {
  return c == u' ' || c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u':' || c == u'.';
}

// "ANEXO I", "ANEXO XXVI - BEBIDAS", "ANEXO ÚNICO": the annex's number in `numero`, what
// follows it in `resto`.
bool LerCabecalhoAnexo(TextView texto, Text& numero, Text& resto) {
  constexpr TextView kAnexo = u"ANEXO ";
  if (texto.substr(0, kAnexo.size()) != kAnexo)
    return false;
  size_t fim = kAnexo.size();
  for (TextView unico : {TextView(u"\u00DANICO"), TextView(u"UNICO")}) {
    if (texto.substr(fim, unico.size()) == unico)
      fim += unico.size();
  }
  if (fim == kAnexo.size()) {
    while (fim < texto.size() && (TextView(u"IVXLCDM").find(texto[fim]) != TextView::npos ||
                                  (texto[fim] >= u'0' && texto[fim] <= u'9')))
      ++fim;
  }
  if (fim == kAnexo.size() || (fim < texto.size() && !EhSeparador(texto[fim])))
    return false;
  numero = Text(texto.substr(0, fim));
  size_t inicio = fim;
  while (inicio < texto.size() && EhSeparador(texto[inicio]))
    ++inicio;
  resto = Text(texto.substr(inicio));
  return true;
}

Text Aspas(TextView texto) {
  Text out = u"'";
  out += texto;
  out += u'\'';
  return out;
}

// Turns the walk's rows into entries, and its headings into segments.
class Montagem : public TOuvinteTabelas {
 public:
  Montagem(bool estrito, std::vector<TEntradaVigente>& entradas, TextList& avisos)
      : estrito_(estrito), entradas_(entradas), avisos_(avisos) {}

  void Tabela() override { aguardandoNome_ = false; }

  bool Linha(const TLinhaHTML& linha) override {
    if (linha.Celulas.size() < kColunas)
      return false;
    const Text cest = Juntar(linha.Celulas[kCEST].Paragrafos);
    if (!PareceCEST(cest))
      return false;
    aguardandoNome_ = false;
    if (linha.Anterior)
      return true;
    const TextList& ncms = linha.Celulas[kNCM].Paragrafos;
    const Text descricao = Juntar(linha.Celulas[kDescricao].Paragrafos);
    if (EhRevogado(descricao) || (!ncms.empty() && EhRevogado(ncms.front())))
      return true;
    Adicionar(cest, ncms, descricao);
    return true;
  }

  void Paragrafo(TextView texto) override {
    Text numero;
    Text resto;
    if (LerCabecalhoAnexo(texto, numero, resto)) {
      numero_ = std::move(numero);
      nome_.clear();
      aguardandoNome_ = true;
      texto = resto;
    }
    if (aguardandoNome_ && PareceNomeDeSegmento(texto)) {
      nome_ = Text(texto);
      aguardandoNome_ = false;
    }
  }

 private:
  Text Segmento() const {
    Text segmento = numero_;
    if (!nome_.empty()) {
      segmento += u" - ";
      segmento += nome_;
    }
    return segmento;
  }

  // The codes an NCM text names; an entry the rules cannot read (it fails, or leaves
  // pieces that are no codes) stays as written, with a warning, or fails when strict.
  TextList Codigos(const Text& cest, const Text& ncm) {
    Text motivo;
    TextList codigos;
    try {
      for (Text& codigo : expansao_.Expandir(ncm)) {
        if (codigo.empty())
          continue;  // a run of blanks the rules leave behind
        if (!PareceCodigoNCM(codigo)) {
          motivo = u"it expands to " + Aspas(codigo) + u", which is no NCM code";
          break;
        }
        codigos.push_back(std::move(codigo));
      }
    } catch (const EConvertError& e) {
      motivo = e.Message();
    } catch (const EFaixaNCMError& e) {
      motivo = e.Message();
    }
    if (motivo.empty())
      return codigos;
    const Text sobre = u"CEST " + cest + u": NCM entry " + Aspas(ncm);
    if (estrito_)
      throw ETabelaVigenteError(sobre + u" cannot be expanded: " + motivo);
    avisos_.push_back(sobre + u" kept as written: " + motivo);
    return {ncm};
  }

  void Adicionar(const Text& cest, const TextList& ncms, const Text& descricao) {
    const Text segmento = Segmento();
    for (const Text& ncm : ncms) {
      const TextList codigos = Codigos(cest, ncm);
      size_t caracteres = 0;
      for (const Text& codigo : codigos)
        caracteres += codigo.size();
      if (!orcamento_.Cobrar(codigos.size(), cest.size() + descricao.size() + segmento.size(),
                             caracteres)) {
        throw ELimiteDeItensError(u"The rows of CEST " + cest + u" make more than " +
                                  FormatInteger(static_cast<int32_t>(orcamento_.LimiteMiB())) +
                                  u" MiB of items");
      }
      for (const Text& codigo : codigos)
        entradas_.push_back({cest, codigo, descricao, segmento});
    }
  }

  bool estrito_;
  std::vector<TEntradaVigente>& entradas_;
  TextList& avisos_;
  TExpansaoNCM expansao_;
  TOrcamentoItens orcamento_{kMaxBytesDasLinhas};
  Text numero_;
  Text nome_;
  bool aguardandoNome_ = false;
};

}  // namespace

TLeituraVigente::TLeituraVigente() : FURL(kEnderecoPadrao) {}

void TLeituraVigente::Ler() {
  TACBrHTTP http;
  http.HTTPGet(FURL);
  // The line breaks are white space between words here, not nothing as in the exact
  // reading.
  size_t total = 0;
  for (const Text& linha : http.RespHTTP())
    total += linha.size() + 1;
  Text pagina;
  pagina.reserve(total);
  for (const Text& linha : http.RespHTTP()) {
    pagina += linha;
    pagina += u'\n';
  }
  LerTexto(pagina);
}

void TLeituraVigente::LerTexto(TextView pagina) {
  FEntradas.clear();
  FAvisos.clear();
  try {
    Montagem montagem(FEstrito, FEntradas, FAvisos);
    PercorrerTabelas(TextToUtf8(pagina), montagem);
  } catch (...) {
    // A failed reading leaves no part of a table behind.
    FEntradas.clear();
    throw;
  }
  if (FEntradas.empty() && !FAceitaVazia) {
    throw ETabelaVigenteError(
        u"The page has no row of the CEST table in force (ITEM, CEST, NCM/SH, "
        u"DESCRI\u00C7\u00C3O)");
  }
  std::stable_sort(FEntradas.begin(), FEntradas.end(),
                   [](const TEntradaVigente& a, const TEntradaVigente& b) {
                     const int c = CompareOrdinal(a.CEST, b.CEST);
                     return c != 0 ? c < 0 : CompareOrdinal(a.NCM, b.NCM) < 0;
                   });
}

}  // namespace rolvane
