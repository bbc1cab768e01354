/*
 * Checks the documents found in a list of files and folders and hands their report lines to
 * callbacks in a fixed order. One thread walks the paths and numbers each file or archive entry it
 * queues; reader threads parse and judge them, finishing in whatever order; the caller's thread
 * takes the results back by number and runs the callbacks. TFila joins the three and bounds how
 * far the walk may run ahead. A file that can't be read becomes one arquivo_invalido line, while a
 * folder that can't be listed ends the whole check. The numbers must have no gaps, since the
 * caller waits for each in turn.
 */
#include "conferencia/percurso.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "conferencia/catalogo.h"
#include "conferencia/nfe_xml.h"
#include "conferencia/situacao.h"
#include "core/errors.h"
#include "output/xlsx_reader.h"
#include "output/zip_archive.h"
#include "platform/error_text.h"
#include "platform/file_error.h"
#include "platform/file_read.h"

namespace rolvane::conferencia {
namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& p) {
  const std::u8string s = p.generic_u8string();
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// Built from char8_t so the bytes are taken as UTF-8; a plain char string would be read in the
// native narrow encoding on Windows.
fs::path Caminho(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

TLinhaConferencia Invalido(const std::string& nome, std::string motivo) {
  TLinhaConferencia l;
  l.arquivo = nome;
  l.situacao = TSituacaoItem::ArquivoInvalido;
  l.detalhe = std::move(motivo);
  return l;
}

// `maximo` only shapes the message for a file over the limit: 52428800 gives "50 MiB", 65536 gives
// "65536 bytes".
std::string MotivoDoArquivo(const platform::FileError& e, size_t maximo) {
  if (e.Step() == platform::FileStep::kTooLarge)
    return "arquivo maior que " +
           (maximo >= (size_t{1} << 20) ? std::to_string(maximo >> 20) + " MiB"
                                        : std::to_string(maximo) + " bytes") +
           ": não foi lido";
  return std::string(e.Step() == platform::FileStep::kOpen ? "não foi possível abrir: "
                                                           : "não foi possível ler: ") +
         e.what();
}

// One file of the walk: where it is, and its place in the report's order.
struct TTrabalho {
  // Numbered from 0 by the walk; entries of a zip inside a zip keep 0, as their lines join the
  // outer entry's result.
  size_t ordem = 0;
  std::string caminho;  // UTF-8
  std::string nome;     // as the report calls it
  TTipoArquivo tipo = TTipoArquivo::Outro;
  // An archive's entry, in memory: inflated by a reader from `compactada`, read by the walk
  // from `zip` (libzip reads one archive on one thread), or from a zip inside a zip.
  bool daMemoria = false;
  std::string conteudo;
  std::string motivo;  // why the entry could not be read
  // Shared by the archive's entries, so the archive stays open at least until the last of them has
  // been inflated.
  std::shared_ptr<const output::TArquivoZip> zip;
  output::TEntradaCompactada compactada;
};

// What one file gives: its lines, its warning and its own counts, added to the total only when
// handed on, so no reader touches a shared summary.
struct TFeito {
  std::vector<TLinhaConferencia> linhas;
  std::string aviso;
  TResumo resumo;
};

// The folder's entries in name order, folders descended, links to folders not followed.
template <typename F>
void Percorrer(const fs::path& pasta, const std::string& nome, std::stop_token parar, F&& arquivo) {
  std::vector<fs::directory_entry> entradas;
  std::error_code erro;
  // The error_code forms end the loop instead of throwing; the check below then names the folder
  // as the report does.
  for (fs::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro))
    entradas.push_back(*it);
  if (erro)
    throw EFalhaError("não foi possível ler a pasta " + nome + ": " + erro.message());
  // Directory iteration has no set order; sorting makes two runs over the same folder number the
  // files alike. The order is by text: "10.xml" comes before "9.xml".
  std::sort(entradas.begin(), entradas.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) {
              return a.path().filename() < b.path().filename();
            });
  for (const fs::directory_entry& e : entradas) {
    if (parar.stop_requested())
      return;
    const std::string filho = nome + "/" + Utf8(e.path().filename());
    std::error_code ec;
    // is_directory follows links, so both tests are needed to tell a link to a folder, which could
    // lead back to a parent and never end. A link to a file is still read.
    if (e.is_symlink(ec) && e.is_directory(ec))
      continue;
    if (e.is_directory(ec))
      Percorrer(e.path(), filho, parar, arquivo);
    else if (e.is_regular_file(ec))
      arquivo(Utf8(e.path()), filho, false);
    // A device or a pipe in a folder is no document: reading it could block.
  }
}

