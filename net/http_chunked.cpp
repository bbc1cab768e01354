/*
 * Turns a chunked body, fed in pieces of any size, into its plain bytes. Feed copies chunk data
 * straight to the output and gathers everything else in line_ up to a LF, when EndLine reads the
 * line by the current state and picks the next one. The state, the partial line and the bytes
 * still due stay in the object, so a chunk or a line may span calls. Input after the done or
 * broken state is ignored.
 */
#include "net/http_chunked.h"

#include "core/ascii.h"

#include <algorithm>

#include "net/http_bytes.h"

namespace rolvane::http {

void ChunkedDecoder::EndLine() {
  if (!line_.empty() && line_.back() == '\r')
    line_.pop_back();
  switch (state_) {
    case State::kSize: {
      const std::string_view size = TrimBytes(std::string_view(line_).substr(0, line_.find(';')));
      // Any number of hex digits is the grammar's; the bound is on the size they give.
      constexpr uint64_t kMaxChunk = (uint64_t{1} << 60) - 1;
      if (size.empty()) {
        state_ = State::kBroken;
        break;
      }
      uint64_t n = 0;
      for (char c : size) {
        const int digit = HexDigitValue(c);
        // Tested before multiplying, so n stays within kMaxChunk and cannot wrap: "1A" gives 1,
        // then 1 * 16 + 10 = 26.
        if (digit < 0 || n > (kMaxChunk - static_cast<uint64_t>(digit)) / 16) {
          state_ = State::kBroken;
          break;
        }
        n = n * 16 + static_cast<uint64_t>(digit);
      }
      if (state_ == State::kBroken)
        break;
      remaining_ = n;
      state_ = n == 0 ? State::kTrailer : State::kData;
      break;
    }
    case State::kDataEnd:
      state_ = line_.empty() ? State::kSize : State::kBroken;
      break;
    case State::kTrailer:
      if (line_.empty())
        state_ = State::kDone;
      break;
    default:
      break;
  }
  line_.clear();
}

void ChunkedDecoder::Feed(std::string_view in, platform::ByteBuffer& out) {
  constexpr size_t kMaxLine = 8192;
  size_t i = 0;
  while (i < in.size() && state_ != State::kDone && state_ != State::kBroken) {
    if (state_ == State::kData) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, in.size() - i));
      out.Append(in.substr(i, take));
      i += take;
      remaining_ -= take;
      if (remaining_ == 0)
        state_ = State::kDataEnd;
      continue;
    }
    const size_t lf = in.find('\n', i);
    const size_t end = lf == std::string_view::npos ? in.size() : lf;
    line_.append(in.substr(i, end - i));
    const size_t next = lf == std::string_view::npos ? in.size() : lf + 1;
    if (state_ == State::kTrailer)
      trailerBytes_ += next - i;
    i = next;
    // Tested on unfinished lines too, so a line that gets no LF cannot keep growing from call to
    // call.
    if (line_.size() > kMaxLine) {
      state_ = State::kBroken;
    } else if (lf != std::string_view::npos) {
      EndLine();
    }
  }
}

}  // namespace rolvane::http
