#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli_error.h"
#include "sink.h"

namespace rolvane::cli {
namespace {

// Writes beside the target and renames over it only when everything is written and synced,
// so a failed run never leaves a half-written or broken table in the target's place.
class TDestinoArquivo : public Destino {
 public:
  explicit TDestinoArquivo(std::string target) : target_(std::move(target)) {
    // A device or a pipe (/dev/null, /dev/stdout, a named pipe) is written in place: there
    // is no file to keep, and renaming over it would put a plain file where the device was.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0)
        throw CliError(SystemError("não foi possível abrir", target_, errno));
      inPlace_ = true;
      return;
    }
    const size_t slash = target_.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = dir + "." + base + ".tmp-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
      throw CliError(SystemError("não foi possível criar o arquivo de", target_, errno));
    temp_ = std::move(pattern);
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  }
  ~TDestinoArquivo() override {
    if (fd_ >= 0)
      ::close(fd_);
    if (!temp_.empty())
      ::unlink(temp_.c_str());
  }
  TDestinoArquivo(const TDestinoArquivo&) = delete;
  TDestinoArquivo& operator=(const TDestinoArquivo&) = delete;

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR)
          continue;
        Falhou(errno);
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  void Commit() override {
    if (inPlace_) {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0)
        Falhou(errno);
      return;
    }
    // mkstemp's file is private; the result gets the mode the target had, or the one a
    // newly created file would get.
    struct stat st {};
    mode_t mode;
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0)
      Falhou(errno);
    if (::fsync(fd_) != 0)
      Falhou(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
      Falhou(errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
      Falhou(errno);
    temp_.clear();
    SyncDirectory();
  }

 private:
  [[noreturn]] void Falhou(int error) {
    throw CliError(SystemError("não foi possível gravar", target_, error));
  }

  void SyncDirectory() {
    const size_t slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return;
    ::fsync(fd);
    ::close(fd);
  }

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool inPlace_ = false;
};

}  // namespace

std::unique_ptr<Destino> DestinoArquivo(const std::string& target) {
  return std::make_unique<TDestinoArquivo>(target);
}

}  // namespace rolvane::cli
