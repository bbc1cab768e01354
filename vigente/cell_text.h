// The texts of the table in force: cell text with its white space folded, and the tests a
// row's cells are read by.
#pragma once

#include "core/text_ops.h"

namespace rolvane {

// White space as a reader of the page sees it: the C0 controls and the space, DEL, NEL,
// the no-break space and the other Unicode spaces.
bool IsEspaco(char16_t c);

// Every run of white space becomes one space; the ends are trimmed.
Text DobrarEspacos(TextView text);
// DobrarEspacos without a copy.
void DobrarNoLugar(Text& text);

// Lower-case ASCII without accents ("Redação" gives "redacao"), one unit for each of the
// text's, so that positions in one are positions in the other: how notes and headings are
// compared.
Text TextoDobrado(TextView text);

// NN.NNN.NN, digits only.
bool PareceCEST(TextView text);

// Starts with "Revogad" in any case of its ASCII letters ("Revogado", "REVOGADA pelo ...").
bool EhRevogado(TextView text);

// A code the NCM cell may name: digits and full stops, at least one digit.
bool PareceCodigoNCM(TextView text);

}  // namespace rolvane
