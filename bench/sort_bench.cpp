// Items per second of the CEST sort on lists shaped like the real table: about 1 100
// distinct codes, each carried by many items (one per NCM code), in random order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "core/items.h"
#include "core/sort.h"

namespace {

using rolvane::Text;
using rolvane::TRolvane;

// Codes in the table's own form "SS.III.DD": 28 segments of 30 to 50 items, a few with
// sub-items, about 1 100 in all.
std::vector<Text> RealisticCodes() {
  std::vector<Text> codes;
  std::mt19937 rng(146);
  for (int segment = 1; segment <= 28; ++segment) {
    const int items = 30 + static_cast<int>(rng() % 21);
    for (int item = 1; item <= items; ++item) {
      const int subItems = rng() % 8 == 0 ? 3 : 1;
      for (int sub = 0; sub < subItems; ++sub) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%02d.%03d.%02d", segment, item, sub);
        codes.emplace_back(buffer, buffer + 9);
      }
    }
  }
  return codes;
}

struct SortInput {
  std::vector<std::unique_ptr<TRolvane>> items;
  std::vector<TRolvane*> shuffled;
};

SortInput MakeInput(int64_t count) {
  static const std::vector<Text> codes = RealisticCodes();
  SortInput input;
  std::mt19937 rng(static_cast<unsigned>(count));
  std::uniform_int_distribution<size_t> pick(0, codes.size() - 1);
  input.items.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    auto item = std::make_unique<TRolvane>();
    item->SetCEST(codes[pick(rng)]);
    input.shuffled.push_back(item.get());
    input.items.push_back(std::move(item));
  }
  return input;
}

// The sort the reader runs: SortItemsByCEST, on packed keys.
void BM_SortItemsByCEST(benchmark::State& state) {
  const SortInput input = MakeInput(state.range(0));
  std::vector<TRolvane*> work(input.shuffled.size());
  for (auto _ : state) {
    // Copying the pointers back costs well under 1% of the sort.
    std::copy(input.shuffled.begin(), input.shuffled.end(), work.begin());
    benchmark::DoNotOptimize(
        rolvane::SortItemsByCEST(work.data(), static_cast<int32_t>(work.size())));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortItemsByCEST)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
