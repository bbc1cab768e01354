#include "vigente/html_tables.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/ascii.h"
#include "core/encoding.h"
#include "vigente/cell_text.h"
#include "vigente/vigente_errors.h"

namespace rolvane {
namespace {

bool Nome(const xmlChar* name, const char* wanted) {
  return name != nullptr && std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

// What an element means to the walk.
enum class Papel {
  Outro,  // inline: its text runs on with its neighbours'
  Bloco,  // its start and end part the text: the text on either side is not one word
  Tabela,
  Linha,
  Celula,
  SemTexto,  // script, style, head: their text is no text of the page
};

struct PapelDoNome {
  std::string_view nome;
  Papel papel;
};

// The elements the walk tells apart, the council's most frequent first: every start and end
// tag is looked up, and a few comparisons of sizes cost less than hashing the name.
constexpr PapelDoNome kPapeis[] = {
    {"td", Papel::Celula},       {"tr", Papel::Linha},       {"p", Papel::Bloco},
    {"br", Papel::Bloco},        {"table", Papel::Tabela},   {"th", Papel::Celula},
    {"div", Papel::Bloco},       {"h1", Papel::Bloco},       {"h2", Papel::Bloco},
    {"h3", Papel::Bloco},        {"h4", Papel::Bloco},       {"h5", Papel::Bloco},
    {"h6", Papel::Bloco},        {"li", Papel::Bloco},       {"ul", Papel::Bloco},
    {"ol", Papel::Bloco},        {"dl", Papel::Bloco},       {"dt", Papel::Bloco},
    {"dd", Papel::Bloco},        {"hr", Papel::Bloco},       {"pre", Papel::Bloco},
    {"tbody", Papel::Bloco},     {"thead", Papel::Bloco},    {"tfoot", Papel::Bloco},
    {"caption", Papel::Bloco},   {"center", Papel::Bloco},   {"blockquote", Papel::Bloco},
    {"address", Papel::Bloco},   {"section", Papel::Bloco},  {"article", Papel::Bloco},
    {"header", Papel::Bloco},    {"footer", Papel::Bloco},   {"nav", Papel::Bloco},
    {"form", Papel::Bloco},      {"body", Papel::Bloco},     {"html", Papel::Bloco},
    {"title", Papel::Bloco},     {"option", Papel::Bloco},   {"img", Papel::Bloco},
    {"script", Papel::SemTexto}, {"style", Papel::SemTexto}, {"head", Papel::SemTexto},
};

Papel PapelDe(const xmlChar* name) {
  if (name == nullptr)
    return Papel::Outro;
  const std::string_view nome(reinterpret_cast<const char*>(name));
  for (const PapelDoNome& p : kPapeis) {
    if (p.nome.size() == nome.size() && p.nome == nome)
      return p.papel;
  }
  return Papel::Outro;
}

// Calls `nome` with each name of a class list (names part at ASCII white space and the C0
// controls) until it returns true; true when one did.
template <typename F>
bool AlgumaClasse(std::string_view classes, F&& nome) {
  size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && static_cast<unsigned char>(classes[i]) <= 0x20)
      ++i;
    size_t fim = i;
    while (fim < classes.size() && static_cast<unsigned char>(classes[fim]) > 0x20)
      ++fim;
    if (fim > i && nome(classes.substr(i, fim - i)))
      return true;
    i = fim;
  }
  return false;
}

bool IgualSemCaixa(std::string_view texto, std::string_view minusculas) {
  return EqualsAsciiLower(texto, minusculas);
}

// A class list with a name ending in "verde" (any case): "Tabelajustificadoverde",
// "A9-2Tabelajustificadoverde".
bool ClasseVerde(std::string_view classes) {
  constexpr std::string_view kVerde = "verde";
  return AlgumaClasse(classes, [&](std::string_view nome) {
    return nome.size() >= kVerde.size() &&
           IgualSemCaixa(nome.substr(nome.size() - kVerde.size()), kVerde);
  });
}

// A class of the council's notes: "A8-1Remissao", "A8-2RemissaoAnt", "A8-3…", and the older
// "Remisso" and "RemissoAnt".
bool ClasseNota(std::string_view classes) {
  constexpr std::string_view kRemiss = "remiss";
  return AlgumaClasse(classes, [&](std::string_view nome) {
    if (IgualSemCaixa(nome.substr(0, 3), "a8-"))
      return true;
    for (size_t k = 0; k + kRemiss.size() <= nome.size(); ++k) {
      if (IgualSemCaixa(nome.substr(k, kRemiss.size()), kRemiss))
        return true;
    }
    return false;
  });
}

bool ClasseDeNota(const xmlChar** atts) {
  if (atts == nullptr)
    return false;
  for (const xmlChar** a = atts; a[0] != nullptr; a += 2) {
    if (Nome(a[0], "class") && a[1] != nullptr && ClasseNota(reinterpret_cast<const char*>(a[1])))
      return true;
  }
  return false;
}

struct Celula {
  std::vector<std::string> pedacos;  // UTF-8, as the parser gives it
  std::string atual;
};

// One open table, innermost last.
struct Quadro {
  int profundidade = 0;  // of its <table>
  bool linhaAberta = false;
  int profundidadeLinha = -1;  // of its <tr>; -1 for cells without one
  bool celulaAberta = false;
  int profundidadeCelula = 0;
  bool desqualificada = false;  // holds a table: a layout row, not a data row
  bool anterior = false;
  bool nota = false;
  std::vector<Celula> celulas;
};

class Percurso {
 public:
  explicit Percurso(TOuvinteTabelas& ouvinte) : ouvinte_(ouvinte) {}

