/*
 * Hands on argv's bytes unconverted, without the program's name, and leaves the standard streams
 * untouched.
 */
#include "platform/command_line.h"

namespace rolvane::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // With argc 0, argv + 1 would lie past the range's end.
  if (argc <= 1)
    return {};
  return {argv + 1, argv + argc};
}

void UseBinaryStandardStreams() {}

}  // namespace rolvane::platform
