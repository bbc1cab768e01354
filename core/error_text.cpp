/*
 * Shapes message and title text on copies, leaving the caller's views untouched.
 */
#include "core/error_text.h"

namespace rolvane {

Text TextoDoErro(TextView message) {
  Text text(message);
  if (!text.empty() && text.back() > u'.')
    text += u'.';
  return text;
}

namespace {

char16_t Lower(char16_t c) {
  if (c >= u'A' && c <= u'Z')
    return static_cast<char16_t>(c + 32);
  // The accented Latin-1 capitals also lie 32 below their small letters (0xC7 becomes 0xE7); 0xD7
  // is the multiplication sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
    return static_cast<char16_t>(c + 32);
  return c;
}

}  // namespace

Text TituloAplicacao(TextView programPath) {
  const size_t slash = programPath.find_last_of(u"/\\");
  TextView name = slash == TextView::npos ? programPath : programPath.substr(slash + 1);
  name = name.substr(0, name.find(u'.'));
  Text title(name);
  for (size_t i = 1; i < title.size(); ++i)
    title[i] = Lower(title[i]);
  return title;
}

}  // namespace rolvane
