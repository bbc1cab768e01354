/*
 * Builds HTML test pages in memory as one growing string. Random pages come from a single-use
 * writer whose one seeded generator feeds cell shapes, codes and words in turn, so adding,
 * dropping or reordering a draw changes everything after it for a given seed. Line breaks take no
 * draw, so switching them on or off leaves the drawn values alone. The second kind of page uses no
 * randomness: it repeats one fixed construct in proportion to n.
 */
#include "tests/support/page_generator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "tests/support/page_markup.h"

namespace rolvane::testing {
namespace {

// splitmix64: small, fast and the same on every platform, unlike the standard
// distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // Steps the state by an odd constant, so it passes through all 2^64 values before repeating,
  // then mixes a copy. The mixed value is not fed back into the state.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 <= result < n
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  // Below(100) gives 0 to 99, so Chance(3) holds for 0, 1 and 2; 0 never holds and 100 always
  // does.
  bool Chance(uint32_t percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

// Accents, quotes and a semicolon are among the words on purpose of coverage in descriptions.
// Words are picked by index, so reordering them changes the page a seed gives, and the declared
// size must match the list or the surplus entries would be empty.
constexpr std::array<std::string_view, 24> kWords = {
    "Catalisadores", "em",          "colmeia",     "cerâmica",     "ou",          "metálica",
    "para",          "conversores", "catalíticos", "de",           "escapamento", "veículos",
    "tubos",         "\"spray\"",   "borracha",    "vulcanizada;", "não",         "endurecida",
    "peças",         "acessórios",  "elétricos",   "ação",         "pressão",     "máquinas"};

// Keeps the last two decimal digits, zero-padded: 7 gives "07" and 123 gives "23".
void AppendTwoDigits(std::string& out, uint32_t value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// A code such as 8544.42.00, 3815.12 or 4016.
void AppendNcm(std::string& out, Random& random) {
  AppendTwoDigits(out, 1 + random.Below(97));
  AppendTwoDigits(out, random.Below(100));
  // Of the ten values, 0 and 1 stop at four digits, 2 and 3 add one group, and 4 to 9 add both, so
  // about 60% of the codes have eight digits.
  const uint32_t shape = random.Below(10);
  if (shape >= 2) {
    out += '.';
    AppendTwoDigits(out, random.Below(100));
  }
  if (shape >= 4) {
    out += '.';
    AppendTwoDigits(out, random.Below(100));
  }
}

// The text of one NCM line: mostly a code, sometimes a list or a chapter reference.
void AppendNcmLine(std::string& out, Random& random) {
  // Out of 100: 0 to 79 a single code, 80 to 89 a list of two to four codes, 90 to 95 one chapter,
  // 96 to 99 a chapter range.
  const uint32_t kind = random.Below(100);
  if (kind < 80) {
    AppendNcm(out, random);
  } else if (kind < 90) {
    const uint32_t count = 2 + random.Below(3);
    for (uint32_t i = 0; i < count; ++i) {
      if (i > 0)
        out += ' ';
      AppendNcm(out, random);
    }
  } else if (kind < 96) {
    out += "Capítulo ";
    AppendTwoDigits(out, 1 + random.Below(97));
  } else {
    out += "Capítulos ";
    // The first chapter is 1 to 90 and the last lies one to five above it, so a range always
    // ascends and ends at 95 at most, within two digits.
    const uint32_t first = 1 + random.Below(90);
    AppendTwoDigits(out, first);
    out += " a ";
    AppendTwoDigits(out, first + 1 + random.Below(5));
  }
}

// Good for one page: Write moves the buffer out at its end. The options are held by reference and
// must outlive the writer.
class PageWriter {
 public:
  PageWriter(const PageOptions& options) : options_(options), random_(options.seed) {}

  std::string Write() {
    // A negative row count is treated as zero, which still gives three tables with only their
    // header rows.
    const int32_t rows = std::max<int32_t>(options_.rows, 0);
    // One table per 400 rows, within 3 to 30: 1000 rows give 2, raised to 3; 4000 give 10; 12000
    // or more give 30.
    const int32_t tables = std::clamp<int32_t>(rows / 400, 3, 30);
    // An estimate of the size that saves reallocations; a longer page still grows the string as
    // usual.
    out_.reserve(static_cast<size_t>(rows) * 420 + 4096);
    out_ += "<!DOCTYPE html>";
    Break();
    out_ += "<html><head><meta charset=\"utf-8\"><title>Convênio ICMS 146/15</title></head>";
    Break();
    out_ += "<body><p class=\"A6-1Subtitulo\">CONVÊNIO ICMS 146, DE 11 DE DEZEMBRO DE 2015</p>";
    Break();
    int32_t written = 0;
    for (int32_t t = 0; t < tables; ++t) {
      // Shares the rows still due among the tables still to come, so the rounding evens out: 1000
      // rows over 3 tables give 333, 333 and 334. The last table divides by 1 and takes whatever
      // is left, which keeps the total exact.
      const int32_t inTable = (rows - written) / (tables - t);
      out_ += "<p class=\"A6-1Subtitulo\">ANEXO ";
      out_ += std::to_string(t + 1);
      out_ += "</p>";
      Break();
      out_ +=
          "<p class=\"Texto\">Relação de bens e mercadorias sujeitos ao regime de "
          "substituição tributária &ndash; segmento ";
      out_ += std::to_string(t + 1);
      out_ += ".</p>";
      Break();
      out_ += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\">";
      Break();
      AppendHeaderRow(out_, options_.crlf ? "\r\n" : "");
      // Item numbers run on across tables instead of restarting, since the rows already written
      // are added.
      for (int32_t r = 0; r < inTable; ++r)
        DataRow(t + 1, written + r + 1);
      written += inTable;
      out_ += "</table>";
      Break();
    }
    out_ += "<p class=\"Texto\">Este convênio entra em vigor na data de sua publicação.</p>";
    Break();
    out_ += "</body></html>";
    Break();
    // A member is not moved implicitly on return, so without the move the whole page would be
    // copied.
    return std::move(out_);
  }

 private:
  void Break() {
    if (options_.crlf)
      out_ += "\r\n";
  }

  void DataRow(int32_t segment, int32_t number) {
    char cest[16];
    // The remainders bound each field, so the text is nine characters and fits the buffer. Row
    // 1334 of table 2 starts "02.334."; the item number in the first cell keeps its full value.
    std::snprintf(cest, sizeof cest, "%02d.%03d.%02u", segment % 100, number % 1000,
                  random_.Below(100));
    out_ += "<tr>";
    Break();
    AppendCell(out_, std::to_string(number) + ".0");
    Break();
    AppendCell(out_, cest);
    Break();
    NcmCell();
    Break();
    DescriptionCell();
    Break();
    out_ += "</tr>";
    Break();
  }

  void NcmCell() {
    out_ += "<td>";
    // 70% of the cells hold one paragraph with one line, 15% one paragraph of two to four lines,
    // and 15% two to four paragraphs of one line each.
    const uint32_t shape = random_.Below(100);
    if (shape < 70) {
      out_ += kParagrafo;
      AppendNcmLine(out_, random_);
      out_ += "</p>";
    } else if (shape < 85) {
      out_ += kParagrafo;
      const uint32_t lines = 2 + random_.Below(3);
      for (uint32_t i = 0; i < lines; ++i) {
        // Half of the breaks are followed by a space, so a reader meets lines both with and
        // without leading blanks.
        if (i > 0)
          out_ += random_.Chance(50) ? "<br>" : "<br> ";
        AppendNcmLine(out_, random_);
      }
      out_ += "</p>";
    } else {
      const uint32_t paragraphs = 2 + random_.Below(3);
      for (uint32_t i = 0; i < paragraphs; ++i) {
        out_ += kParagrafo;
        AppendNcmLine(out_, random_);
        out_ += "</p>";
      }
    }
    out_ += "</td>";
  }

  void DescriptionCell() {
    out_ += "<td>";
    out_ += kParagrafo;
    // 4 to 23 words, so a description has a wrap before its tenth word and another before its
    // nineteenth, if it gets that far.
    const uint32_t words = 4 + random_.Below(20);
    for (uint32_t i = 0; i < words; ++i) {
      if (i > 0) {
        // The council's editor wraps long paragraphs.
        if (i % 9 == 0) {
          Break();
        } else {
          out_ += ' ';
        }
      }
      // About 3% of the words sit in an inline element, so the text of a cell is not always one
      // unbroken run.
      if (random_.Chance(3)) {
        out_ += "<span>";
        out_ += kWords[random_.Below(kWords.size())];
        out_ += "</span>";
      } else {
        out_ += kWords[random_.Below(kWords.size())];
      }
    }
    out_ += "</p></td>";
  }

  const PageOptions& options_;
  Random random_;
  std::string out_;
};

}  // namespace

// The temporary writer lives until the end of the full expression, so its reference to the options
// stays valid throughout Write.
std::string GeneratePage(const PageOptions& options) {
  return PageWriter(options).Write();
}

const char* VigenteShapeName(VigenteShape shape) {
  switch (shape) {
    case VigenteShape::PairInManyTexts:
      return "pair-in-many-texts";
    case VigenteShape::RevocationNamedManyTimes:
      return "revocation-named-many-times";
    case VigenteShape::ManyAttributes:
      return "many-attributes";
    case VigenteShape::NoteNamingManyItems:
      return "note-naming-many-items";
    case VigenteShape::LongAnnexTitle:
      return "long-annex-title";
    case VigenteShape::WideRanges:
      return "wide-ranges";
  }
  // Reached only by a value outside the enumerators. As the switch has no default, a compiler can
  // warn when a new shape lacks a name.
  return "";
}

// n must not be negative: the title shape converts it to an unsigned length. Zero is accepted and
// leaves the repeated part out.
std::string GenerateVigenteShape(VigenteShape shape, int32_t n) {
  // Every row carries the same CEST, so rows differ only in the item, NCM and text passed in.
  const auto linha = [](const std::string& item, const std::string& ncm, const std::string& texto) {
    return "<tr><td>" + item + "</td><td>01.001.00</td><td>" + ncm + "</td><td>" + texto +
           "</td></tr>\n";
  };
  const auto nota = [](const std::string& texto) {
    return "<tr><td colspan=\"4\"><p class=\"A8-1Remissao\">" + texto + "</p></td></tr>\n";
  };
  std::string page = "<html><body>\n<p class=\"A6-1Anexo\">ANEXO I</p>\n";
  // The long title goes in before the table opens, as a second annex paragraph after the short
  // one.
  if (shape == VigenteShape::LongAnnexTitle)
    page += "<p class=\"A6-1Anexo\">" + std::string(static_cast<size_t>(n), 'T') + "</p>\n";
  page += "<table>\n";
  switch (shape) {
    case VigenteShape::PairInManyTexts:
      for (int32_t i = 1; i <= n; ++i)
        page += linha(std::to_string(i) + ".0", "8708.29.99", "Texto " + std::to_string(i));
      break;
    case VigenteShape::RevocationNamedManyTimes: {
      // For n = 3 the list reads "1.0, 1.0, 1.0": the same item each time, not three items.
      std::string itens;
      for (int32_t i = 0; i < n; ++i)
        itens += i == 0 ? "1.0" : ", 1.0";
      page += nota("Revogados os itens " + itens +
                   " pelo Conv. ICMS 1/25, efeitos a partir de "
                   "01.01.25.");
      // Each row follows its own note with an end date, and all rows share item 1.0 and differ in
      // their text alone.
      for (int32_t i = 0; i < n; ++i) {
        page += nota("Redação anterior dada ao item 1.0, efeitos até 31.12.20.");
        page += linha("1.0", "8708.29.99", "Texto " + std::to_string(i));
      }
      break;
    }
    case VigenteShape::ManyAttributes: {
      // The attributes go on the first cell of the only row, under distinct names: n = 2 gives a0
      // and a1.
      page += "<tr><td";
      for (int32_t i = 0; i < n; ++i)
        page += " a" + std::to_string(i) + "=\"1\"";
      page += ">1.0</td><td>01.001.00</td><td>8708</td><td>Texto</td></tr>\n";
      break;
    }
    case VigenteShape::NoteNamingManyItems: {
      // For n = 3 the list reads "1.0, 2.0, 3.0", and the rows below carry the same item numbers
      // in the same order.
      std::string itens;
      for (int32_t i = 1; i <= n; ++i)
        itens += (i == 1 ? "" : ", ") + std::to_string(i) + ".0";
      page += nota("Nova redação dada aos itens " + itens +
                   " pelo Conv. ICMS 1/20, efeitos a partir de 01.01.20.");
      for (int32_t i = 1; i <= n; ++i)
        page += linha(std::to_string(i) + ".0", "8708.29.99", "Texto " + std::to_string(i));
      break;
    }
    case VigenteShape::LongAnnexTitle:
      // The number of rows is fixed here, so only the title makes the page grow with n.
      for (int32_t i = 1; i <= 300; ++i)
        page += linha(std::to_string(i) + ".0", "8708.29.99", "Texto " + std::to_string(i));
      break;
    case VigenteShape::WideRanges:
      // The range's bounds stay the same in each row, so a reader that expanded every range would
      // handle 99999 chapters n times over.
      for (int32_t i = 1; i <= n; ++i)
        page +=
            linha(std::to_string(i) + ".0", "Capítulos 1 a 99999", "Texto " + std::to_string(i));
      break;
  }
  page += "</table>\n</body></html>\n";
  return page;
}

}  // namespace rolvane::testing