  void Run(std::string_view utf8);

 private:
  static void OnStart(void* ctx, const xmlChar* name, const xmlChar** atts) {
    static_cast<Percurso*>(ctx)->Guarded([&](Percurso& p) { p.Start(name, atts); });
  }
  static void OnEnd(void* ctx, const xmlChar* name) {
    static_cast<Percurso*>(ctx)->Guarded([&](Percurso& p) { p.End(name); });
  }
  static void OnCharacters(void* ctx, const xmlChar* ch, int len) {
    static_cast<Percurso*>(ctx)->Guarded([&](Percurso& p) { p.Characters(ch, len); });
  }
  static void OnIgnore(void* /*ctx*/, const xmlChar* /*ch*/, int /*len*/) {}

  // Nothing may unwind through the parser's C frames: a failure stops it and is raised
  // once it has returned.
  template <typename F>
  void Guarded(F&& f) {
    if (falha_)
      return;
    try {
      f(*this);
    } catch (...) {
      falha_ = std::current_exception();
      xmlStopParser(ctxt_);
    }
  }

  void Start(const xmlChar* name, const xmlChar** atts);
  void End(const xmlChar* name);
  void Characters(const xmlChar* ch, int len);

  Quadro* Interno() { return quadros_.empty() ? nullptr : &quadros_.back(); }
  // The cell the text goes to, if any.
  Celula* CelulaAtual();
  void Parte();
  void FecharParagrafoSolto();
  void FecharCelula(Quadro& q);
  void FecharLinha(Quadro& q);
  void Desqualificar(Quadro& q);
  void AbrirLinha(Quadro& q, int profundidade);
  void Relatar(const std::string& utf8, bool nota);

