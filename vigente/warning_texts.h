// The table in force's warnings about an NCM entry the rules cannot read, in Portuguese: the
// rules' own messages are the exact reading's, in the words the window has always shown.
#pragma once

#include "core/text_ops.h"

namespace rolvane {

// The rules' message `motivo` ("'' is not a valid integer value", "NCM range 1 to 9 yields …")
// said in Portuguese; a message of no known shape as it is.
Text MotivoEmPortugues(TextView motivo);

// Why an expanded piece is no code: "dá 'xc', que não é um código NCM".
Text MotivoNaoCodigo(TextView pedaco);

// "CEST 21.001.00: o NCM 'Capítulo 84 (parte)' ficou como escrito: <motivo>"
Text AvisoComoEscrito(TextView cest, TextView ncm, TextView motivo);

// The same entry under --strict: "... não pôde ser expandido: <motivo>"
Text FalhaDeExpansao(TextView cest, TextView ncm, TextView motivo);

}  // namespace rolvane
