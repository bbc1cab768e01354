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

// Pages for the table in force in shapes no council page has, each made of `n` parts, whose
// reading must grow no faster than n (bench/vigente_bench.cpp, bench/vigente_shapes.sh).
enum class VigenteShape {
  PairInManyTexts,           // one (CEST, NCM) pair in n rows of n texts
  RevocationNamedManyTimes,  // one revocation naming item 1.0 n times, over n ended wordings
  ManyAttributes,            // n attributes on one tag before a data row
  NoteNamingManyItems,       // a note naming n items, then their n rows
  LongAnnexTitle,            // an annex title of n characters over 300 rows
  WideRanges,                // n rows of "Capítulos 1 a 99999"
};
inline constexpr VigenteShape kVigenteShapes[] = {
    VigenteShape::PairInManyTexts, VigenteShape::RevocationNamedManyTimes,
    VigenteShape::ManyAttributes,  VigenteShape::NoteNamingManyItems,
    VigenteShape::LongAnnexTitle,  VigenteShape::WideRanges};
// "pair-in-many-texts", "revocation-named-many-times", "many-attributes",
// "note-naming-many-items", "long-annex-title", "wide-ranges".
const char* VigenteShapeName(VigenteShape shape);
std::string GenerateVigenteShape(VigenteShape shape, int32_t n);

}  // namespace rolvane::testing
