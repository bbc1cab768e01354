/*
 * Holds rows as UTF-8 fields in one flat buffer, supplies the texts a load sends, and words the
 * first difference between rows sent and rows read back. Both sides of a comparison are a
 * TLinhasUtf8, filled field by field, row after row, with the same number of fields per row.
 * DiferencaNaReleitura first compares position by position; failing that, it sorts row indices on
 * each side, merges them and describes what is left over, using the helpers in the unnamed
 * namespace.
 */
#include "output/read_back.h"

#include <algorithm>
#include <numeric>

#include "core/encoding.h"
#include "output/forms.h"

namespace rolvane::output {

void TLinhasUtf8::Adicionar(const std::vector<TextView>& valores) {
  for (const TextView v : valores) {
    const size_t inicio = bytes_.size();
    // UTF-8 takes at most 3 bytes per UTF-16 unit (a surrogate pair takes 4 for its two), so this
    // is room for the worst case and the second resize cuts it back. For "é", 3 bytes are added, 2
    // written and 1 dropped.
    bytes_.resize(inicio + v.size() * 3);
    char* w = bytes_.data() + inicio;
    bytes_.resize(static_cast<size_t>(WriteUtf8(v, w) - bytes_.data()));
    fins_.push_back(bytes_.size());
  }
}

void TLinhasUtf8::Campo(std::string_view bytes) {
  bytes_.append(bytes);
  // An empty field still needs its end recorded: Linhas() and At() find rows by counting ends, so
  // a skipped field would shift all that follow.
  fins_.push_back(bytes_.size());
}

std::string_view TLinhasUtf8::At(size_t linha, size_t campo) const {
  // With 3 fields per row, row 1's field 0 is i = 3 and starts at fins_[2]. Both indices must be
  // in range, and the view points into bytes_, so adding a field can invalidate it.
  const size_t i = linha * campos_ + campo;
  const size_t inicio = i == 0 ? 0 : fins_[i - 1];
  return std::string_view(bytes_).substr(inicio, fins_[i] - inicio);
}

std::string EntradaDaLinha(const TLinhasUtf8& linhas, size_t i) {
  // Entry rows have 3 or 4 fields, codes first; more than 4 means history, with the codes at 2 and
  // 3.
  const size_t cest = linhas.Campos() > 4 ? 2 : 0;
  return "CEST " + std::string(linhas.At(i, cest)) + ", NCM " + std::string(linhas.At(i, cest + 1));
}

TValoresDaCarga::TValoresDaCarga(const TEntradas& entradas, bool digitos)
    : entradas_(&entradas), digitos_(digitos), campos_({"CEST", "NCM", "CONTEUDO"}) {
  if (entradas.ComSegmento())
    campos_.emplace_back("SEGMENTO");
}

TValoresDaCarga::TValoresDaCarga(const THistorico& linhas, bool digitos)
    : historico_(&linhas),
      digitos_(digitos),
      campos_(kCamposHistorico.begin(), kCamposHistorico.end()) {}

size_t TValoresDaCarga::Linhas() const {
  return entradas_ != nullptr ? entradas_->Count() : historico_->size();
}

void TValoresDaCarga::Da(size_t i, std::vector<TextView>& valores) {
  valores.resize(campos_.size());
  size_t cest = 0;
  if (entradas_ != nullptr) {
    const TEntradaRef e = entradas_->At(i);
    valores[0] = e.CEST;
    valores[1] = e.NCM;
    valores[2] = e.Descricao;
    if (valores.size() > 3)
      valores[3] = e.Segmento;
  } else {
    const auto textos = CamposDe((*historico_)[i]);
    std::copy(textos.begin(), textos.end(), valores.begin());
    cest = 2;
  }
  if (digitos_) {
    // Each code has its own buffer member, because the caller uses both views together.
    valores[cest] = SemPontos(valores[cest], cest_);
    valores[cest + 1] = SemPontos(valores[cest + 1], ncm_);
  }
}

namespace {

bool Iguais(const TLinhasUtf8& a, size_t i, const TLinhasUtf8& b, size_t j) {
  for (size_t c = 0; c < a.Campos(); ++c) {
    if (a.At(i, c) != b.At(j, c))
      return false;
  }
  return true;
}

// Orders rows by their first differing field. Equal rows give false both ways, which stable_sort
// requires and the merge below takes as a match.
bool Antes(const TLinhasUtf8& a, size_t i, const TLinhasUtf8& b, size_t j) {
  for (size_t c = 0; c < a.Campos(); ++c) {
    const int r = a.At(i, c).compare(b.At(j, c));
    if (r != 0)
      return r < 0;
  }
  return false;
}

std::vector<size_t> Ordem(const TLinhasUtf8& linhas) {
  std::vector<size_t> ordem(linhas.Linhas());
  std::iota(ordem.begin(), ordem.end(), size_t{0});
  // Equal rows keep their original order, so the merge pairs the earlier duplicates first and
  // leaves over the later ones.
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](size_t i, size_t j) { return Antes(linhas, i, linhas, j); });
  return ordem;
}

// Valid UTF-8 for the message whatever the database gave.
std::string Limpo(std::string_view bytes) {
  return TextToUtf8(Utf8ToText(bytes));
}

