// rolvane-genpage ROWS [SEED]: writes a generated page in the council's mark-up to stdout.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/page_generator.h"

int main(int argc, char** argv) {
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
  const std::string page = rolvane::testing::GeneratePage(options);
  if (std::fwrite(page.data(), 1, page.size(), stdout) != page.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "rolvane-genpage: write failed\n");
    return 1;
  }
  return 0;
}
