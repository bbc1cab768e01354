// The table in force's warnings about an NCM entry the rules cannot read, in Portuguese: the
// rules' own messages are the exact reading's, in the words the window has always shown.
#pragma once

#include "core/text_ops.h"

namespace rolvane {

// The rules' message `motivo` ("'' is not a valid integer value", the exact reading's own)
// said in Portuguese; a message of no known shape, or already in Portuguese, as it is.
Text MotivoEmPortugues(TextView motivo);

// Why an expanded piece is no code: "dá 'xc', que não é um código NCM".
Text MotivoNaoCodigo(TextView pedaco);

// "CEST 21.001.00: a entrada NCM 'Capítulo 84 (parte)' fica como escrita: <motivo>"
Text AvisoComoEscrito(TextView cest, TextView ncm, TextView motivo);

// The same entry under --strict: "... não se expande: <motivo>"
Text FalhaDeExpansao(TextView cest, TextView ncm, TextView motivo);

}  // namespace rolvane
