/*
 * Checks the conversions between UTF-8, UTF-16 text and Windows-1252, and the search for the first
 * invalid UTF-8 byte. Most tests walk a table of inputs and expected results, with the bytes in
 * hexadecimal as the trace of a failure. The search is checked against the decoder instead of a
 * list of offsets, and its threaded form against its single-threaded form. An error in Utf8ToText
 * can therefore show up in the search tests as well.
 */
#include "core/encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace rolvane {
namespace {

// The loop variable is unsigned because a plain char may be signed, and C3 would then print as
// FFFFFFC3. The buffer holds exactly two digits, a space and the terminator.
std::string Hex(std::string_view bytes) {
  std::string out;
  char buffer[4];
  for (unsigned char b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", b);
    out += buffer;
  }
  return out;
}

TEST(Utf8ToText, DecodesValidSequences) {
  struct Case {
    std::string bytes;
    std::u16string want;
  };
  // The values sit on the edges where the sequence length changes (7F and 80, 7FF and 800, FFFF
  // and 10000) and on both sides of the surrogates. A byte order mark is kept as U+FEFF. Text with
  // a NUL is built with an explicit length, as a plain literal would end there.
  const std::vector<Case> cases = {
      {"", u""},
      {"abc", u"abc"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\x7F", u"\x7F"},
      {"\xC2\x80", u"\u0080"},
      {"\xC2\xA9", u"\u00A9"},
      {"Cap\xC3\xADtulo", u"Cap\u00EDtulo"},
      {"\xDF\xBF", u"\u07FF"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xE2\x80\x93", u"\u2013"},
      {"\xED\x9F\xBF", u"\uD7FF"},
      {"\xEE\x80\x80", u"\uE000"},
      {"\xEF\xBB\xBF", u"\uFEFF"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(Utf8ToText(c.bytes), c.want);
  }
}

TEST(Utf8ToText, EachMaximalInvalidSubpartBecomesOneReplacement) {
  struct Case {
    std::string bytes;
    std::u16string want;
  };
  // E2 80 is a valid start, so it gives one replacement and C3 A9 after it still decodes. E0 can't
  // be followed by 80, so E0 80 80 gives three. Some literals are split because a hex escape takes
  // in every hex digit that follows: "\xBFb" would be one escape.
  const std::vector<Case> cases = {
      // Stray continuation bytes and bytes that never start a sequence.
      {"\x80", u"\uFFFD"},
      {"a\xBF"
       "b",
       u"a\uFFFDb"},
      {"\x80\x80", u"\uFFFD\uFFFD"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},  // overlong "/"
      {"\xC1\xBF", u"\uFFFD\uFFFD"},
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xFF", u"\uFFFD"},
      // Truncated sequences: the valid prefix is one replacement, the next byte is read anew.
      {"\xC3", u"\uFFFD"},
      {"\xC3"
       "a",
       u"\uFFFDa"},
      {"\xE2\x80", u"\uFFFD"},
      {"\xE2\x80"
       "a",
       u"\uFFFDa"},
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"\xF0\x9F\x98"
       "a",
       u"\uFFFDa"},
      {"\xE2\x80\xC3\xA9", u"\uFFFD\u00E9"},
      // Overlong three- and four-byte forms, surrogates, beyond U+10FFFF.
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      // A Windows-1252 page read as UTF-8.
      {"Cap\xEDtulo", u"Cap\uFFFDtulo"},
      {"\xE9t\xE9", u"\uFFFDt\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(Utf8ToText(c.bytes), c.want);
  }
}

TEST(TextToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
  struct Case {
    std::u16string text;
    std::string want;
  };
  // Only a high unit directly followed by a low one forms a pair. In D83D D83D DE00 the first unit
  // is replaced and the second still pairs with DE00; in reversed order both are replaced.
  const std::vector<Case> cases = {
      {u"", ""},
      {u"abc", "abc"},
      {std::u16string(u"\0", 1), std::string("\0", 1)},
      {u"\u00A9", "\xC2\xA9"},
      {u"\u07FF", "\xDF\xBF"},
      {u"\u0800", "\xE0\xA0\x80"},
      {u"\uFFFF", "\xEF\xBF\xBF"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {std::u16string(1, char16_t{0xD83D}), "\xEF\xBF\xBD"},
      {std::u16string(1, char16_t{0xDE00}), "\xEF\xBF\xBD"},
      {std::u16string{char16_t{0xDE00}, char16_t{0xD83D}}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::u16string{char16_t{0xD83D}, u'a'},
       "\xEF\xBF\xBD"
       "a"},
      {std::u16string{char16_t{0xD83D}, char16_t{0xD83D}, char16_t{0xDE00}},
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.want));
    EXPECT_EQ(TextToUtf8(c.text), c.want);
  }
}

TEST(TextToUtf8, RoundTripsEveryCodePoint) {
  std::u16string all;
  // Takes each code point up to 0x11000 and every 0x3F-th after that, which keeps the string
  // small.
  for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x11000 ? 1 : 0x3F)) {
    // A lone surrogate is encoded as U+FFFD and would not come back as itself.
    if (cp >= 0xD800 && cp <= 0xDFFF)
      continue;
    if (cp < 0x10000) {
      all += static_cast<char16_t>(cp);
    } else {
      // For U+1F600 the offset is F600: its upper bits give 3D and so D83D, its lower ten bits
      // give 200 and so DE00.
      all += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      all += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  EXPECT_EQ(Utf8ToText(TextToUtf8(all)), all);
}

TEST(Windows1252, EveryByteAndBack) {
  // 0x80..0x9F carry the code page's own characters; its five undefined bytes keep the
  // C1 code points.
  const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                             0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char byte = static_cast<char>(b);
    const std::u16string text = Windows1252ToText(std::string_view(&byte, 1));
    ASSERT_EQ(text.size(), 1u);
    const char16_t want = (b >= 0x80 && b <= 0x9F) ? high[b - 0x80] : static_cast<char16_t>(b);
    EXPECT_EQ(text[0], want);
    // Compared with an int from 0 to 255, so bytes from 0x80 up must not come back negative.
    EXPECT_EQ(TextUnitToWindows1252(text[0]), b);
  }
  EXPECT_EQ(Windows1252ToText("Cap\xEDtulo \x96 \x80"), u"Cap\u00EDtulo \u2013 \u20AC");
  EXPECT_EQ(Windows1252ToText(""), u"");
}

TEST(Windows1252, UnitsOutsideTheCodePageBecomeQuestionMarks) {
  // U+0080 is here because byte 80 decodes to the euro sign, which leaves that code point without
  // a byte; U+0081 is absent because it keeps its own. The function sees one unit at a time, so
  // each half of a pair becomes a question mark.
  for (char16_t unit :
       {char16_t{0x0080}, char16_t{0x009F}, char16_t{0x0100}, char16_t{0x2212}, char16_t{0x4E2D},
        char16_t{0xD83D}, char16_t{0xDE00}, char16_t{0xFFFD}, char16_t{0xFFFF}}) {
    SCOPED_TRACE(static_cast<int>(unit));
    EXPECT_EQ(TextUnitToWindows1252(unit), '?');
  }
}

// The first invalid byte is where the bytes before it decode whole and the bytes from it
// decode to a replacement first.
TEST(PrimeiroByteInvalidoUtf8, FirstOffsetWhereADecodingWouldReplace) {
  // The longer inputs put the bad byte at offsets 10, 19, 21 and 31, beyond the first few bytes.
  // None may contain a real U+FFFD, which the checks below would take for a replacement.
  const std::vector<std::string> cases = {
      "",
      "abc",
      "Cap\xC3\xADtulo",
      "a\xF0\x9F\x98\x80",
      "abcdefghijklmnopqrs\xC3",
      "abcdefghijklmnopqrstu\x80",
      "\xE0\x9F\xBF",
      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xED\xA0\x80",
      "0123456789abcdef0123456789abcde\xFF",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(Hex(bytes));
    const std::optional<size_t> first = PrimeiroByteInvalidoUtf8(bytes);
    // Without an invalid byte the whole input counts as valid and must decode with no replacement.
    const size_t valid = first.value_or(bytes.size());
    EXPECT_EQ(Utf8ToText(bytes.substr(0, valid)).find(u'\uFFFD'), std::u16string::npos);
    if (first)
      EXPECT_EQ(Utf8ToText(bytes.substr(valid)).front(), u'\uFFFD');
  }
}

// By parts on threads: the same offset as on one thread, for a bad byte anywhere, also right
// at and around the places the parts are cut, and for parts that would begin inside a
// sequence.
TEST(PrimeiroByteInvalidoUtf8, OnThreadsTheSameOffset) {
  // Sequences of one to four bytes are mixed in an uneven order, so that cuts can fall inside one.
  std::string page;
  const std::string units[] = {"ab", "c\xC3\xA7", "\xE2\x80\x93", "\xF0\x9F\x98\x80", "<td>"};
  for (size_t k = 0; page.size() < (size_t{5} << 20); ++k)
    page += units[(k * 7 + k / 3) % 5];
  std::vector<size_t> places = {0, 1, page.size() / 2, page.size() - 1};
  // Five parts of 1 MiB at most on eight threads.
  for (unsigned parts : {2u, 3u, 5u}) {
    for (unsigned k = 1; k < parts; ++k) {
      // Covers the offsets from three before each cut to two after it, enough for a four-byte
      // sequence lying across it.
      for (size_t d = 0; d < 6; ++d)
        places.push_back(page.size() / parts * k + d - 3);
    }
  }
  const std::string bad[] = {"\xFF", "\x80", "\xC3", "\xED\xA0"};
  for (unsigned threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(PrimeiroByteInvalidoUtf8(page, threads), std::nullopt);
    for (const size_t place : places) {
      for (const std::string& b : bad) {
        std::string bytes = page;
        // Overwrites in place, so the other bytes keep their offsets. The expected offset isn't
        // simply place: a bad byte inside a sequence makes the start of that sequence the first
        // invalid one, hence the comparison with the single-threaded result.
        bytes.replace(place, b.size(), b);
        SCOPED_TRACE(::testing::Message() << "at " << place << ": " << Hex(b));
        // (A continuation byte put in place of another leaves the bytes valid.)
        EXPECT_EQ(PrimeiroByteInvalidoUtf8(bytes, threads), PrimeiroByteInvalidoUtf8(bytes));
      }
    }
  }
}

}  // namespace
}  // namespace rolvane
