#include "formats.h"

namespace rolvane {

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

}  // namespace rolvane
