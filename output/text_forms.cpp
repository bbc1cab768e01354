/*
 * Turns a list of entries into UTF-8 bytes in the chosen text form and hands them to a callback in
 * blocks. When the options ask for nothing beyond the window's own output, EscreverResultadoUtf8
 * does the work. Otherwise Escritor encodes field by field into a BlocoUtf8, after SemPontos has
 * taken the dots out of the codes if asked to. JSON is built as one whole text, the other forms
 * entry by entry, and a last Flush hands on the partly filled block, without which the tail would
 * be lost.
 */
#include "output/text_forms.h"

#include "output/formats.h"
#include "output/json_text.h"
#include "output/utf8_block.h"

namespace rolvane {
namespace {

// True when the window's writer gives the wanted bytes. Each option counts only for its own form:
// csvAspas set with JSON changes nothing, while SQL needs both the Padrao dialect and the table
// name exactly "CEST".
bool ComoNaJanela(const TEntradas& entradas, const TOpcoesTexto& o) {
  return entradas.Itens() != nullptr && !entradas.ComSegmento() && !o.digitos &&
         o.forma != TFormaTexto::JsonLinhas && !(o.forma == TFormaTexto::CSV && o.csvAspas) &&
         !(o.forma == TFormaTexto::SQL &&
           (o.dialeto != TDialetoSQL::Padrao || o.tabela != u"CEST"));
}

TFormaResultado FormaDaJanela(TFormaTexto forma) {
  switch (forma) {
    case TFormaTexto::Json:
      return TFormaResultado::Json;
    case TFormaTexto::SQL:
      return TFormaResultado::InsertInto;
    // JsonLinhas is here only to complete the switch, since ComoNaJanela refuses that form before
    // this is called.
    case TFormaTexto::CSV:
    case TFormaTexto::JsonLinhas:
      break;
  }
  return TFormaResultado::CSV;
}

// The entry with its codes as the options want them.
struct TCodigos {
  // The views below point either into the entry or into these two rooms, so a TCodigos must be
  // used where it was built: the views of a copy would still point into the first object's rooms.
  Text cestRoom;
  Text ncmRoom;
  TextView cest;
  TextView ncm;
  TCodigos(const TEntradaRef& e, bool digitos) {
    cest = digitos ? SemPontos(e.CEST, cestRoom) : e.CEST;
    ncm = digitos ? SemPontos(e.NCM, ncmRoom) : e.NCM;
  }
};

class Escritor {
 public:
  // Both arguments are kept by reference, here and in the block, and must outlive the writer.
  Escritor(const TOpcoesTexto& o, const std::function<void(std::string_view)>& addBytes)
      : o_(o), bloco_(addBytes) {}

  void Todas(const TEntradas& entradas) {
    switch (o_.forma) {
      case TFormaTexto::CSV:
        if (o_.csvAspas)
          CabecalhoCSV(entradas.ComSegmento());
        break;
      case TFormaTexto::Json:
        Json(entradas);
        bloco_.Flush();
        return;
      case TFormaTexto::SQL:
      case TFormaTexto::JsonLinhas:
        break;
    }
    const size_t count = entradas.Count();
    const bool segmento = entradas.ComSegmento();
    for (size_t i = 0; i < count; ++i) {
      const TEntradaRef e = entradas.At(i);
      const TCodigos codigos(e, o_.digitos);
      switch (o_.forma) {
        case TFormaTexto::CSV:
          CSV(codigos, e, segmento);
          break;
        case TFormaTexto::SQL:
          SQL(codigos, e, segmento);
          break;
        case TFormaTexto::JsonLinhas:
          JsonLinha(codigos, e, segmento);
          break;
        case TFormaTexto::Json:
          break;
      }
    }
    bloco_.Flush();
  }

 private:
  void CabecalhoCSV(bool segmento) {
    // Written with Field and not Ascii because "Descrição" has letters outside ASCII that need
    // encoding.
    bloco_.Field(segmento ? u"CEST;NCM;Descrição;Segmento" : u"CEST;NCM;Descrição", false);
    bloco_.Ascii("\r\n");
  }

  void CampoCSV(TextView text) {
    if (!o_.csvAspas) {
      bloco_.Field(text, false);
      return;
    }
    // Only a separator, a quote or a line break forces quoting: a;"b" is written as "a;""b""",
    // while a text with plain spaces stays bare.
    if (text.find_first_of(u";\"\r\n") == TextView::npos) {
      bloco_.Field(text, false);
      return;
    }
    Text quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    for (const char16_t c : text) {
      if (c == u'"')
        quoted += u'"';
      quoted += c;
    }
    quoted += u'"';
    bloco_.Field(quoted, false);
  }

  void CSV(const TCodigos& c, const TEntradaRef& e, bool segmento) {
    CampoCSV(c.cest);
    bloco_.Ascii(";");
    CampoCSV(c.ncm);
    bloco_.Ascii(";");
    CampoCSV(e.Descricao);
    if (segmento) {
      bloco_.Ascii(";");
      CampoCSV(e.Segmento);
    }
    // EndLine would write a bare LF, so the quoted form ends its line itself and then makes the
    // same check for a full block.
    if (o_.csvAspas) {
      bloco_.Ascii("\r\n");
      bloco_.FlushIfFull();
    } else {
      bloco_.EndLine();
    }
  }

