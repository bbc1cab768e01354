/*
 * Turns a product catalogue, as CSV bytes or as sheet rows, into one document with an item per
 * product row. Both readers skip blank rows, give the first other row to
 * TColunasCatalogo::Cabecalho to locate the columns, and pass each later row to Item. For CSV, the
 * bytes are first brought to UTF-8, then Separador picks the delimiter and Registros splits the
 * records. `motivo` is the failure signal throughout: once it is set, no further row is read and
 * no document is returned.
 */
#include "conferencia/catalogo.h"

#include <algorithm>
#include <array>

#include "core/encoding.h"
#include "vigente/cell_text.h"

namespace rolvane::conferencia {
namespace {

// A header's name folded: lower-case ASCII letters and digits only ("Código do Produto"
// gives "codigodoproduto").
std::string Dobrado(std::string_view nome) {
  // Punctuation and spaces drop out as well, so "NCM/SH" becomes "ncmsh", the form in the name
  // lists of Cabecalho.
  const Text dobrado = TextoDobrado(Utf8ToText(nome));
  std::string out;
  for (const char16_t c : dobrado) {
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
      out += static_cast<char>(c);
  }
  return out;
}

template <size_t N>
bool Um(const std::string& nome, const std::array<std::string_view, N>& nomes) {
  return std::find(nomes.begin(), nomes.end(), nome) != nomes.end();
}

// An index past the row's end gives an empty field. That covers short rows and also columns the
// header lacks, since kNenhuma is the largest size_t.
std::string Campo(const std::vector<std::string>& campos, size_t i) {
  if (i >= campos.size())
    return {};
  std::string_view c = campos[i];
  while (!c.empty() && (c.front() == ' ' || c.front() == '\t'))
    c.remove_prefix(1);
  while (!c.empty() && (c.back() == ' ' || c.back() == '\t' || c.back() == '\r'))
    c.remove_suffix(1);
  return std::string(c);
}

// Fields holding nothing but spaces and tabs count as blank, so a row like ";;" is skipped; a row
// with no fields is blank too.
bool Vazia(const std::vector<std::string>& campos) {
  return std::all_of(campos.begin(), campos.end(),
                     [](const std::string& c) { return Campo({c}, 0).empty(); });
}

// The separator the header row uses most, outside quotation marks: ; first, then tab, then ,.
char Separador(std::string_view bytes) {
  size_t pontoEVirgula = 0;
  size_t tab = 0;
  size_t virgula = 0;
  bool aspas = false;
  for (const char c : bytes) {
    // A doubled quotation mark flips the state twice and so leaves it unchanged.
    if (c == '"')
      aspas = !aspas;
    if (aspas)
      continue;
    if (c == '\n')
      break;
    pontoEVirgula += c == ';';
    tab += c == '\t';
    virgula += c == ',';
  }
  // Ties go to the earlier candidate. "NCM;CEST;Preço, R$" has two semicolons and one comma,
  // giving ;. A header with none of the three also gives ;, and is read as a single column.
  if (pontoEVirgula >= tab && pontoEVirgula >= virgula && pontoEVirgula > 0)
    return ';';
  if (tab >= virgula && tab > 0)
    return '\t';
  return virgula > 0 ? ',' : ';';
}

// Calls `linha(campos, numero)` for each record, RFC 4180 quoting, CR LF or LF; `numero` is
// the line the record starts on.
template <typename F>
void Registros(std::string_view bytes, char separador, F&& linha) {
  // There is at least one field at any time, which is what makes campos.back() valid throughout.
  std::vector<std::string> campos(1);
  size_t numero = 1;
  size_t inicio = 1;
  bool aspas = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (aspas) {
      if (c == '"') {
        if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
          campos.back() += '"';
          ++i;
        } else {
          aspas = false;
        }
      } else {
        numero += c == '\n';
        campos.back() += c;
      }
      continue;
    }
    // A quotation mark opens a quoted field only at its start; later in the field, as in 5" tubo,
    // it is an ordinary character.
    if (c == '"' && campos.back().empty()) {
      aspas = true;
    } else if (c == separador) {
      campos.emplace_back();
    } else if (c == '\n') {
      if (!campos.back().empty() && campos.back().back() == '\r')
        campos.back().pop_back();
      linha(campos, inicio);
      campos.assign(1, std::string());
      inicio = ++numero;
    } else {
      campos.back() += c;
    }
  }
  // Delivers a last record that has no line break after it; a file ending in a line break adds no
  // empty record.
  if (campos.size() > 1 || !campos.front().empty())
    linha(campos, inicio);
}

}  // namespace

