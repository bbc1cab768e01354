/*
 * Reads a file by opening it, sizing one buffer from fstat and looping over read until it returns
 * 0, checking the bound after each read. ReadWholeFile owns the descriptor it opens, while
 * ReadDescriptor only borrows one. KindOfFile works apart from these, from stat alone.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/error_text.h"
#include "platform/file_error.h"
#include "platform/file_read.h"
#include "platform/file_read_posix.h"

namespace rolvane::platform {
namespace {

// Closes the descriptor on every way out, including when ReadDescriptor throws.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

ByteBuffer ReadDescriptor(int fd, const std::string& path, size_t maxBytes) {
  constexpr size_t kBloco = size_t{1} << 16;
  // One buffer sized from the file, one byte over so that the end is seen without growing
  // it; a file that grows meanwhile still grows the buffer.
  struct stat st {};
  size_t size = kBloco;
  // A 100,000-byte file gets 100,001 bytes, so the last read still has room to return 0; a 10-byte
  // file, a pipe or a file over the bound starts with 65,536.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<uint64_t>(st.st_size) <= maxBytes)
    size = std::max(size, static_cast<size_t>(st.st_size) + 1);
  ByteBuffer bytes;
  bytes.Reserve(size);
  for (;;) {
    // With no room left, read would be asked for 0 bytes and return 0, which would pass for the
    // end of the file.
    bytes.Reserve(1);
    const ssize_t n = ::read(fd, bytes.End(), bytes.Room());
    if (n < 0) {
      // A signal arrived before any byte was read; nothing is lost by trying again.
      if (errno == EINTR)
        continue;
      throw FileError(FileStep::kRead, path, ErrorText(errno));
    }
    if (n == 0)
      break;
    bytes.Added(static_cast<size_t>(n));
    // A file of exactly maxBytes passes; one byte more throws.
    if (bytes.Size() > maxBytes)
      throw FileError(FileStep::kTooLarge, path, "");
  }
  return bytes;
}

ByteBuffer ReadWholeFile(const std::string& path, size_t maxBytes) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0)
    throw FileError(FileStep::kOpen, path, ErrorText(errno));
  return ReadDescriptor(fd.Get(), path, maxBytes);
}

}  // namespace rolvane::platform

namespace rolvane::platform {

FileKind KindOfFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR means a file stands where the path needs a folder, so nothing can have that name.
    // stat follows links, so a link that leads nowhere is missing too.
    if (errno == ENOENT || errno == ENOTDIR)
      return FileKind::kMissing;
    throw FileError(FileStep::kOpen, path, std::strerror(errno));
  }
  return S_ISREG(st.st_mode) ? FileKind::kRegular : FileKind::kOther;
}

}  // namespace rolvane::platform
