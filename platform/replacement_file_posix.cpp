#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "platform/error_text.h"
#include "platform/file_error.h"
#include "platform/replacement_file.h"
#include "platform/termination.h"

namespace rolvane::platform {
namespace {

// The folder part of a path with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string OpenableFolder(const std::string& folder) {
  return folder.empty() ? std::string(".") : folder;
}

// The descriptor a path names: /dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N and
// /proc/self/fd/N (or /proc/<this process>/fd/N). Opened anew, such a path would write a
// file the shell opened for appending from its start, and a pipe's link leads to no path.
std::optional<int> DescriptorNamed(const std::string& path) {
  if (path == "/dev/stdin")
    return 0;
  if (path == "/dev/stdout")
    return 1;
  if (path == "/dev/stderr")
    return 2;
  const std::string folders[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                 "/proc/" + std::to_string(::getpid()) + "/fd/"};
  for (const std::string& folder : folders) {
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
      continue;
    const std::string number = path.substr(folder.size());
    if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    return std::stoi(number);
  }
  return std::nullopt;
}

struct Followed {
  std::string path;
  std::optional<int> descriptor;  // the path, or a link on the way, names this descriptor
};

// The path with every symbolic link on its last component followed; a link that leads
// nowhere gives the missing file it names, which is then created. The walk stops at a
// descriptor's name.
Followed FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    if (const std::optional<int> fd = DescriptorNamed(current))
      return {current, fd};
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return {current, std::nullopt};
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0)
      throw FileError(FileStep::kCreate, path, ErrorText(errno));
    link.resize(static_cast<size_t>(n));
    if (link.front() == '/') {
      current = std::move(link);
    } else {
      std::string folder = FolderOf(current);
      folder += link;
      current = std::move(folder);
    }
  }
  throw FileError(FileStep::kCreate, path, ErrorText(ELOOP));
}

// ".NAME.tmp-" and six random letters or digits, beside the target.
std::string TemporaryName(const std::string& target) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = FolderOf(target) + "." + NameOf(target) + ".tmp-";
  for (int i = 0; i < 6; ++i)
    name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

struct ReplacementFile::State {
  std::string target;    // as given: the messages name it
  std::string resolved;  // the file that is replaced
  bool unnamedAllowed = true;
  bool inPlace = false;
  std::optional<int> descriptor;  // written in place through this open descriptor
  int fd = -1;
  bool unnamed = false;   // fd is an O_TMPFILE file without a name
  std::string temporary;  // the named temporary file while it exists
  std::optional<RemoveOnTermination> removal;
  std::optional<OwnershipNotKept> notKept;

  [[noreturn]] void Fail(FileStep step, int error) const {
    throw FileError(step, target, ErrorText(error));
  }

