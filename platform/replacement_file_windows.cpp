#include <windows.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "platform/error_text.h"
#include "platform/file_error.h"
#include "platform/file_read.h"
#include "platform/handle_windows.h"
#include "platform/replacement_file.h"
#include "platform/termination.h"
#include "platform/utf16_windows.h"

namespace rolvane::platform {
namespace {

// Where the folder part of a path ends: after its last slash or backslash, or after a
// drive's colon ("C:nome.csv").
size_t FolderEnd(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos)
    return slash + 1;
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, FolderEnd(path));
}

std::string NameOf(const std::string& path) {
  return path.substr(FolderEnd(path));
}

// `path` completed with the current folder (or drive); as given when that cannot be had.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0)
      return path;
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);
  }
}

// ".NAME.tmp-" and six random letters or digits, beside the target.
std::string TemporaryName(const std::string& target) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = FolderOf(target) + "." + NameOf(target) + ".tmp-";
  for (int i = 0; i < 6; ++i)
    name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

struct ReplacementFile::State : Shown {
  std::string target;     // as given: the messages name it
  bool replaces = false;  // the target is a file that exists
  DWORD attributes = 0;   // its attributes then
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string temporary;  // the temporary file while it exists
  std::optional<RemoveOnTermination> removal;

  [[noreturn]] void Fail(FileStep step, DWORD error) const {
    throw FileError(step, target, ErrorText(error));
  }

  // Looks at what the target is: a device or a pipe (NUL, CON, \\.\pipe\...), a folder, a
  // link (followed to the file it names) or a plain file, or nothing yet.
  void Inspect() {
    const std::wstring wide = WideFromUtf8(resolved);
    const Handle existing(
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (existing.Get() == INVALID_HANDLE_VALUE) {
      const DWORD folder = ::GetFileAttributesW(
          WideFromUtf8(FolderOf(resolved).empty() ? "." : FolderOf(resolved)).c_str());
      if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY))
        Fail(FileStep::kCreate, ERROR_PATH_NOT_FOUND);
      return;
    }
    if (::GetFileType(existing.Get()) != FILE_TYPE_DISK) {
      inPlace = true;
      return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(existing.Get(), &info))
      return;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Fail(FileStep::kCreate, kErrorDirectoryNotSupported);
    replaces = true;
    attributes = info.dwFileAttributes;
    // A symbolic link: the handle was opened through it, so its final path is the file the
    // link names; that file is replaced and the link stays.
    if (::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) {
      std::wstring finalPath(MAX_PATH, L'\0');
      for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(existing.Get(), finalPath.data(),
                                                    static_cast<DWORD>(finalPath.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
          return;
        if (n < finalPath.size()) {
          finalPath.resize(n);
          resolved = Utf8FromWide(finalPath);
          return;
        }
        finalPath.resize(n);
      }
    }
  }

  // A new file beside the target, armed for removal before it exists. It can be deleted
  // while open, so that Ctrl+C removes it even in the middle of a write.
  void CreateTemporary() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(resolved);
      removal.emplace(name);
      file = ::CreateFileW(WideFromUtf8(name).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        temporary = std::move(name);
        return;
      }
      const DWORD error = ::GetLastError();
      removal.reset();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        Fail(FileStep::kCreate, error);
    }
    Fail(FileStep::kCreate, ERROR_FILE_EXISTS);
  }

  // The finished file in the old one's place, with the old one's attributes, owner and
  // permissions (ReplaceFileW). Where those cannot be merged (no right to set them), the
  // file still takes the place, with the permissions of its folder, and notKept says so.
  void PutInPlace() {
    // Full paths with backslashes: Wine's ReplaceFileW takes the folder from the name as
    // given, and fails with ERROR_DIRECTORY for a name without one ("cest.csv").
    const std::wstring from = FullPath(WideFromUtf8(temporary));
    const std::wstring to = FullPath(WideFromUtf8(resolved));
    if (replaces) {
      // Given to the new file first as well: not every ReplaceFileW carries them over.
      constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
      if (attributes & kKept)
        ::SetFileAttributesW(from.c_str(), attributes & kKept);
      // The old file goes to a backup name of ours, removed afterwards: without one, Wine's
      // ReplaceFileW moves it to an "rf….tmp" of its own that stays when the target is held
      // open, and it has no old file to give back when the last step fails.
      std::wstring backup;
      do
        backup = FullPath(WideFromUtf8(TemporaryName(resolved)));
      while (::GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES);
      const auto replace = [&](DWORD flags) {
        if (::ReplaceFileW(to.c_str(), from.c_str(), backup.c_str(), flags, nullptr, nullptr)) {
          ::DeleteFileW(backup.c_str());
          return true;
        }
        const DWORD error = ::GetLastError();
        // The old file is under the backup name and the new one not in place: put it back.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
          ::MoveFileExW(backup.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
        ::SetLastError(error);
        return false;
      };
      if (replace(0))
        return;
      const DWORD error = ::GetLastError();
      if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
          replace(REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS)) {
        notKept = OwnershipNotKept{false, false, true, ErrorText(error)};
        return;
      }
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        Fail(FileStep::kWrite, error);
      notKept = OwnershipNotKept{false, false, true, ErrorText(error)};
    }
    // A new file, or one ReplaceFileW could not take: one step over it.
    if (!::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      notKept.reset();
      Fail(FileStep::kWrite, ::GetLastError());
    }
  }

  void CloseFile(bool checked) {
    const HANDLE h = file;
    file = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(h) && checked)
      Fail(FileStep::kWrite, ::GetLastError());
  }
};

