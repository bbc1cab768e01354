// The one error the file functions of the platform layer throw: which step failed on which
// path, and why (error_text.h).
#pragma once

#include <stdexcept>
#include <string>

namespace rolvane::platform {

enum class FileStep {
  kOpen,      // opening a file to read or a device to write
  kRead,      // reading it
  kTooLarge,  // it holds more than the caller's bound
  kCreate,    // creating the file that will take the target's place
  kWrite,     // writing, syncing or putting the result in place
};

class FileError : public std::runtime_error {
 public:
  // `reason` is the cause in words (ErrorText), in UTF-8 (empty for kTooLarge).
  FileError(FileStep step, std::string path, const std::string& reason)
      : std::runtime_error(reason), step_(step), path_(std::move(path)) {}
  FileStep Step() const { return step_; }
  // The path as the caller gave it (UTF-8).
  const std::string& Path() const { return path_; }

 private:
  FileStep step_;
  std::string path_;
};

}  // namespace rolvane::platform
