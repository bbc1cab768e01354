// A cookie flood: 100 000 "Set-Cookie:" values stored, over ten hosts as a chain of
// redirects would bring them, and the "Cookie:" line of each host built. The jar is keyed
// and bounded, so the whole flood takes milliseconds where a scan of the jar per cookie
// took minutes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "net/http_address.h"
#include "net/http_cookies.h"

namespace {

namespace http = rolvane::http;

void BM_CookieFlood(benchmark::State& state) {
  std::vector<http::Endpoint> hosts(10);
  for (size_t h = 0; h < hosts.size(); ++h) {
    std::string error;
    http::ParseAddress("https://h" + std::to_string(h) + ".fazenda.gov.br/cv", hosts[h], error);
  }
  std::vector<std::string> values;
  values.reserve(100000);
  for (int i = 0; i < 100000; ++i)
    values.push_back("c" + std::to_string(i) + "=" + std::to_string(i * 7) + "; Path=/");
  for (auto _ : state) {
    http::CookieJar jar;
    size_t header = 0;
    for (size_t h = 0; h < hosts.size(); ++h) {
      for (size_t i = h * 10000; i < (h + 1) * 10000; ++i)
        jar.Store(hosts[h], values[i]);
      header += jar.Header(hosts[h]).size();
    }
    benchmark::DoNotOptimize(header);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_CookieFlood)->Unit(benchmark::kMillisecond);

}  // namespace