// Every file the paths name, in order: arquivo(caminho, nome, explicito).
template <typename F>
void CadaArquivo(const std::vector<std::string>& caminhos, std::stop_token parar, F&& arquivo) {
  for (const std::string& c : caminhos) {
    if (parar.stop_requested())
      return;
    std::error_code ec;
    const fs::path p = Caminho(c);
    if (fs::is_directory(p, ec)) {
      std::string nome = c;
      while (nome.size() > 1 && (nome.back() == '/' || nome.back() == '\\'))
        nome.pop_back();
      Percorrer(p, nome, parar, arquivo);
    } else {
      arquivo(c, c, true);
    }
  }
}

}  // namespace

// The last dot decides: "lote.xml.zip" is ZIP. Case is folded for ASCII letters only, whatever the
// locale, so "NOTA.XML" is XML.
TTipoArquivo TipoDoNome(std::string_view nome) {
  const size_t ponto = nome.rfind('.');
  if (ponto == std::string_view::npos)
    return TTipoArquivo::Outro;
  std::string ext(nome.substr(ponto + 1));
  for (char& c : ext)
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (ext == "xml")
    return TTipoArquivo::XML;
  if (ext == "csv" || ext == "txt")
    return TTipoArquivo::CSV;
  if (ext == "xlsx")
    return TTipoArquivo::XLSX;
  if (ext == "zip")
    return TTipoArquivo::ZIP;
  return TTipoArquivo::Outro;
}

// Takes one document's bytes, not a container: a type other than CSV goes to the invoice parser,
// so XLSX and ZIP must be opened before. The calling thread's parser context stays alive
// afterwards, for LiberarLeitorXML to free.
std::vector<TLinhaConferencia> ConferirBytes(std::string_view bytes, TTipoArquivo tipo,
                                             const std::string& nome,
                                             const TIndiceCobertura& indice, TData dataCatalogo,
                                             TResumo& resumo, std::string& aviso) {
  TDocumentosLidos lidos =
      tipo == TTipoArquivo::CSV ? LerCatalogoCSV(bytes, dataCatalogo) : LerNFe(bytes);
  aviso = lidos.aviso;
  return ConferirLidos(std::move(lidos), nome, indice, resumo);
}

std::vector<TLinhaConferencia> ConferirLidos(TDocumentosLidos lidos, const std::string& nome,
                                             const TIndiceCobertura& indice, TResumo& resumo) {
  std::vector<TLinhaConferencia> linhas;
  // An unreadable file counts in `invalidos` and under its status, never in `itens`, so the counts
  // by status add up to items plus invalid files.
  if (!lidos.motivo.empty()) {
    ++resumo.invalidos;
    ++resumo.porSituacao[static_cast<size_t>(TSituacaoItem::ArquivoInvalido)];
    linhas.push_back(Invalido(nome, lidos.motivo));
    return linhas;
  }
  size_t itens = 0;
  for (const TDocumento& doc : lidos.documentos)
    itens += doc.itens.size();
  linhas.reserve(itens);
  // The items' texts move into their lines: the reading is ours to take apart.
  for (TDocumento& doc : lidos.documentos) {
    ++(lidos.catalogo ? resumo.catalogos : resumo.notas);
    const std::string data = DataISO(doc.data);
    for (TItemLido& item : doc.itens) {
      // Judged before the moves below, which take the item's texts away.
      TJulgamento j = Julgar(indice, item, doc.data);
      ++resumo.itens;
      ++resumo.porSituacao[static_cast<size_t>(j.situacao)];
      linhas.push_back({nome, doc.chave, std::move(item.item), data, std::move(item.codigo),
                        std::move(item.descricao), std::move(item.ncm), std::move(item.cest),
                        j.situacao, std::move(j.sugeridos), std::move(j.detalhe)});
    }
  }
  return linhas;
}

