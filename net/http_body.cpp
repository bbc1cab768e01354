/*
 * Decides whether a body reads as UTF-8 and splits its decoded text into lines. A byte order mark
 * outranks the caller's charset, which outranks the declared type. DecodeBody hands that verdict
 * to BodyLines, and nothing is kept between calls.
 */
#include "net/http_body.h"

#include "core/ascii.h"

#include <string>

#include "core/page_text.h"
#include "net/http_bytes.h"

namespace rolvane::http {
namespace {

void AppendLine(TextList& lines, Text& current) {
  lines.push_back(std::move(current));
  // A moved-from string has no guaranteed content, so it is emptied before the next line.
  current.clear();
}

}  // namespace

bool BodyIsUtf8(std::string_view body, std::string_view contentType, BodyCharset charset) {
  if (StartsWithUtf8ByteOrderMark(body))
    return true;
  bool utf8 = charset == BodyCharset::kUtf8;
  if (charset == BodyCharset::kDeclared) {
    const std::string type = AsciiLower(TrimBytes(contentType));
    if (type.find("utf-8") != std::string::npos) {
      utf8 = true;
    } else if (type.find("xhtml+xml") != std::string::npos) {
      // The first 50 characters as Windows-1252 with every line break as CR LF: one byte is
      // one character there, and only a lone CR or LF grows into two.
      std::string head;
      for (size_t i = 0; i < body.size() && head.size() < 50; ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
          head += '\r';
          if (head.size() < 50)
            head += '\n';
          // Skipping the LF makes a CR LF pair count as two characters, not four.
          if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
            ++i;
        } else {
          head += LowerAscii(c);
        }
      }
      // The whole match must fit in those 50: after <?xml version="1.0" it ends at character 36.
      utf8 = head.find("encoding=\"utf-8\"") != std::string::npos;
    }
  }
  return utf8;
}

TextList DecodeBody(std::string_view body, std::string_view contentType, BodyCharset charset) {
  return BodyLines(body, BodyIsUtf8(body, contentType, charset));
}

TextList BodyLines(std::string_view body, bool utf8) {
  const Text text = PageText(body, utf8);

  TextList lines;
  Text current;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
      AppendLine(lines, current);
    } else if (c == u'\n') {
      AppendLine(lines, current);
    } else {
      current += c;
    }
  }
  // A final line break adds no empty line: "a\n" gives one line, "a\n\nb" three.
  if (!current.empty())
    lines.push_back(std::move(current));
  return lines;
}

}  // namespace rolvane::http
