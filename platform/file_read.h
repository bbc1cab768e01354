// Reading a whole file into memory, bounded so that an endless or huge file cannot exhaust
// it. Paths are UTF-8 on every system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace rolvane::platform {

// Bytes read whole into a buffer that is not cleared before it is filled (a page of hundreds
// of megabytes is not written twice). It grows with realloc: a large block is moved by the
// system's page tables where it can, not copied, so growing never holds the bytes twice.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer() { std::free(data_); }

  std::string_view View() const { return {data_, size_}; }
  char* Data() { return data_; }
  size_t Size() const { return size_; }
  size_t Room() const { return capacity_ - size_; }
  char* End() { return data_ + size_; }
  void Added(size_t n) { size_ += n; }
  // Room for at least `room` more bytes, the buffer at least doubling when it grows.
  void Reserve(size_t room) {
    if (Room() >= room)
      return;
    const size_t capacity = std::max(size_ + room, capacity_ * 2);
    void* data = std::realloc(data_, capacity);
    if (data == nullptr)
      throw std::bad_alloc();
    data_ = static_cast<char*>(data);
    capacity_ = capacity;
  }
  void Append(std::string_view bytes) {
    Reserve(bytes.size());
    if (!bytes.empty())
      std::memcpy(End(), bytes.data(), bytes.size());
    Added(bytes.size());
  }
  // Keeps the first `size` bytes (no more than it holds) and gives the rest of the storage
  // back.
  void Truncate(size_t size) {
    size_ = std::min(size, size_);
    if (size_ == 0) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
    } else if (void* data = std::realloc(data_, size_)) {
      data_ = static_cast<char*>(data);
      capacity_ = size_;
    }
  }

 private:
  char* data_ = nullptr;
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