namespace {

void Somar(TResumo& total, const TResumo& parte) {
  total.notas += parte.notas;
  total.catalogos += parte.catalogos;
  total.invalidos += parte.invalidos;
  total.ignorados += parte.ignorados;
  total.itens += parte.itens;
  for (size_t i = 0; i < kSituacoesItem; ++i)
    total.porSituacao[i] += parte.porSituacao[i];
}

// Declared early because the two call each other: Fazer opens a nested zip with ZipInterno, which
// checks its entries with Fazer.
TFeito Fazer(const TTrabalho& t, const TIndiceCobertura& indice, const TOpcoesPercurso& opcoes);

constexpr char kNaoComum[] = "não é um arquivo comum (um dispositivo ou um pipe): não foi lido";

// A device or a pipe named by the user is no document: reading it could block.
bool ArquivoComum(const std::string& caminho) {
  return platform::KindOfFile(caminho) != platform::FileKind::kOther;
}

void Invalidar(TFeito& feito, const std::string& nome, std::string motivo) {
  ++feito.resumo.invalidos;
  ++feito.resumo.porSituacao[static_cast<size_t>(TSituacaoItem::ArquivoInvalido)];
  feito.linhas.push_back(Invalido(nome, std::move(motivo)));
}

// An archive's entry gets the same size limit as a file on disk, replacing whatever `opcoes.zip`
// sets for it.
output::TLimitesZip LimitesZip(const TOpcoesPercurso& opcoes) {
  output::TLimitesZip limites = opcoes.zip;
  limites.maxBytesEntrada = opcoes.maxBytesArquivo;
  return limites;
}

// A workbook's first sheet as a catalogue.
void Planilha(output::TArquivoZip& zip, const TTrabalho& t, const TIndiceCobertura& indice,
              const TOpcoesPercurso& opcoes, TFeito& feito) {
  const output::TPlanilha planilha = output::LerPrimeiraPlanilha(zip);
  feito.linhas = ConferirLidos(LerCatalogoLinhas(planilha.linhas, opcoes.dataCatalogo), t.nome,
                               indice, feito.resumo);
}

// A zip inside a zip: its entries checked here, one after another, a zip among them refused.
void ZipInterno(std::string bytes, const TTrabalho& t, const TIndiceCobertura& indice,
                const TOpcoesPercurso& opcoes, TFeito& feito) {
  output::TArquivoZip zip = output::TArquivoZip::DaMemoria(std::move(bytes), LimitesZip(opcoes));
  for (size_t i = 0; i < zip.Count(); ++i) {
    const std::string nome = t.nome + "/" + zip.Nome(i);
    const TTipoArquivo tipo = TipoDoNome(zip.Nome(i));
    if (zip.Pasta(i))
      continue;
    if (tipo == TTipoArquivo::Outro) {
      ++feito.resumo.ignorados;
      continue;
    }
    // One level inside is what people send; deeper (a zip that holds itself) is not read.
    if (tipo == TTipoArquivo::ZIP) {
      Invalidar(feito, nome, "zip dentro de um zip que já está dentro de outro: não foi lido");
      continue;
    }
    TTrabalho entrada{0, {}, nome, tipo, true, {}, {}, {}, {}};
    try {
      entrada.conteudo = zip.Ler(i);
    } catch (const EFalhaError& e) {
      entrada.motivo = e.what();
    }
    TFeito parte = Fazer(entrada, indice, opcoes);
    for (TLinhaConferencia& l : parte.linhas)
      feito.linhas.push_back(std::move(l));
    Somar(feito.resumo, parte.resumo);
  }
}

TFeito Fazer(const TTrabalho& t, const TIndiceCobertura& indice, const TOpcoesPercurso& opcoes) {
  TFeito feito;
  if (!t.motivo.empty()) {
    Invalidar(feito, t.nome, t.motivo);
    return feito;
  }
  try {
    if (!t.daMemoria && !ArquivoComum(t.caminho)) {
      Invalidar(feito, t.nome, kNaoComum);
      return feito;
    }
    if (t.tipo == TTipoArquivo::XLSX) {
      output::TArquivoZip zip = t.daMemoria
                                    ? output::TArquivoZip::DaMemoria(t.conteudo, LimitesZip(opcoes))
                                    : output::TArquivoZip(t.caminho, LimitesZip(opcoes));
      Planilha(zip, t, indice, opcoes, feito);
      return feito;
    }
    // Only a zip found inside an archive gets this far: the walk itself opens the ones on disk and
    // queues their entries.
    if (t.tipo == TTipoArquivo::ZIP) {
      ZipInterno(t.conteudo, t, indice, opcoes, feito);
      return feito;
    }
    if (t.daMemoria) {
      feito.linhas = ConferirBytes(t.conteudo, t.tipo, t.nome, indice, opcoes.dataCatalogo,
                                   feito.resumo, feito.aviso);
      return feito;
    }
    const platform::ByteBuffer bytes = platform::ReadWholeFile(t.caminho, opcoes.maxBytesArquivo);
    feito.linhas = ConferirBytes(bytes.View(), t.tipo, t.nome, indice, opcoes.dataCatalogo,
                                 feito.resumo, feito.aviso);
  } catch (const platform::FileError& e) {
    // Counts and lines gathered before the failure are dropped, so the file gives either its full
    // result or one arquivo_invalido line.
    feito = {};
    Invalidar(feito, t.nome, MotivoDoArquivo(e, opcoes.maxBytesArquivo));
  } catch (const EFalhaError& e) {
    feito = {};
    Invalidar(feito, t.nome, e.what());
  }
  return feito;
}

// The queue between the walk, the readers and the caller's thread.
class TFila {
 public:
  explicit TFila(size_t janela) : janela_(janela) {}

