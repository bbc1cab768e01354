// The walk over what the user named: files, folders (recursively, in name order) and zip
// archives (read in place), each file read once on one of several threads, the report lines
// handed on in the walk's order. A bounded queue and a bounded window of files in flight
// keep memory flat however many files there are.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "conferencia/cobertura.h"
#include "conferencia/conferencia.h"
#include "conferencia/documento.h"
#include "output/zip_archive.h"
#include "vigente/calendar_date.h"

namespace rolvane::conferencia {

struct TOpcoesPercurso {
  // The day catalogues are judged on (invoices carry their own).
  TData dataCatalogo;
  unsigned linhasDeExecucao = 1;
  // A file, or an archive's entry, larger than this is refused (an invoice is some kB).
  size_t maxBytesArquivo = size_t{64} << 20;
  // A zip's bounds: a year of NFC-e is some hundred thousand entries; each entry is bounded
  // as a file is (maxBytesEntrada is taken from maxBytesArquivo).
  output::TLimitesZip zip{1000000, 0, uint64_t{32} << 30};
};

struct TResumo {
  size_t notas = 0;
  size_t catalogos = 0;
  size_t invalidos = 0;  // files or entries reported arquivo_invalido
  size_t ignorados = 0;  // files in folders of no kind the check reads (a PDF beside the XML)
  size_t itens = 0;
  std::array<size_t, kSituacoesItem> porSituacao{};
};

struct TRetornos {
  // Each report line, on the calling thread, in the walk's order.
  std::function<void(const TLinhaConferencia&)> linha;
  // A note about a file (its charset), on the calling thread.
  std::function<void(const std::string& arquivo, const std::string& aviso)> aviso;
  // Files done and found so far, on the calling thread; null for no progress (nor the
  // count of files beforehand that it needs).
  std::function<void(size_t feitos, size_t total)> progresso;
};

// Throws EFalhaError for a path that does not exist or a folder that cannot be listed, and
// whatever the callbacks throw; the threads are stopped and joined first.
TResumo Conferir(const std::vector<std::string>& caminhos, const TIndiceCobertura& indice,
                 const TOpcoesPercurso& opcoes, const TRetornos& retornos);

enum class TTipoArquivo { XML, CSV, XLSX, ZIP, Outro };

// The kind a file's name says (.xml, .csv or .txt, .xlsx, .zip; any case).
TTipoArquivo TipoDoNome(std::string_view nome);

// The lines of one XML or CSV file's bytes; `nome` is what the lines call it. Adds to
// `resumo`.
std::vector<TLinhaConferencia> ConferirBytes(std::string_view bytes, TTipoArquivo tipo,
                                             const std::string& nome,
                                             const TIndiceCobertura& indice, TData dataCatalogo,
                                             TResumo& resumo, std::string& aviso);

// The lines of documents read, under the name `nome`. Adds to `resumo`.
std::vector<TLinhaConferencia> ConferirLidos(TDocumentosLidos lidos, const std::string& nome,
                                             const TIndiceCobertura& indice, TResumo& resumo);

}  // namespace rolvane::conferencia
