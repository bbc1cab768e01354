#include "reading/page_sweep.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "core/encoding.h"
#include "core/scan.h"
#include "reading/row_cleaning.h"

namespace rolvane {
namespace {

constexpr TextView kFimTabela = u"</table>";
constexpr TextView kInicioLinha = u"<tr>";
constexpr TextView kFimLinha = u"</tr>";
constexpr char16_t kMarcaTabela = u'\u00A9';  // "©"

inline bool IsLineBreak(char16_t c) {
  return c == u'\r' || c == u'\n';
}

enum class Token { kNo, kYes, kCut };

// Whether `token` stands at p once every CR and LF is taken out (p[0] is token[0]), setting
// `after` behind its last character; kCut when the text ends before that is known.
Token TokenAt(const char16_t* p, const char16_t* end, TextView token, const char16_t*& after) {
  ++p;
  for (size_t k = 1; k < token.size(); ++k) {
    while (p < end && IsLineBreak(*p))
      ++p;
    if (p == end)
      return Token::kCut;
    if (*p != token[k])
      return Token::kNo;
    ++p;
  }
  after = p;
  return Token::kYes;
}

// The next place at or after p where a token of the sweep may stand: "©", or a "<" that
// can begin "</table>" (an "a" three places on) or, outside a row "<tr>" (an "r" two on),
// inside one "</tr>" (an "r" three on), or any "<" with a line break among the next four
// characters, which may sit inside a token. Every other "<" is skipped eight at a time.
const char16_t* NextCandidate(const char16_t* p, const char16_t* end, bool inRow) {
  const size_t rAt = inRow ? 3 : 2;
  while (end - p >= 8 + 4) {
    const unsigned bits = TagCandidates8(p, rAt, kMarcaTabela, u'a', u'r');
    if (bits != 0)
      return p + std::countr_zero(bits);
    p += 8;
  }
  return p + FindEitherUnit(p, static_cast<size_t>(end - p), u'<', kMarcaTabela);
}

void AppendWithoutLineBreaks(const char16_t* p, const char16_t* end, Text& out) {
  while (p < end) {
    const size_t n = FindEitherUnit(p, static_cast<size_t>(end - p), u'\r', u'\n');
    out.append(p, n);
    p += n + 1;
  }
}

constexpr size_t kSemLinha = static_cast<size_t>(-1);

// Where a sweep stands in the text it holds, as offsets into that text, so that it can stop
// where the text held ends and go on once more has come.
struct TEstado {
  size_t pos = 0;
  size_t rowStart = kSemLinha;  // the open row's "<tr>", if any
  size_t rowCount = 0;          // rows met, row 0 of the page included
  Text raw;
  Text linha;
};

// The page is read as the text it gives once every CR and LF is removed, "</table>" turned
// into "©" and the whole cut at "©" into chunks, without building any of those texts: the
// chunk ends are the "©" and "</table>" met on the way, and each row, from its "<tr>" to the
// first "</tr>" after it in the same chunk, is copied without its line breaks, cleaned and
// parsed at once. "<tr>", "</tr>" and "</table>" cannot overlap one another and hold no
// "©", so meeting them from left to right finds what the separate searches find. Row 0 of
// the page is never parsed, as ProcessarLinhas leaves it.
//
// Sweeps text[pos, n). Unless `ultimo`, the text goes on after n: at a token that n cuts the
// sweep stops, with pos at it, to look at it again once the rest is there. Whether a token
// stands somewhere depends only on the text from there on, so stopping changes nothing.
void Varrer(const char16_t* text, size_t n, bool ultimo, TEstado& st,
            TProcessadorDeLinhas& linhas) {
  const char16_t* p = text + st.pos;
  const char16_t* const end = text + n;
  const char16_t* rowStart = st.rowStart == kSemLinha ? nullptr : text + st.rowStart;
  while (p < end) {
    p = NextCandidate(p, end, rowStart != nullptr);
    if (p == end)
      break;
    const char16_t* after = nullptr;
    Token t = Token::kNo;
    if (*p == kMarcaTabela || (t = TokenAt(p, end, kFimTabela, after)) == Token::kYes) {
      // The chunk ends; a row still open in it is dropped.
      p = *p == kMarcaTabela ? p + 1 : after;
      rowStart = nullptr;
      continue;
    }
    // "<tr>" and "</tr>" differ from "</table>" before its end can cut it.
    if (t == Token::kNo)
      t = TokenAt(p, end, rowStart == nullptr ? kInicioLinha : kFimLinha, after);
    if (t == Token::kCut && !ultimo)
      break;
    if (t != Token::kYes) {
      ++p;
    } else if (rowStart == nullptr) {
      rowStart = p;
      p = after;
    } else {
      if (st.rowCount++ > 0) {
        st.raw.clear();
        AppendWithoutLineBreaks(rowStart, after, st.raw);
        if (!CleanRowSinglePass(st.raw, st.linha))
          st.linha = reference::CleanRow(st.raw);
        linhas.ProcessarTextoDaLinha(st.linha);
      }
      rowStart = nullptr;
      p = after;
    }
  }
  st.pos = static_cast<size_t>(p - text);
  st.rowStart = rowStart == nullptr ? kSemLinha : static_cast<size_t>(rowStart - text);
}

// The units the blocks of bytes give, decoded into one buffer that keeps in front of them the
// text the sweep still needs: the open row, or a token a block's end cut. It grows with
// realloc, which moves a large block by the system's page tables instead of copying it, so
// a row held open across the page is not held twice while the buffer grows.
class TTextoEmBlocos {
 public:
  TTextoEmBlocos() = default;
  TTextoEmBlocos(const TTextoEmBlocos&) = delete;
  TTextoEmBlocos& operator=(const TTextoEmBlocos&) = delete;
  ~TTextoEmBlocos() { std::free(data_); }

