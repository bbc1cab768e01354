// Loading the 100 000-row generated page into a SQLite table as --sqlite does: the whole load
// (the table emptied and filled, read back and compared before the commit), and the reading
// back with its comparison alone, as the load does it, on the rows that load left. The check's
// share of the load is ReadBack / (Load - ReadBack).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/entries.h"
#include "output/read_back.h"
#include "output/saida_sqlite.h"
#include "reading/leitura_cest.h"
#include "tests/support/page_generator.h"

namespace {

using rolvane::TEntradasDoLeitor;
using rolvane::TextView;

constexpr int kRows = 100000;

struct Carga {
  rolvane::TLeituraCEST leitura;
  std::unique_ptr<TEntradasDoLeitor> entradas;
  std::string db;

  Carga() {
    leitura.LerTexto(rolvane::Utf8ToText(rolvane::testing::GeneratePage({.rows = kRows})));
    entradas = std::make_unique<TEntradasDoLeitor>(leitura.Itens());
    db = (std::filesystem::temp_directory_path() /
          ("rolvane-load-bench-" + std::to_string(std::random_device()()) + ".db"))
             .string();
  }
  ~Carga() { std::filesystem::remove(db); }
  Carga(const Carga&) = delete;
  Carga& operator=(const Carga&) = delete;

  void Carregar() const {
    const auto saida = rolvane::output::SaidaSQLite(db, "CEST", false, 300);
    saida->LerAnteriores();
    saida->Gravar(*entradas);
    saida->Confirmar();
  }
};

const Carga& APagina() {
  static const Carga carga;
  return carga;
}

void BM_LoadSqlite(benchmark::State& state) {
  const Carga& carga = APagina();
  for (auto _ : state)
    carga.Carregar();
  state.counters["entries"] = static_cast<double>(carga.entradas->Count());
}
BENCHMARK(BM_LoadSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What the sink adds for the check: the rows sent kept as UTF-8, the table read back inside
// the transaction, the two compared.
void BM_ReadBackSqlite(benchmark::State& state) {
  const Carga& carga = APagina();
  carga.Carregar();
  sqlite3* db = nullptr;
  sqlite3_open_v2(carga.db.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  const std::vector<rolvane::output::TColunaConferida> colunas = {
      {"CEST", "TEXT"}, {"NCM", "TEXT"}, {"CONTEUDO", "TEXT"}};
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    rolvane::output::TLinhasUtf8 enviadas(3);
    std::vector<TextView> valores(3);
    for (size_t i = 0; i < carga.entradas->Count(); ++i) {
      const rolvane::TEntradaRef e = carga.entradas->At(i);
      valores = {e.CEST, e.NCM, e.Descricao};
      enviadas.Adicionar(valores);
    }
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT CEST, NCM, CONTEUDO FROM \"CEST\"", -1, &select, nullptr);
    rolvane::output::TLinhasUtf8 lidas(3);
    while (sqlite3_step(select) == SQLITE_ROW) {
      for (int c = 0; c < 3; ++c) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
        lidas.Campo(std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(select, c))));
      }
    }
    sqlite3_finalize(select);
    const auto diferenca = rolvane::output::DiferencaNaReleitura(enviadas, lidas, colunas);
    if (diferenca)
      state.SkipWithError(diferenca->c_str());
    benchmark::DoNotOptimize(diferenca);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
}
BENCHMARK(BM_ReadBackSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
