/*
 * Decides how a page's bytes are to be decoded, trying the strongest evidence first: the caller's
 * choice, a byte order mark, a declaration near the top, and last the validity of the bytes as
 * UTF-8. Each step returns at once together with its origin. The declaration search cuts out a raw
 * name and leaves its meaning to the same lookup the header offers to other callers.
 */
#include "cli/charset.h"

#include <string>

#include "core/ascii.h"
#include "core/encoding.h"

namespace rolvane::cli {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The value that follows `name` and "=" at `at` in `head` (blanks and one pair of quotes
// allowed around it), or empty.
std::string_view ValueAfter(std::string_view head, size_t at, std::string_view name) {
  // The result is a view into `head`, so it lasts no longer than that text. With no "=" after the
  // name it is empty: in `<meta name="charset">` a quote follows the word.
  size_t i = at + name.size();
  while (i < head.size() && IsBlank(head[i]))
    ++i;
  if (i >= head.size() || head[i] != '=')
    return {};
  ++i;
  while (i < head.size() && IsBlank(head[i]))
    ++i;
  if (i < head.size() && (head[i] == '"' || head[i] == '\''))
    ++i;
  const size_t start = i;
  // The slash and the question mark end an unquoted value too, so `charset=utf-8/` gives "utf-8".
  while (i < head.size() && !IsBlank(head[i]) && head[i] != '"' && head[i] != '\'' &&
         head[i] != ';' && head[i] != '>' && head[i] != '?' && head[i] != '/')
    ++i;
  return head.substr(start, i - start);
}

// The charset a page declares in its first bytes, or none.
std::optional<TCharset> Declarado(std::string_view bytes) {
  // Lowering the case here lets the plain searches below match `<META CHARSET=...>` as well.
  const std::string head = AsciiLower(bytes.substr(0, 1024));
  const std::string_view h = head;
  size_t start = 0;
  while (start < h.size() && IsBlank(h[start]))
    ++start;
  if (h.substr(start, 5) == "<?xml") {
    const size_t end = h.find("?>", start);
    const std::string_view decl =
        h.substr(start, end == std::string_view::npos ? h.npos : end - start);
    const size_t at = decl.find("encoding");
    // An encoding that CharsetDoNome does not know falls through to the <meta> tags, whereas an
    // unknown name in a <meta> ends the search.
    if (at != std::string_view::npos) {
      if (auto charset = CharsetDoNome(ValueAfter(decl, at, "encoding")))
        return charset;
    }
  }
  for (size_t meta = h.find("<meta"); meta != std::string_view::npos;
       meta = h.find("<meta", meta + 5)) {
    const size_t end = h.find('>', meta);
    // A tag cut off by the 1 024 byte limit has no ">" and is searched up to the end of `h`.
    const std::string_view tag =
        h.substr(meta, end == std::string_view::npos ? h.npos : end - meta);
    // Both forms: charset="..." as an attribute, and "...; charset=..." inside content.
    const size_t at = tag.find("charset");
    if (at == std::string_view::npos)
      continue;
    const std::string_view name = ValueAfter(tag, at, "charset");
    if (name.empty())
      continue;
    // The first declaration decides, also when it names a charset this program cannot read.
    return CharsetDoNome(name);
  }
  return std::nullopt;
}

}  // namespace

std::optional<TCharset> CharsetDoNome(std::string_view nome) {
  // Only the case is forgiven: the name must come without blanks or quotes, as ValueAfter gives
  // it.
  const std::string n = AsciiLower(nome);
  if (n == "utf-8" || n == "utf8")
    return TCharset::Utf8;
  for (const char* latin : {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1",
                            "iso_8859-1", "latin1", "l1", "us-ascii", "ascii"}) {
    if (n == latin)
      return TCharset::Windows1252;
  }
  return std::nullopt;
}

TCharsetDaPagina CharsetDaPagina(std::string_view bytes, std::optional<TCharset> forcado,
                                 unsigned linhasDeExecucao) {
  if (forcado)
    return {*forcado, TOrigemCharset::Forcado};
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return {TCharset::Utf8, TOrigemCharset::MarcaDeOrdem};
  if (const auto declarado = Declarado(bytes))
    return {*declarado, TOrigemCharset::Declarado};
  // Reached also when the page declares a charset with an unknown name. Plain ASCII is valid
  // UTF-8, so such a page is Utf8.
  return {
      PrimeiroByteInvalidoUtf8(bytes, linhasDeExecucao) ? TCharset::Windows1252 : TCharset::Utf8,
      TOrigemCharset::Deduzido};
}

}  // namespace rolvane::cli
