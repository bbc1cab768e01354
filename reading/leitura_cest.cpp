#include "reading/leitura_cest.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "net/http.h"
#include "reading/ncm_expansion.h"
#include "reading/page_sweep.h"
#include "reading/row_parsing.h"

namespace rolvane {

TLeituraCEST::TLeituraCEST() : TLeituraCEST(DownloadSettings{}) {}

TLeituraCEST::TLeituraCEST(DownloadSettings download)
    : FItens(std::make_unique<TRolvaneItems>()),
      FURL(kEnderecoPadrao),
      FDownload(std::move(download)) {}

// The items are freed in the list's order: sorting them by address first, to walk the heap
// forwards, cost more than the walk it saved (measured on 100k rows read on eight threads,
// whose items lie in eight heaps).
TLeituraCEST::~TLeituraCEST() = default;

void TLeituraCEST::Ler(unsigned linhasDeExecucao) {
  TACBrHTTP http(FDownload);
  http.HTTPGet(FURL);
  LerBytes(http.Texto(), linhasDeExecucao);
}

void LerItens(TextView pagina, TRolvaneItems& itens) {
  TProcessadorDeLinhas linhas(itens);
  VarrerPagina(pagina, linhas);
}

namespace {

// Below this many bytes a page is read on one thread: starting threads would cost more.
constexpr size_t kMinBytesParaDividir = size_t{1} << 20;
// The parts a page is cut into for each thread, and the smallest part worth its own lists.
constexpr size_t kPartesPorLinha = 3;
constexpr size_t kMinBytesPorParte = size_t{1} << 18;

// The storage a list of `capacidade` slots holding `contagem` items has after `adicionados`
// items were appended one at a time.
int32_t CapacidadeAposAdicoes(int32_t capacidade, int32_t contagem, size_t adicionados) {
  if (adicionados == 0)
    return capacidade;
  const int64_t total =
      std::min<int64_t>(static_cast<int64_t>(contagem) + static_cast<int64_t>(adicionados),
                        std::numeric_limits<int32_t>::max());
  const int32_t primeira = TRolvaneItems::GrownCapacity(capacidade, contagem + 1);
  return TRolvaneItems::GrownCapacity(primeira, static_cast<int32_t>(total));
}

int32_t AsCount(int64_t count) {
  return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

// One part of the page and what its sweep made, then the NCM passes over its items.
struct TParte {
  TBytesDoTexto bytes;
  TRolvaneItems itens;
  TProcessadorDeLinhas linhas{itens};
  bool temLinhas = false;
  size_t contagem = 0;  // the items its rows gave
  std::exception_ptr erro;
  std::optional<TPassesDaParte> passes;
};

// How far a reading by parts came.
enum class TEmPartes {
  kNao,          // not at all: `destino` is untouched
  kSoLinhas,     // the rows' items are in `destino`, the NCM passes still to run
  kComPassagens  // the items are in `destino` as both NCM passes leave them
};

// The rows of the page's bytes by parts on up to `linhasDeExecucao` threads, each part's
// items through the NCM passes on its thread too when `destino` starts empty (items already
// there go through the passes with the page's: then the passes wait for the whole list).
TEmPartes LerItensEmPartes(TBytesDoTexto pagina, unsigned linhasDeExecucao,
                           TRolvaneItems& destino) {
  if (linhasDeExecucao < 2 || pagina.bytes.size() < kMinBytesParaDividir)
    return TEmPartes::kNao;
  // More parts than threads, each thread taking the next part left as it finishes one: on a
  // busy machine a thread that starts late or runs slowly then holds the others up by a
  // small part rather than by its share of the page.
  const size_t quantas = std::clamp<size_t>(pagina.bytes.size() / kMinBytesPorParte, 2,
                                            size_t{linhasDeExecucao} * kPartesPorLinha);
  const std::vector<TBytesDoTexto> cortes = PartesDosBytes(pagina, quantas);
  if (cortes.size() < 2)
    return TEmPartes::kNao;
  std::vector<std::unique_ptr<TParte>> partes;
  for (const TBytesDoTexto bytes : cortes) {
    partes.push_back(std::make_unique<TParte>());
    partes.back()->bytes = bytes;
  }
  const bool passarNasPartes = destino.Count() == 0;
  auto varrer = [&](size_t k) {
    TParte& parte = *partes[k];
    try {
      parte.temLinhas = VarrerBytes(parte.bytes, parte.linhas, k == 0);
      parte.contagem = static_cast<size_t>(parte.itens.Count());
      if (passarNasPartes)
        parte.passes = PassesDaParte(parte.itens);
    } catch (...) {
      parte.erro = std::current_exception();
    }
  };
  std::atomic<size_t> proxima{0};
  auto trabalhar = [&] {
    for (size_t k = proxima++; k < partes.size(); k = proxima++)
      varrer(k);
  };
  {
    const size_t linhas = std::min<size_t>(linhasDeExecucao, partes.size());
    std::vector<std::jthread> threads;
    threads.reserve(linhas - 1);
    // A thread the system cannot start leaves the parts to those started and this one.
    try {
      while (threads.size() + 1 < linhas)
        threads.emplace_back(trabalhar);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    trabalhar();
  }
  // The page's row 0 must be the first part's first row, and each bound holds for the whole
  // page, not for each part.
  int64_t usados = 0;
  int64_t usadosCapitulos = 0;
  int64_t usadosEspacos = 0;
  size_t adicionados = 0;
  for (const auto& parte : partes) {
    if (parte->erro)
      return TEmPartes::kNao;
    usados += parte->linhas.Orcamento().Usados();
    adicionados += parte->contagem;
    if (parte->passes) {
      usadosCapitulos += parte->passes->usadosCapitulos;
      usadosEspacos += parte->passes->usadosEspacos;
    }
  }
  if (!partes[0]->temLinhas || usados > partes[0]->linhas.Orcamento().Limite() ||
      !DentroDosLimitesDasPassagens(usadosCapitulos, usadosEspacos)) {
    return TEmPartes::kNao;
  }

  int32_t capacidade = CapacidadeAposAdicoes(destino.Capacity(), destino.Count(), adicionados);
  std::vector<std::unique_ptr<TRolvane>> todos;
  if (passarNasPartes) {
    // The storage the one list's passes grow: TratarCapitulos visits the last part first.
    int64_t contagem = static_cast<int64_t>(adicionados);
    int64_t maior = contagem;
    size_t total = 0;
    for (size_t k = partes.size(); k-- > 0;) {
      const TPassesDaParte& passes = *partes[k]->passes;
      maior = std::max(maior, contagem + passes.pico);
      contagem += passes.saldo;
      total += passes.mantidos.size() + passes.grupos.size();
    }
    capacidade = TRolvaneItems::GrownCapacity(capacidade, AsCount(maior));
    capacidade = TRolvaneItems::GrownCapacity(capacidade, AsCount(static_cast<int64_t>(total)));
    todos.reserve(total);
    for (const auto& parte : partes) {
      for (auto& item : parte->passes->mantidos)
        todos.push_back(std::move(item));
    }
    for (size_t k = partes.size(); k-- > 0;) {
      for (auto& item : partes[k]->passes->grupos)
        todos.push_back(std::move(item));
    }
  } else {
    todos.reserve(static_cast<size_t>(destino.Count()) + adicionados);
    for (auto& item : destino.TakeAll())
      todos.push_back(std::move(item));
    for (const auto& parte : partes) {
      for (auto& item : parte->itens.TakeAll())
        todos.push_back(std::move(item));
    }
  }
  for (const auto& parte : partes)
    destino.Textos().Adotar(parte->itens.Textos());
  destino.PutAll(std::move(todos), capacidade);
  return passarNasPartes ? TEmPartes::kComPassagens : TEmPartes::kSoLinhas;
}

}  // namespace

void TLeituraCEST::LerBytes(TBytesDoTexto pagina, unsigned linhasDeExecucao) {
  const TEmPartes lidos = LerItensEmPartes(pagina, linhasDeExecucao, *FItens);
  if (lidos == TEmPartes::kNao) {
    TProcessadorDeLinhas linhas(*FItens);
    VarrerBytes(pagina, linhas, true);
  }
  if (lidos != TEmPartes::kComPassagens) {
    TratarCapitulos(*FItens);
    SepararPorEspaco(*FItens);
  }
  FItens->SortByCEST(linhasDeExecucao);
}

void TLeituraCEST::LerTexto(TextView pagina) {
  LerItens(pagina, *FItens);
  TratarCapitulos(*FItens);
  SepararPorEspaco(*FItens);
  FItens->SortByCEST();
}

int TLeituraCEST::CompararCEST(const TRolvane& Left, const TRolvane& Right) {
  // Only the sign is asked for; SortItemsByCEST gives the order a sort with it gives.
  return CompareOrdinal(Left.CEST(), Right.CEST());
}

}  // namespace rolvane
