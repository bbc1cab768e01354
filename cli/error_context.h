// The line of context the command line adds after the window's message, where it knows one.
#pragma once

#include <optional>
#include <string>

#include "core/text_ops.h"

namespace rolvane::cli {

// For a page whose NCM normalisation failed with `mensagem`: the entry whose NCM text cannot
// be expanded, as `CEST 01.001.00, NCM "Capítulo 84 (parte)"` (the NCM as the page wrote
// it). None when no single entry fails alone with that message.
std::optional<std::string> ContextoDaConversao(TextView pagina, const Text& mensagem);

}  // namespace rolvane::cli