  // The walk's side: waits while the window of files not yet handed on is full, or while the
  // archive entries read and not yet checked hold too many bytes.
  bool Por(TTrabalho t, std::stop_token parar) {
    std::unique_lock lock(m_);
    const size_t bytes = t.compactada.dados.size();
    // With a window of 256, file 256 waits until file 0 has been handed on. For the bytes, 250 MiB
    // held plus an entry of 10 MiB passes the 256 MiB limit and waits, while a single entry of 300
    // MiB goes in when nothing else is held, or it would wait for ever.
    livre_.wait(lock, parar, [&] {
      return t.ordem < entregues_ + janela_ && (emVoo_ == 0 || emVoo_ + bytes <= kMaxEmVoo);
    });
    if (parar.stop_requested())
      return false;
    emVoo_ += bytes;
    fila_.push_back(std::move(t));
    ++achados_;
    trabalho_.notify_one();
    pronto_.notify_all();
    return true;
  }
  void Fechar(std::exception_ptr erro = nullptr) {
    std::lock_guard lock(m_);
    fechada_ = true;
    if (erro && !erro_)
      erro_ = erro;
    trabalho_.notify_all();
    pronto_.notify_all();
  }
  // A reader's side: the next file, or none when the walk is over.
  std::optional<TTrabalho> Tirar(std::stop_token parar) {
    std::unique_lock lock(m_);
    // Closing doesn't discard what is queued: readers go on until the queue is empty, while a stop
    // request makes them leave it.
    trabalho_.wait(lock, parar, [&] { return !fila_.empty() || fechada_; });
    if (fila_.empty() || parar.stop_requested())
      return std::nullopt;
    TTrabalho t = std::move(fila_.front());
    fila_.pop_front();
    return t;
  }
  // `bytes`: the entry's stored bytes, now checked.
  void Feito(size_t ordem, TFeito feito, size_t bytes) {
    std::lock_guard lock(m_);
    // Results wait here by number until their turn, as a later small file can finish before an
    // earlier large one.
    feitos_.emplace(ordem, std::move(feito));
    // Released as soon as the entry is checked, since its compressed bytes are no longer needed; a
    // finished result waiting its turn holds none of the budget.
    emVoo_ -= bytes;
    livre_.notify_all();
    pronto_.notify_all();
  }
  // The caller's side: the next file in order, or none when all are handed on.
  std::optional<TFeito> Proximo(size_t& achados) {
    std::unique_lock lock(m_);
    // Has no stop token: it relies on each queued file ending in Feito or in an error given to
    // Fechar, and on the walk closing the queue.
    pronto_.wait(lock, [&] {
      return feitos_.count(entregues_) > 0 || (fechada_ && entregues_ == achados_) || erro_;
    });
    achados = achados_;
    // An error goes ahead of finished results still waiting, which are then not handed on.
    if (erro_)
      std::rethrow_exception(erro_);
    const auto it = feitos_.find(entregues_);
    if (it == feitos_.end())
      return std::nullopt;
    TFeito feito = std::move(it->second);
    feitos_.erase(it);
    ++entregues_;
    livre_.notify_all();
    return feito;
  }