  // One SQL literal of the dialect.
  void Literal(TextView text) {
    bloco_.Ascii(o_.dialeto == TDialetoSQL::SQLServer ? "N'" : "'");
    if (o_.dialeto == TDialetoSQL::MySQL && text.find(u'\\') != TextView::npos) {
      Text doubled;
      doubled.reserve(text.size() + 8);
      for (const char16_t c : text) {
        if (c == u'\\')
          doubled += u'\\';
        doubled += c;
      }
      bloco_.Field(doubled, true);
    } else {
      bloco_.Field(text, true);
    }
    bloco_.Ascii("'");
  }

  void SQL(const TCodigos& c, const TEntradaRef& e, bool segmento) {
    bloco_.Ascii("INSERT INTO ");
    bloco_.Field(o_.tabela, false);
    bloco_.Ascii(segmento ? " (CEST, NCM, CONTEUDO, SEGMENTO) VALUES ("
                          : " (CEST, NCM, CONTEUDO) VALUES (");
    Literal(c.cest);
    bloco_.Ascii(", ");
    Literal(c.ncm);
    bloco_.Ascii(", ");
    Literal(e.Descricao);
    if (segmento) {
      bloco_.Ascii(", ");
      Literal(e.Segmento);
    }
    bloco_.Ascii(");");
    bloco_.EndLine();
  }

  // A JSON string in UTF-8: only ", \ and the control characters escaped.
  void StringJson(TextView text) {
    bloco_.Ascii("\"");
    // Looks for a character to escape first, so that a plain text goes to the block without a
    // copy.
    bool plain = true;
    for (const char16_t c : text) {
      if (c < 0x20 || c == u'"' || c == u'\\') {
        plain = false;
        break;
      }
    }
    if (plain) {
      bloco_.Field(text, false);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      Text escaped;
      escaped.reserve(text.size() + 16);
      for (const char16_t c : text) {
        switch (c) {
          case u'"':
            escaped += u"\\\"";
            break;
          case u'\\':
            escaped += u"\\\\";
            break;
          case u'\n':
            escaped += u"\\n";
            break;
          case u'\r':
            escaped += u"\\r";
            break;
          case u'\t':
            escaped += u"\\t";
            break;
          case u'\b':
            escaped += u"\\b";
            break;
          case u'\f':
            escaped += u"\\f";
            break;
          default:
            if (c < 0x20) {
              escaped += u"\\u00";
              escaped += static_cast<char16_t>(kHex[c >> 4]);
              escaped += static_cast<char16_t>(kHex[c & 0xF]);
            } else {
              escaped += c;
            }
        }
      }
      bloco_.Field(escaped, false);
    }
    bloco_.Ascii("\"");
  }

  void JsonLinha(const TCodigos& c, const TEntradaRef& e, bool segmento) {
    bloco_.Ascii("{\"cest\":");
    StringJson(c.cest);
    bloco_.Ascii(",\"ncm\":");
    StringJson(c.ncm);
    bloco_.Ascii(",\"descricao\":");
    StringJson(e.Descricao);
    if (segmento) {
      bloco_.Ascii(",\"segmento\":");
      StringJson(e.Segmento);
    }
    bloco_.Ascii("}");
    bloco_.EndLine();
  }

  // The window's document, written from entries: the same members and escapes, ",null"
  // deleted all the same.
  void Json(const TEntradas& entradas) {
    // The whole document goes in as one field. At three bytes per unit, one above 23,210 units no
    // longer fits the block's first size and makes the buffer grow.
    const Text json = TextoJSONDeEntradas(entradas, o_.digitos);
    bloco_.Field(json, false);
    bloco_.EndLine();
  }

  const TOpcoesTexto& o_;
  BlocoUtf8 bloco_;
};

}  // namespace

// The first pass decides before anything is copied, so "12a.3" comes back whole and `room` stays
// untouched. The result views either `code` or `room`, so both must outlive it, and `code` must
// not lie in `room`, which is cleared before the second pass reads `code`.
TextView SemPontos(TextView code, Text& room) {
  bool dot = false;
  for (const char16_t c : code) {
    if (c == u'.') {
      dot = true;
    } else if (c < u'0' || c > u'9') {
      return code;
    }
  }
  if (!dot)
    return code;
  room.clear();
  for (const char16_t c : code) {
    if (c != u'.')
      room += c;
  }
  return room;
}

bool IdentificadorSQLValido(std::string_view name) {
  if (name.empty() || name.size() > 64)
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    // A digit is refused only in first place: "t1" passes and "1t" does not. Bytes outside ASCII,
    // such as those of accented letters, are refused everywhere.
    if (!letter && (i == 0 || c < '0' || c > '9'))
      return false;
  }
  return true;
}

void EscreverEntradasUtf8(const TEntradas& entradas, const TOpcoesTexto& opcoes,
                          const std::function<void(std::string_view)>& addBytes) {
  if (ComoNaJanela(entradas, opcoes)) {
    // Itens() can be dereferenced because ComoNaJanela has already ruled out null.
    EscreverResultadoUtf8(*entradas.Itens(), FormaDaJanela(opcoes.forma), addBytes);
    return;
  }
  Escritor(opcoes, addBytes).Todas(entradas);
}

}  // namespace rolvane
