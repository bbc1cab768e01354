#include "page_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string_view>

#include "cli_error.h"
#include "encoding.h"
#include "scan.h"

namespace rolvane::cli {
namespace {

// Bytes read whole into a buffer that is not cleared before it is filled.
class Bytes {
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

// The bytes of a saved page: a file, or standard input for "-".
Bytes LerBytes(const std::string& path, std::istream* input) {
  constexpr size_t kBloco = size_t{1} << 16;
  Bytes bytes;
  if (path == "-") {
    if (input == nullptr)
      throw CliError(std::string(kPrograma) + ": sem entrada padrão");
    while (*input) {
      bytes.Reserve(kBloco);
      input->read(bytes.End(), static_cast<std::streamsize>(kBloco));
      bytes.Added(static_cast<size_t>(input->gcount()));
      if (bytes.Size() > kMaxEntrada) {
        throw CliError(std::string(kPrograma) + ": a entrada padrão passa de 256 MiB");
      }
    }
    if (input->bad()) {
      throw CliError(std::string(kPrograma) + ": não foi possível ler a entrada padrão");
    }
    return bytes;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw CliError(SystemError("não foi possível abrir", path, errno));
  // One buffer sized from the file, one byte over so that the end is seen without growing
  // it; a file that grows meanwhile still grows the buffer.
  struct stat st {};
  size_t size = kBloco;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<uint64_t>(st.st_size) <= kMaxEntrada)
    size = std::max(size, static_cast<size_t>(st.st_size) + 1);
  bytes.Reserve(size);
  for (;;) {
    bytes.Reserve(1);
    const ssize_t n = ::read(fd, bytes.End(), bytes.Room());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      const int error = errno;
      ::close(fd);
      throw CliError(SystemError("não foi possível ler", path, error));
    }
    if (n == 0)
      break;
    bytes.Added(static_cast<size_t>(n));
    if (bytes.Size() > kMaxEntrada) {
      ::close(fd);
      throw CliError(std::string(kPrograma) + ": '" + path + "' passa de 256 MiB");
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

// A saved page's text, taken as the download takes a UTF-8 body: a leading byte order mark
// dropped, cut at the first U+0000 (line breaks are dropped by the reader).
TPagina LerPagina(const std::string& path, std::istream* input) {
  TPagina pagina;
  // The bytes go as soon as they are converted, before the items take their place.
  pagina.texto = Utf8ToText(LerBytes(path, input).View());
  const Text& texto = pagina.texto;
  if (!texto.empty() && texto.front() == u'\uFEFF')
    pagina.inicio = 1;
  pagina.fim =
      pagina.inicio + FindUnit(texto.data() + pagina.inicio, texto.size() - pagina.inicio, u'\0');
  return pagina;
}

}  // namespace rolvane::cli
