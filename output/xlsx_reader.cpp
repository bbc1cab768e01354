/*
 * Reads the first sheet of an xlsx workbook out of its zip archive into rows of cell strings.
 * LerRelacoes goes from the workbook's first sheet to the names of the parts that hold the sheet
 * and the shared strings. The shared strings are loaded before the sheet, because LerFolha
 * replaces a cell's index with the text at that position. Each part is held in memory and walked
 * once, forward, by a LeitorXml, and errors are thrown as EFalhaError. Skipped rows and cells
 * become empty ones, so an index in the result is the sheet's position counted from 0.
 */
#include "output/xlsx_reader.h"

#include <libxml/xmlreader.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "core/quoted_name.h"

namespace rolvane::output {
namespace {

constexpr uint32_t kMaxLinha = 1048576;  // a sheet's rows, as Excel counts them
constexpr uint32_t kMaxColuna = 16384;   // its columns, A to XFD

// The rows and cells a sheet skips are filled with empty ones: so few bytes can skip so
// many that the filling is bounded by the part's size.
size_t OrcamentoDeCelulas(size_t bytes) {
  // Rows and cells draw on this one sum. A part of 1,000 bytes may fill 69,536 of them; reaching
  // row 1,048,576 takes a part of at least 245,760 bytes.
  return 4 * bytes + 65536;
}

// One part of the archive, read node by node with libxml2's streaming reader: no tree, no
// DTD loaded, no entity substituted, never the network. A DOCTYPE, which no workbook part
// carries, is refused.
class LeitorXml {
 public:
  LeitorXml(const std::string& bytes, std::string parte, const TArquivoZip& zip)
      : parte_(std::move(parte)), zip_(zip) {
    // libxml2 takes the length as an int, so a larger part has to be refused before the cast
    // below.
    if (bytes.size() > static_cast<size_t>(INT_MAX))
      Falha("é grande demais para o leitor de XML");
    xmlInitParser();
    // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE: entities stay references,
    // external ones are never fetched, and the parser keeps its own limits (nesting
    // among them).
    reader_.reset(xmlReaderForMemory(
        bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader_)
      throw std::bad_alloc();
    // The handler keeps this object's address, so a LeitorXml must not be moved once built.
    xmlTextReaderSetStructuredErrorHandler(reader_.get(), &LeitorXml::OnError, this);
  }

  // The next node; false at the end of the part.
  bool Proximo() {
    // The result is 1 for a node, 0 at the end and negative on failure. erro_ is tested as well,
    // so an error that reached only the handler still stops the reading.
    const int r = xmlTextReaderRead(reader_.get());
    if (r < 0 || !erro_.empty())
      Falha("não é XML bem formado" + (erro_.empty() ? std::string() : ": " + erro_));
    if (r == 0)
      return false;
    if (Tipo() == XML_READER_TYPE_DOCUMENT_TYPE)
      Falha("traz uma declaração DOCTYPE, que as partes de uma planilha não têm");
    return true;
  }

  int Tipo() const { return xmlTextReaderNodeType(reader_.get()); }
  bool Abre(const char* nome) const { return Tipo() == XML_READER_TYPE_ELEMENT && Local() == nome; }
  // The reader reports no end node for <v/>, so on such an element Abre and Fecha are both true at
  // the same node. Callers therefore test Abre first and look at Vazio before they set a flag.
  bool Fecha(const char* nome) const {
    return (Tipo() == XML_READER_TYPE_END_ELEMENT ||
            (Tipo() == XML_READER_TYPE_ELEMENT && Vazio())) &&
           Local() == nome;
  }
  bool Vazio() const { return xmlTextReaderIsEmptyElement(reader_.get()) == 1; }
  // The whitespace types count too, or a text made only of spaces would be lost.
  bool Texto() const {
    const int t = Tipo();
    return t == XML_READER_TYPE_TEXT || t == XML_READER_TYPE_CDATA ||
           t == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || t == XML_READER_TYPE_WHITESPACE;
  }
  // The element's name without its prefix: writers differ on prefixes, not on names.
  std::string_view Local() const { return Vista(xmlTextReaderConstLocalName(reader_.get())); }
  // The view lasts only until the reader moves on, so callers copy what they keep.
  std::string_view Valor() const { return Vista(xmlTextReaderConstValue(reader_.get())); }

  // The current element's attribute of that local name, whatever its namespace; with
  // `ns`, only in a namespace whose URI ends so.
  std::optional<std::string> Atributo(std::string_view nome, std::string_view ns = {}) {
    std::optional<std::string> valor;
    if (xmlTextReaderMoveToFirstAttribute(reader_.get()) != 1)
      return valor;
    do {
      // Without `ns`, only an attribute outside any namespace matches. Comparing just the end of
      // the URI lets "relationships" fit both the transitional and the strict form of that
      // namespace.
      const std::string_view uri = Vista(xmlTextReaderConstNamespaceUri(reader_.get()));
      const bool noNs = ns.empty()
                            ? uri.empty()
                            : uri.size() >= ns.size() && uri.substr(uri.size() - ns.size()) == ns;
      if (Local() == nome && noNs) {
        valor.emplace(Valor());
        break;
      }
    } while (xmlTextReaderMoveToNextAttribute(reader_.get()) == 1);
    // The search leaves the reader on an attribute; going back to the element is what makes later
    // calls to Abre, Fecha and Vazio see the element again.
    xmlTextReaderMoveToElement(reader_.get());
    return valor;
  }

  [[noreturn]] void Falha(const std::string& motivo) const {
    throw EFalhaError("a parte " + QuotedName(parte_) + " do zip " + zip_.Rotulo() + " " + motivo);
  }

 private:
  static std::string_view Vista(const xmlChar* s) {
    if (s == nullptr)
      return {};
    const char* c = reinterpret_cast<const char*>(s);
    return {c, std::strlen(c)};
  }
  // Called from inside libxml2's C code, which an exception must not cross, so the message is only
  // stored here and Proximo throws it.
  static void OnError(void* self, xmlErrorPtr error) {
    auto* leitor = static_cast<LeitorXml*>(self);
    // The first error is the cause; warnings are not errors.
    if (!leitor->erro_.empty() || error == nullptr || error->level < XML_ERR_ERROR)
      return;
    std::string texto = error->message != nullptr ? error->message : "erro de XML";
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == ' '))
      texto.pop_back();
    leitor->erro_ = texto + " (linha " + std::to_string(error->line) + ")";
  }

