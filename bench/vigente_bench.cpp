// The table in force read from a page's text (HTML parser, rows, NCM expansion, sort), over
// the same generated pages as the exact reading's benchmark, for the two to be compared; and
// a page of the real table's size with the council's notes (about 1 200 wordings in 25
// annexes), read for the table in force, for its history and by the exact reading.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "core/encoding.h"
#include "core/errors.h"
#include "reading/leitura_cest.h"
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

// 25 annexes of 40 items; every fourth item has a new wording over a green prior one, each
// under its note, and every tenth a future one.
const rolvane::Text& PaginaComNotas() {
  static const rolvane::Text pagina = [] {
    const char* romanos[] = {"I",   "II", "III", "IV",   "V",     "VI",   "VII", "VIII", "IX",
                             "X",   "XI", "XII", "XIII", "XIV",   "XV",   "XVI", "XVII", "XVIII",
                             "XIX", "XX", "XXI", "XXII", "XXIII", "XXIV", "XXV"};
    std::string html = "<html><body>\n";
    auto linha = [&](int item, const std::string& cest, const char* classe, const char* texto) {
      const std::string p = std::string("<p class=\"") + classe + "\">";
      html += "<tr><td>" + p + std::to_string(item) + ".0</p></td><td>" + p + cest +
              "</p></td><td>" + p + "8708.29.99</p>" + p + "8421.39.20</p></td><td>" + p + texto +
              "</p></td></tr>\n";
    };
    auto nota = [&](const char* classe, const std::string& texto) {
      html += std::string("<tr><td colspan=\"4\"><p class=\"") + classe + "\">" + texto +
              "</p></td></tr>\n";
    };
    for (int a = 0; a < 25; ++a) {
      html += std::string("<p class=\"A6-1Anexo\">ANEXO ") + romanos[a] +
              "</p>\n<p class=\"A6-1Anexo\">SEGMENTO</p>\n<table>\n<tr><td>ITEM</td><td>CEST</td>"
              "<td>NCM/SH</td><td>DESCRIÇÃO</td></tr>\n";
      for (int i = 1; i <= 40; ++i) {
        char cest[16];
        std::snprintf(cest, sizeof cest, "%02d.%03d.00", a + 1, i);
        const std::string item = std::to_string(i) + ".0";
        if (i % 4 == 0) {
          nota("A8-1Remissao", "Nova redação dada ao item " + item + " pelo Conv. ICMS 66/22, " +
                                   (i % 10 == 0 ? "efeitos a partir de 01.12.27."
                                                : "efeitos a partir de 01.06.22."));
          linha(i, cest, "A7-2Tabelajustificado", "Peças e partes, nova redação");
          nota("A8-2RemissaoAnt", "Redação original, efeitos até 31.05.22.");
          linha(i, cest, "A9-2Tabelajustificadoverde", "Peças e partes");
        } else {
          linha(i, cest, "A7-2Tabelajustificado", "Peças, partes e acessórios");
        }
      }
      html += "</table>\n";
    }
    html += "</body></html>\n";
    return rolvane::Utf8ToText(html);
  }();
  return pagina;
}

void BM_NotasVigente(benchmark::State& state) {
  size_t entradas = 0;
  for (auto _ : state) {
    rolvane::TLeituraVigente leitura;
    leitura.LerTexto(PaginaComNotas());
    entradas = leitura.Entradas().size();
  }
  state.counters["entries"] = static_cast<double>(entradas);
}
BENCHMARK(BM_NotasVigente)->Unit(benchmark::kMillisecond);

// --historico and --alteracoes-desde: every wording's rows, and the changes since a date.
void BM_NotasHistorico(benchmark::State& state) {
  size_t linhas = 0;
  for (auto _ : state) {
    rolvane::TLeituraVigente leitura;
    leitura.SetComHistorico(true);
    leitura.LerTexto(PaginaComNotas());
    linhas = leitura.Historico().size();
    benchmark::DoNotOptimize(leitura.AlteracoesDesde(
        rolvane::TData{std::chrono::year(2022), std::chrono::month(1), std::chrono::day(1)}));
  }
  state.counters["rows"] = static_cast<double>(linhas);
}
BENCHMARK(BM_NotasHistorico)->Unit(benchmark::kMillisecond);

// The exact reading of the same page, for comparison.
void BM_NotasExata(benchmark::State& state) {
  size_t itens = 0;
  for (auto _ : state) {
    rolvane::TLeituraCEST leitura;
    leitura.LerTexto(PaginaComNotas());
    itens = static_cast<size_t>(leitura.Itens().Count());
  }
  state.counters["items"] = static_cast<double>(itens);
}
BENCHMARK(BM_NotasExata)->Unit(benchmark::kMillisecond);

// The hostile shapes at three sizes, from the page's bytes: a reading that ends with an error
// at its bound counts as well, for what is measured is that the time grows with n and no
// faster (10x the parts, at most about 12x the time).
void BM_FormaVigente(benchmark::State& state) {
  const auto forma = rolvane::testing::kVigenteShapes[state.range(0)];
  const std::string pagina =
      rolvane::testing::GenerateVigenteShape(forma, static_cast<int32_t>(state.range(1)));
  size_t entradas = 0;
  bool falhou = false;
  for (auto _ : state) {
    rolvane::TLeituraVigente leitura;
    leitura.SetAceitaVazia(true);
    leitura.SetComHistorico(forma == rolvane::testing::VigenteShape::WideRanges);
    try {
      leitura.LerBytes(rolvane::TBytesDoTexto{pagina, true});
      entradas = leitura.Entradas().size();
    } catch (const rolvane::Exception&) {
      falhou = true;
    }
  }
  state.SetLabel(std::string(rolvane::testing::VigenteShapeName(forma)) +
                 (falhou ? " (bound)" : ""));
  state.counters["entries"] = static_cast<double>(entradas);
  state.counters["page_MB"] = static_cast<double>(pagina.size()) / 1e6;
}
BENCHMARK(BM_FormaVigente)
    ->ArgsProduct({{0, 1, 2, 3}, {1000, 10000, 100000}})
    ->ArgsProduct({{4}, {100000, 1000000, 10000000}})
    ->ArgsProduct({{5}, {1, 10, 100}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
