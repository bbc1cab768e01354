/*
 * Pins down the edge cases of the UTF-16 text helpers, integer parsing and formatting, and the
 * quoting of names for messages. Most tests walk a table of inputs and expected results, putting
 * the input in a trace so that a failing row can be told from the others. The searches and
 * ReplaceAll are also run on random texts against the standard library's find and the reference
 * versions. Two position conventions meet here: FindFrom, CopyRange and DeleteRange count from 1,
 * while FindText counts from 0.
 */
#include "core/text_ops.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/quoted_name.h"
#include "tests/reference/reference.h"
#include "tests/support/text_positions.h"

namespace rolvane {
namespace {

// Traces are built as narrow strings, so UTF-16 text has to be converted before it can be joined
// to them.
std::string U8(TextView text) {
  return TextToUtf8(text);
}

// With n delimiters in the text there are n + 1 parts, empty ones included: "a||b" gives "a", ""
// and "b". The exception is an empty text, which gives no parts at all rather than one empty part.
TEST(SplitText, PartsAroundEveryDelimiter) {
  struct Case {
    Text text, delimiters;
    TextList want;
  };
  const std::vector<Case> cases = {
      {u"", u"|", {}},
      {u"", u"", {}},
      {u"abc", u"|", {u"abc"}},
      {u"abc", u"", {u"abc"}},
      {u"a|b", u"|", {u"a", u"b"}},
      {u"a|", u"|", {u"a", u""}},
      {u"|a", u"|", {u"", u"a"}},
      {u"|", u"|", {u"", u""}},
      {u"a||b", u"|", {u"a", u"", u"b"}},
      {u"||", u"|", {u"", u"", u""}},
      {u" a | b ", u"|", {u" a ", u" b "}},
      // Every character of the set delimits on its own.
      {u"a|b;c", u"|;", {u"a", u"b", u"c"}},
      {u"a|;b", u";|", {u"a", u"", u"b"}},
      {u"1\u00A92\u00A9", u"\u00A9", {u"1", u"2", u""}},
  };
  for (const Case& c : cases) {
    // The brackets keep an empty delimiter set visible in the trace.
    SCOPED_TRACE(U8(c.text) + " at [" + U8(c.delimiters) + "]");
    EXPECT_EQ(SplitText(c.text, c.delimiters), c.want);
  }
}

// After a match the scan goes on behind it in the original text, so "aaa" with "aa" to "b" gives
// "ba", and "ab" with "b" to "bb" ends at "abb" instead of growing for ever. An empty pattern
// changes nothing.
TEST(ReplaceAll, LeftToRightWithoutOverlapOrRescan) {
  struct Case {
    Text text, pattern, replacement, want;
  };
  // The order of two replacements matters when one pattern is a prefix of the other: removing
  // "capitulo" first leaves "s 28", while removing "capitulos" first leaves " 28" with nothing for
  // the second call to find.
  const std::vector<Case> cases = {
      {u"aaa", u"aa", u"b", u"ba"},
      {u"aaaa", u"aa", u"b", u"bb"},
      {u"e a e", u"e", u"|", u"| a |"},
      {u"ab", u"b", u"bb", u"abb"},
      {u"abab", u"ab", u"ab", u"abab"},
      {u"xyz", u"", u"q", u"xyz"},
      {u"", u"a", u"q", u""},
      {u"abc", u"abcd", u"q", u"abc"},
      {u"abc", u"abc", u"", u""},
      {u"capitulos 28", u"capitulo", u"", u"s 28"},
      {ReplaceAll(u"capitulos 28", u"capitulos", u""), u"capitulo", u"", u" 28"},
      {u"a\r\nb\r\n", u"\r", u"", u"a\nb\n"},
      {u"<td>1</td><td>2</td>", u"</td>", u"|", u"<td>1|<td>2|"},
      {u"x</TABLE>y</table>", u"</table>", u"\u00A9", u"x</TABLE>y\u00A9"},
      // Case-sensitive, code unit by code unit.
      {u"Aa", u"a", u"b", u"Ab"},
      {u"ab", u"AB", u"x", u"ab"},
      {u"aXa", u"a", u"long", u"longXlong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text) + " /" + U8(c.pattern) + "/" + U8(c.replacement) + "/");
    EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.want);
  }
}

TEST(TrimText, StripsOnlyU0000ToU0020AtBothEnds) {
  struct Case {
    Text text, want;
  };
  const std::vector<Case> cases = {
      {u"", u""},
      {u"   ", u""},
      {u"\t\r\n", u""},
      {u"\tab\r\n", u"ab"},
      {u" a b ", u"a b"},
      {Text(u"\0x\x1F", 3), u"x"},
      {u"\u00A0a\u00A0", u"\u00A0a\u00A0"},
      {u" \u00A0a ", u"\u00A0a"},
      {u"\u3000a", u"\u3000a"},
      {u"\x21", u"\x21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    EXPECT_EQ(TrimText(c.text), c.want);
  }
}

// Positions are one-based and 0 means absent. An offset below 1 is not raised to 1 but finds
// nothing, unlike the index of CopyRange. The pattern comes before the text here, the reverse of
// FindText.
TEST(FindFrom, SmallestPositionAtOrAfterTheOffset) {
  struct Case {
    Text pattern, text;
    int32_t offset, want;
  };
  // In the table-row text the first "</tr>" starts at position 6, so offset 6 still finds it,
  // while offset 7 has passed its first character and gets the next one at 16.
  const std::vector<Case> cases = {
      {u"+", u"1+2", 0, 0},
      {u"+", u"1+2", 1, 2},
      {u"+", u"1+2", 2, 2},
      {u"+", u"1+2", 3, 0},
      {u"+", u"1+2", 4, 0},
      {u"ab", u"xab", 3, 0},
      {u"ab", u"xab", 2, 2},
      {u"ab", u"abab", 2, 3},
      {u"a", u"a", 1, 1},
      {u"", u"abc", 1, 0},
      {u"a", u"", 1, 0},
      {u"abcd", u"abc", 1, 0},
      {u"b", u"abc", -1, 0},
      {u"b", u"abc", INT32_MIN, 0},
      {u"b", u"abc", INT32_MAX, 0},
      {u"B", u"abc", 1, 0},
      {u"</tr>", u"<tr>x</tr><tr>y</tr>", 6, 6},
      {u"</tr>", u"<tr>x</tr><tr>y</tr>", 7, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.pattern) + " in " + U8(c.text) + " from " + std::to_string(c.offset));
    EXPECT_EQ(FindFrom(c.pattern, c.text, c.offset), c.want);
  }
}

// An empty pattern counts as absent, where the standard find would return the start position. A
// start beyond the end is allowed and gives npos.
TEST(FindText, ZeroBasedAndAbsentAsNpos) {
  EXPECT_EQ(FindText(u"xab", u"ab", 0), 1u);
  EXPECT_EQ(FindText(u"xab", u"ab", 1), 1u);
  EXPECT_EQ(FindText(u"xab", u"ab", 2), TextView::npos);
  EXPECT_EQ(FindText(u"xab", u"ab", 99), TextView::npos);
  EXPECT_EQ(FindText(u"xab", u"", 0), TextView::npos);
  EXPECT_EQ(FindText(u"", u"a", 0), TextView::npos);
  EXPECT_EQ(FindText(u"aab", u"ab", 0), 1u);
}

TEST(FindText, FindFromAndReplaceAllMatchAPlainScanOnLongTexts) {
  // Long enough for any block-wise scan, on a small alphabet so that near misses abound.
  const Text alphabet = u"ab<\u00A9";
  // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
  std::mt19937 rng(1252);
  for (int round = 0; round < 4000; ++round) {
    Text text(rng() % 90, u' ');
    for (char16_t& c : text)
      c = alphabet[rng() % alphabet.size()];
    // One to five units, never empty: for an empty pattern FindText and the standard find disagree
    // by design.
    Text pattern(1 + rng() % 5, u' ');
    for (char16_t& c : pattern)
      c = alphabet[rng() % alphabet.size()];
    // Ranges from 0 to size + 1, so both the end itself and one place past it are tried.
    const size_t from = rng() % (text.size() + 2);
    SCOPED_TRACE(U8(pattern) + " in " + U8(text) + " from " + std::to_string(from));
    const size_t want = from > text.size() ? TextView::npos : TextView(text).find(pattern, from);
    ASSERT_EQ(FindText(text, pattern, from), want);
    ASSERT_EQ(ReplaceAll(text, pattern, u"[]"), reference::ReplaceAll(text, pattern, u"[]"));
    // The same start in FindFrom's one-based counting; below, a match at index 0 must come back as
    // 1, which keeps 0 free to mean absent.
    const int32_t offset = static_cast<int32_t>(from) + 1;
    ASSERT_EQ(FindFrom(pattern, text, offset), want == TextView::npos ? 0 : int32_t(want) + 1);
    ASSERT_EQ(FindFrom(pattern, text, offset), reference::FindFrom(pattern, text, offset));
  }
}

// An index below 1 is raised to 1, and a count that runs past the end is cut to what is left; a
// zero or negative count gives an empty text. The INT32_MAX rows would overflow a plain 32-bit
// index + count.
TEST(CopyRange, ClampsIndexAndNeverPassesTheEnd) {
  struct Case {
    Text text;
    int32_t index, count;
    Text want;
  };
  const std::vector<Case> cases = {
      {u"abc", 0, 2, u"ab"},
      {u"abc", 2, 1, u"b"},
      {u"abc", 3, 5, u"c"},
      {u"abc", 4, 1, u""},
      {u"abc", 9, 1, u""},
      {u"abc", 2, -1, u""},
      {u"abc", 1, 0, u""},
      {u"abc", 1, 3, u"abc"},
      // The count is not reduced when the index was raised.
      {u"abcdef", -5, 2, u"ab"},
      {u"abc", INT32_MIN, INT32_MAX, u"abc"},
      {u"abc", INT32_MAX, INT32_MAX, u""},
      {u"abc", 2, INT32_MAX, u"bc"},
      {u"abc", 1, INT32_MIN, u""},
      {u"", 1, 1, u""},
      {u"", 0, 5, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text) + " " + std::to_string(c.index) + "," + std::to_string(c.count));
    EXPECT_EQ(CopyRange(c.text, c.index, c.count), c.want);
  }
}

// An index outside the text, below 1 included, deletes nothing. This differs from CopyRange: index
// 0 with count 2 copies two characters there but leaves "abcdef" whole here. An oversized count
// removes everything from the index on.
TEST(DeleteRange, RemovesWhatExistsFromTheIndex) {
  struct Case {
    Text text;
    int32_t index, count;
    Text want;
  };
  const std::vector<Case> cases = {
      {u"abcdef", 2, 3, u"aef"},
      {u"abcdef", 5, 10, u"abcd"},
      {u"abcdef", 1, 6, u""},
      {u"abcdef", 7, 1, u"abcdef"},
      {u"abcdef", 6, 1, u"abcde"},
      {u"abcdef", 1, 0, u"abcdef"},
      {u"abcdef", 1, -1, u"abcdef"},
      {u"abcdef", 0, 2, u"abcdef"},
      {u"abcdef", -3, 5, u"abcdef"},
      {u"abcdef", INT32_MIN, INT32_MAX, u"abcdef"},
      {u"abcdef", INT32_MAX, 1, u"abcdef"},
      {u"abcdef", 3, INT32_MAX, u"ab"},
      {u"", 1, 1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text) + " " + std::to_string(c.index) + "," + std::to_string(c.count));
    EXPECT_EQ(DeleteRange(c.text, c.index, c.count), c.want);
  }
}

