#include "cli/result.h"

#include <string>

#include "cli/cli_error.h"

namespace rolvane::cli {

std::unique_ptr<TSaida> SaidaDasOpcoes(const Opcoes& opcoes, std::ostream& out, std::ostream& err) {
  if (opcoes.sqlite) {
    // The history's rows are no rows of the table in force: their own table unless named.
    const char* padrao = opcoes.ComHistorico() ? "CEST_HISTORICO" : "CEST";
    return SaidaSQLite(*opcoes.sqlite, opcoes.texto.tabela.value_or(padrao), opcoes.texto.digitos);
  }
  if (opcoes.odbc)
    return SaidaODBC(*opcoes.odbc, opcoes.texto.tabela, opcoes.texto.digitos);
  std::unique_ptr<Destino> destino =
      opcoes.output ? DestinoArquivo(*opcoes.output, err) : DestinoStream(out);
  // A lookup's answer is no table: the file it replaces is not compared.
  std::optional<std::string> anterior;
  if (opcoes.ncm.empty())
    anterior = destino->Substituido();
  if (opcoes.xlsx)
    return SaidaXlsx(opcoes.texto.digitos, std::move(destino), anterior);
  return SaidaTexto(opcoes.texto, std::move(destino), anterior, opcoes.segmento);
}

void ConferirQuantidade(size_t count, int64_t minimo) {
  if (static_cast<int64_t>(count) >= minimo)
    return;
  if (count == 0) {
    throw CliError(std::string(kPrograma) +
                   ": a página não deu nenhuma entrada (a marcação mudou, ou é uma página de "
                   "manutenção?); nada foi gravado. Use --allow-empty para aceitar.");
  }
  throw CliError(std::string(kPrograma) + ": a página deu " + std::to_string(count) +
                 (count == 1 ? " entrada" : " entradas") + ", menos que --min-entries " +
                 std::to_string(minimo) + "; nada foi gravado.");
}

}  // namespace rolvane::cli
