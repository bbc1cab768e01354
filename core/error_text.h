// How a failed query is put to the user, shared by the window's error box and the CLI.
#pragma once

#include "core/text_ops.h"

namespace rolvane {

// The message, with a full stop appended when it is not empty and its last character's
// code is above that of ".": "...:" gains one, "..." or a trailing line break does not.
Text TextoDoErro(TextView message);

// The application title: the program file's name without its folder and without
// everything from its first full stop on, every character after the first in lower case.
Text TituloAplicacao(TextView programPath);

}  // namespace rolvane
