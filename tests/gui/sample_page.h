// A small convention page in the council's mark-up, shared by the window tests and the
// picture of the window.
#pragma once

#include <string>

namespace rolvane::testing {

inline std::string GuiCell(const std::string& text) {
  return "<td><p class=\"Tabelajustificado\">" + text + "</p></td>";
}

inline std::string GuiRow(const std::string& item, const std::string& cest, const std::string& ncm,
                          const std::string& descricao) {
  return "<tr>" + GuiCell(item) + GuiCell(cest) + GuiCell(ncm) + GuiCell(descricao) + "</tr>\r\n";
}

// Three data rows out of CEST order, under a header row; the text is UTF-8.
inline std::string SamplePage() {
  return "<html><body>\r\n<table>\r\n" + GuiRow("ITEM", "CEST", "NCM/SH", "DESCRIÇÃO") +
         GuiRow("3.0", "01.003.00", "4016.93.00", "Juntas, gaxetas e semelhantes") +
         GuiRow("1.0", "01.001.00", "3815.12.10", "Catalisadores em colmeia cerâmica ou metálica") +
         GuiRow("2.0", "01.002.00", "4009.42.10", "Tubos de borracha d'água; 50% \"reforçados\"") +
         "</table>\r\n</body></html>\r\n";
}

}  // namespace rolvane::testing