bool Continuacao(char c) {
  // Continuation bytes are 10xxxxxx: in "é" (C3 A9), A9 passes and C3 does not.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A text for the message: whole when short, else the stretch around `onde` (the first
// differing byte), between "…"; in quotes when it is empty or has spaces.
std::string Trecho(std::string_view texto, size_t onde) {
  constexpr size_t kAntes = 20;
  constexpr size_t kDepois = 40;
  std::string out;
  if (texto.size() <= kAntes + kDepois) {
    out = Limpo(texto);
  } else {
    while (onde > 0 && onde < texto.size() && Continuacao(texto[onde]))
      --onde;  // from the start of the character that differs
    // In a 300-byte text that differs at byte 100, the stretch is bytes 80 to 139. Either end then
    // moves outward if it would split a character.
    size_t inicio = onde > kAntes ? onde - kAntes : 0;
    while (inicio > 0 && inicio < texto.size() && Continuacao(texto[inicio]))
      --inicio;
    size_t fim = std::min(texto.size(), onde + kDepois);
    while (fim < texto.size() && Continuacao(texto[fim]))
      ++fim;
    out = (inicio > 0 ? "…" : "") + Limpo(texto.substr(inicio, fim - inicio)) +
          (fim < texto.size() ? "…" : "");
  }
  if (out.empty() || out.find(' ') != std::string::npos)
    out = "\"" + out + "\"";
  return out;
}

std::string Maiusculas(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
  }
  return s;
}

size_t CampoChamado(const std::vector<TColunaConferida>& colunas, const char* nome, size_t padrao) {
  for (size_t c = 0; c < colunas.size(); ++c) {
    if (Maiusculas(colunas[c].nome) == nome)
      return c;
  }
  return padrao;
}

std::string Entrada(const TLinhasUtf8& linhas, size_t i,
                    const std::vector<TColunaConferida>& colunas) {
  const size_t cest = CampoChamado(colunas, "CEST", 0);
  const size_t ncm = CampoChamado(colunas, "NCM", 1);
  return "CEST " + Trecho(linhas.At(i, cest), 0) + ", NCM " + Trecho(linhas.At(i, ncm), 0);
}

std::string Quantas(size_t n) {
  return std::to_string(n) + (n == 1 ? " linha" : " linhas");
}

}  // namespace

std::optional<std::string> DiferencaNaReleitura(const TLinhasUtf8& enviadas,
                                                const TLinhasUtf8& lidas,
                                                const std::vector<TColunaConferida>& colunas) {
  // The rows come back in the order they went in, as a rule: one pass tells.
  if (enviadas.Linhas() == lidas.Linhas()) {
    size_t i = 0;
    while (i < enviadas.Linhas() && Iguais(enviadas, i, lidas, i))
      ++i;
    if (i == enviadas.Linhas())
      return std::nullopt;
  }
  // Else the same rows in any order; those left over on each side, in their own order.
  const std::vector<size_t> a = Ordem(enviadas);
  const std::vector<size_t> b = Ordem(lidas);
  std::vector<bool> achadaA(a.size());
  std::vector<bool> achadaB(b.size());
  // Merges the two sorted orders, pairing rows one to one so that duplicates count. Sent A, A, B
  // against read A, B, B: the first A pairs, the second is passed over, one B pairs, and one A and
  // one B are left.
  for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (Antes(enviadas, a[i], lidas, b[j])) {
      ++i;
    } else if (Antes(lidas, b[j], enviadas, a[i])) {
      ++j;
    } else {
      achadaA[a[i++]] = true;
      achadaB[b[j++]] = true;
    }
  }
  // The flags are indexed by original position, so this finds the first leftover in row order, not
  // in sorted order.
  const auto faltaA = std::find(achadaA.begin(), achadaA.end(), false);
  const auto faltaB = std::find(achadaB.begin(), achadaB.end(), false);
  const std::string contas = " (a tabela tem " + Quantas(lidas.Linhas()) + ", foram enviadas " +
                             std::to_string(enviadas.Linhas()) + ")";
  if (faltaA == achadaA.end() && faltaB == achadaB.end())
    return std::nullopt;
  if (faltaA == achadaA.end()) {
    const auto j = static_cast<size_t>(faltaB - achadaB.begin());
    return "a tabela tem uma linha que não foi enviada, " + Entrada(lidas, j, colunas) + contas;
  }
  const auto i = static_cast<size_t>(faltaA - achadaA.begin());
  if (faltaB == achadaB.end())
    return Entrada(enviadas, i, colunas) + " não voltou da tabela" + contas;
  // The first row sent that is missing, against the first row read that was not sent: the
  // same row as the database keeps it.
  const auto j = static_cast<size_t>(faltaB - achadaB.begin());
  size_t c = 0;
  // Two leftovers can't be equal, or the merge would have paired them, so this stops at a field
  // that differs. The bound keeps c a valid index.
  while (c + 1 < enviadas.Campos() && enviadas.At(i, c) == lidas.At(j, c))
    ++c;
  const std::string_view foi = enviadas.At(i, c);
  const std::string_view ficou = lidas.At(j, c);
  // When one text is a prefix of the other, this is the shorter length: "ABC" against "AB" gives
  // 2. It is therefore never past the end of either.
  const size_t onde = static_cast<size_t>(
      std::mismatch(foi.begin(), foi.end(), ficou.begin(), ficou.end()).first - foi.begin());
  const TColunaConferida coluna = c < colunas.size() ? colunas[c] : TColunaConferida{};
  std::string texto = Entrada(enviadas, i, colunas) + ": " + coluna.nome + " " + Trecho(foi, onde) +
                      " foi gravado como " + Trecho(ficou, onde);
  if (!coluna.tipo.empty())
    texto += ": a coluna " + coluna.nome + " é " + coluna.tipo;
  return texto;
}

}  // namespace rolvane::output
