// An output file that takes its target's place only once it is complete, so that a failed or
// killed run leaves the target as it was and nothing beside it.
//
//   ReplacementFile file(target);  // looks at the target; creates nothing
//   ... run the query ...
//   file.Write(bytes);             // the first write creates the temporary file
//   file.Commit();                 // synced, then put in the target's place
//
// - A symbolic link as target is followed (links to links too): the file it names is
//   replaced and the link stays.
// - A device or a pipe (/dev/null, /dev/stdout, a named pipe; NUL or CON on Windows) is
//   written in place: there is no file to keep, and a file put in its place would break it.
// - Otherwise the temporary file lies in the target's folder, so the final step is one
//   rename. Where the system allows (Linux, O_TMPFILE) it has no name until it is complete,
//   so not even SIGKILL leaves it behind; else it is named ".NAME.tmp-XXXXXX" and removed on
//   failure and on SIGINT, SIGTERM and SIGHUP (termination.h).
// - The result gets the mode of the file it replaces, or that of a newly created file.
// Paths are UTF-8 on every system. Failures throw FileError.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace rolvane::platform {

class ReplacementFile {
 public:
  // Throws FileError(kCreate) at once when no file can be made there (a missing or
  // unwritable folder, a folder as target), so that a run fails before its slow work.
  // `unnamedTemporary` false always uses the named temporary file.
  explicit ReplacementFile(const std::string& target, bool unnamedTemporary = true);
  // Without Commit: the temporary file is removed, the target untouched.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file (or opens the device) when that has not happened yet.
  void Open();
  // Opens first when needed. Throws FileError(kWrite).
  void Write(std::string_view bytes);
  // Opens first when needed (an empty result still replaces the target), then flushes to
  // disk and puts the file in place. Throws FileError(kWrite); the target stays as it was.
  void Commit();

  // The file that is replaced: the target with its links followed.
  const std::string& Path() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace rolvane::platform
