#include "output/forms.h"

#include <charconv>
#include <cstdint>

#include "core/scan.h"
#include "output/escapes.h"
#include "output/sinks.h"
#include "output/sql_identifier.h"

namespace rolvane {
namespace {

// The reader's items, read straight rather than through TEntradas' virtual calls, with the
// texts of the items a few lines ahead fetched early: after the sort the items lie in no
// order in memory, and the early fetch hides most of the wait for them.
class FonteItens {
 public:
  explicit FonteItens(const TRolvaneItems& itens) : itens_(itens) {}
  size_t Count() const { return static_cast<size_t>(itens_.Count()); }
  int32_t Capacity() const { return itens_.Capacity(); }
  bool ComSegmento() const { return false; }
  TEntradaRef At(size_t i) const {
    const TRolvane& item = itens_[static_cast<int32_t>(i)];
    return {item.CEST(), item.NCM(), item.Descricao(), {}};
  }
  void Adiante(size_t i) const {
    constexpr size_t kAdiante = 6;
    const size_t count = Count();
    if (i + 2 * kAdiante < count)
      Prefetch(&itens_[static_cast<int32_t>(i + 2 * kAdiante)]);
    if (i + kAdiante < count) {
      const TRolvane& item = itens_[static_cast<int32_t>(i + kAdiante)];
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
  const TRolvaneItems& itens_;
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
};

template <class Saida>
void LinhaCSV(Saida& s, const TLinha& l, const TOpcoesTexto& o) {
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
  s.Ascii(l.segmento ? " (CEST, NCM, CONTEUDO, SEGMENTO) VALUES ("
                     : " (CEST, NCM, CONTEUDO) VALUES (");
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

template <class Saida>
void LinhaJSON(Saida& s, const TLinha& l) {
  if (l.segmento) {
    ObjetoJSON(s, "", {"{\"cest\":", ",\"ncm\":", ",\"descricao\":", ",\"segmento\":"},
               {l.cest, l.ncm, l.e.Descricao, l.e.Segmento}, TEstiloJSON::Linhas);
  } else {
    ObjetoJSON(s, "", {"{\"cest\":", ",\"ncm\":", ",\"descricao\":"},
               {l.cest, l.ncm, l.e.Descricao}, TEstiloJSON::Linhas);
  }
  s.EndLine();
}

// Hands every entry with its codes to `linha`, in order.
template <class Fonte, class Linha>
void CadaEntrada(const Fonte& fonte, bool digitos, const Linha& linha) {
  const size_t count = fonte.Count();
  const bool segmento = fonte.ComSegmento();
  Text cestRoom;
  Text ncmRoom;
  for (size_t i = 0; i < count; ++i) {
    fonte.Adiante(i);
    const TEntradaRef e = fonte.At(i);
    linha(TLinha{e, digitos ? SemPontos(e.CEST, cestRoom) : e.CEST,
                 digitos ? SemPontos(e.NCM, ncmRoom) : e.NCM, segmento});
  }
}

// The window's document: the item list object with its owns-items flag, its count and one
// entry per storage slot (null for the empty ones), every ",null" deleted. Only the empty
// slots' nulls and the strings can hold one, since no match can run across a string's
// quotes, so the nulls are left out here and the strings delete their own. The document
// is written here rather than by a general JSON library because its escapes (solidus
// escaped, U+007F kept, upper-case hex), its member order and its storage slots are fixed.
template <class Fonte, class Saida>
void DocumentoJSON(const Fonte& fonte, bool digitos, Saida& s) {
  const size_t count = fonte.Count();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  s.Ascii("{\"ownsObjects\":true,\"listHelper\":[");
  s.Ascii(std::string_view(digits, static_cast<size_t>(end - digits)));
  s.Ascii("],\"items\":");
  if (fonte.Capacity() == 0) {
    s.Ascii("null}");
  } else {
    s.Ascii("[");
    bool first = true;
    CadaEntrada(fonte, digitos, [&](const TLinha& l) {
      ObjetoJSON(s, first ? "" : ",", {"{\"cEST\":", ",\"nCM\":", ",\"descricao\":"},
                 {l.cest, l.ncm, l.e.Descricao}, TEstiloJSON::Documento);
      s.FlushIfFull();
      first = false;
    });
    // Every empty slot's ",null" goes, but the first slot's null has no comma before it.
    if (count == 0)
      s.Ascii("null");
    s.Ascii("]}");
  }
  s.EndLine();
}

template <class Fonte, class Saida>
void Escrever(const Fonte& fonte, const TOpcoesTexto& o, Saida& s) {
  switch (o.forma) {
    case TFormaResultado::CSV:
      if (o.planilha)
        s.Texto(u"\uFEFF");
      if (o.csvAspas) {
        s.Texto(fonte.ComSegmento() ? u"CEST;NCM;Descrição;Segmento" : u"CEST;NCM;Descrição");
        s.EndLine("\r\n");
      }
      CadaEntrada(fonte, o.digitos, [&](const TLinha& l) { LinhaCSV(s, l, o); });
      break;
    case TFormaResultado::Json:
      DocumentoJSON(fonte, o.digitos, s);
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
  s.Flush();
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
    Escrever(FonteItens(*entradas.Itens()), opcoes, bloco);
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
