// Items per second of the two NCM passes (chapter references, then space-separated lists)
// over lists shaped like the parsed table: mostly single codes, some lists of two to four
// codes on one line, a few chapter references with ranges.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "core/items.h"
#include "reading/leitura_cest.h"
#include "reading/ncm_expansion.h"

namespace {

using rolvane::Text;
using rolvane::TLeituraCEST;
using rolvane::TRolvane;

// Widens byte by byte without decoding, so it is right only for ASCII. The accented texts below
// are u"" literals for that reason.
Text Ascii(const char* text) {
  Text out;
  for (const char* p = text; *p != '\0'; ++p)
    out += static_cast<char16_t>(*p);
  return out;
}

// The first group runs from 0100 to 9899, so it always has four digits, and the result is ten
// characters long, as in "0100.00.00".
Text CodigoNCM(std::mt19937& rng) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04u.%02u.%02u", 100 + static_cast<unsigned>(rng() % 9800),
                static_cast<unsigned>(rng() % 100), static_cast<unsigned>(rng() % 100));
  return Ascii(buffer);
}

// The text of one item, kept apart from the reader's own items so that every iteration can start
// from the same unexpanded list.
struct Entrada {
  Text cest, ncm, descricao;
};

// 80% single codes, 15% lists of 2 to 4 codes, 5% chapter references.
std::vector<Entrada> MakeInput(int64_t count) {
  static const std::vector<Text> capitulos = {u"Capítulo 39", u"Capítulos 28 a 31",
                                              u"Capítulos 84, 85 e 87 a 89", u"Capítulos 01 a 24",
                                              u"CAPÍTULOS 72 A 73"};
  // Seeding with the count gives each size its own list, the same one on each call.
  std::mt19937 rng(static_cast<unsigned>(count));
  std::vector<Entrada> entradas;
  entradas.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    char cest[16];
    std::snprintf(cest, sizeof cest, "%02u.%03u.00", static_cast<unsigned>(1 + rng() % 28),
                  static_cast<unsigned>(1 + rng() % 50));
    Entrada e{Ascii(cest), Text(),
              u"Partes e peças de veículos automotores, exceto as de uso exclusivo"};
    // 0 to 79 is a single code, 80 to 94 a list and 95 to 99 a chapter reference.
    const auto kind = rng() % 100;
    if (kind < 80) {
      e.ncm = CodigoNCM(rng);
    } else if (kind < 95) {
      e.ncm = CodigoNCM(rng);
      // One to three codes follow the first, which makes the two to four of a list.
      const auto more = 1 + rng() % 3;
      for (decltype(rng()) k = 0; k < more; ++k) {
        e.ncm += u' ';
        e.ncm += CodigoNCM(rng);
      }
    } else {
      e.ncm = capitulos[rng() % capitulos.size()];
    }
    entradas.push_back(std::move(e));
  }
  return entradas;
}

void BM_NcmPasses(benchmark::State& state) {
  const std::vector<Entrada> entradas = MakeInput(state.range(0));
  int64_t saida = 0;
  for (auto _ : state) {
    // The passes change the list in place, so each iteration needs a fresh one. Building it stays
    // off the clock, or it would be counted as part of the passes.
    state.PauseTiming();
    auto leitor = std::make_unique<TLeituraCEST>();
    for (const Entrada& e : entradas) {
      auto item = std::make_unique<TRolvane>();
      item->SetCEST(e.cest);
      item->SetNCM(e.ncm);
      item->SetDescricao(e.descricao);
      leitor->Itens().Add(std::move(item));
    }
    state.ResumeTiming();

    // The chapter pass goes first because a reference such as "Capítulos 28 a 31" has spaces of
    // its own, which the second pass would take for separators.
    rolvane::TratarCapitulos(leitor->Itens());
    rolvane::SepararPorEspaco(leitor->Itens());
    saida = leitor->Itens().Count();
    benchmark::DoNotOptimize(saida);

    // Freeing the expanded list is kept out of the time too. The clock must run again before the
    // iteration ends, as the loop expects.
    state.PauseTiming();
    leitor.reset();
    state.ResumeTiming();
  }
  // The rate counts items going in; items_out reports how many the last iteration's list held
  // after both passes.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["items_out"] = static_cast<double>(saida);
}
BENCHMARK(BM_NcmPasses)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