  const char16_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // Keeps the units from `from` on, moved to the front.
  void Drop(size_t from) {
    std::copy(data_ + from, data_ + size_, data_);
    size_ -= from;
  }
  // Room for `units` more units after those held.
  char16_t* Room(size_t units) {
    if (size_ + units > capacity_) {
      const size_t capacity = std::max(size_ + units, capacity_ * 2);
      void* data = std::realloc(data_, capacity * sizeof(char16_t));
      if (data == nullptr)
        throw std::bad_alloc();
      data_ = static_cast<char16_t*>(data);
      capacity_ = capacity;
    }
    return data_ + size_;
  }
  void Added(size_t units) { size_ += units; }

 private:
  char16_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace

void VarrerPagina(TextView pagina, TProcessadorDeLinhas& linhas) {
  TEstado st;
  Varrer(pagina.data(), pagina.size(), true, st, linhas);
}

bool VarrerBytes(TBytesDoTexto parte, TProcessadorDeLinhas& linhas, bool primeiraDaPagina,
                 size_t bytesPorBloco) {
  TEstado st;
  st.rowCount = primeiraDaPagina ? 0 : 1;
  const size_t rowsBefore = st.rowCount;
  TTextoEmBlocos texto;
  const std::string_view bytes = parte.bytes;
  size_t feitos = 0;
  bool ultimo = false;
  while (!ultimo) {
    // What the sweep is done with goes; the open row, or the token it stopped at, stays.
    const size_t keep = st.rowStart != kSemLinha ? st.rowStart : st.pos;
    texto.Drop(keep);
    st.pos -= keep;
    if (st.rowStart != kSemLinha)
      st.rowStart -= keep;

    // A token held open by a long run of line breaks is looked at again with each block:
    // blocks as large as the text held after it keep that linear.
    const size_t take = std::min(
        std::max(std::max<size_t>(bytesPorBloco, 4), texto.Size() - st.pos), bytes.size() - feitos);
    const std::string_view bloco = bytes.substr(feitos, take);
    const bool fim = feitos + take == bytes.size();
    char16_t* w = texto.Room(take);
    size_t written = take;
    if (parte.utf8) {
      feitos += DecodeUtf8(bloco, fim, w, written);
    } else {
      DecodeWindows1252(bloco, w);
      feitos += take;
    }
    texto.Added(written);
    ultimo = feitos == bytes.size();
    Varrer(texto.Data(), texto.Size(), ultimo, st, linhas);
  }
  return st.rowCount > rowsBefore;
}

std::vector<TBytesDoTexto> PartesDosBytes(TBytesDoTexto pagina, size_t partes) {
  constexpr std::string_view kFim = "</table>";
  const std::string_view bytes = pagina.bytes;
  std::vector<TBytesDoTexto> cut;
  size_t start = 0;
  for (size_t k = 1; k < partes && start < bytes.size(); ++k) {
    const size_t target = std::max(start, bytes.size() / partes * k);
    const size_t fim = FindBytes(bytes, kFim, target);
    if (fim == std::string_view::npos)
      break;
    const size_t end = fim + kFim.size();
    cut.push_back({bytes.substr(start, end - start), pagina.utf8});
    start = end;
  }
  cut.push_back({bytes.substr(start), pagina.utf8});
  return cut;
}

void ExtrairLinhas(TextView chunk, TextList& linhas) {
  size_t o = 0;
  for (;;) {
    const size_t s = FindText(chunk, kInicioLinha, o);
    if (s == TextView::npos)
      break;
    const size_t e = FindText(chunk, kFimLinha, s);
    // A "<tr>" never closed in this chunk ends the chunk's scan and adds nothing.
    if (e == TextView::npos)
      break;
    o = e;
    linhas.push_back(reference::CleanRow(chunk.substr(s, e - s + kFimLinha.size())));
  }
}

}  // namespace rolvane
