// An output file that takes its target's place only once it is complete, so that a failed or
// killed run leaves the target as it was and nothing beside it.
//
//   ReplacementFile file(target);  // looks at the target; creates nothing
//   ... run the query ...
//   file.Write(bytes);             // the first write creates the temporary file
//   file.Sync();                   // optional: on disk, not yet in place
//   file.Commit();                 // synced, then put in the target's place
//
// - A symbolic link as target is followed (links to links too): the file it names is
//   replaced and the link stays. In a folder everyone may write to that keeps others from
//   deleting their names (sticky, as /tmp), a link that is neither the user's nor the
//   folder owner's is refused, at any step of the path, whatever the system's own setting
//   (POSIX; Windows has no such folders). Each step is looked up in the folder the step
//   before found, so nothing swapped in after the check is followed.
// - A name of an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written in
//   place through that descriptor: a shell's `>> log` keeps its lines, a pipe gets the bytes.
// - Anything else that is not a regular file (/dev/null, a named pipe, a device; NUL or CON
//   on Windows) is written in place: there is no file to keep, and a file put in its place
//   would break it.
// - Otherwise the temporary file lies in the target's folder, so the final step is one
//   rename. Where the system allows (Linux, O_TMPFILE) it has no name until it is complete,
//   so not even SIGKILL leaves it behind; else it is named ".NAME.tmp-XXXXXX" and removed on
//   failure and on SIGINT, SIGTERM and SIGHUP (termination.h).
// - The result gets the mode, owner and group of the file it replaces (on Windows its
//   attributes and permissions), or those of a newly created file. Where the process may not
//   give them, the file is replaced all the same and NotKept says so.
// Paths are UTF-8 on every system. Failures throw FileError.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_read.h"

namespace rolvane::platform {

// What of the replaced file's ownership the new one could not take.
struct OwnershipNotKept {
  bool owner = false;
  bool group = false;
  bool permissions = false;  // Windows: the file's access control list
  std::string reason;        // ErrorText
};

// What the file that Commit would replace holds before it does.
struct ReplacedBytes {
  FileKind kind = FileKind::kMissing;  // kOther: nothing is replaced (written in place), or
                                       // what is there now is no file (not opened)
  ByteBuffer bytes;                    // kRegular: its content
};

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
  // Opens first when needed, then flushes what was written to disk without putting the file
  // in place yet, so that a full disk fails before anything else is made final. Throws
  // FileError(kWrite).
  void Sync();
  // Opens first when needed (an empty result still replaces the target), then flushes to
  // disk and puts the file in place. Throws FileError(kWrite); the target stays as it was.
  void Commit();

  // Reads the file Commit would replace, for a comparison: by its name in the folder checked
  // at construction and held since, so that the bytes are those of the very file replaced.
  // A link found there since is not followed but refused (Commit would put the result in
  // the link's place; another user's could show the run a file only the user may read).
  // Throws FileError: kOpen for such a link and for a file that cannot be opened, kRead,
  // kTooLarge past `maxBytes`. Windows: the file at Path(), as it is then.
  ReplacedBytes ReadReplaced(size_t maxBytes) const;

  // The file that is replaced: the target with its links followed.
  const std::string& Path() const;
  // Written in place (a descriptor's name, a device, a pipe): no file is replaced.
  bool InPlace() const;
  // After Commit: set when the owner or group (or permissions) could not be kept.
  const std::optional<OwnershipNotKept>& NotKept() const;

 private:
  // What the accessors tell, the same on every system (replacement_file.cpp).
  struct Shown {
    std::string resolved;  // the file that is replaced
    bool inPlace = false;
    std::optional<OwnershipNotKept> notKept;
  };
  struct State;  // Shown and the system's own part
  const Shown& Facts() const;
  std::unique_ptr<State> state_;
};

// The path of the file `path` names, its links followed under the rule above and none left
// in it, for a library that opens files by name and refuses links (SQLite's
// SQLITE_OPEN_NOFOLLOW); as given on Windows, and where the path leads nowhere (the library
// then says why). Throws FileError(kOpen) for a refused link.
std::string FollowedPath(const std::string& path);

}  // namespace rolvane::platform
