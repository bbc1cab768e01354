// The chunked transfer coding of an answer's body, undone as the bytes arrive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_read.h"

namespace rolvane::http {

// Undoes chunked transfer coding as bytes arrive.
class ChunkedDecoder {
 public:
  void Feed(std::string_view in, platform::ByteBuffer& out);
  bool Done() const { return state_ == State::kDone; }
  bool Broken() const { return state_ == State::kBroken; }
  // The bytes of the trailer read so far, its last blank line included: they belong to the
  // answer's head, and count toward its bound.
  uint64_t TrailerBytes() const { return trailerBytes_; }

 private:
  enum class State { kSize, kData, kDataEnd, kTrailer, kDone, kBroken };
  void EndLine();
  State state_ = State::kSize;
  std::string line_;
  uint64_t remaining_ = 0;
  uint64_t trailerBytes_ = 0;
};

}  // namespace rolvane::http
