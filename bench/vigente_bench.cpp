// The table in force read from a page's text (HTML parser, rows, NCM expansion, sort), over
// the same generated pages as the exact reading's benchmark, for the two to be compared.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "core/encoding.h"
#include "tests/support/page_generator.h"
#include "vigente/leitura_vigente.h"

namespace {

struct Pagina {
  rolvane::Text texto;
  size_t bytesUtf8 = 0;
};

const Pagina& PaginaDeLinhas(int32_t linhas) {
  static std::map<int32_t, Pagina> paginas;
  auto it = paginas.find(linhas);
  if (it == paginas.end()) {
    rolvane::testing::PageOptions options;
    options.rows = linhas;
    options.seed = 146;
    const std::string bytes = rolvane::testing::GeneratePage(options);
    it = paginas.emplace(linhas, Pagina{rolvane::Utf8ToText(bytes), bytes.size()}).first;
  }
  return it->second;
}

void BM_LerVigente(benchmark::State& state) {
  const Pagina& pagina = PaginaDeLinhas(static_cast<int32_t>(state.range(0)));
  size_t entradas = 0;
  for (auto _ : state) {
    auto leitura = std::make_unique<rolvane::TLeituraVigente>();
    leitura->LerTexto(pagina.texto);
    entradas = leitura->Entradas().size();
    // Freeing the entries is not part of the reading.
    state.PauseTiming();
    leitura.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pagina.bytesUtf8));
  state.counters["entries"] = static_cast<double>(entradas);
  state.counters["page_MB"] = static_cast<double>(pagina.bytesUtf8) / 1e6;
}
BENCHMARK(BM_LerVigente)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
