// Pieces of a page in the council's mark-up, as UTF-8, for the tests and the page generator:
// cells of one "Tabelajustificado" paragraph, rows of four cells (item number, CEST, NCM,
// description), the header row of a CEST table and a table around rows.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace rolvane::testing {

inline constexpr std::string_view kParagrafo = "<p class=\"Tabelajustificado\">";

// <td><p class="Tabelajustificado">text</p></td>
void AppendCell(std::string& out, std::string_view text);
std::string Cell(std::string_view text);

// The header row, its cells of class "TabelaSubtitulo"; `lineBreak` goes after "<tr>",
// before "</tr>" and after it.
void AppendHeaderRow(std::string& out, std::string_view lineBreak = "");
std::string HeaderRow();

// A data row; `lineBreak` goes after "<tr>" and after each cell. The item number is "1".
std::string Row(std::string_view cest, std::string_view ncm, std::string_view descricao,
                std::string_view lineBreak = "");

// <tr>, a cell for each text, </tr>: a row of any shape.
std::string RowOf(std::initializer_list<std::string_view> cells);

// <table border="1">, the header row, the rows, </table>.
std::string Table(std::string_view rows);

}  // namespace rolvane::testing
