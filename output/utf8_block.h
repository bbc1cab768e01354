// The block of UTF-8 bytes the result forms write into: texts are encoded straight into one
// buffer that is handed on every 64 KiB, without a string per line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/encoding.h"
#include "core/scan.h"
#include "core/text_ops.h"

namespace rolvane {

// One block of output bytes. The fields of a line are encoded one by one: the separators and
// quotes between them are ASCII, so no surrogate pair spans two fields and the bytes are
// those of the whole line encoded at once.
class BlocoUtf8 {
 public:
  static constexpr size_t kBloco = size_t{64} << 10;

  explicit BlocoUtf8(const std::function<void(std::string_view)>& addBytes)
      : addBytes_(addBytes), buffer_(kBloco + 4096, '\0') {}

  void Ascii(std::string_view text) {
    char* w = Room(text.size());
    for (char c : text)
      *w++ = c;
    used_ = static_cast<size_t>(w - buffer_.data());
  }

  // With `quote`, every ' is written twice, as AspasSQL does.
  void Field(TextView text, bool quote) {
    // Never more than three bytes per unit, six for a doubled quote.
    char* w = Room(text.size() * (quote ? 6 : 3));
    if (quote) {
      // A ' is ASCII, so cutting the text at each one never splits a surrogate pair.
      for (size_t at = FindUnit(text.data(), text.size(), u'\''); at < text.size();
           at = FindUnit(text.data(), text.size(), u'\'')) {
        w = WriteUtf8(text.substr(0, at), w);
        *w++ = '\'';
        *w++ = '\'';
        text.remove_prefix(at + 1);
      }
    }
    w = WriteUtf8(text, w);
    used_ = static_cast<size_t>(w - buffer_.data());
  }

  // Room for `n` bytes written straight into the block, ended by Written(end of them).
  char* Reserve(size_t n) { return Room(n); }
  void Written(const char* end) { used_ = static_cast<size_t>(end - buffer_.data()); }

  void EndLine() {
    Ascii("\n");
    FlushIfFull();
  }

  void FlushIfFull() {
    if (used_ >= kBloco)
      Flush();
  }

  void Flush() {
    if (used_ > 0)
      addBytes_(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  char* Room(size_t n) {
    if (buffer_.size() - used_ < n) {
      Flush();
      if (buffer_.size() < n)
        buffer_.resize(n);
    }
    return buffer_.data() + used_;
  }

  const std::function<void(std::string_view)>& addBytes_;
  std::string buffer_;
  size_t used_ = 0;
};

}  // namespace rolvane
