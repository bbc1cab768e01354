// The password of an ODBC connection string kept out of every message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rolvane::output {

// The connection string as written, with the value of every PWD and Password attribute (any
// case, spaces around the key allowed, a braced value whole, "}}" inside braces included)
// replaced by "***". A brace left open hides everything after it.
std::string ConexaoMascarada(std::string_view conexao);

// Those values themselves, as written and as the driver reads them (braces taken off, "}}"
// as one "}"), so that a driver's message that repeats one can be cleaned too.
std::vector<std::string> SegredosDaConexao(std::string_view conexao);

// The value of the first attribute `chave` (any case), as the driver reads it.
std::optional<std::string> ValorDaConexao(std::string_view conexao, std::string_view chave);

// `texto` with every occurrence of each secret of at least four characters replaced by "***"
// (a shorter one would hide ordinary words; such a password is no secret anyway).
std::string SemSegredos(std::string texto, const std::vector<std::string>& segredos);

}  // namespace rolvane::output
