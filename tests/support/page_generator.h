// Whole pages in the council's mark-up for the tests and the benchmarks: several CEST
// tables, each with a header row, data rows whose NCM cells hold one or more paragraphs, line
// breaks, chapter references and space-separated lists, and descriptions with accents, quotes and
// semicolons. The same rows and seed always give the same page.
#pragma once

#include <cstdint>
#include <string>

namespace rolvane::testing {

struct PageOptions {
  int32_t rows = 1000;  // data rows over all tables, header rows not counted
  uint64_t seed = 1;
  bool crlf = true;  // line breaks between tags and inside some descriptions
};

// The page as UTF-8 bytes, as the server would send it.
std::string GeneratePage(const PageOptions& options);

}  // namespace rolvane::testing
