// Files to remove when the process is told to end from outside: SIGINT, SIGTERM and SIGHUP
// on POSIX systems (Ctrl+C, Ctrl+Break and the closing console on Windows). The files are
// removed and the process then ends as it would have without us. A signal the process was
// started with ignored (nohup) stays ignored. Nothing can run on SIGKILL: files that must
// not outlive it are made unnamed where the system allows (see replacement_file.h).
#pragma once

#include <string>

namespace rolvane::platform {

// While it lives, `path` (UTF-8) is removed if the process is told to end. A few can live
// at once; one whose path is too long for the fixed room the handler reads is not armed.
class RemoveOnTermination {
 public:
  explicit RemoveOnTermination(const std::string& path);
  ~RemoveOnTermination();
  RemoveOnTermination(const RemoveOnTermination&) = delete;
  RemoveOnTermination& operator=(const RemoveOnTermination&) = delete;

 private:
  int slot_ = -1;
};

}  // namespace rolvane::platform
