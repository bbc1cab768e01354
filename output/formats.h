// The three result forms of a query, shared by the window and the command line so that
// both always write the same lines.
#pragma once

#include <functional>
#include <string_view>

#include "core/items.h"

namespace rolvane {

// Item indexes of the window's output-form list.
enum class TFormaResultado { CSV = 0, Json = 1, InsertInto = 2 };

Text LinhaCSV(const TRolvane& item);
// Standard SQL string literal: every ' doubled, nothing else touched.
Text AspasSQL(TextView text);
Text LinhaSQL(const TRolvane& item);
// The item list as one compact ASCII JSON line, ",null" entries removed.
Text TextoJSON(const TRolvaneItems& itens);

// Hands every line of the chosen form to addLine, in order.
void EscreverResultado(const TRolvaneItems& itens, TFormaResultado forma,
                       const std::function<void(const Text&)>& addLine);

// The bytes of the lines EscreverResultado gives, each in UTF-8 (as TextToUtf8 writes it)
// followed by "\n", handed to addBytes in blocks of about 64 KiB without a text per line.
void EscreverResultadoUtf8(const TRolvaneItems& itens, TFormaResultado forma,
                           const std::function<void(std::string_view)>& addBytes);

}  // namespace rolvane