 private:
  std::mutex m_;
  std::condition_variable_any trabalho_;
  std::condition_variable_any livre_;
  std::condition_variable pronto_;
  std::deque<TTrabalho> fila_;
  std::map<size_t, TFeito> feitos_;
  size_t janela_;
  static constexpr size_t kMaxEmVoo = size_t{256} << 20;
  size_t emVoo_ = 0;
  size_t achados_ = 0;
  size_t entregues_ = 0;
  bool fechada_ = false;
  std::exception_ptr erro_;
};

// Walks as Conferir does, but opens archives only for their entry count. An archive that can't be
// opened counts 1, for the one failed file the walk will queue. A folder that can't be listed
// throws from here, before a thread starts.
size_t ContarArquivos(const std::vector<std::string>& caminhos, const TOpcoesPercurso& opcoes) {
  size_t total = 0;
  auto contar = [&](const std::string& caminho, const std::string& nome, bool explicito) {
    const TTipoArquivo tipo = TipoDoNome(nome);
    if (tipo != TTipoArquivo::ZIP) {
      total += explicito || tipo != TTipoArquivo::Outro ? 1 : 0;
      return;
    }
    try {
      total += ArquivoComum(caminho) ? output::TArquivoZip(caminho, LimitesZip(opcoes)).Count() : 1;
    } catch (const EFalhaError&) {
      ++total;
    } catch (const platform::FileError&) {
      ++total;
    }
  };
  CadaArquivo(caminhos, {}, contar);
  return total;
}

}  // namespace