  TOuvinteTabelas& ouvinte_;
  htmlParserCtxtPtr ctxt_ = nullptr;
  std::exception_ptr falha_;
  int profundidade_ = 0;
  int profundidadeSemTexto_ = 0;  // of the script, style or head being skipped, or 0
  std::vector<Quadro> quadros_;
  TLinhaHTML linha_;        // the row being handed to the ouvinte
  std::string solto_;       // text outside the data rows' cells
  bool soltoNota_ = false;  // that text stands in an element of a note class
};

Celula* Percurso::CelulaAtual() {
  Quadro* q = Interno();
  if (q == nullptr || !q->celulaAberta || q->desqualificada)
    return nullptr;
  return &q->celulas.back();
}

void Percurso::Relatar(const std::string& utf8, bool nota) {
  Text texto = Utf8ToText(utf8);
  DobrarNoLugar(texto);
  if (!texto.empty())
    ouvinte_.Paragrafo(texto, nota);
}

void Percurso::FecharParagrafoSolto() {
  const bool nota = soltoNota_;
  soltoNota_ = false;
  if (solto_.empty())
    return;
  std::string texto = std::move(solto_);
  solto_.clear();
  Relatar(texto, nota);
}

// The text so far is one paragraph or line of its cell, or of the loose text.
void Percurso::Parte() {
  if (Celula* c = CelulaAtual()) {
    if (!c->atual.empty()) {
      c->pedacos.push_back(std::move(c->atual));
      c->atual.clear();
    }
    return;
  }
  FecharParagrafoSolto();
}

void Percurso::FecharCelula(Quadro& q) {
  if (!q.celulaAberta)
    return;
  if (!q.desqualificada && !q.celulas.empty()) {
    Celula& c = q.celulas.back();
    if (!c.atual.empty())
      c.pedacos.push_back(std::move(c.atual));
    c.atual.clear();
  }
  q.celulaAberta = false;
}

void Percurso::FecharLinha(Quadro& q) {
  FecharCelula(q);
  if (!q.linhaAberta)
    return;
  q.linhaAberta = false;
  if (q.desqualificada) {
    q.desqualificada = false;
    return;
  }
  // One row's room, used again by the next.
  TLinhaHTML& linha = linha_;
  linha.Anterior = q.anterior;
  linha.Nota = q.nota;
  linha.Celulas.resize(q.celulas.size());
  for (size_t k = 0; k < q.celulas.size(); ++k) {
    TextList& paragrafos = linha.Celulas[k].Paragrafos;
    paragrafos.clear();
    for (const std::string& pedaco : q.celulas[k].pedacos) {
      Text texto = Utf8ToText(pedaco);
      DobrarNoLugar(texto);
      if (!texto.empty())
        paragrafos.push_back(std::move(texto));
    }
  }
  q.celulas.clear();
  if (ouvinte_.Linha(linha))
    return;
  for (const TCelulaHTML& celula : linha.Celulas) {
    for (const Text& paragrafo : celula.Paragrafos)
      ouvinte_.Paragrafo(paragrafo, linha.Nota);
  }
}

// A row that holds a table is layout: what it gathered so far is loose text, in order,
// and the rest of it goes the same way.
void Percurso::Desqualificar(Quadro& q) {
  if (!q.linhaAberta || q.desqualificada)
    return;
  for (Celula& c : q.celulas) {
    for (const std::string& pedaco : c.pedacos)
      Relatar(pedaco, q.nota);
    Relatar(c.atual, q.nota);
  }
  q.celulas.clear();
  q.desqualificada = true;
}

void Percurso::AbrirLinha(Quadro& q, int profundidade) {
  FecharLinha(q);
  q.linhaAberta = true;
  q.profundidadeLinha = profundidade;
  q.anterior = false;
  q.nota = false;
  q.desqualificada = false;
}

void Percurso::Start(const xmlChar* name, const xmlChar** atts) {
  const int d = ++profundidade_;
  if (d > kMaxProfundidadeHTML) {
    throw ETabelaVigenteError(u"A p\u00E1gina aninha a sua marca\u00E7\u00E3o em mais de " +
                              FormatInteger(kMaxProfundidadeHTML) + u" n\u00EDveis");
  }
  if (profundidadeSemTexto_ != 0)
    return;
  const Papel papel = PapelDe(name);
  if (papel == Papel::SemTexto) {
    profundidadeSemTexto_ = d;
    return;
  }
  if (papel != Papel::Outro)
    Parte();

  Quadro* q = Interno();
  if (papel == Papel::Tabela) {
    if (q != nullptr)
      Desqualificar(*q);
    FecharParagrafoSolto();
    quadros_.push_back(Quadro{});
    quadros_.back().profundidade = d;
    ouvinte_.Tabela();
    return;
  }
  if (q == nullptr || q->desqualificada ||
      (!q->linhaAberta && papel != Papel::Linha && papel != Papel::Celula)) {
    if (ClasseDeNota(atts))
      soltoNota_ = true;
    if (q == nullptr)
      return;
  }
  if (papel == Papel::Linha) {
    AbrirLinha(*q, d);
  } else if (papel == Papel::Celula) {
    if (!q->linhaAberta)
      AbrirLinha(*q, -1);
    FecharCelula(*q);
    q->celulaAberta = true;
    q->profundidadeCelula = d;
    if (!q->desqualificada)
      q->celulas.emplace_back();
  }
  if (q->linhaAberta && !q->desqualificada && atts != nullptr) {
    for (const xmlChar** a = atts; a[0] != nullptr; a += 2) {
      if (Nome(a[0], "class") && a[1] != nullptr &&
          ClasseVerde(reinterpret_cast<const char*>(a[1])))
        q->anterior = true;
    }
    if (ClasseDeNota(atts))
      q->nota = true;
  }
}

void Percurso::End(const xmlChar* name) {
  const int d = profundidade_--;
  if (profundidadeSemTexto_ != 0) {
    if (d == profundidadeSemTexto_)
      profundidadeSemTexto_ = 0;
    return;
  }
  if (PapelDe(name) != Papel::Outro)
    Parte();
  Quadro* q = Interno();
  if (q == nullptr)
    return;
  if (q->celulaAberta && d == q->profundidadeCelula)
    FecharCelula(*q);
  if (q->linhaAberta && d == q->profundidadeLinha)
    FecharLinha(*q);
  if (d == q->profundidade) {
    FecharLinha(*q);
    quadros_.pop_back();
  }
}

void Percurso::Characters(const xmlChar* ch, int len) {
  if (profundidadeSemTexto_ != 0 || len <= 0)
    return;
  const char* p = reinterpret_cast<const char*>(ch);
  if (Celula* c = CelulaAtual()) {
    c->atual.append(p, static_cast<size_t>(len));
  } else {
    solto_.append(p, static_cast<size_t>(len));
  }
}

struct LiberarContexto {
  void operator()(htmlParserCtxtPtr ctxt) const { htmlFreeParserCtxt(ctxt); }
};

void Percurso::Run(std::string_view utf8) {
  if (utf8.size() > static_cast<size_t>(INT_MAX))
    throw ETabelaVigenteError(u"A p\u00E1gina passa de 2 GiB, o limite do leitor de HTML");
  if (utf8.empty())
    return;  // the parser takes no empty buffer
  xmlInitParser();
  const std::unique_ptr<htmlParserCtxt, LiberarContexto> ctxt(
      htmlCreateMemoryParserCtxt(utf8.data(), static_cast<int>(utf8.size())));
  if (!ctxt)
    throw std::bad_alloc();
  ctxt_ = ctxt.get();
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = &Percurso::OnStart;
  sax.endElement = &Percurso::OnEnd;
  sax.characters = &Percurso::OnCharacters;
  sax.ignorableWhitespace = &Percurso::OnCharacters;
  sax.cdataBlock = &Percurso::OnIgnore;  // script and style bodies
  *ctxt->sax = sax;
  ctxt->userData = this;
  // Recovering, quiet, never on the network; the page's own charset declaration is ignored
  // because the text is already decoded. No HTML_PARSE_HUGE: the parser keeps its limits.
  htmlCtxtUseOptions(ctxt.get(), HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                     HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC);
  xmlSwitchEncoding(ctxt.get(), XML_CHAR_ENCODING_UTF8);
  htmlParseDocument(ctxt.get());
  ctxt_ = nullptr;
  if (falha_)
    std::rethrow_exception(falha_);
  // Whatever the parser left open ends with the page.
  while (!quadros_.empty()) {
    FecharLinha(quadros_.back());
    quadros_.pop_back();
  }
  FecharParagrafoSolto();
}

// The byte classes of libxml2's HTML names and blanks.
bool Branco(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool LetraASCII(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool InicioDeNome(char c) {
  return LetraASCII(c) || c == '_' || c == ':' || c == '.';
}
bool DeNome(char c) {
  return InicioDeNome(c) || IsAsciiDigit(c) || c == '-';
}

// A scan of the page's tags as libxml2's HTML parser takes them, for the count of each start
// tag's attributes.
class Marcas {
 public:
  explicit Marcas(std::string_view t) : t_(t) {}

  void Conferir() {
    while (i_ < t_.size()) {
      const size_t menor = t_.find('<', i_);
      if (menor == std::string_view::npos)
        return;
      i_ = menor;
      if (Em("<!--")) {
        Pular("-->", 4);
      } else if (Em("</") || Em("<!") || Em("<?")) {
        Pular(">", 2);
      } else if (i_ + 1 < t_.size() && InicioDeNome(t_[i_ + 1])) {
        Marca();
      } else {
        ++i_;
      }
    }
  }

 private:
  bool Em(std::string_view s) const { return t_.substr(i_, s.size()) == s; }
  char C() const { return i_ < t_.size() ? t_[i_] : '\0'; }
  void Brancos() {
    while (i_ < t_.size() && Branco(t_[i_]))
      ++i_;
  }
  // Past the next `fim` after the `depois` bytes at i_, or to the end.
  void Pular(std::string_view fim, size_t depois) {
    const size_t at = t_.find(fim, i_ + depois);
    i_ = at == std::string_view::npos ? t_.size() : at + fim.size();
  }
  // A name of at most 100 characters, as the parser's buffer holds it; false when none
  // starts at i_.
  bool Nome(std::string* nome) {
    if (!InicioDeNome(C()))
      return false;
    const size_t inicio = i_;
    while (i_ < t_.size() && i_ - inicio < 100 && DeNome(t_[i_]))
      ++i_;
    if (nome != nullptr) {
      nome->clear();
      for (size_t k = inicio; k < i_; ++k)
        *nome += LowerAscii(t_[k]);
    }
    return true;
  }
  bool FimDaMarca() const { return i_ >= t_.size() || t_[i_] == '>' || Em("/>"); }

  void Marca() {
    const size_t inicio = i_;
    ++i_;
    std::string nome;
    Nome(&nome);
    Brancos();
    size_t atributos = 0;
    while (i_ < t_.size() && !FimDaMarca()) {
      if (Nome(nullptr)) {
        Brancos();
        if (C() == '=') {
          ++i_;
          Brancos();
          Valor();
        }
        if (++atributos > kMaxAtributosPorMarca) {
          throw ETabelaVigenteError(
              u"A p\u00E1gina tem uma marca com mais de " +
              FormatInteger(static_cast<int32_t>(kMaxAtributosPorMarca)) +
              u" atributos, o limite de uma p\u00E1gina do conselho (a do byte " +
              FormatInteger(static_cast<int32_t>(inicio)) + u")");
        }
      } else {
        while (i_ < t_.size() && !Branco(t_[i_]) && !FimDaMarca())
          ++i_;
      }
      Brancos();
    }
    if (C() == '>')
      ++i_;
    // Their text is the parser's up to their own end tag.
    if (nome == "script" || nome == "style") {
      const std::string fim = "</" + nome;
      for (size_t at = t_.find("</", i_); at != std::string_view::npos;
           at = t_.find("</", at + 2)) {
        if (IgualSemCaixa(t_.substr(at, fim.size()), fim)) {
          i_ = at;
          return;
        }
      }
      i_ = t_.size();
    }
  }
  void Valor() {
    const char aspa = C();
    if (aspa == '"' || aspa == '\'') {
      const size_t fim = t_.find(aspa, i_ + 1);
      i_ = fim == std::string_view::npos ? t_.size() : fim + 1;
      return;
    }
    while (i_ < t_.size() && !Branco(t_[i_]) && t_[i_] != '>')
      ++i_;
  }

  std::string_view t_;
  size_t i_ = 0;
};

}  // namespace

void ConferirAtributos(std::string_view utf8) {
  Marcas(utf8).Conferir();
}

void PercorrerTabelas(std::string_view utf8, TOuvinteTabelas& ouvinte) {
  ConferirAtributos(utf8);
  Percurso percurso(ouvinte);
  if (utf8.find('\0') == std::string_view::npos) {
    percurso.Run(utf8);
    return;
  }
  // The parser takes NUL bytes among the first four for UTF-16 or UCS-4 and switches to
  // it, garbling the page and printing its conversion errors; a NUL is no character of a
  // page anyway.
  std::string semNulo;
  semNulo.reserve(utf8.size());
  for (char c : utf8) {
    if (c == '\0') {
      semNulo += "\xEF\xBF\xBD";
    } else {
      semNulo += c;
    }
  }
  percurso.Run(semNulo);
}

}  // namespace rolvane
