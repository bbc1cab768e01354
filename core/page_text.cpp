#include "core/page_text.h"

#include "core/encoding.h"
#include "core/scan.h"

namespace rolvane {

bool StartsWithUtf8ByteOrderMark(std::string_view bytes) {
  return bytes.substr(0, 3) == "\xEF\xBB\xBF";
}

Text PageText(std::string_view bytes, bool utf8) {
  if (StartsWithUtf8ByteOrderMark(bytes)) {
    bytes.remove_prefix(3);
    utf8 = true;
  }
  Text text = utf8 ? Utf8ToText(bytes) : Windows1252ToText(bytes);
  text.resize(FindUnit(text.data(), text.size(), u'\0'));
  return text;
}

}  // namespace rolvane