TResumo Conferir(const std::vector<std::string>& caminhos, const TIndiceCobertura& indice,
                 const TOpcoesPercurso& opcoes, const TRetornos& retornos) {
  for (const std::string& c : caminhos) {
    std::error_code ec;
    if (!fs::exists(Caminho(c), ec))
      throw EFalhaError(c + ": arquivo ou pasta não encontrado");
  }
  IniciarLeitorXML();
  TResumo resumo;
  // Only names and archives' directories are read: the progress's time left needs how many
  // files there are.
  const size_t total = retornos.progresso ? ContarArquivos(caminhos, opcoes) : 0;
  // Asking for 0 threads still gives one reader; with 4, the window below is 256 files.
  const unsigned leitores = std::max(1u, opcoes.linhasDeExecucao);
  TFila fila(size_t{64} * leitores);
  std::mutex ignoradosMutex;
  size_t ignorados = 0;
  // Declared after the queue and the counter the threads use: on an exception those are destroyed
  // later, once the threads are stopped and joined.
  std::vector<std::jthread> threads;
  threads.emplace_back([&](std::stop_token parar) {
    size_t ordem = 0;
    auto porArquivo = [&](const std::string& caminho, const std::string& nome, bool explicito) {
      TTipoArquivo tipo = TipoDoNome(nome);
      if (tipo == TTipoArquivo::Outro) {
        if (!explicito) {
          std::lock_guard lock(ignoradosMutex);
          ++ignorados;
          return;
        }
        // A file named outright is tried as an invoice whatever its extension; if it is none, the
        // report says why.
        tipo = TTipoArquivo::XML;
      }
      if (tipo != TTipoArquivo::ZIP) {
        fila.Por({ordem++, caminho, nome, tipo, false, {}, {}, {}, {}}, parar);
        return;
      }
      // The archive read in place on this thread, each entry's stored bytes read here and
      // inflated by the reader that checks it.
      std::shared_ptr<output::TArquivoZip> zip;
      try {
        if (!ArquivoComum(caminho))
          throw EFalhaError(kNaoComum);
        zip = std::make_shared<output::TArquivoZip>(caminho, LimitesZip(opcoes));
      } catch (const EFalhaError& e) {
        fila.Por({ordem++, caminho, nome, tipo, true, {}, e.what(), {}, {}}, parar);
        return;
      } catch (const platform::FileError& e) {
        fila.Por({ordem++, caminho, nome, tipo, true, {}, MotivoDoArquivo(e, 0), {}, {}}, parar);
        return;
      }
      for (size_t i = 0; i < zip->Count() && !parar.stop_requested(); ++i) {
        const TTipoArquivo doNome = TipoDoNome(zip->Nome(i));
        if (zip->Pasta(i))
          continue;
        if (doNome == TTipoArquivo::Outro) {
          std::lock_guard lock(ignoradosMutex);
          ++ignorados;
          continue;
        }
        // The number is taken only once the entry is sure to be queued. If a skipped folder used
        // one, Proximo would wait for a result that never comes.
        TTrabalho entrada{ordem++, {}, nome + "/" + zip->Nome(i), doNome, true, {}, {}, zip, {}};
        try {
          entrada.compactada = zip->LerCompactada(i);
        } catch (const EFalhaError& e) {
          entrada.motivo = e.what();
        }
        fila.Por(std::move(entrada), parar);
      }
    };
    try {
      CadaArquivo(caminhos, parar, porArquivo);
      fila.Fechar();
    } catch (...) {
      // An exception leaving a thread's function ends the program, so it travels through the queue
      // and Proximo rethrows it to the caller.
      fila.Fechar(std::current_exception());
    }
  });
  for (unsigned i = 0; i < leitores; ++i) {
    threads.emplace_back([&](std::stop_token parar) {
      // Its destructor frees this thread's parser context on both ways out, the end of the loop
      // and the return after an error.
      struct TFimDoLeitor {
        TFimDoLeitor() = default;
        TFimDoLeitor(const TFimDoLeitor&) = delete;
        TFimDoLeitor& operator=(const TFimDoLeitor&) = delete;
        ~TFimDoLeitor() { LiberarLeitorXML(); }
      } const fim;
      while (auto t = fila.Tirar(parar)) {
        try {
          // Taken before Inflar moves the bytes away; Feito must give back exactly what Por added.
          const size_t compactados = t->compactada.dados.size();
          if (t->zip && t->motivo.empty()) {
            try {
              t->conteudo = t->zip->Inflar(std::move(t->compactada));
            } catch (const EFalhaError& e) {
              t->motivo = e.what();
            }
          }
          // Fazer runs as an argument, before Feito takes the lock, so readers work side by side.
          fila.Feito(t->ordem, Fazer(*t, indice, opcoes), compactados);
        } catch (...) {
          // Reached by what Fazer doesn't turn into a line, such as std::bad_alloc: the file will
          // have no result, so the error must wake the caller.
          fila.Fechar(std::current_exception());
          return;
        }
      }
    });
  }
  // Asks all to stop before joining any: clearing alone would stop and join them one by one.
  auto pararTodos = [&] {
    for (std::jthread& t : threads)
      t.request_stop();
    threads.clear();
  };
  try {
    size_t feitos = 0;
    size_t achados = 0;
    while (auto feito = fila.Proximo(achados)) {
      ++feitos;
      if (!feito->aviso.empty() && retornos.aviso && !feito->linhas.empty())
        retornos.aviso(feito->linhas.front().arquivo, feito->aviso);
      for (const TLinhaConferencia& l : feito->linhas)
        retornos.linha(l);
      Somar(resumo, feito->resumo);
      // Files that appear after the count could pass `total`, so the larger number is used.
      if (retornos.progresso)
        retornos.progresso(feitos, std::max(total, achados));
    }
  } catch (...) {
    // A callback may throw as well as Proximo; the threads are joined before the exception leaves,
    // as they use this function's locals.
    pararTodos();
    throw;
  }
  pararTodos();
  resumo.ignorados = ignorados;
  return resumo;
}

}  // namespace rolvane::conferencia