TEST(AsciiCase, ChangesOnlyAsciiLettersAndKeepsTheLength) {
  EXPECT_EQ(AsciiLower(u"CAP\u00CDTULO"), u"cap\u00CDtulo");
  EXPECT_EQ(AsciiUpper(u"cap\u00EDtulo"), u"CAP\u00EDTULO");
  // The characters just outside A-Z and a-z catch a range check that is off by one.
  EXPECT_EQ(AsciiLower(u"@AZ[`az{"), u"@az[`az{");
  EXPECT_EQ(AsciiUpper(u"@AZ[`az{"), u"@AZ[`AZ{");
  // U+0130 has a full Unicode lowercase form of two code units, so a general case mapping could
  // change the length.
  EXPECT_EQ(AsciiLower(u"\uFF21\u0130"), u"\uFF21\u0130");
  EXPECT_EQ(AsciiLower(u""), u"");
  // The explicit length keeps the embedded U+0000 in the text; conversion must carry on past it.
  EXPECT_EQ(AsciiUpper(Text(u"a\0b", 3)), Text(u"A\0B", 3));
}

// "/" and ":" are the neighbours of "0" and "9". Fullwidth, superscript and Arabic-Indic digits
// are refused although Unicode classes them as digits.
TEST(IsAllDigits, OnlyAsciiDigitsAndNeverEmpty) {
  struct Case {
    Text text;
    bool want;
  };
  const std::vector<Case> cases = {
      {u"", false},       {u"0", true},       {u"0123456789", true}, {u"1 2", false},
      {u" 1", false},     {u"1.2", false},    {u"-1", false},        {u"\uFF11", false},
      {u"\u00B9", false}, {u"\u0661", false}, {u"12a", false},       {u"/:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    EXPECT_EQ(IsAllDigits(c.text), c.want);
  }
}

// Each code unit yields exactly one, so the length is kept: in the first row the en dash becomes a
// space between two spaces, giving three. U+0080 and U+009F turn into "?" rather than a blank
// because the code page assigns those two bytes to other characters, leaving the C1 code points
// without a byte.
TEST(RemoveAccents, FoldsThroughWindows1252AndBlanksTheRest) {
  struct Case {
    Text text, want;
  };
  const std::vector<Case> cases = {
      {u"Cap\u00EDtulos 28 \u2013 31\u00AA", u"Capitulos 28   31 "},
      {u"", u""},
      {u"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF",
       u"AAAAACEEEEIIII"},
      {u"\u00D1\u00D2\u00D3\u00D4\u00D5\u00D6\u00D9\u00DA\u00DB\u00DC", u"NOOOOOUUUU"},
      {u"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF",
       u"aaaaaceeeeiiii"},
      {u"\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F9\u00FA\u00FB\u00FC", u"nooooouuuu"},
      // Letters the table does not fold are blanked.
      {u"\u00C5\u00C6\u00D0\u00D7\u00D8\u00DD\u00DE\u00DF", u"        "},
      {u"\u00E5\u00E6\u00F0\u00F7\u00F8\u00FD\u00FE\u00FF", u"        "},
      // 0x80..0xBF of the code page: quotes, dashes, euro, no-break space, ordinals.
      {u"\u201C\u201D\u2018\u2019\u2014\u20AC\u00A0\u00BA\u00BF", u"         "},
      // Controls: backspace, LF and CR stay; tab, NUL and DEL become spaces.
      {Text(u"\b\n\r\t\0\x7F\x1F", 7), u"\b\n\r    "},
      {u" ~!09AZaz", u" ~!09AZaz"},
      // Outside Windows-1252: the substitute "?" is printable and stays.
      {u"\u0100\u4E2D\u2212", u"???"},
      // Each code unit of a surrogate pair is a character of its own.
      {u"\U0001F600", u"??"},
      // The undefined bytes of the code page carry their C1 code points and are blanked.
      {u"\u0081\u008D\u008F\u0090\u009D", u"     "},
      {u"\u0080\u009F", u"??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    const Text got = RemoveAccents(c.text);
    EXPECT_EQ(got, c.want);
  }
}

// Accepted are leading spaces, one sign, an optional "$", "x" or "0x" prefix in either case, then
// digits. Hexadecimal fills all 32 bits, so $FFFFFFFF is -1, and negating $80000000 gives
// INT32_MIN again.
TEST(ParseInteger, DecimalHexSignAndLeadingSpaces) {
  struct Case {
    Text text;
    int32_t want;
  };
  const std::vector<Case> cases = {
      {u"0", 0},
      {u"0028", 28},
      {u"  7", 7},
      {u"+7", 7},
      {u"-7", -7},
      {u" -0", 0},
      {u"2147483647", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      {u"00000000000000000000012", 12},
      {u"$1F", 31},
      {u"x1f", 31},
      {u"X1F", 31},
      {u"0x1F", 31},
      {u"0XaB", 171},
      {u"$FFFFFFFF", -1},
      {u"$7FFFFFFF", INT32_MAX},
      {u"$80000000", INT32_MIN},
      {u"-$10", -16},
      {u"-$80000000", INT32_MIN},
      {u"+0x10", 16},
      // Leading zeros are not significant digits.
      {u"$000000000FFFFFFFF", -1},
      {u"$0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    // An exception that left the loop would end the test at that row; caught here, it is recorded
    // and the remaining rows still run.
    try {
      EXPECT_EQ(ParseInteger(c.text), c.want);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// Only U+0020 may lead, so a tab or a no-break space fails, as does any trailing character.
// 2147483648 is one above the decimal limit, and $100000000 needs a 33rd bit.
TEST(ParseInteger, FailsWithTheWholeTextInTheMessage) {
  const std::vector<Text> cases = {
      u"",
      u" ",
      u"   ",
      u"-",
      u"+",
      u"$",
      u"x",
      u"0x",
      u"-$",
      u"12 ",
      u"1 2",
      u"\t1",
      u"\u00A01",
      u"- 1",
      u"+-1",
      u"--1",
      u"1.0",
      u"1,0",
      u"\uFF11",
      u"2147483648",
      u"-2147483649",
      u"99999999999999999999",
      u"$100000000",
      u"0x1G",
      u"$-1",
      u"1e3",
      u"0x 1",
      u"12a",
      Text(u"1\0", 2),
  };
  for (const Text& text : cases) {
    SCOPED_TRACE(U8(text));
    try {
      const int32_t value = ParseInteger(text);
      // Reached only when no exception was thrown, which is itself the failure.
      ADD_FAILURE() << "parsed as " << value;
    } catch (const EConvertError& e) {
      // The text is quoted untrimmed, with its spaces and even a trailing U+0000.
      EXPECT_EQ(e.Message(), u"'" + text + u"' is not a valid integer value");
    }
  }
}

// Checks the narrow what() string, where the test above checks the UTF-16 Message().
TEST(ParseInteger, MessageOfTheBoundaryExamples) {
  try {
    ParseInteger(u"2147483648");
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'2147483648' is not a valid integer value");
  }
  try {
    ParseInteger(u"");
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'' is not a valid integer value");
  }
}

TEST(FormatInteger, PlainDecimal) {
  EXPECT_EQ(FormatInteger(0), u"0");
  EXPECT_EQ(FormatInteger(-5), u"-5");
  EXPECT_EQ(FormatInteger(28), u"28");
  EXPECT_EQ(FormatInteger(1000000), u"1000000");
  EXPECT_EQ(FormatInteger(INT32_MAX), u"2147483647");
  EXPECT_EQ(FormatInteger(INT32_MIN), u"-2147483648");
  // Whatever FormatInteger writes must be read back unchanged. INT32_MIN matters most, as it has
  // no positive counterpart in 32 bits.
  for (int32_t v : {0, 1, -1, 9, 10, 99, 2815, -90011, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(ParseInteger(FormatInteger(v)), v);
  }
}

// Digits are compared as characters, so "10" comes before "9". Length decides only when one text
// is a prefix of the other.
TEST(CompareOrdinal, UnsignedCodeUnitsThenLength) {
  struct Case {
    Text a, b;
    int want;  // sign
  };
  const std::vector<Case> cases = {
      {u"", u"", 0},
      {u"", u"0", -1},
      {u"10", u"9", -1},
      {u"B", u"a", -1},
      {u"ab", u"abc", -1},
      {u"abc", u"ab", 1},
      {u"01.001.00", u"01.001.00", 0},
      {u"01.001.00", u"01.001.01", -1},
      // Unsigned code units, not code points: a surrogate orders before U+E000.
      {u"\u00FF", u"a", 1},
      {u"\uFFFF", u"\u00FF", 1},
      {Text(1, char16_t{0xD800}), u"\uE000", -1},
      {Text(u"a\0", 2), u"a", 1},
      {u"A", u"a", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.a) + " vs " + U8(c.b));
    const int got = CompareOrdinal(c.a, c.b);
    // Only the sign is tested, as the size of a nonzero result is left open; a result of 5 reduces
    // to 1.
    EXPECT_EQ((got > 0) - (got < 0), c.want);
    const int back = CompareOrdinal(c.b, c.a);
    // Swapping the arguments must reverse the sign, which a sort relies on.
    EXPECT_EQ((back > 0) - (back < 0), -c.want);
  }
}

// Line breaks are escaped so that a name cannot continue as a separate line of output. Valid UTF-8
// text stays readable, while a broken sequence is written byte by byte. Backslashes and quotes
// inside the name are left alone, so the result is meant for reading and cannot be reliably turned
// back into the name.
TEST(QuotedName, ControlCharactersAndBrokenUtf8AreEscaped) {
  const struct {
    std::string name;
    std::string want;
  } cases[] = {
      {"cest.csv", "'cest.csv'"},
      {"", "''"},
      {"C:\\Users\\Contábil\\cest.csv", "'C:\\Users\\Contábil\\cest.csv'"},
      {"a\nrolvane-cli: sucesso", "'a\\nrolvane-cli: sucesso'"},
      {"a\r\tb", "'a\\r\\tb'"},
      {std::string("nul\0x", 5), "'nul\\x00x'"},
      {"\x1b[2K\x7f", "'\\x1B[2K\\x7F'"},
      // C1 controls (U+0085 next line, U+009B the terminal's CSI); U+00A0 is kept.
      {"a\xc2\x85"
       "b\xc2\x9b"
       "c\xc2\xa0",
       "'a\\xC2\\x85b\\xC2\\x9Bc\xc2\xa0'"},
      // Not UTF-8: a Windows-1252 byte, a sequence cut short, an overlong slash.
      {"a\xe7\xe3o", "'a\\xE7\\xE3o'"},
      {"fim\xe2\x82", "'fim\\xE2\\x82'"},
      {"\xc0\xaf", "'\\xC0\\xAF'"},
      {"€ 'aspas'", "'€ 'aspas''"},
  };
  // On failure the expected form is shown, since the raw name may hold control characters.
  for (const auto& c : cases)
    EXPECT_EQ(QuotedName(c.name), c.want) << c.want;
}

}  // namespace
}  // namespace rolvane
