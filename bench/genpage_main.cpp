// rolvane-genpage ROWS [SEED]: writes a generated page in the council's mark-up to stdout.
// rolvane-genpage --forma NAME N: a page of one of the table in force's hostile shapes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/page_generator.h"

namespace {

// Returns the program's exit code. The flush is part of the check: fwrite may only have filled the
// buffer, and a full disk or closed pipe would show up later, after success had been reported.
int Write(const std::string& page) {
  if (std::fwrite(page.data(), 1, page.size(), stdout) != page.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "rolvane-genpage: write failed\n");
    return 1;
  }
  return 0;
}

int Forma(const char* nome, const char* partes) {
  char* end = nullptr;
  const long n = std::strtol(partes, &end, 10);
  // An empty argument needs its own test, since strtol leaves end at the terminator there too.
  // "12x" stops at the "x". A number too large for long comes back as LONG_MAX and fails the upper
  // limit, which also keeps the cast to int32_t exact.
  if (*partes == '\0' || *end != '\0' || n < 0 || n > 50'000'000) {
    std::fprintf(stderr, "rolvane-genpage: N must be a number from 0 to 50000000\n");
    return 2;
  }
  // The names come from the shape list itself, so a shape added there is accepted here unchanged.
  for (const auto forma : rolvane::testing::kVigenteShapes) {
    if (std::strcmp(nome, rolvane::testing::VigenteShapeName(forma)) == 0)
      return Write(rolvane::testing::GenerateVigenteShape(forma, static_cast<int32_t>(n)));
  }
  std::fprintf(stderr, "rolvane-genpage: no shape named %s\n", nome);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // This form is recognised only with both NAME and N present, and must be tested before the count
  // check below, which refuses three arguments.
  if (argc == 4 && std::strcmp(argv[1], "--forma") == 0)
    return Forma(argv[2], argv[3]);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: rolvane-genpage ROWS [SEED]\n");
    return 2;
  }
  char* end = nullptr;
  const long rows = std::strtol(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0' || rows < 0 || rows > 50'000'000) {
    std::fprintf(stderr, "rolvane-genpage: ROWS must be a number from 0 to 50000000\n");
    return 2;
  }
  unsigned long long seed = 1;
  if (argc == 3) {
    seed = std::strtoull(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0') {
      std::fprintf(stderr, "rolvane-genpage: SEED must be a number\n");
      return 2;
    }
  }
  rolvane::testing::PageOptions options;
  options.rows = static_cast<int32_t>(rows);
  options.seed = seed;
  return Write(rolvane::testing::GeneratePage(options));
}
