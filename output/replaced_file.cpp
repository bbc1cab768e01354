/*
 * Parses the earlier contents of an output file back into entries, so that they can be compared or
 * reused by the caller. ArquivoAnterior fetches the old bytes from the destination and hands them
 * to a reader supplied by the caller; LerFormaTexto handles the text forms and LerPlanilhaXlsx the
 * workbook. The parsers are strict: the first departure from the expected layout refuses the whole
 * content, clears the entries gathered so far and gives a reason. A segment column is checked for
 * but not kept, since an entry read back holds just the two codes and the description.
 */
#include "output/replaced_file.h"

#include <charconv>

#include "core/bounds.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/quoted_name.h"
#include "output/escapes.h"
#include "output/json_reader.h"
#include "output/xlsx_reader.h"
#include "output/zip_archive.h"
#include "platform/file_error.h"

namespace rolvane::output {
namespace {

// The lines of a text each ended by `fim`; false when the last one lacks it.
template <typename Linha>
bool PorLinha(TextView t, TextView fim, size_t& numero, const Linha& linha) {
  size_t i = 0;
  numero = 0;
  // An empty text is accepted with `numero` at 0. On failure `numero` stays at the line that
  // failed: "a\nb" stops at 2, because "b" has no ending.
  while (i < t.size()) {
    ++numero;
    const size_t at = t.find(fim, i);
    if (at == TextView::npos || !linha(t.substr(i, at - i)))
      return false;
    i = at + fim.size();
  }
  return true;
}

// The fields are not quoted, so the first two semicolons close the codes and, with a segment, the
// last one closes the description. "01.001.00;0311.19;a;b;Seg" gives the description "a;b". If the
// last semicolon is also the second, there is no segment field and the line is refused.
bool LinhaCSV(TextView linha, bool segmento, TEntradaGravada& e) {
  const size_t a = linha.find(u';');
  if (a == TextView::npos)
    return false;
  const size_t b = linha.find(u';', a + 1);
  if (b == TextView::npos)
    return false;
  size_t fim = linha.size();
  if (segmento) {
    fim = linha.rfind(u';');
    if (fim == b)
      return false;
  }
  e = {Text(linha.substr(0, a)), Text(linha.substr(a + 1, b - a - 1)),
       Text(linha.substr(b + 1, fim - b - 1))};
  return true;
}

bool CSVSimples(TextView t, bool segmento, std::vector<TEntradaGravada>& out, size_t& linha) {
  return PorLinha(t, u"\n", linha, [&](TextView l) {
    TEntradaGravada e;
    if (!LinhaCSV(l, segmento, e))
      return false;
    out.push_back(std::move(e));
    return true;
  });
}

// RFC 4180 with ';' and CR LF, quoted fields with " doubled; the header first.
bool CSVComAspas(TextView t, bool segmento, std::vector<TEntradaGravada>& out, size_t& linha) {
  const TextView cabecalho =
      segmento ? TextView(u"CEST;NCM;Descrição;Segmento\r\n") : TextView(u"CEST;NCM;Descrição\r\n");
  // Counts records, with the header as 1; a line break inside a quoted field does not advance it.
  linha = 1;
  if (t.substr(0, cabecalho.size()) != cabecalho)
    return false;
  size_t i = cabecalho.size();
  const size_t campos = segmento ? 4 : 3;
  while (i < t.size()) {
    ++linha;
    std::vector<Text> registro;
    for (;;) {
      Text campo;
      if (i < t.size() && t[i] == u'"') {
        for (++i;; ++i) {
          if (i >= t.size())
            return false;
          if (t[i] == u'"') {
            // A doubled quote stands for one: "a""b" in quotes reads as a"b. The `continue` still
            // runs the loop's ++i, which steps past the second quote.
            if (i + 1 < t.size() && t[i + 1] == u'"') {
              campo += u'"';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          campo += t[i];
        }
      } else {
        // Stopping at a quote too means that one in the middle of an unquoted field reaches the CR
        // LF test below and is refused.
        while (i < t.size() && t[i] != u';' && t[i] != u'\r' && t[i] != u'\n' && t[i] != u'"')
          campo += t[i++];
      }
      registro.push_back(std::move(campo));
      if (i < t.size() && t[i] == u';') {
        ++i;
        continue;
      }
      // Holds for the last record as well: at the end of the text substr gives an empty view, so a
      // missing final CR LF is refused.
      if (t.substr(i, 2) != u"\r\n")
        return false;
      i += 2;
      break;
    }
    if (registro.size() != campos)
      return false;
    out.push_back({std::move(registro[0]), std::move(registro[1]), std::move(registro[2])});
  }
  return true;
}

// Other members of the object are ignored, but these three must be present and be texts. `e` is
// written only on success.
bool Textos(const TValorJson& v, TextView cest, TextView ncm, TextView descricao,
            TEntradaGravada& e) {
  const TValorJson* c = v.Membro(cest);
  const TValorJson* n = v.Membro(ncm);
  const TValorJson* d = v.Membro(descricao);
  using Tipo = TValorJson::Tipo;
  if (v.tipo != Tipo::Objeto || c == nullptr || n == nullptr || d == nullptr ||
      c->tipo != Tipo::Texto || n->tipo != Tipo::Texto || d->tipo != Tipo::Texto)
    return false;
  e = {c->texto, n->texto, d->texto};
  return true;
}

bool JsonLinhas(TextView t, std::vector<TEntradaGravada>& out, size_t& linha) {
  return PorLinha(t, u"\n", linha, [&](TextView l) {
    const std::optional<TValorJson> v = LerJson(l);
    TEntradaGravada e;
    if (!v || !Textos(*v, u"cest", u"ncm", u"descricao", e))
      return false;
    out.push_back(std::move(e));
    return true;
  });
}

// The window's document: {"ownsObjects":…,"listHelper":[…],"items":[…]|null}.
bool Documento(TextView t, std::vector<TEntradaGravada>& out) {
  const std::optional<TValorJson> v = LerJson(t);
  if (!v || v->tipo != TValorJson::Tipo::Objeto)
    return false;
  const TValorJson* itens = v->Membro(u"items");
  // The presence of "ownsObjects" is enough, whatever its value; "listHelper" is not looked at.
  if (itens == nullptr || v->Membro(u"ownsObjects") == nullptr)
    return false;
  // A null list is a valid document with no entries.
  if (itens->tipo == TValorJson::Tipo::Nulo)
    return true;
  if (itens->tipo != TValorJson::Tipo::Lista)
    return false;
  for (const TValorJson& item : itens->itens) {
    if (item.tipo == TValorJson::Tipo::Nulo)
      continue;  // an empty storage slot
    TEntradaGravada e;
    if (!Textos(item, u"cEST", u"nCM", u"descricao", e))
      return false;
    out.push_back(std::move(e));
  }
  return true;
}

// One literal of the dialect at t[i]; i moves past it.
bool LiteralSQL(TextView t, size_t& i, TDialetoSQL dialeto, Text& out) {
  if (dialeto == TDialetoSQL::SQLServer) {
    if (i >= t.size() || t[i] != u'N')
      return false;
    ++i;
  }
  if (i >= t.size() || t[i] != u'\'')
    return false;
  for (++i; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (c == u'\'') {
      if (i + 1 < t.size() && t[i + 1] == u'\'') {
        out += u'\'';
        ++i;
        continue;
      }
      ++i;
      return true;
    }
    // In MySQL a backslash must come doubled and yields one; any other escape, such as \n, is
    // refused. In the other dialects it is an ordinary character.
    if (c == u'\\' && dialeto == TDialetoSQL::MySQL) {
      if (i + 1 >= t.size() || t[i + 1] != u'\\')
        return false;
      ++i;
    }
    out += c;
  }
  return false;
}

bool Consome(TextView t, size_t& i, TextView s) {
  // `i` must not be past the end of the text, or substr throws. It moves only on a match.
  if (t.substr(i, s.size()) != s)
    return false;
  i += s.size();
  return true;
}

bool SQL(TextView t, const TOpcoesTexto& o, bool segmento, std::vector<TEntradaGravada>& out,
         size_t& linha) {
  const TextView colunas = segmento ? TextView(u" (CEST, NCM, CONTEUDO, SEGMENTO) VALUES (")
                                    : TextView(u" (CEST, NCM, CONTEUDO) VALUES (");
  size_t i = 0;
  linha = 0;
  while (i < t.size()) {
    // Counts statements, not physical lines: a literal may contain line breaks.
    ++linha;
    if (!Consome(t, i, u"INSERT INTO "))
      return false;
    // The table's name, quoted or not, as whichever options wrote it.
    const size_t at = t.find(colunas, i);
    // The search could run on into a later statement when this one lacks the column list. A quote
    // or line break in the stretch before the match shows that, and the statement is refused.
    if (at == TextView::npos || t.substr(i, at - i).find_first_of(u"'\n") != TextView::npos)
      return false;
    i = at + colunas.size();
    // Declared anew for each statement, because LiteralSQL appends.
    Text valores[4];
    const size_t n = segmento ? 4 : 3;
    for (size_t k = 0; k < n; ++k) {
      if ((k > 0 && !Consome(t, i, u", ")) || !LiteralSQL(t, i, o.dialeto, valores[k]))
        return false;
    }
    if (!Consome(t, i, u");\n"))
      return false;
    out.push_back({std::move(valores[0]), std::move(valores[1]), std::move(valores[2])});
  }
  return true;
}

// A cell's text as it was written: the workbook writes a control character as _xHHHH_.
Text CelulaXlsx(std::string_view celula) {
  std::string texto;
  texto.reserve(celula.size());
  for (size_t i = 0; i < celula.size(); ++i) {
    unsigned valor = 0;
    // An escape is 7 characters: "_x000A_" has its two digits at i + 4 and i + 5, and from_chars
    // must stop exactly at i + 6, so both have to be hexadecimal. 0A is 10, below 0x20, and
    // becomes a line feed; "_x0041_" is 65 and stays as written. Adding 6 leaves the loop's ++i to
    // pass the last underscore.
    if (celula.substr(i, 4) == "_x00" && i + 7 <= celula.size() && celula[i + 6] == '_' &&
        std::from_chars(celula.data() + i + 4, celula.data() + i + 6, valor, 16).ptr ==
            celula.data() + i + 6 &&
        valor < 0x20) {
      texto += static_cast<char>(valor);
      i += 6;
      continue;
    }
    texto += celula[i];
  }
  return Utf8ToText(texto);
}

std::string_view NomeDaForma(const TOpcoesTexto& o) {
  switch (o.forma) {
    case TFormaResultado::CSV:
      return "csv";
    case TFormaResultado::Json:
      return "json";
    case TFormaResultado::InsertInto:
      return "sql";
    case TFormaResultado::JsonLinhas:
      break;
  }
  return "jsonl";
}

}  // namespace

bool LerFormaTexto(std::string_view bytes, const TOpcoesTexto& opcoes, bool segmento,
                   std::vector<TEntradaGravada>& entradas, std::string& motivo) {
  const std::string forma(NomeDaForma(opcoes));
  // Checked before the conversion, so that the reason can give the position of the offending byte
  // in the original input.
  if (const auto invalido = PrimeiroByteInvalidoUtf8(bytes)) {
    motivo = "não é texto UTF-8 (byte " + std::to_string(*invalido) + ")";
    return false;
  }
  Text t = Utf8ToText(bytes);
  // Stays 0 for the single JSON document, and the reason then names no line.
  size_t linha = 0;
  bool ok = false;
  switch (opcoes.forma) {
    case TFormaResultado::CSV:
      if (opcoes.planilha) {
        // The spreadsheet's CSV: a byte order mark first, and an apostrophe before each
        // field that would be a formula.
        ok = t.starts_with(u"\uFEFF") &&
             CSVComAspas(TextView(t).substr(1), segmento, entradas, linha);
        // The apostrophe goes only when the text after it looks like a formula; one that belongs
        // to the description itself stays. This undoes the prefix before the entries are handed
        // over.
        for (TEntradaGravada& e : entradas) {
          for (Text* campo : {&e.CEST, &e.NCM, &e.Descricao}) {
            if (campo->size() > 1 && campo->front() == u'\'' &&
                PareceFormula(TextView(*campo).substr(1)))
              campo->erase(0, 1);
          }
        }
        break;
      }
      ok = opcoes.csvAspas ? CSVComAspas(t, segmento, entradas, linha)
                           : CSVSimples(t, segmento, entradas, linha);
      break;
    case TFormaResultado::JsonLinhas:
      ok = JsonLinhas(t, entradas, linha);
      break;
    case TFormaResultado::Json:
      ok = Documento(t, entradas);
      break;
    case TFormaResultado::InsertInto:
      ok = SQL(t, opcoes, segmento, entradas, linha);
      break;
  }
  if (!ok) {
    entradas.clear();
    const bool csv = opcoes.forma == TFormaResultado::CSV;
    motivo = "não está na forma " + forma +
             (csv && opcoes.planilha   ? " --planilha"
              : csv && opcoes.csvAspas ? " --csv-quote"
                                       : "") +
             (linha > 0 ? " (linha " + std::to_string(linha) + ")" : "");
  }
  return ok;
}

bool LerPlanilhaXlsx(std::string_view bytes, std::vector<TEntradaGravada>& entradas,
                     std::string& motivo) {
  TPlanilha planilha;
  try {
    // The archive gets its own copy of the bytes. Opening it and reading the sheet are both inside
    // the try, so an EFalhaError from either becomes a reason.
    TArquivoZip zip = TArquivoZip::DaMemoria(std::string(bytes));
    planilha = LerPrimeiraPlanilha(zip);
  } catch (const EFalhaError& e) {
    motivo = "não é uma planilha legível: " + std::string(e.what());
    return false;
  }
  auto recusar = [&](size_t linha) {
    entradas.clear();
    motivo = "não é uma planilha deste programa (linha " + std::to_string(linha) + ")";
    return false;
  };
  const std::vector<std::string>& cabecalho =
      planilha.linhas.empty() ? std::vector<std::string>{} : planilha.linhas.front();
  const std::vector<std::string> simples = {"CEST", "NCM", "Descrição"};
  const std::vector<std::string> comSegmento = {"CEST", "NCM", "Descrição", "Segmento"};
  if (cabecalho != simples && cabecalho != comSegmento)
    return recusar(1);
  for (size_t i = 1; i < planilha.linhas.size(); ++i) {
    std::vector<std::string> celulas = planilha.linhas[i];
    // A row ends at its last cell that holds something.
    if (celulas.size() > cabecalho.size())
      return recusar(i + 1);
    // Pads a short row with empty cells, so that the three indices below exist.
    celulas.resize(cabecalho.size());
    entradas.push_back({CelulaXlsx(celulas[0]), CelulaXlsx(celulas[1]), CelulaXlsx(celulas[2])});
  }
  return true;
}

TAnteriores ArquivoAnterior(
    const std::string& path, const Destino& destino,
    const std::function<bool(std::string_view, std::vector<TEntradaGravada>&, std::string&)>& ler) {
  TAnteriores anteriores;
  auto ilegivel = [&](const std::string& motivo) {
    anteriores.estado = TAnteriores::Estado::Ilegiveis;
    // Drops whatever the reader added before it failed, so an unreadable file never comes with
    // partial entries.
    anteriores.entradas.clear();
    anteriores.motivo = QuotedName(path) + " " + motivo;
    return anteriores;
  };
  try {
    // The old file of the largest table the reader makes, with room to spare.
    const platform::ReplacedBytes antigo =
        destino.LerSubstituido(static_cast<size_t>(kMaxBytesDasLinhas));
    if (antigo.kind == platform::FileKind::kOther)
      return anteriores;
    // Set before the missing-file test: a file that does not exist counts as read, with no
    // entries.
    anteriores.estado = TAnteriores::Estado::Lidas;
    if (antigo.kind == platform::FileKind::kMissing)
      return anteriores;
    std::string motivo;
    // A file of zero bytes also counts as read and empty. The reader is not called for it, since a
    // form that needs a header or an archive would refuse it.
    if (antigo.bytes.Size() > 0 && !ler(antigo.bytes.View(), anteriores.entradas, motivo))
      return ilegivel(motivo);
  } catch (const platform::FileError& e) {
    return ilegivel(e.Step() == platform::FileStep::kTooLarge
                        ? "é grande demais"
                        : "não pôde ser lido: " + std::string(e.what()));
  }
  return anteriores;
}

}  // namespace rolvane::output
