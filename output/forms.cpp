#include "output/forms.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/scan.h"
#include "output/escapes.h"
#include "output/sinks.h"
#include "output/sql_identifier.h"

namespace rolvane {
namespace {

// The reader's items, read straight rather than through TEntradas' virtual calls, with the
// texts of the items a few lines ahead fetched early: after the sort the items lie in no
// order in memory, and the early fetch hides most of the wait for them.
// A range of them, from `from` on, stands for a part of the list written on a thread.
class FonteItens {
 public:
  explicit FonteItens(const TRolvaneItems& itens)
      : FonteItens(itens, 0, static_cast<size_t>(itens.Count())) {}
  FonteItens(const TRolvaneItems& itens, size_t from, size_t to)
      : itens_(itens), from_(from), count_(to - from) {}
  size_t Count() const { return count_; }
  int32_t Capacity() const { return itens_.Capacity(); }
  bool ComSegmento() const { return false; }
  bool ComConsulta() const { return false; }
  TEntradaRef At(size_t i) const {
    const TRolvane& item = Item(i);
    return {item.CEST(), item.NCM(), item.Descricao(), {}};
  }
  void Adiante(size_t i) const {
    constexpr size_t kAdiante = 6;
    const size_t count = Count();
    if (i + 2 * kAdiante < count)
      Prefetch(&Item(i + 2 * kAdiante));
    if (i + kAdiante < count) {
      const TRolvane& item = Item(i + kAdiante);
      Prefetch(item.CEST().data());
      Prefetch(item.NCM().data());
      const TextView descricao = item.Descricao();
      Prefetch(descricao.data());
      // An empty text may have no storage at all, and no pointer may step off null.
      if (descricao.size() > 32)
        Prefetch(descricao.data() + 32);
    }
  }

 private:
  const TRolvane& Item(size_t i) const { return itens_[static_cast<int32_t>(from_ + i)]; }

  const TRolvaneItems& itens_;
  size_t from_;
  size_t count_;
};

class FonteEntradas {
 public:
  explicit FonteEntradas(const TEntradas& entradas) : entradas_(entradas) {}
  size_t Count() const { return entradas_.Count(); }
  // A list that is not the reader's has exactly as many slots as entries.
  int32_t Capacity() const {
    return entradas_.Itens() ? entradas_.Itens()->Capacity() : static_cast<int32_t>(Count());
  }
  bool ComSegmento() const { return entradas_.ComSegmento(); }
  bool ComConsulta() const { return entradas_.ComConsulta(); }
  TEntradaRef At(size_t i) const { return entradas_.At(i); }
  void Adiante(size_t /*i*/) const {}

