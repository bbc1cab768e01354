#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error_text.h"
#include "platform/file_error.h"
#include "platform/file_read_posix.h"
#include "platform/replacement_file.h"
#include "platform/termination.h"

namespace rolvane::platform {
namespace {

// The folder part of a path with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

// A descriptor closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  void Reset() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// A folder held only to look things up in it: it need not be readable.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

constexpr const char* kForeignLink =
    "o caminho passa por um link simbólico de outro usuário numa pasta compartilhada "
    "(gravável por todos, com sticky bit); links assim não são seguidos";

// A link found where the file to replace was checked to be none (or nothing).
constexpr const char* kLinkSinceChecked =
    "tornou-se um link simbólico depois de verificado; o que ele aponta não é lido";

// A link refused under MayFollow, told apart from a path that leads nowhere.
class ForeignLink : public FileError {
 public:
  ForeignLink(FileStep step, const std::string& path) : FileError(step, path, kForeignLink) {}
};

// The names between the slashes, without the empty ones and ".", in order.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string_view::npos)
      slash = path.size();
    const std::string_view part = path.substr(at, slash - at);
    if (!part.empty() && part != ".")
      parts.emplace_back(part);
    at = slash + 1;
  }
  return parts;
}

// The kernel's rule for links (fs.protected_symlinks), kept whatever the system sets: in a
// folder everyone may write to and no one may delete others' names from (as /tmp), a link
// is followed only when it is the user's or the folder owner's. Another user could else
// point the user's output at any file the user may write.
bool MayFollow(int folder, const struct stat& link) {
  struct stat st {};
  if (::fstat(folder, &st) != 0)
    return false;
  const bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == st.st_uid;
}

// Where a path leads, each step looked up in the folder found by the one before, links
// followed by hand under MayFollow: the folder is held open, so the file is made in the one
// that was checked.
struct Walked {
  Descriptor folder;
  std::string name;               // the last step, looked up in `folder`
  std::string shown;              // the same place as a path without links
  std::optional<int> descriptor;  // the path, or a link on the way, names this descriptor
};

// `shown` ends in a folder, its steps links no more: "x/.." is then the folder "x" is in.
void AppendFolder(std::string& shown, const std::string& part) {
  if (part == "..") {
    if (shown == "/")
      return;
    const size_t end = shown.size() - 1;  // the last slash
    const size_t start = shown.empty() ? 0 : shown.rfind('/', end - 1) + 1;
    if (!shown.empty() && shown.compare(start, end - start, "..") != 0) {
      shown.resize(start);
      return;
    }
  }
  shown.append(part).append("/");
}

Walked Walk(const std::string& path, FileStep step) {
  const auto fail = [&](int error) { throw FileError(step, path, ErrorText(error)); };
  if (const std::optional<int> fd = DescriptorNamed(path))
    return {Descriptor(), std::string(), path, fd};
  if (path.empty())
    fail(ENOENT);
  std::vector<std::string> rest = Components(path);
  if (rest.empty() || path.back() == '/')
    fail(EISDIR);
  std::reverse(rest.begin(), rest.end());
  const bool absolute = path.front() == '/';
  Descriptor folder(::open(absolute ? "/" : ".", kFolderFlags));
  if (folder.Get() < 0)
    fail(errno);
  std::string shown = absolute ? "/" : "";
  int links = 0;
  for (;;) {
    std::string part = std::move(rest.back());
    rest.pop_back();
    const bool last = rest.empty();
    struct stat st {};
    if (::fstatat(folder.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last)
        return {std::move(folder), part, shown + part, std::nullopt};
      fail(errno);
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40)
        fail(ELOOP);
      if (!MayFollow(folder.Get(), st))
        throw ForeignLink(step, path);
      std::string text(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(folder.Get(), part.c_str(), text.data(), text.size());
      if (n < 0)
        fail(errno);
      text.resize(static_cast<size_t>(n));
      if (text.empty())
        fail(ENOENT);
      if (last && text.back() == '/')
        fail(EISDIR);
      if (text.front() == '/') {
        std::string whole = text;
        for (auto it = rest.rbegin(); it != rest.rend(); ++it)
          whole.append("/").append(*it);
        if (const std::optional<int> fd = DescriptorNamed(whole))
          return {Descriptor(), std::string(), whole, fd};
        folder = Descriptor(::open("/", kFolderFlags));
        if (folder.Get() < 0)
          fail(errno);
        shown.assign(1, '/');
      }
      std::vector<std::string> more = Components(text);
      if (more.empty())
        fail(EISDIR);
      rest.insert(rest.end(), more.rbegin(), more.rend());
      continue;
    }
    if (last)
      return {std::move(folder), part, shown + part, std::nullopt};
    if (!S_ISDIR(st.st_mode))
      fail(ENOTDIR);
    Descriptor next(::openat(folder.Get(), part.c_str(), kFolderFlags | O_NOFOLLOW));
    if (next.Get() < 0) {
      // Made a link since it was looked at: look again.
      if ((errno == ELOOP || errno == ENOTDIR) && ++links <= 40) {
        rest.push_back(std::move(part));
        continue;
      }
      fail(errno);
    }
    folder = std::move(next);
    AppendFolder(shown, part);
  }
}

