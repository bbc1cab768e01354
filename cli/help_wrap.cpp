#include "cli/help_wrap.h"

#include <algorithm>
#include <cstddef>

namespace rolvane::cli {
namespace {

constexpr int kDefaultColumns = 80;
// Fewer columns than this after an indentation make continued lines too narrow to read;
// they start at the left edge instead.
constexpr int kNarrowestText = 20;

bool StartsCharacter(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// Characters, not bytes: "ç" is two bytes of UTF-8 and one column.
int Width(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), StartsCharacter));
}

// The byte where the character at `column` starts.
size_t ByteOfColumn(std::string_view text, int column) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (StartsCharacter(text[i]) && column-- == 0)
      return i;
  }
  return text.size();
}

// Where a continued line's text starts: for an indented line, after the first run of two
// or more blanks past its indentation ("  --url URL   Baixa ...", "  1  a consulta ..."),
// else at its indentation.
int HangingIndent(std::string_view line) {
  const size_t lead = std::min(line.find_first_not_of(' '), line.size());
  if (lead == 0)
    return 0;
  const size_t gap = line.find("  ", lead);
  if (gap == std::string_view::npos)
    return Width(line.substr(0, lead));
  const size_t text = line.find_first_not_of(' ', gap);
  if (text == std::string_view::npos)
    return Width(line.substr(0, lead));
  return Width(line.substr(0, text));
}

// The byte where the piece that starts the line ends: at its last blank within `room`
// columns and past byte `from`; else at its first blank past `from` (a longer word stays
// whole); npos where the rest has no blank at all.
size_t BreakAt(std::string_view line, size_t from, int room) {
  size_t best = std::string_view::npos;
  int column = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (!StartsCharacter(line[i]))
      continue;
    if (line[i] == ' ' && i > from) {
      if (column > room && best != std::string_view::npos)
        return best;
      best = i;
      if (column > room)
        return best;
    }
    ++column;
  }
  return column > room ? best : std::string_view::npos;
}

void WrapLine(std::string_view line, int limit, std::string& out) {
  int indent = HangingIndent(line);
  if (limit - indent < kNarrowestText)
    indent = 0;
  const std::string margin(static_cast<size_t>(indent), ' ');
  // The first piece keeps its columns whole: it breaks only inside the text that continued
  // lines line up with.
  size_t from =
      indent > 0 ? ByteOfColumn(line, indent) : std::min(line.find_first_not_of(' '), line.size());
  bool first = true;
  while (true) {
    const int room = first ? limit : limit - indent;
    if (Width(line) <= room)
      break;
    const size_t cut = BreakAt(line, first ? from : 0, room);
    if (cut == std::string_view::npos)
      break;
    std::string_view piece = line.substr(0, cut);
    piece.remove_suffix(piece.size() - (piece.find_last_not_of(' ') + 1));
    if (!first)
      out += margin;
    out += piece;
    out += '\n';
    const size_t next = line.find_first_not_of(' ', cut);
    line = next == std::string_view::npos ? std::string_view() : line.substr(next);
    first = false;
    from = 0;
  }
  if (!first && !line.empty())
    out += margin;
  out += line;
}

}  // namespace

std::string WrapHelp(std::string_view text, int columns) {
  const int limit = std::max(kNarrowestText, (columns > 0 ? columns : kDefaultColumns) - 1);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    WrapLine(text.substr(0, end), limit, out);
    if (end == std::string_view::npos)
      break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace rolvane::cli