 private:
  const TEntradas& entradas_;
};

template <typename Unit>
Unit* CopiarAscii(std::string_view ascii, Unit* w) {
  return std::copy(ascii.begin(), ascii.end(), w);
}

// One entry to write, its codes as the options want them.
struct TLinha {
  const TEntradaRef& e;
  TextView cest;
  TextView ncm;
  bool segmento;
  bool consulta;
};

template <class Saida>
void LinhaCSV(Saida& s, const TLinha& l, const TOpcoesTexto& o) {
  if (l.consulta) {
    EscreverCampoCSV(s, l.e.Consulta, o.csvAspas, o.planilha);
    s.Ascii(";");
  }
  EscreverCampoCSV(s, l.cest, o.csvAspas, o.planilha);
  s.Ascii(";");
  EscreverCampoCSV(s, l.ncm, o.csvAspas, o.planilha);
  s.Ascii(";");
  EscreverCampoCSV(s, l.e.Descricao, o.csvAspas, o.planilha);
  if (l.segmento) {
    s.Ascii(";");
    EscreverCampoCSV(s, l.e.Segmento, o.csvAspas, o.planilha);
  }
  s.EndLine(o.csvAspas ? "\r\n" : "\n");
}

template <class Saida>
void LinhaSQL(Saida& s, const TLinha& l, const TOpcoesTexto& o, TextView tabela) {
  s.Ascii("INSERT INTO ");
  s.Texto(tabela);
  s.Ascii(l.consulta ? " (CONSULTA, " : " (");
  s.Ascii(l.segmento ? "CEST, NCM, CONTEUDO, SEGMENTO) VALUES (" : "CEST, NCM, CONTEUDO) VALUES (");
  if (l.consulta) {
    EscreverLiteralSQL(s, l.e.Consulta, o.dialeto);
    s.Ascii(", ");
  }
  EscreverLiteralSQL(s, l.cest, o.dialeto);
  s.Ascii(", ");
  EscreverLiteralSQL(s, l.ncm, o.dialeto);
  s.Ascii(", ");
  EscreverLiteralSQL(s, l.e.Descricao, o.dialeto);
  if (l.segmento) {
    s.Ascii(", ");
    EscreverLiteralSQL(s, l.e.Segmento, o.dialeto);
  }
  s.Ascii(");");
  s.EndLine();
}

// One JSON object of string members, `antes` written ahead of it, in room reserved once.
template <class Saida, size_t N>
void ObjetoJSON(Saida& s, std::string_view antes, const std::string_view (&nomes)[N],
                const TextView (&valores)[N], TEstiloJSON estilo) {
  size_t room = antes.size() + 1;
  for (size_t k = 0; k < N; ++k)
    room += nomes[k].size() + EspacoStringJSON(valores[k].size());
  auto* w = CopiarAscii(antes, s.Reserve(room));
  for (size_t k = 0; k < N; ++k) {
    w = CopiarAscii(nomes[k], w);
    w = EscreverStringJSON<Saida>(valores[k], w, estilo);
  }
  *w++ = '}';
  s.Written(w);
}

// A lookup's answer opens each object with the code it answers, `antes` ahead of it; the
// object's own members then follow it after a comma.
template <class Saida>
void Consulta(Saida& s, std::string_view antes, const TLinha& l, TEstiloJSON estilo) {
  constexpr std::string_view kNome = "{\"consulta\":";
  auto* w = CopiarAscii(
      antes, s.Reserve(antes.size() + kNome.size() + EspacoStringJSON(l.e.Consulta.size())));
  w = CopiarAscii(kNome, w);
  s.Written(EscreverStringJSON<Saida>(l.e.Consulta, w, estilo));
}

template <class Saida>
void LinhaJSON(Saida& s, const TLinha& l) {
  if (l.consulta)
    Consulta(s, "", l, TEstiloJSON::Linhas);
  const std::string_view cest = l.consulta ? ",\"cest\":" : "{\"cest\":";
  if (l.segmento) {
    ObjetoJSON(s, "", {cest, ",\"ncm\":", ",\"descricao\":", ",\"segmento\":"},
               {l.cest, l.ncm, l.e.Descricao, l.e.Segmento}, TEstiloJSON::Linhas);
  } else {
    ObjetoJSON(s, "", {cest, ",\"ncm\":", ",\"descricao\":"}, {l.cest, l.ncm, l.e.Descricao},
               TEstiloJSON::Linhas);
  }
  s.EndLine();
}

// Hands every entry with its codes to `linha`, in order.
template <class Fonte, class Linha>
void CadaEntrada(const Fonte& fonte, bool digitos, const Linha& linha) {
  const size_t count = fonte.Count();
  const bool segmento = fonte.ComSegmento();
  const bool consulta = fonte.ComConsulta();
  Text cestRoom;
  Text ncmRoom;
  for (size_t i = 0; i < count; ++i) {
    fonte.Adiante(i);
    const TEntradaRef e = fonte.At(i);
    linha(TLinha{e, digitos ? SemPontos(e.CEST, cestRoom) : e.CEST,
                 digitos ? SemPontos(e.NCM, ncmRoom) : e.NCM, segmento, consulta});
  }
}

// The window's document: the item list object with its owns-items flag, its count and one
// entry per storage slot (null for the empty ones), every ",null" deleted. Only the empty
// slots' nulls and the strings can hold one, since no match can run across a string's
// quotes, so the nulls are left out here and the strings delete their own. The document
// is written here rather than by a general JSON library because its escapes (solidus
// escaped, U+007F kept, upper-case hex), its member order and its storage slots are fixed.
// What comes before the entries: the spreadsheet's byte order mark and the CSV header row,
// the JSON document's start.
template <class Fonte, class Saida>
void Inicio(const Fonte& fonte, const TOpcoesTexto& o, Saida& s) {
  if (o.forma == TFormaResultado::CSV) {
    if (o.planilha)
      s.Texto(u"\uFEFF");
    if (o.csvAspas) {
      if (fonte.ComConsulta())
        s.Texto(u"Consulta;");
      s.Texto(fonte.ComSegmento() ? u"CEST;NCM;Descrição;Segmento" : u"CEST;NCM;Descrição");
      s.EndLine("\r\n");
    }
  } else if (o.forma == TFormaResultado::Json) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, fonte.Count()).ptr;
    s.Ascii("{\"ownsObjects\":true,\"listHelper\":[");
    s.Ascii(std::string_view(digits, static_cast<size_t>(end - digits)));
    s.Ascii("],\"items\":");
    s.Ascii(fonte.Capacity() == 0 ? "null}" : "[");
  }
}

