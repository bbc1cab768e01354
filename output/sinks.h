// The two places a result form writes into, with the same calls, so that each form is
// written once for both programs: the command line's block of UTF-8 bytes and the window's
// lines of UTF-16 text. Fields are written one by one: the separators and quotes between
// them are ASCII, so no surrogate pair spans two writes and the bytes are those of the whole
// line encoded at once.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "core/encoding.h"
#include "core/text_ops.h"

namespace rolvane {

// Bytes encoded straight into one buffer that is handed on every 64 KiB, without a string
// per line.
class BlocoUtf8 {
 public:
  using Unit = char;
  static constexpr size_t kBloco = size_t{64} << 10;
  // Never more than three bytes per code unit (a pair's four bytes stand for two).
  static constexpr size_t kPorUnidade = 3;

  explicit BlocoUtf8(const std::function<void(std::string_view)>& addBytes)
      : addBytes_(addBytes), buffer_(kBloco + 4096, '\0') {}

  static char* Copiar(TextView text, char* w) { return WriteUtf8(text, w); }

  void Ascii(std::string_view text) {
    char* w = Room(text.size());
    used_ = static_cast<size_t>(std::copy(text.begin(), text.end(), w) - buffer_.data());
  }

  void Texto(TextView text) {
    used_ = static_cast<size_t>(Copiar(text, Room(text.size() * kPorUnidade)) - buffer_.data());
  }

  // Room for `n` bytes written straight into the block, ended by Written(end of them).
  char* Reserve(size_t n) { return Room(n); }
  void Written(const char* end) { used_ = static_cast<size_t>(end - buffer_.data()); }

  void EndLine(std::string_view end = "\n") {
    Ascii(end);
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

// Lines of text for the window's memo, handed one by one without their line end (the memo
// ends each line itself).
class TLinhasTexto {
 public:
  using Unit = char16_t;
  static constexpr size_t kPorUnidade = 1;

  explicit TLinhasTexto(const std::function<void(Text&&)>& addLine) : addLine_(addLine) {}

  static char16_t* Copiar(TextView text, char16_t* w) {
    return std::copy(text.begin(), text.end(), w);
  }

  void Ascii(std::string_view text) {
    char16_t* w = Room(text.size());
    used_ = static_cast<size_t>(std::copy(text.begin(), text.end(), w) - buffer_.data());
  }

  void Texto(TextView text) {
    used_ = static_cast<size_t>(Copiar(text, Room(text.size())) - buffer_.data());
  }

  char16_t* Reserve(size_t n) { return Room(n); }
  void Written(const char16_t* end) { used_ = static_cast<size_t>(end - buffer_.data()); }

  void EndLine(std::string_view /*end*/ = "\n") {
    if (used_ < kLinhaLonga) {
      // An exact copy, so the memo keeps no spare room per line; the buffer serves the next.
      addLine_(Text(buffer_.data(), used_));
    } else {
      // The JSON document: handed whole, as a copy would double it for a moment.
      buffer_.resize(used_);
      addLine_(std::move(buffer_));
      buffer_ = Text();
    }
    used_ = 0;
  }

  void FlushIfFull() {}
  void Flush() {}

 private:
  static constexpr size_t kLinhaLonga = size_t{1} << 16;

  char16_t* Room(size_t n) {
    if (buffer_.size() - used_ < n)
      buffer_.resize(std::max(buffer_.size() * 2, used_ + n));
    return buffer_.data() + used_;
  }

  const std::function<void(Text&&)>& addLine_;
  Text buffer_;
  size_t used_ = 0;
};

}  // namespace rolvane
