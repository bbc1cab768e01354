#include "core/quoted_name.h"

#include <cstddef>
#include <optional>

#include "core/encoding.h"

namespace rolvane {
namespace {

void AppendHex(std::string& out, unsigned char b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[b >> 4];
  out += kDigits[b & 0xF];
}

// Valid UTF-8, with its control characters escaped.
void AppendValid(std::string& out, std::string_view valid) {
  for (size_t i = 0; i < valid.size(); ++i) {
    const auto b = static_cast<unsigned char>(valid[i]);
    if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      AppendHex(out, b);
    } else if (b == 0xC2 && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      // U+0080..U+009F, the C1 controls, which a terminal may obey. In valid UTF-8 a 0xC2
      // always leads a sequence of two.
      AppendHex(out, b);
      AppendHex(out, static_cast<unsigned char>(valid[++i]));
    } else {
      out += valid[i];
    }
  }
}

}  // namespace

std::string QuotedName(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '\'';
  while (!name.empty()) {
    const std::optional<size_t> bad = PrimeiroByteInvalidoUtf8(name);
    AppendValid(out, name.substr(0, bad.value_or(name.size())));
    if (!bad)
      break;
    AppendHex(out, static_cast<unsigned char>(name[*bad]));
    name.remove_prefix(*bad + 1);
  }
  out += '\'';
  return out;
}

}  // namespace rolvane
