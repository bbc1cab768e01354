/*
 * Assembles table mark-up by appending to strings, from cells up to rows and a whole table. Data
 * cells share one appending function, while header cells are written apart because their paragraph
 * class differs. Text goes in exactly as given, without escaping, so callers can pass tags and
 * entities and must escape anything else themselves.
 */
#include "tests/support/page_markup.h"

namespace rolvane::testing {

void AppendCell(std::string& out, std::string_view text) {
  out += "<td>";
  out += kParagrafo;
  out += text;
  out += "</p></td>";
}

std::string Cell(std::string_view text) {
  std::string out;
  AppendCell(out, text);
  return out;
}

void AppendHeaderRow(std::string& out, std::string_view lineBreak) {
  out += "<tr>";
  out += lineBreak;
  for (std::string_view name : {"ITEM", "CEST", "NCM/SH", "DESCRIÇÃO"}) {
    out += "<td><p class=\"TabelaSubtitulo\">";
    out += name;
    out += "</p></td>";
  }
  out += lineBreak;
  out += "</tr>";
  out += lineBreak;
}

std::string HeaderRow() {
  std::string out;
  AppendHeaderRow(out);
  return out;
}

std::string Row(std::string_view cest, std::string_view ncm, std::string_view descricao,
                std::string_view lineBreak) {
  std::string out = "<tr>";
  out += lineBreak;
  // The first element is spelled out as a string_view because the loop's list needs a single
  // element type; a bare literal beside string_views would not compile.
  for (std::string_view text : {std::string_view("1"), cest, ncm, descricao}) {
    AppendCell(out, text);
    out += lineBreak;
  }
  out += "</tr>";
  out += lineBreak;
  return out;
}

std::string RowOf(std::initializer_list<std::string_view> cells) {
  std::string out = "<tr>";
  for (std::string_view text : cells)
    AppendCell(out, text);
  out += "</tr>";
  return out;
}

// The rows go in verbatim after a header row without line breaks; an empty argument gives a table
// with the header alone.
std::string Table(std::string_view rows) {
  std::string out = "<table border=\"1\">";
  AppendHeaderRow(out);
  out += rows;
  out += "</table>";
  return out;
}

}  // namespace rolvane::testing
