// Bytes to the page's text: the rule the download and a saved page share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/page_text.h"

namespace rolvane {
namespace {

// Checks how a page's bytes become text: whole, converted in place from Windows-1252, and as a
// UTF-8 view that copies only when it must. The plain conversion is tested case by case, and the
// other two are then held to the same text.
TEST(PageText, ByteOrderMarkCharsetAndFirstNul) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
    Text want;
  };
  using namespace std::string_literals;
  // A leading byte order mark overrides the flag, so C3 A7 after it is one "ç" even when the page
  // is declared as not UTF-8. The s suffix keeps the zero bytes that a plain literal would end at.
  const std::vector<Case> cases = {
      {"UTF-8",
       "Pe\xC3\xA7"
       "as",
       true, u"Peças"},
      {"Windows-1252",
       "Pe\xE7"
       "as \x80",
       false, u"Peças €"},
      {"a byte order mark is dropped", "\xEF\xBB\xBFx", true, u"x"},
      {"a byte order mark makes the page UTF-8", "\xEF\xBB\xBF\xC3\xA7", false, u"ç"},
      {"only the first mark goes", "\xEF\xBB\xBF\xEF\xBB\xBFx", true, u"\uFEFFx"},
      {"a cut mark is text", "\xEF\xBBx", true, u"\uFFFDx"},
      {"a cut mark in Windows-1252", "\xEF\xBBx", false, u"ï»x"},
      {"cut at the first U+0000", "a\0b\0c"s, true, u"a"},
      {"cut after the mark", "\xEF\xBB\xBF\0x"s, false, u""},
      {"line breaks stay", "a\r\nb", false, u"a\r\nb"},
      {"empty", "", true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextToUtf8(PageText(c.bytes, c.utf8)), TextToUtf8(c.want));
  }
}

TEST(PageText, Windows1252BecomesUtf8InPlace) {
  std::string every;
  for (int b = 0; b < 256; ++b)
    every += static_cast<char>(b);
  // The 256 byte values cover each one-byte input; doubling them also puts the highest byte before
  // the lowest.
  for (const std::string& bytes : {std::string(), std::string("abc"), every, every + every}) {
    const std::string want = TextToUtf8(Windows1252ToText(bytes));
    const size_t size = Utf8SizeOfWindows1252(bytes);
    ASSERT_EQ(size, want.size());
    std::string buffer = bytes;
    // The buffer must already have its final size, with the source bytes at its front, because the
    // conversion widens them within the same memory.
    buffer.resize(size, '?');
    Windows1252ToUtf8InPlace(buffer.data(), bytes.size(), size);
    EXPECT_EQ(buffer, want);
  }
}

TEST(PageText, Utf8DaPaginaIsTheTextInUtf8AndCopiesOnlyWhatItConverts) {
  // Long enough that the conversion's blocks end inside a sequence.
  const std::string longo(70000, 'a');
  // In the case across a block's end, 65535 letters put E2 at the last place of the first 65536
  // bytes and 82 in the next.
  const struct {
    const char* name;
    std::string bytes;
    bool utf8, inPlace;
  } cases[] = {
      {"valid UTF-8", "Pe\xC3\xA7" + longo + "\xF0\x9F\x98\x80", true, true},
      {"valid UTF-8 after its mark", "\xEF\xBB\xBFPe\xC3\xA7", false, true},
      {"invalid UTF-8", "a\xC3(\xED\xA0\x80z\xF4\x90\x80\x80", true, false},
      {"invalid across a block's end", longo.substr(0, 65535) + "\xE2\x82" + longo + "\xE2", true,
       false},
      {"Windows-1252", "Pe\xE7" + longo + "as \x80\x81", false, false},
      {"empty", "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TBytesDoTexto bytes = BytesDoTexto(c.bytes, c.utf8);
    std::string copia;
    // The view may point into the page or into copia, so both must outlive it.
    const std::string_view got = Utf8DaPagina(bytes, copia);
    EXPECT_EQ(got, TextToUtf8(PageText(c.bytes, c.utf8)));
    // The same address proves nothing was copied. After a mark the bytes already start past it.
    EXPECT_EQ(got.data() == bytes.bytes.data(), c.inPlace);
  }
}

}  // namespace
}  // namespace rolvane
