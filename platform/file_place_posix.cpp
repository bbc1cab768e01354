/*
 * Identifies a file by device and inode, trying the path itself first and, only if nothing has
 * that name, its folder plus the last part of the path.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_place.h"

namespace rolvane::platform {

std::optional<FilePlace> PlaceOfFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0)
    return FilePlace{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), {}};
  // errno comes from lstat, the last call to fail. A trailing slash leaves no file name to create.
  if (errno != ENOENT || path.empty() || path.back() == '/')
    return std::nullopt;
  const size_t barra = path.rfind('/');
  // The slash stays with the folder, so "/a.csv" gives "/" and not an empty path; "out/a.csv"
  // gives "out/" and "a.csv".
  const std::string pasta = barra == std::string::npos ? "." : path.substr(0, barra + 1);
  if (::stat(pasta.c_str(), &st) != 0)
    return std::nullopt;
  return FilePlace{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   barra == std::string::npos ? path : path.substr(barra + 1)};
}

bool RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace rolvane::platform
