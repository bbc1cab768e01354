// Reading a whole file into memory, bounded so that an endless or huge file cannot exhaust
// it. Paths are UTF-8 on every system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace rolvane::platform {

// Bytes read whole into a buffer that is not cleared before it is filled (a page of hundreds
// of megabytes is not written twice).
class ByteBuffer {
 public:
  std::string_view View() const { return {data_.get(), size_}; }
  size_t Size() const { return size_; }
  size_t Room() const { return capacity_ - size_; }
  char* End() { return data_.get() + size_; }
  void Added(size_t n) { size_ += n; }
  // Room for at least `room` more bytes, the buffer at least doubling when it grows.
  void Reserve(size_t room) {
    if (Room() >= room)
      return;
    const size_t capacity = std::max(size_ + room, capacity_ * 2);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0)
      std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The whole content of the file at `path`. Throws FileError: kOpen, kRead, or kTooLarge as
// soon as more than `maxBytes` have been read (a file that grows while it is read included).
ByteBuffer ReadWholeFile(const std::string& path, size_t maxBytes);

enum class FileKind {
  kMissing,  // nothing by that name
  kRegular,  // a file on a disk (links followed)
  kOther,    // a folder, a device, a pipe: reading one could block or consume it
};

// What `path` names. Throws FileError(kOpen) when the system cannot tell (no permission to
// look into the folder).
FileKind KindOfFile(const std::string& path);

}  // namespace rolvane::platform
