#include "cli/vigente_query.h"

#include <ostream>
#include <string>
#include <utility>

#include "cli/cli_error.h"
#include "cli/download_policy.h"
#include "cli/page_input.h"
#include "cli/progress.h"
#include "core/encoding.h"

namespace rolvane::cli {

TListaEntradas LerTabelaVigente(const Opcoes& opcoes, std::ostream& err,
                                const CliEnvironment& environment) {
  TLeituraVigente leitura;
  leitura.SetEstrito(opcoes.estrito);
  leitura.SetAceitaVazia(true);
  if (opcoes.input) {
    const TPagina pagina = LerPagina(*opcoes.input, environment.input, opcoes.charset);
    leitura.LerTexto(pagina.View());
  } else {
    if (opcoes.url)
      leitura.SetURL(Utf8ToText(*opcoes.url));
    ComTentativas(opcoes.tentativas, err, environment.esperar, [&] {
      LinhaProgresso progresso(err, environment.errorIsTerminal);
      leitura.Ler();
    });
  }
  std::string avisos;
  for (const Text& aviso : leitura.Avisos()) {
    avisos += kPrograma;
    avisos += ": aviso: ";
    avisos += TextToUtf8(aviso);
    avisos += '\n';
  }
  err << avisos << std::flush;
  return TListaEntradas(EntradasVigentes(leitura.TomarEntradas()), opcoes.segmento);
}

std::vector<TEntrada> EntradasVigentes(std::vector<TEntradaVigente> entradas) {
  std::vector<TEntrada> saida;
  saida.reserve(entradas.size());
  for (TEntradaVigente& e : entradas) {
    saida.push_back(
        {std::move(e.CEST), std::move(e.NCM), std::move(e.Descricao), std::move(e.Segmento)});
  }
  return saida;
}

}  // namespace rolvane::cli
