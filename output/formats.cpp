/*
 * Turns a list of items into CSV lines, SQL INSERT statements or one JSON text, by two routes that
 * have to agree byte for byte. One builds a Text per line and hands it to a callback; the other
 * writes UTF-8 straight into a block buffer. A change to a separator, a column list or the quoting
 * therefore belongs in both.
 */
#include "output/formats.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "output/json_text.h"
#include "output/utf8_block.h"

namespace rolvane {

// Fields go in as they are, with no quoting; the 2 in the reserve is for the two semicolons.
Text LinhaCSV(const TRolvane& item) {
  Text line;
  line.reserve(item.CEST().size() + item.NCM().size() + item.Descricao().size() + 2);
  line += item.CEST();
  line += u';';
  line += item.NCM();
  line += u';';
  line += item.Descricao();
  return line;
}

Text AspasSQL(TextView text) {
  Text quoted;
  // Room for the outer apostrophes only; each doubled one needs a unit more. D'AGUA has 6 units,
  // reserves 8 and becomes 'D''AGUA', 9 units.
  quoted.reserve(text.size() + 2);
  quoted += u'\'';
  for (char16_t c : text) {
    if (c == u'\'')
      quoted += u'\'';
    quoted += c;
  }
  quoted += u'\'';
  return quoted;
}

Text LinhaSQL(const TRolvane& item) {
  Text line = u"INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES (";
  line += AspasSQL(item.CEST());
  line += u", ";
  line += AspasSQL(item.NCM());
  line += u", ";
  line += AspasSQL(item.Descricao());
  line += u");";
  return line;
}

void EscreverResultado(const TRolvaneItems& itens, TFormaResultado forma,
                       const std::function<void(const Text&)>& addLine) {
  // With no items, CSV and InsertInto never call addLine, while Json still calls it once.
  switch (forma) {
    case TFormaResultado::CSV: {
      const int32_t count = itens.Count();
      for (int32_t i = 0; i < count; ++i)
        addLine(LinhaCSV(itens[i]));
      break;
    }
    case TFormaResultado::Json:
      addLine(TextoJSON(itens));
      break;
    case TFormaResultado::InsertInto: {
      const int32_t count = itens.Count();
      for (int32_t i = 0; i < count; ++i)
        addLine(LinhaSQL(itens[i]));
      break;
    }
  }
}

namespace {

// After the sort the items lie in no order in memory: fetching the texts of the items a few
// lines ahead hides most of the wait for them.
inline void Adiante(const TRolvaneItems& itens, int32_t i, int32_t count) {
  // Two stages: at i = 0 the object of item 12 is fetched, and at i = 6 its texts, whose pointers
  // are read from that object.
  constexpr int32_t kAdiante = 6;
  if (i + 2 * kAdiante < count)
    __builtin_prefetch(&itens[i + 2 * kAdiante]);
  if (i + kAdiante < count) {
    const TRolvane& item = itens[i + kAdiante];
    __builtin_prefetch(item.CEST().data());
    __builtin_prefetch(item.NCM().data());
    const TextView descricao = item.Descricao();
    __builtin_prefetch(descricao.data());
    // An empty text may have no storage at all, and no pointer may step off null.
    if (descricao.size() > 32)
      __builtin_prefetch(descricao.data() + 32);
  }
}

}  // namespace

void EscreverResultadoUtf8(const TRolvaneItems& itens, TFormaResultado forma,
                           const std::function<void(std::string_view)>& addBytes) {
  BlocoUtf8 bloco(addBytes);
  const int32_t count = itens.Count();
  switch (forma) {
    case TFormaResultado::CSV:
      for (int32_t i = 0; i < count; ++i) {
        Adiante(itens, i, count);
        const TRolvane& item = itens[i];
        bloco.Field(item.CEST(), false);
        bloco.Ascii(";");
        bloco.Field(item.NCM(), false);
        bloco.Ascii(";");
        bloco.Field(item.Descricao(), false);
        bloco.EndLine();
      }
      break;
    case TFormaResultado::Json:
      // No EndLine follows here, so the JSON writer has to end its own line.
      EscreverJSONUtf8(itens, bloco);
      break;
    case TFormaResultado::InsertInto:
      for (int32_t i = 0; i < count; ++i) {
        Adiante(itens, i, count);
        const TRolvane& item = itens[i];
        // The apostrophes around the values are in these fixed pieces, where LinhaSQL gets them
        // from AspasSQL.
        bloco.Ascii("INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('");
        bloco.Field(item.CEST(), true);
        bloco.Ascii("', '");
        bloco.Field(item.NCM(), true);
        bloco.Ascii("', '");
        bloco.Field(item.Descricao(), true);
        bloco.Ascii("');");
        bloco.EndLine();
      }
      break;
  }
  // Hands on what is left in the last, partly filled block.
  bloco.Flush();
}

}  // namespace rolvane