ReplacementFile::ReplacementFile(const std::string& target, bool /*unnamedTemporary*/)
    : state_(std::make_unique<State>()) {
  // Windows has no file without a name: the temporary file is always a named one.
  State& s = *state_;
  s.target = target;
  s.resolved = target;
  s.Inspect();
}

ReplacementFile::~ReplacementFile() {
  State& s = *state_;
  if (s.file != INVALID_HANDLE_VALUE)
    ::CloseHandle(s.file);
  if (!s.temporary.empty())
    ::DeleteFileW(WideFromUtf8(s.temporary).c_str());
}

const ReplacementFile::Shown& ReplacementFile::Facts() const {
  return *state_;
}

void ReplacementFile::Open() {
  State& s = *state_;
  if (s.file != INVALID_HANDLE_VALUE)
    return;
  if (!s.inPlace) {
    s.CreateTemporary();
    return;
  }
  s.file = ::CreateFileW(WideFromUtf8(s.resolved).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (s.file == INVALID_HANDLE_VALUE)
    s.Fail(FileStep::kOpen, ::GetLastError());
}

void ReplacementFile::Write(std::string_view bytes) {
  Open();
  State& s = *state_;
  while (!bytes.empty()) {
    const DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size(), DWORD{1} << 30));
    DWORD n = 0;
    if (!::WriteFile(s.file, bytes.data(), size, &n, nullptr))
      s.Fail(FileStep::kWrite, ::GetLastError());
    bytes.remove_prefix(n);
  }
}

void ReplacementFile::Sync() {
  Open();
  State& s = *state_;
  if (!s.inPlace && !::FlushFileBuffers(s.file))
    s.Fail(FileStep::kWrite, ::GetLastError());
}

void ReplacementFile::Commit() {
  Open();
  State& s = *state_;
  if (s.inPlace) {
    s.CloseFile(true);
    return;
  }
  if (!::FlushFileBuffers(s.file))
    s.Fail(FileStep::kWrite, ::GetLastError());
  s.CloseFile(true);
  // A target held open by another program (a sheet open in Excel) fails here, and stays as
  // it was.
  s.PutInPlace();
  s.temporary.clear();
  s.removal.reset();
}

// The file PutInPlace replaces, by its path: Windows has no shared folders of that kind, and
// a link as target was followed to that file by Inspect.
ReplacedBytes ReplacementFile::ReadReplaced(size_t maxBytes) const {
  const State& s = *state_;
  if (s.inPlace)
    return {FileKind::kOther, {}};
  const FileKind kind = KindOfFile(s.resolved);
  if (kind != FileKind::kRegular)
    return {kind, {}};
  return {kind, ReadWholeFile(s.resolved, maxBytes)};
}

// Windows has no folder where others' links are a danger of this kind, and SQLite follows no
// link there: the path as given.
std::string FollowedPath(const std::string& path) {
  return path;
}

}  // namespace rolvane::platform
