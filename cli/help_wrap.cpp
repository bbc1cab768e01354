#include "cli/help_wrap.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

namespace rolvane::cli {
namespace {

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

void WrapLine(std::string_view line, int indent, int limit, std::string& out) {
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

bool IsOptionLine(std::string_view line) {
  return line.substr(0, 3) == "  -";
}

// The column the options' descriptions start at: the one most of the option lines use.
int DescriptionColumn(const std::vector<std::string_view>& lines) {
  std::map<int, int> uses;
  for (const std::string_view line : lines) {
    if (IsOptionLine(line) && line.find("  ", 2) != std::string_view::npos)
      ++uses[HangingIndent(line)];
  }
  int column = 0;
  int most = 0;
  for (const auto& [at, count] : uses) {
    if (count > most) {
      column = at;
      most = count;
    }
  }
  return column;
}

// Whether a description starts at `column` on this line: after an option's name that
// leaves a blank before it, or alone on a line under a name too long for its column.
bool StartsDescription(std::string_view line, int column) {
  if (column <= 0 || Width(line) <= column)
    return false;
  const size_t at = ByteOfColumn(line, column);
  if (line[at - 1] != ' ' || line[at] == ' ')
    return false;
  return IsOptionLine(line) || line.find_first_not_of(' ') == at;
}

// A description's own next line, as the option parser lays it out: under its text.
bool ContinuesDescription(std::string_view line, int column) {
  const size_t text = line.find_first_not_of(' ');
  return column > 0 && text != std::string_view::npos && text == static_cast<size_t>(column) &&
         line[text] != '-';
}

std::string_view TrimRight(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

std::string WrapHelp(std::string_view text, int columns) {
  // Files and pipes get the lines as they are, for programs that read them.
  if (columns <= 0)
    return std::string(text);
  const int limit = std::max(kNarrowestText, columns - 1);
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const int column = DescriptionColumn(lines);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      out += '\n';
    if (!StartsDescription(lines[i], column)) {
      WrapLine(lines[i], HangingIndent(lines[i]), limit, out);
      continue;
    }
    // A description broken by hand is one paragraph again, wrapped to this width.
    std::string description(TrimRight(lines[i]));
    while (i + 1 < lines.size() && ContinuesDescription(lines[i + 1], column)) {
      description += ' ';
      description += TrimRight(lines[++i].substr(static_cast<size_t>(column)));
    }
    WrapLine(description, column, limit, out);
  }
  return out;
}

}  // namespace rolvane::cli