// The entries of `fonte` in the chosen form; `primeira` says whether its first entry is the
// list's first, which the JSON document writes without a comma before it.
template <class Fonte, class Saida>
void Entradas(const Fonte& fonte, const TOpcoesTexto& o, Saida& s, bool primeira) {
  switch (o.forma) {
    case TFormaResultado::CSV:
      CadaEntrada(fonte, o.digitos, [&](const TLinha& l) { LinhaCSV(s, l, o); });
      break;
    case TFormaResultado::Json:
      CadaEntrada(fonte, o.digitos, [&](const TLinha& l) {
        const std::string_view antes = primeira ? "" : ",";
        if (l.consulta)
          Consulta(s, antes, l, TEstiloJSON::Documento);
        ObjetoJSON(s, l.consulta ? "" : antes,
                   {l.consulta ? ",\"cEST\":" : "{\"cEST\":", ",\"nCM\":", ",\"descricao\":"},
                   {l.cest, l.ncm, l.e.Descricao}, TEstiloJSON::Documento);
        s.FlushIfFull();
        primeira = false;
      });
      break;
    case TFormaResultado::InsertInto: {
      const Text tabela = o.tabela ? NomeDeTabelaSQL(*o.tabela, o.dialeto) : Text(u"CEST");
      CadaEntrada(fonte, o.digitos, [&](const TLinha& l) { LinhaSQL(s, l, o, tabela); });
      break;
    }
    case TFormaResultado::JsonLinhas:
      CadaEntrada(fonte, o.digitos, [&](const TLinha& l) { LinhaJSON(s, l); });
      break;
  }
}

// What comes after them: the JSON document's end and its one line end.
template <class Fonte, class Saida>
void Fim(const Fonte& fonte, const TOpcoesTexto& o, Saida& s) {
  if (o.forma != TFormaResultado::Json)
    return;
  if (fonte.Capacity() != 0) {
    // Every empty slot's ",null" goes, but the first slot's null has no comma before it.
    if (fonte.Count() == 0)
      s.Ascii("null");
    s.Ascii("]}");
  }
  s.EndLine();
}

template <class Fonte, class Saida>
void Escrever(const Fonte& fonte, const TOpcoesTexto& o, Saida& s) {
  Inicio(fonte, o, s);
  Entradas(fonte, o, s, true);
  Fim(fonte, o, s);
  s.Flush();
}

// Items written per thread and round: about a megabyte of lines.
constexpr size_t kItensPorParte = size_t{1} << 13;

