#include "cli/load.h"

#include <ostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_error.h"
#include "cli/ncm_lookup.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/quoted_name.h"
#include "output/changes.h"
#include "platform/file_place.h"

namespace rolvane::cli {

namespace {

// The result made final, then the files that go with it: each of them was written and synced
// before, so a failure up to the table's commit leaves yesterday's table and files.
void Finalizar(output::TSaida& saida, output::Destino* diferencas, output::Destino* relatorio) {
  saida.Confirmar();
  for (output::Destino* d : {diferencas, relatorio}) {
    if (d != nullptr)
      d->Commit();
  }
}

}  // namespace

int GravarTabela(const Opcoes& opcoes, output::TSaida& saida, const TEntradas& entradas,
                 output::Destino* diferencas, output::Destino* relatorio, std::ostream& err) {
  output::TAnteriores anteriores = saida.LerAnteriores();
  if (anteriores.estado != output::TAnteriores::Estado::Lidas) {
    // No comparison: an old changes file would pass for today's, so it goes first.
    std::string removido;
    if (opcoes.diferencas) {
      if (!platform::RemoveFile(*opcoes.diferencas)) {
        throw EFalhaError("não foi possível remover o --diferencas antigo " +
                          QuotedName(*opcoes.diferencas) + ", que ficaria como se fosse o de hoje");
      }
      removido = ", e o --diferencas " + QuotedName(*opcoes.diferencas) + " foi removido";
    }
    if (anteriores.estado == output::TAnteriores::Estado::Ilegiveis) {
      err << kPrograma << ": " << anteriores.motivo << "; não foi comparado com o novo resultado"
          << removido << "\n"
          << std::flush;
    } else if (opcoes.diferencas) {
      err << kPrograma << ": o resultado não substitui um arquivo, não há com o que comparar"
          << removido << "\n"
          << std::flush;
    }
    saida.Gravar(entradas);
    Finalizar(saida, nullptr, relatorio);
    return kSaidaSucesso;
  }
  // The window's JSON document deletes ",null" from its texts, the new ones too.
  const bool semNulos =
      !opcoes.sqlite && !opcoes.odbc && !opcoes.xlsx && opcoes.texto.forma == TFormaResultado::Json;
  const output::TComparacao comparacao =
      output::Comparar(std::move(anteriores.entradas),
                       output::ComoGravadas(entradas, opcoes.texto.digitos, semNulos));
  if (opcoes.semMudancaSai3 && comparacao.SemMudanca()) {
    // The table stays as it is; the reading's report is today's all the same.
    if (relatorio != nullptr)
      relatorio->Commit();
    err << output::LinhaDeResumo(comparacao) << "\n" << std::flush;
    return kSaidaSemMudanca;
  }
  saida.Gravar(entradas);
  if (diferencas != nullptr) {
    diferencas->Write(output::MudancasEmJsonLinhas(comparacao));
    diferencas->Preparar();
  }
  Finalizar(saida, diferencas, relatorio);
  err << output::LinhaDeResumo(comparacao) << "\n" << std::flush;
  return kSaidaSucesso;
}

int GravarNCM(const Opcoes& opcoes, output::TSaida& saida, const TEntradas& entradas,
              output::Destino* relatorio, std::ostream& err) {
  std::vector<TEntrada> achadas;
  std::string faltam;
  for (const std::string& codigo : opcoes.ncm) {
    const std::vector<size_t> indices = EntradasDoNCM(entradas, *DigitosDoNCM(codigo));
    if (indices.empty())
      faltam += std::string(kPrograma) + ": nenhum CEST para o NCM " + codigo + "\n";
    for (const size_t i : indices) {
      const TEntradaRef e = entradas.At(i);
      achadas.push_back(
          {Text(e.CEST), Text(e.NCM), Text(e.Descricao), Text(e.Segmento), Utf8ToText(codigo)});
    }
  }
  if (!achadas.empty()) {
    saida.Gravar(TListaEntradas(std::move(achadas), entradas.ComSegmento(), true));
    Finalizar(saida, nullptr, relatorio);
  } else if (relatorio != nullptr) {
    relatorio->Commit();
  }
  if (faltam.empty())
    return kSaidaSucesso;
  err << faltam << std::flush;
  return kSaidaFalha;
}

}  // namespace rolvane::cli