// ".NAME.tmp-" and six random letters or digits, for a file beside NAME.
std::string TemporaryName(const std::string& name) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string temporary = "." + name + ".tmp-";
  for (int i = 0; i < 6; ++i)
    temporary += kLetters[random() % (sizeof kLetters - 1)];
  return temporary;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

struct ReplacementFile::State : Shown {
  std::string target;  // as given: the messages name it
  Descriptor folder;   // the folder of the file that is replaced
  std::string name;    // its name there
  bool unnamedAllowed = true;
  std::optional<int> descriptor;  // written in place through this open descriptor
  int fd = -1;
  bool unnamed = false;   // fd is an O_TMPFILE file without a name
  std::string temporary;  // the named temporary file's name in `folder` while it exists
  std::optional<RemoveOnTermination> removal;

  [[noreturn]] void Fail(FileStep step, int error) const {
    throw FileError(step, target, ErrorText(error));
  }

  // Armed before the file exists: a signal removes it by its path.
  void Arm(const std::string& temporaryName) {
    removal.emplace(FolderOf(resolved) + temporaryName);
  }

  // A new named file beside the target.
  void CreateNamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string tmp = TemporaryName(name);
      Arm(tmp);
      fd = ::openat(folder.Get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
      if (fd >= 0) {
        temporary = std::move(tmp);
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
    if (::linkat(AT_FDCWD, self.c_str(), folder.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return;
    if (errno != EEXIST)
      Fail(FileStep::kWrite, errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string tmp = TemporaryName(name);
      Arm(tmp);
      if (::linkat(AT_FDCWD, self.c_str(), folder.Get(), tmp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary = std::move(tmp);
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

  // A name put in the target's place: a link made there meanwhile is replaced, not followed.
  void RenameOver() {
    if (::renameat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str()) != 0)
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
    const int dir = ::openat(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  Walked walked = Walk(target, FileStep::kCreate);
  s.resolved = std::move(walked.shown);
  if (walked.descriptor) {
    s.CheckDescriptor(*walked.descriptor);
    return;
  }
  s.folder = std::move(walked.folder);
  s.name = std::move(walked.name);
  struct stat st {};
  if (::fstatat(s.folder.Get(), s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode))
      s.Fail(FileStep::kCreate, EISDIR);
    // A device, a pipe, a socket: there is no file to keep, and one put in its place would
    // break it.
    if (!S_ISREG(st.st_mode)) {
      s.inPlace = true;
      return;
    }
  }
  if (::faccessat(s.folder.Get(), ".", W_OK | X_OK, 0) != 0)
    s.Fail(FileStep::kCreate, errno);
}

ReplacementFile::~ReplacementFile() {
  State& s = *state_;
  if (s.fd >= 0)
    ::close(s.fd);
  if (!s.temporary.empty())
    ::unlinkat(s.folder.Get(), s.temporary.c_str(), 0);
}

const ReplacementFile::Shown& ReplacementFile::Facts() const {
  return *state_;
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
    s.fd = ::openat(s.folder.Get(), s.name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (s.fd < 0)
      s.Fail(FileStep::kOpen, errno);
    return;
  }
#ifdef O_TMPFILE
  // Linking the unnamed file goes through /proc; without it the file could not be named.
  if (s.unnamedAllowed && ::access("/proc/self/fd", X_OK) == 0) {
    s.fd = ::openat(s.folder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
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
  const bool replaces = ::fstatat(s.folder.Get(), s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(st.st_mode);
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

ReplacedBytes ReplacementFile::ReadReplaced(size_t maxBytes) const {
  const State& s = *state_;
  if (s.inPlace)
    return {FileKind::kOther, {}};
  for (int attempt = 0;; ++attempt) {
    struct stat st {};
    if (::fstatat(s.folder.Get(), s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT)
        return {};
      s.Fail(FileStep::kOpen, errno);
    }
    // The name was no link when the constructor walked to it: one there now was put there
    // since, and Commit would replace the link itself. Another user's, in a shared folder,
    // may point at what only the user may read.
    if (S_ISLNK(st.st_mode)) {
      throw FileError(FileStep::kOpen, s.target,
                      MayFollow(s.folder.Get(), st) ? kLinkSinceChecked : kForeignLink);
    }
    // A folder, a device, a pipe: not opened, as opening one could block or consume it.
    if (!S_ISREG(st.st_mode))
      return {FileKind::kOther, {}};
    const Descriptor fd(::openat(s.folder.Get(), s.name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
      if (errno == ENOENT)
        return {};
      // Made a link since it was looked at: look again, to say whose.
      if (errno == ELOOP && attempt < 3)
        continue;
      s.Fail(FileStep::kOpen, errno);
    }
    if (::fstat(fd.Get(), &st) != 0)
      s.Fail(FileStep::kOpen, errno);
    if (!S_ISREG(st.st_mode))
      return {FileKind::kOther, {}};
    return {FileKind::kRegular, ReadDescriptor(fd.Get(), s.target, maxBytes)};
  }
}

std::string FollowedPath(const std::string& path) {
  try {
    return Walk(path, FileStep::kOpen).shown;
  } catch (const ForeignLink&) {
    throw;
  } catch (const FileError&) {
    // A missing folder, say: the library that opens the path tells it in its words.
    return path;
  }
}

}  // namespace rolvane::platform