  // A new named file beside the target, armed for removal before it exists.
  void CreateNamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(resolved);
      removal.emplace(name);
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        temporary = std::move(name);
        return;
      }
      const int error = errno;
      removal.reset();
      if (error != EEXIST)
        Fail(FileStep::kCreate, error);
    }
    Fail(FileStep::kCreate, EEXIST);
  }

  // Gives the finished unnamed file the target's name: at once when there is no target,
  // else under a temporary name that is then renamed over it.
  void LinkUnnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, resolved.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return;
    if (errno != EEXIST)
      Fail(FileStep::kWrite, errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(resolved);
      removal.emplace(name);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary = std::move(name);
        RenameOver();
        return;
      }
      const int error = errno;
      removal.reset();
      if (error != EEXIST)
        Fail(FileStep::kWrite, error);
    }
    Fail(FileStep::kWrite, EEXIST);
  }

  void RenameOver() {
    if (::rename(temporary.c_str(), resolved.c_str()) != 0)
      Fail(FileStep::kWrite, errno);
    temporary.clear();
    removal.reset();
  }

  // The descriptor must be open for writing now, so that a run fails before its slow work.
  void CheckDescriptor(int n) {
    const int flags = ::fcntl(n, F_GETFL);
    if (flags < 0)
      Fail(FileStep::kOpen, EBADF);
    if ((flags & O_ACCMODE) == O_RDONLY)
      Fail(FileStep::kOpen, EBADF);
    struct stat st {};
    if (::fstat(n, &st) == 0 && S_ISDIR(st.st_mode))
      Fail(FileStep::kOpen, EISDIR);
    inPlace = true;
    descriptor = n;
  }

  // The replaced file's owner and group, where the process may give them; what it may not
  // keep is noted, and the file is put in place all the same.
  void KeepOwnership(const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0)
      return;
    const bool owner = now.st_uid != old.st_uid;
    const bool group = now.st_gid != old.st_gid;
    if (!owner && !group)
      return;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
      return;
    const int error = errno;
    // A user may still give the file a group of theirs when the owner was someone else.
    const bool groupKept = owner && group && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    notKept = OwnershipNotKept{owner, group && !groupKept, false, ErrorText(error)};
  }

  void SyncFolder() const {
    const int dir =
        ::open(OpenableFolder(FolderOf(resolved)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
      return;
    ::fsync(dir);
    ::close(dir);
  }
};

ReplacementFile::ReplacementFile(const std::string& target, bool unnamedTemporary)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.target = target;
  s.unnamedAllowed = unnamedTemporary;
  Followed followed = FollowLinks(target);
  s.resolved = std::move(followed.path);
  if (followed.descriptor) {
    s.CheckDescriptor(*followed.descriptor);
    return;
  }
  struct stat st {};
  if (::stat(s.resolved.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      s.Fail(FileStep::kCreate, EISDIR);
    // A device, a pipe, a socket: there is no file to keep, and one put in its place would
    // break it.
    if (!S_ISREG(st.st_mode)) {
      s.inPlace = true;
      return;
    }
  }
  if (::access(OpenableFolder(FolderOf(s.resolved)).c_str(), W_OK | X_OK) != 0)
    s.Fail(FileStep::kCreate, errno);
}

ReplacementFile::~ReplacementFile() {
  State& s = *state_;
  if (s.fd >= 0)
    ::close(s.fd);
  if (!s.temporary.empty())
    ::unlink(s.temporary.c_str());
}

const std::string& ReplacementFile::Path() const {
  return state_->resolved;
}

bool ReplacementFile::InPlace() const {
  return state_->inPlace;
}

const std::optional<OwnershipNotKept>& ReplacementFile::NotKept() const {
  return state_->notKept;
}

void ReplacementFile::Open() {
  State& s = *state_;
  if (s.fd >= 0)
    return;
  if (s.descriptor) {
    // A copy, so that the caller's descriptor stays open after Commit.
    s.fd = ::fcntl(*s.descriptor, F_DUPFD_CLOEXEC, 0);
    if (s.fd < 0)
      s.Fail(FileStep::kOpen, errno);
    return;
  }
  if (s.inPlace) {
    // A pipe waits here for its reader, as a shell's redirection would.
    s.fd = ::open(s.resolved.c_str(), O_WRONLY | O_CLOEXEC);
    if (s.fd < 0)
      s.Fail(FileStep::kOpen, errno);
    return;
  }
#ifdef O_TMPFILE
  // Linking the unnamed file goes through /proc; without it the file could not be named.
  if (s.unnamedAllowed && ::access("/proc/self/fd", X_OK) == 0) {
    s.fd = ::open(OpenableFolder(FolderOf(s.resolved)).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                  0600);
    if (s.fd >= 0) {
      s.unnamed = true;
      return;
    }
    // The filesystem cannot (EOPNOTSUPP, EISDIR, EINVAL): a named file instead.
  }
#endif
  s.CreateNamed();
}

void ReplacementFile::Write(std::string_view bytes) {
  Open();
  State& s = *state_;
  while (!bytes.empty()) {
    const ssize_t n = ::write(s.fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      s.Fail(FileStep::kWrite, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void ReplacementFile::Sync() {
  Open();
  State& s = *state_;
  if (!s.inPlace && ::fsync(s.fd) != 0)
    s.Fail(FileStep::kWrite, errno);
}

void ReplacementFile::Commit() {
  Open();
  State& s = *state_;
  if (s.inPlace) {
    const int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0)
      s.Fail(FileStep::kWrite, errno);
    return;
  }
  struct stat st {};
  const bool replaces = ::stat(s.resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // Owner first: a change of owner clears the set-user-ID and set-group-ID bits.
  if (replaces)
    s.KeepOwnership(st);
  const mode_t mode = replaces ? static_cast<mode_t>(st.st_mode & 07777) : NewFileMode();
  if (::fchmod(s.fd, mode) != 0)
    s.Fail(FileStep::kWrite, errno);
  if (::fsync(s.fd) != 0)
    s.Fail(FileStep::kWrite, errno);
  if (s.unnamed) {
    s.LinkUnnamed();
    const int fd = s.fd;
    s.fd = -1;
    ::close(fd);
  } else {
    const int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0)
      s.Fail(FileStep::kWrite, errno);
    s.RenameOver();
  }
  s.SyncFolder();
}

}  // namespace rolvane::platform