bool TColunasCatalogo::Cabecalho(const std::vector<std::string>& campos, std::string& motivo) {
  static constexpr std::array<std::string_view, 6> kCodigo = {
      "codigo", "cprod", "cod", "codigoproduto", "codigodoproduto", "codproduto"};
  static constexpr std::array<std::string_view, 5> kDescricao = {
      "descricao", "xprod", "descricaodoproduto", "descricaoproduto", "produto"};
  static constexpr std::array<std::string_view, 3> kNCM = {"ncm", "ncmsh", "codigoncm"};
  static constexpr std::array<std::string_view, 2> kCEST = {"cest", "codigocest"};
  for (size_t i = 0; i < campos.size(); ++i) {
    const std::string nome = Dobrado(campos[i]);
    // Points at the member to fill, or at nothing for a header that is not recognised.
    size_t* coluna = Um(nome, kCodigo)      ? &codigo_
                     : Um(nome, kDescricao) ? &descricao_
                     : Um(nome, kNCM)       ? &ncm_
                     : Um(nome, kCEST)      ? &cest_
                                            : nullptr;
    // The first column with a known name wins: with "codigo" in column 0 and "cod" in column 1,
    // codigo_ stays 0.
    if (coluna != nullptr && *coluna == kNenhuma)
      *coluna = i;
  }
  // Only the NCM is required; the other columns may be missing, and Item then leaves their fields
  // empty.
  if (ncm_ == kNenhuma) {
    motivo = "catálogo sem a coluna NCM no cabeçalho (código/cProd, descrição/xProd, NCM, CEST)";
    return false;
  }
  return true;
}

TItemLido TColunasCatalogo::Item(const std::vector<std::string>& campos, size_t linha) const {
  TItemLido item;
  item.item = std::to_string(linha);
  item.codigo = Campo(campos, codigo_);
  item.descricao = Campo(campos, descricao_);
  item.ncm = Campo(campos, ncm_);
  item.cest = Campo(campos, cest_);
  return item;
}

TDocumentosLidos LerCatalogoCSV(std::string_view bytes, TData data) {
  TDocumentosLidos lidos;
  lidos.catalogo = true;
  // `bytes` may become a view into this string, so it has to live until Registros has finished.
  std::string convertido;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
  } else if (PrimeiroByteInvalidoUtf8(bytes)) {
    // Reached only without a byte order mark: with one, the text is taken as UTF-8 unchecked.
    convertido = TextToUtf8(Windows1252ToText(bytes));
    bytes = convertido;
    lidos.aviso = "não é UTF-8: lido como Windows-1252";
  }
  const char separador = Separador(bytes);
  TColunasCatalogo colunas;
  bool cabecalho = false;
  TDocumento documento;
  documento.data = data;
  Registros(bytes, separador, [&](const std::vector<std::string>& campos, size_t numero) {
    // Registros cannot be stopped from here, so after a failed header the remaining records are
    // passed over one by one.
    if (!lidos.motivo.empty() || Vazia(campos))
      return;
    if (!cabecalho) {
      cabecalho = colunas.Cabecalho(campos, lidos.motivo);
      return;
    }
    documento.itens.push_back(colunas.Item(campos, numero));
  });
  if (lidos.motivo.empty() && !cabecalho)
    lidos.motivo = "catálogo vazio, sem cabeçalho";
  // A header with no products under it is still a success and gives a document without items.
  if (lidos.motivo.empty())
    lidos.documentos.push_back(std::move(documento));
  return lidos;
}

TDocumentosLidos LerCatalogoLinhas(const std::vector<std::vector<std::string>>& linhas,
                                   TData data) {
  TDocumentosLidos lidos;
  lidos.catalogo = true;
  TColunasCatalogo colunas;
  bool cabecalho = false;
  TDocumento documento;
  documento.data = data;
  for (size_t i = 0; i < linhas.size() && lidos.motivo.empty(); ++i) {
    if (Vazia(linhas[i]))
      continue;
    if (!cabecalho) {
      cabecalho = colunas.Cabecalho(linhas[i], lidos.motivo);
      continue;
    }
    // Rows are numbered from 1 with the blank ones counted, so the number matches the row's place
    // in `linhas`.
    documento.itens.push_back(colunas.Item(linhas[i], i + 1));
  }
  if (lidos.motivo.empty() && !cabecalho)
    lidos.motivo = "catálogo vazio, sem cabeçalho";
  if (lidos.motivo.empty())
    lidos.documentos.push_back(std::move(documento));
  return lidos;
}

}  // namespace rolvane::conferencia
