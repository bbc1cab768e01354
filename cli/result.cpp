#include "cli/result.h"

#include <string>

#include "cli/cli_error.h"
#include "core/errors.h"
#include "output/saida_odbc.h"
#include "output/saida_sqlite.h"
#include "output/saida_texto.h"
#include "output/saida_xlsx.h"

namespace rolvane::cli {

std::unique_ptr<output::TSaida> SaidaDasOpcoes(const Opcoes& opcoes, std::ostream& out,
                                               std::ostream& err) {
  // The history's rows are no rows of the table in force, and a night's changes are not the
  // whole history: each has its own table unless one is named.
  const char* padrao = opcoes.historico         ? "CEST_HISTORICO"
                       : opcoes.alteracoesDesde ? "CEST_ALTERACOES"
                                                : "CEST";
  if (opcoes.sqlite) {
    return output::SaidaSQLite(*opcoes.sqlite, opcoes.texto.tabela.value_or(padrao),
                               opcoes.texto.digitos, opcoes.prazoBanco);
  }
  if (opcoes.odbc)
    return output::SaidaODBC(*opcoes.odbc, opcoes.texto.tabela, padrao, opcoes.texto.digitos,
                             opcoes.prazoBanco);
  std::unique_ptr<output::Destino> destino =
      opcoes.output ? output::DestinoArquivo(*opcoes.output, AvisosEm(err))
                    : output::DestinoStream(out);
  // A lookup's answer is no table: the file it replaces is not compared.
  std::optional<std::string> anterior;
  if (opcoes.ncm.empty())
    anterior = destino->Substituido();
  if (opcoes.xlsx)
    return output::SaidaXlsx(opcoes.texto.digitos, std::move(destino), anterior);
  return output::SaidaTexto(opcoes.texto, std::move(destino), anterior, opcoes.segmento);
}

void ConferirQuantidade(size_t count, int64_t minimo) {
  if (static_cast<int64_t>(count) >= minimo)
    return;
  if (count == 0) {
    throw EFalhaError(
        "a página não deu nenhuma entrada (a marcação mudou, ou é uma página de "
        "manutenção?); nada foi gravado. Use --allow-empty para aceitar.");
  }
  throw EFalhaError("a página deu " + std::to_string(count) +
                    (count == 1 ? " entrada" : " entradas") + ", menos que --min-entries " +
                    std::to_string(minimo) + "; nada foi gravado.");
}

}  // namespace rolvane::cli
