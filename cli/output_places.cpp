/*
 * Gathers the paths of the outputs the options name, resolves each to its place on disk, then
 * compares them pair by pair and throws on the first two that coincide. Paths and places are
 * parallel lists matched by index, so both must keep the same order. An ODBC connection takes part
 * only when its driver's name contains "sqlite" and its Database is not empty.
 */
#include "cli/output_places.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "core/quoted_name.h"
#include "output/odbc_mask.h"
#include "platform/file_place.h"

namespace rolvane::cli {
namespace {

// Lowers only ASCII A to Z, and only in `texto`, so `parte` must come in lower case: "SQLite3"
// becomes "sqlite3", which contains "sqlite".
bool ContemSemCaixa(std::string texto, std::string_view parte) {
  for (char& c : texto)
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return texto.find(parte) != std::string::npos;
}

// The file an ODBC connection writes to: an SQLite driver's Database=. Other drivers' Database
// is a name on a server; a DSN's file is in odbc.ini, out of sight.
std::optional<std::string> ArquivoDaConexao(const std::string& conexao) {
  const std::optional<std::string> driver = output::ValorDaConexao(conexao, "Driver");
  if (!driver || !ContemSemCaixa(*driver, "sqlite"))
    return std::nullopt;
  std::optional<std::string> banco = output::ValorDaConexao(conexao, "Database");
  if (banco && banco->empty())
    return std::nullopt;
  return banco;
}

}  // namespace

void ConferirArquivosDistintos(const Opcoes& opcoes) {
  struct TArquivo {
    std::string opcao;
    std::string caminho;
  };
  std::vector<TArquivo> arquivos;
  if (opcoes.output)
    arquivos.push_back({"--output", *opcoes.output});
  if (opcoes.sqlite)
    arquivos.push_back({"--sqlite", *opcoes.sqlite});
  if (opcoes.odbc) {
    if (const auto banco = ArquivoDaConexao(*opcoes.odbc))
      arquivos.push_back({"o Database= do --odbc", *banco});
  }
  if (opcoes.diferencas)
    arquivos.push_back({"--diferencas", *opcoes.diferencas});
  if (opcoes.relatorio)
    arquivos.push_back({"--relatorio", *opcoes.relatorio});
  std::vector<std::optional<platform::FilePlace>> lugares;
  lugares.reserve(arquivos.size());
  for (const TArquivo& a : arquivos)
    lugares.push_back(platform::PlaceOfFile(a.caminho));
  for (size_t i = 0; i < arquivos.size(); ++i) {
    for (size_t j = i + 1; j < arquivos.size(); ++j) {
      // Two places that were both found decide the matter, whatever the spellings; when either is
      // missing, only identical path text counts as one file.
      const bool mesmo = lugares[i] && lugares[j] ? *lugares[i] == *lugares[j]
                                                  : arquivos[i].caminho == arquivos[j].caminho;
      if (!mesmo)
        continue;
      const std::string& a = arquivos[i].caminho;
      const std::string& b = arquivos[j].caminho;
      // A path spelled alike in both options is quoted once; different spellings are both shown,
      // so the user can see which two meet.
      throw UsageError(
          arquivos[i].opcao + " e " + arquivos[j].opcao + " precisam de arquivos diferentes" +
          (a == b ? " (os dois são " + QuotedName(a) + ")"
                  : ": " + QuotedName(a) + " e " + QuotedName(b) + " são o mesmo arquivo"));
    }
  }
}

}  // namespace rolvane::cli