  struct Liberar {
    void operator()(xmlTextReaderPtr r) const { xmlFreeTextReader(r); }
  };
  std::unique_ptr<xmlTextReader, Liberar> reader_;
  std::string parte_;
  const TArquivoZip& zip_;
  std::string erro_;
};

[[noreturn]] void NaoEPlanilha(const TArquivoZip& zip, const std::string& motivo) {
  throw EFalhaError(zip.Rotulo() + " não é uma planilha xlsx: " + motivo);
}

std::string LerParte(TArquivoZip& zip, const std::string& parte) {
  const std::optional<size_t> i = zip.Procurar(parte);
  if (!i)
    NaoEPlanilha(zip, "falta " + parte);
  return zip.Ler(*i);
}

// The relationships of the workbook part: the first sheet's part, and the shared strings'.
struct Relacoes {
  std::optional<std::string> planilha;
  std::optional<std::string> textos;
};

// A relationship's target as a part name: relative to the workbook's folder unless it
// starts at the package's root; "." and ".." resolved.
std::string Resolver(std::string_view pasta, std::string_view alvo) {
  std::string caminho;
  if (!alvo.empty() && alvo.front() == '/') {
    alvo.remove_prefix(1);
  } else {
    caminho = pasta;
  }
  while (!alvo.empty()) {
    const size_t barra = alvo.find('/');
    const std::string_view passo = alvo.substr(0, barra);
    alvo = barra == std::string_view::npos ? std::string_view() : alvo.substr(barra + 1);
    // caminho ends in "/" as long as it names a folder. ".." drops that slash and cuts back to the
    // one before: "xl/" with "../a/b.xml" goes through "" and "a/" to "a/b.xml". At the root, ".."
    // changes nothing.
    if (passo == "..") {
      if (!caminho.empty())
        caminho.pop_back();
      caminho.erase(caminho.rfind('/') == std::string::npos ? 0 : caminho.rfind('/') + 1);
    } else if (!passo.empty() && passo != ".") {
      caminho.append(passo);
      if (barra != std::string_view::npos)
        caminho += '/';
    }
  }
  return caminho;
}

Relacoes LerRelacoes(TArquivoZip& zip) {
  const std::string parteLivro = "xl/workbook.xml";
  const std::string livro = LerParte(zip, parteLivro);
  std::optional<std::string> id;
  {
    LeitorXml xml(livro, parteLivro, zip);
    // Stops at the first sheet element, which is the first in the workbook's order.
    while (!id && xml.Proximo()) {
      if (xml.Abre("sheet")) {
        id = xml.Atributo("id", "relationships");
        if (!id)
          xml.Falha("tem uma planilha sem r:id");
      }
    }
  }
  if (!id)
    NaoEPlanilha(zip, "xl/workbook.xml não tem planilhas");

  const std::string parteRels = "xl/_rels/workbook.xml.rels";
  const std::string rels = LerParte(zip, parteRels);
  Relacoes r;
  LeitorXml xml(rels, parteRels, zip);
  while (xml.Proximo()) {
    if (!xml.Abre("Relationship"))
      continue;
    const std::optional<std::string> rid = xml.Atributo("Id");
    const std::optional<std::string> tipo = xml.Atributo("Type");
    const std::optional<std::string> alvo = xml.Atributo("Target");
    if (!alvo)
      continue;
    // A missing TargetMode compares unequal to "External", so the target counts as internal.
    const bool externo = xml.Atributo("TargetMode") == "External";
    // id holds a value by now, so a relationship without an Id can't match it.
    if (rid == id) {
      if (externo)
        xml.Falha("põe a primeira planilha fora do arquivo");
      r.planilha = Resolver("xl/", *alvo);
    } else if (!r.textos && !externo && tipo && tipo->size() >= 14 &&
               tipo->compare(tipo->size() - 14, 14, "/sharedStrings") == 0) {
      r.textos = Resolver("xl/", *alvo);
    }
  }
  if (!r.planilha)
    NaoEPlanilha(zip, "a primeira planilha, " + *id + ", falta em " + parteRels);
  return r;
}

// Gives one string per si element, empty ones included, since cells refer to them by position and
// a dropped entry would shift all that follow. The t pieces of formatted runs are joined: "ab" and
// "c" give "abc".
std::vector<std::string> LerTextos(TArquivoZip& zip, const std::string& parte) {
  std::vector<std::string> textos;
  const std::string bytes = LerParte(zip, parte);
  LeitorXml xml(bytes, parte, zip);
  bool noTexto = false;
  bool noFonetico = false;  // phonetic runs are readings of the text, not part of it
  std::string texto;
  while (xml.Proximo()) {
    if (xml.Abre("si")) {
      texto.clear();
      noTexto = false;
      noFonetico = false;
    }
    // Opening is tested before closing, so an empty <rPh/> leaves the flag off instead of hiding
    // the text after it.
    if (xml.Abre("rPh"))
      noFonetico = !xml.Vazio();
    else if (xml.Fecha("rPh"))
      noFonetico = false;
    if (xml.Abre("t"))
      noTexto = !xml.Vazio();
    else if (xml.Fecha("t"))
      noTexto = false;
    if (xml.Texto() && noTexto && !noFonetico)
      texto.append(xml.Valor());
    if (xml.Fecha("si"))
      textos.push_back(std::exchange(texto, std::string()));
  }
  return textos;
}

// Takes positions counted from 0 and gives the name a user sees. Column letters have no zero
// digit, hence the c - 1: row 2, column 27 starts with c = 28, gives B, then c = 1 gives A, so
// "AB3".
std::string Referencia(size_t linha, size_t coluna) {
  std::string letras;
  for (size_t c = coluna + 1; c > 0; c = (c - 1) / 26)
    letras.insert(letras.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letras + std::to_string(linha + 1);
}

// "C5" as its column, 1-based; 0 when the reference has no letters or too many.
uint32_t ColunaDe(std::string_view ref) {
  uint32_t coluna = 0;
  for (const char c : ref) {
    const char maiuscula = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (maiuscula < 'A' || maiuscula > 'Z')
      break;
    // "AB" gives 1 * 26 + 2 = 28, and "XFD" gives exactly 16384. Checking the limit at each letter
    // also keeps a long run of letters from overflowing. The row digits are not read.
    coluna = coluna * 26 + static_cast<uint32_t>(maiuscula - 'A' + 1);
    if (coluna > kMaxColuna)
      return 0;
  }
  return coluna;
}

std::optional<uint32_t> Numero(std::string_view texto, uint32_t maximo) {
  // Ten digits always fit in 64 bits, so the sum can't overflow before it is compared with the
  // maximum. Signs, spaces and decimals are refused.
  if (texto.empty() || texto.size() > 10)
    return std::nullopt;
  uint64_t n = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9')
      return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > maximo)
    return std::nullopt;
  return static_cast<uint32_t>(n);
}

TPlanilha LerFolha(TArquivoZip& zip, const std::string& parte,
                   const std::vector<std::string>& textos) {
  TPlanilha planilha;
  const std::string bytes = LerParte(zip, parte);
  LeitorXml xml(bytes, parte, zip);
  size_t orcamento = OrcamentoDeCelulas(bytes.size());
  auto gastar = [&](size_t n) {
    if (n > orcamento)
      xml.Falha("salta mais linhas e células do que o seu tamanho justifica");
    orcamento -= n;
  };
  std::vector<std::string>* linha = nullptr;
  uint32_t ultimaColuna = 0;
  bool naCelula = false;
  bool noValor = false;
  bool noTexto = false;
  bool noFonetico = false;
  std::string tipo;
  std::string valor;
  std::string inline_;
  while (xml.Proximo()) {
    if (xml.Abre("row")) {
      const std::optional<std::string> r = xml.Atributo("r");
      const size_t anterior = planilha.linhas.size();
      // A row without a number follows the one before. Numbers must rise, which also refuses row
      // 0, since anterior is at least 0.
      const std::optional<uint32_t> n =
          r ? Numero(*r, kMaxLinha) : std::optional<uint32_t>(anterior + 1);
      if (!n || *n <= anterior) {
        xml.Falha("tem uma linha de número inválido ou fora de ordem: " + r.value_or("") +
                  " depois da linha " + std::to_string(anterior));
      }
      // Paid before the resize, so an excessive jump fails before it takes memory. Row 5 after row
      // 2 costs 3 and leaves rows 3 and 4 empty.
      gastar(*n - anterior);
      planilha.linhas.resize(*n);
      // Taken anew for each row, since the resize may have moved the rows and left the old pointer
      // dangling.
      linha = &planilha.linhas.back();
      ultimaColuna = 0;
      naCelula = false;
    }
    if (xml.Abre("c")) {
      if (linha == nullptr)
        xml.Falha("tem uma célula fora de uma linha");
      const std::optional<std::string> r = xml.Atributo("r");
      // A cell without a reference takes the next column. Columns must rise within the row: D
      // after B costs 2 and leaves C empty.
      const uint32_t coluna = r ? ColunaDe(*r) : ultimaColuna + 1;
      if (coluna == 0 || coluna <= ultimaColuna || coluna > kMaxColuna) {
        xml.Falha("tem uma célula de referência inválida ou fora de ordem: " + r.value_or("") +
                  " na linha " + std::to_string(planilha.linhas.size()));
      }
      gastar(coluna - ultimaColuna);
      linha->resize(coluna);
      ultimaColuna = coluna;
      // A cell without a type is a number, the format's default.
      tipo = xml.Atributo("t").value_or("n");
      valor.clear();
      inline_.clear();
      // An empty <c/> has no closing node to wait for; its string, already made by the resize,
      // stays empty.
      naCelula = !xml.Vazio();
      noValor = noTexto = noFonetico = false;
      continue;
    }
    if (!naCelula)
      continue;
    // Text counts only inside v, or inside t outside a phonetic run. A formula in f sets neither
    // flag, so it is dropped and its stored result in v is what remains.
    if (xml.Abre("v"))
      noValor = !xml.Vazio();
    else if (xml.Fecha("v"))
      noValor = false;
    else if (xml.Abre("t"))
      noTexto = !xml.Vazio();
    else if (xml.Fecha("t"))
      noTexto = false;
    else if (xml.Abre("rPh"))
      noFonetico = !xml.Vazio();
    else if (xml.Fecha("rPh"))
      noFonetico = false;
    else if (xml.Texto() && noValor)
      valor.append(xml.Valor());
    else if (xml.Texto() && noTexto && !noFonetico)
      inline_.append(xml.Valor());
    else if (xml.Fecha("c")) {
      naCelula = false;
      std::string& celula = linha->back();
      // An "s" cell without a value falls to the last branch and ends up empty. With a value, the
      // index counts from 0 and must lie inside textos; if no shared strings were loaded, any
      // index fails here.
      if (tipo == "s" && !valor.empty()) {
        const std::optional<uint32_t> i = Numero(valor, UINT32_MAX);
        if (!i || *i >= textos.size()) {
          xml.Falha("remete a célula " + Referencia(planilha.linhas.size() - 1, linha->size() - 1) +
                    " ao texto compartilhado '" + valor + "', que não existe");
        }
        celula = textos[*i];
      } else if (tipo == "inlineStr") {
        celula = std::exchange(inline_, std::string());
      } else {
        // Numbers, booleans (0 and 1), errors and formulas' texts, as written.
        celula = std::exchange(valor, std::string());
      }
    }
  }
  return planilha;
}

}  // namespace

TPlanilha LerPrimeiraPlanilha(TArquivoZip& zip) {
  const Relacoes r = LerRelacoes(zip);
  std::vector<std::string> textos;
  // A workbook may have no shared strings, so their absence is not an error in itself: it fails
  // only if a cell refers to one.
  if (r.textos && zip.Procurar(*r.textos))
    textos = LerTextos(zip, *r.textos);
  return LerFolha(zip, *r.planilha, textos);
}

TPlanilha LerPrimeiraPlanilha(const std::string& path) {
  TArquivoZip zip(path);
  return LerPrimeiraPlanilha(zip);
}

}  // namespace rolvane::output
