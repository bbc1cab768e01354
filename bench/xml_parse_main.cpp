// rolvane-xmlparse THREADS PATH...: the floor --conferir is measured against: every .xml
// under the paths read and parsed by libxml2 (the same options, nothing else done with it)
// on THREADS threads, each taking the next file. Prints the files and bytes parsed.
#include <libxml/parser.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: rolvane-xmlparse THREADS PATH...\n");
    return 2;
  }
  const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(argv[i])) {
      if (e.is_regular_file() && e.path().extension() == ".xml")
        files.push_back(e.path().string());
    }
  }
  xmlInitParser();
  std::atomic<size_t> next{0};
  std::atomic<size_t> bytes{0};
  std::atomic<size_t> failed{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (size_t i = next++; i < files.size(); i = next++) {
        std::ifstream in(files[i], std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        const std::string text = std::move(s).str();
        bytes += text.size();
        xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (doc == nullptr)
          ++failed;
        xmlFreeDoc(doc);
      }
    });
  }
  for (std::thread& t : pool)
    t.join();
  std::printf("%zu files, %zu bytes, %zu failed\n", files.size(), bytes.load(), failed.load());
  return failed == 0 ? 0 : 1;
}