// Escrever with the entries written by `linhas` threads, each taking the next part of the
// list (kItensPorParte items) into a buffer of its own, while this thread hands the parts on
// in list order as they are done: the same bytes, in larger blocks. A buffer per thread and
// two more keep the parts in flight to a few megabytes; a thread whose next buffer is still
// to be handed on waits for it rather than every thread waiting for the slowest at the end
// of a round of one part per thread.
void EscreverEmPartes(const TRolvaneItems& itens, const TOpcoesTexto& o, unsigned linhas,
                      BlocoUtf8& bloco, const std::function<void(std::string_view)>& addBytes) {
  const FonteItens todos(itens);
  Inicio(todos, o, bloco);
  bloco.Flush();
  const size_t count = todos.Count();
  const size_t quantas = (count + kItensPorParte - 1) / kItensPorParte;
  struct TVaga {
    std::string bytes;
    std::exception_ptr erro;
    size_t parte = 0;     // the part the buffer holds or is being written with
    bool pronta = false;  // written, to be handed on
  };
  std::vector<TVaga> vagas(size_t{linhas} + 2);
  std::mutex mutex;
  std::condition_variable mudou;
  size_t proxima = 0;    // the next part a thread takes
  size_t entregues = 0;  // the parts handed on so far
  bool parar = false;    // the handing on failed: nothing more is written
  auto escreverParte = [&](size_t k, TVaga& vaga) {
    try {
      vaga.bytes.clear();
      const size_t from = k * kItensPorParte;
      const size_t to = std::min(count, from + kItensPorParte);
      const std::function<void(std::string_view)> juntar = [&](std::string_view bytes) {
        vaga.bytes.append(bytes);
      };
      BlocoUtf8 proprio(juntar);
      Entradas(FonteItens(itens, from, to), o, proprio, from == 0);
      proprio.Flush();
    } catch (...) {
      vaga.erro = std::current_exception();
    }
  };
  auto trabalhar = [&] {
    for (;;) {
      size_t k = 0;
      {
        std::unique_lock lock(mutex);
        if (proxima >= quantas || parar)
          return;
        k = proxima++;
        // The buffer is free once the part before it in the same buffer is handed on.
        mudou.wait(lock, [&] { return parar || k < entregues + vagas.size(); });
        if (parar)
          return;
      }
      TVaga& vaga = vagas[k % vagas.size()];
      escreverParte(k, vaga);
      {
        const std::lock_guard lock(mutex);
        vaga.parte = k;
        vaga.pronta = true;
      }
      mudou.notify_all();
    }
  };
  {
    std::vector<std::jthread> threads;
    auto pararTodos = [&] {
      {
        const std::lock_guard lock(mutex);
        parar = true;
      }
      mudou.notify_all();
    };
    try {
      for (unsigned k = 0; k < linhas; ++k)
        threads.emplace_back(trabalhar);
    } catch (const std::system_error&) {
      // Those started take the parts; with none this one writes every part.
    } catch (const std::bad_alloc&) {
    }
    try {
      for (size_t k = 0; k < quantas; ++k) {
        TVaga& vaga = vagas[k % vagas.size()];
        if (threads.empty()) {
          // No thread to be had: this one writes each part before handing it on.
          escreverParte(k, vaga);
        } else {
          std::unique_lock lock(mutex);
          mudou.wait(lock, [&] { return vaga.pronta && vaga.parte == k; });
        }
        if (vaga.erro)
          std::rethrow_exception(vaga.erro);
        if (!vaga.bytes.empty())
          addBytes(vaga.bytes);
        {
          const std::lock_guard lock(mutex);
          vaga.pronta = false;
          ++entregues;
        }
        mudou.notify_all();
      }
    } catch (...) {
      pararTodos();
      throw;
    }
  }
  Fim(todos, o, bloco);
  bloco.Flush();
}

}  // namespace

void EscreverResultado(const TRolvaneItems& itens, TFormaResultado forma,
                       const std::function<void(Text&&)>& addLine) {
  TLinhasTexto linhas(addLine);
  TOpcoesTexto opcoes;
  opcoes.forma = forma;
  Escrever(FonteItens(itens), opcoes, linhas);
}

void EscreverEntradasUtf8(const TEntradas& entradas, const TOpcoesTexto& opcoes,
                          const std::function<void(std::string_view)>& addBytes) {
  BlocoUtf8 bloco(addBytes);
  if (entradas.Itens() != nullptr && !entradas.ComSegmento()) {
    const TRolvaneItems& itens = *entradas.Itens();
    const unsigned linhas = opcoes.linhasDeExecucao;
    if (linhas > 1 && static_cast<size_t>(itens.Count()) >= 2 * kItensPorParte) {
      EscreverEmPartes(itens, opcoes, linhas, bloco, addBytes);
    } else {
      Escrever(FonteItens(itens), opcoes, bloco);
    }
  } else {
    Escrever(FonteEntradas(entradas), opcoes, bloco);
  }
}

TextView SemPontos(TextView code, Text& room) {
  bool dot = false;
  for (const char16_t c : code) {
    if (c == u'.') {
      dot = true;
    } else if (c < u'0' || c > u'9') {
      return code;
    }
  }
  if (!dot)
    return code;
  room.clear();
  for (const char16_t c : code) {
    if (c != u'.')
      room += c;
  }
  return room;
}

}  // namespace rolvane
