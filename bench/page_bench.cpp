// Reading a whole page (line breaks, tables, rows, items, sort) from its text, over
// generated pages of 1k, 10k and 100k rows. Reports the page's UTF-8 bytes per second and
// the heap peak of one reading as a multiple of the page's size in UTF-16.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "core/encoding.h"
#include "reading/leitura_cest.h"
#include "tests/support/page_generator.h"

namespace {

// Heap accounting for the peak-memory figure. Every allocation carries its size in a
// header so that the unsized delete can count it back.
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

constexpr size_t kHeader = alignof(std::max_align_t);

void* CountedAlloc(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr)
    throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  const int64_t now = liveBytes.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* p) noexcept {
  if (p == nullptr)
    return;
  void* block = static_cast<char*>(p) - kHeader;
  liveBytes.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(block)));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) {
  return CountedAlloc(size);
}
void* operator new[](size_t size) {
  return CountedAlloc(size);
}
void operator delete(void* p) noexcept {
  CountedFree(p);
}
void operator delete[](void* p) noexcept {
  CountedFree(p);
}
void operator delete(void* p, size_t) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept {
  CountedFree(p);
}

namespace {

struct Page {
  rolvane::Text text;
  std::string bytes;  // UTF-8
  size_t utf8Bytes = 0;
};

const Page& PageOfRows(int32_t rows) {
  static std::map<int32_t, Page> pages;
  auto it = pages.find(rows);
  if (it == pages.end()) {
    rolvane::testing::PageOptions options;
    options.rows = rows;
    options.seed = 146;
    const std::string bytes = rolvane::testing::GeneratePage(options);
    it = pages.emplace(rows, Page{rolvane::Utf8ToText(bytes), bytes, bytes.size()}).first;
  }
  return it->second;
}

// Reaches the reading without the NCM passes, to see the row steps and the sort alone.
class LeituraSemNCM : public rolvane::TLeituraCEST {
 public:
  void Ler(rolvane::TextView page) {
    rolvane::LerItens(page, Itens());
    Itens().SortByCEST();
  }
};

template <typename Reader, typename Read>
void RunReading(benchmark::State& state, Read read) {
  const Page& page = PageOfRows(static_cast<int32_t>(state.range(0)));
  int64_t items = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t before = liveBytes.load();
    peakBytes.store(before);
    auto leitura = std::make_unique<Reader>();
    read(*leitura, page);
    items = leitura->Itens().Count();
    peak = std::max(peak, peakBytes.load() - before);
    // Freeing the items is not part of the reading.
    state.PauseTiming();
    leitura.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.utf8Bytes));
  state.counters["items"] = static_cast<double>(items);
  state.counters["page_MB"] = static_cast<double>(page.utf8Bytes) / 1e6;
  state.counters["peak_x_utf16"] =
      static_cast<double>(peak) / static_cast<double>(page.text.size() * sizeof(char16_t));
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

// The whole reading of a page's text: rows, NCM passes and sort.
void BM_LerTexto(benchmark::State& state) {
  RunReading<rolvane::TLeituraCEST>(
      state, [](rolvane::TLeituraCEST& leitura, const Page& page) { leitura.LerTexto(page.text); });
}
BENCHMARK(BM_LerTexto)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same without the NCM passes: line breaks, tables, rows, items and the sort.
void BM_LerSemNCM(benchmark::State& state) {
  RunReading<LeituraSemNCM>(
      state, [](LeituraSemNCM& leitura, const Page& page) { leitura.Ler(page.text); });
}
BENCHMARK(BM_LerSemNCM)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The command line's reading: the page's UTF-8 bytes decoded and swept block by block, its
// whole text never made, on one thread and by parts on eight (the second argument).
void BM_LerBytes(benchmark::State& state) {
  const auto threads = static_cast<unsigned>(state.range(1));
  RunReading<rolvane::TLeituraCEST>(state, [&](rolvane::TLeituraCEST& leitura, const Page& page) {
    leitura.LerBytes({page.bytes, true}, threads);
  });
}
BENCHMARK(BM_LerBytes)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
