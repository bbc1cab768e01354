/*
 * Turns the argument list into either an Opcoes for the query or an Encerrar holding text to
 * print. CLI11 parses into local strings, and its exceptions become a UsageError or, for help and
 * version, a normal return. Stray arguments, --url together with --input, an empty --output and
 * the format name are checked only after the parse has succeeded.
 */
#include "options.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "cli_error.h"
#include "encoding.h"
#include "leitura_cest.h"

#ifndef ROLVANE_VERSION
#define ROLVANE_VERSION "0"
#endif

namespace rolvane::cli {
namespace {

std::string DefaultAddress() {
  return TextToUtf8(kEnderecoPadrao);
}

// The match is exact and case-sensitive: "csv" passes, while "CSV" or an empty name throws.
TFormaResultado FormaDoNome(const std::string& nome) {
  if (nome == "csv")
    return TFormaResultado::CSV;
  if (nome == "json")
    return TFormaResultado::Json;
  if (nome == "sql")
    return TFormaResultado::InsertInto;
  throw UsageError("formato desconhecido '" + nome + "' (use csv, json ou sql)");
}

}  // namespace

std::variant<Opcoes, Encerrar> LerArgumentos(const std::vector<std::string>& args) {
  CLI::App app(
      "Lê a tabela CEST do convênio ICMS do CONFAZ e a escreve como linhas CSV, um documento\n"
      "JSON ou comandos SQL INSERT, uma entrada por código NCM, em ordem de CEST.",
      std::string(kPrograma));
  auto formatter = std::make_shared<CLI::Formatter>();
  formatter->label("Usage", "Uso");
  formatter->label("OPTIONS", "OPÇÕES");
  formatter->column_width(22);
  app.formatter(formatter);
  app.option_defaults()->group("Opções");
  // Unknown arguments are collected instead of failing the parse, so the check on remaining() can
  // name the first one.
  app.allow_extras();
  app.set_help_flag("-h,--help", "Mostra esta ajuda e sai");
  app.set_version_flag("--version", std::string(kPrograma) + " " + ROLVANE_VERSION,
                       "Mostra a versão e sai");

  // CLI11 holds references to these strings and fills them while parsing, so they must outlive
  // app.parse.
  std::string url;
  std::string input;
  std::string output;
  std::string formato = "csv";
  CLI::Option* urlOpt =
      app.add_option("--url", url, "Baixa e lê a página deste endereço")->type_name("URL");
  CLI::Option* inputOpt =
      app.add_option("--input", input, "Lê uma página salva (UTF-8); - é a entrada padrão")
          ->type_name("ARQUIVO");
  app.add_option("--format", formato, "csv (padrão), json ou sql")->type_name("FORMATO");
  CLI::Option* outputOpt =
      app.add_option("--output", output, "Grava o resultado em ARQUIVO em vez da saída padrão")
          ->type_name("ARQUIVO");
  app.footer("Sem --url nem --input, baixa " + DefaultAddress() +
             "\n"
             "O resultado sai em UTF-8, uma linha por entrada (o JSON numa linha só). Com\n"
             "--output, um ARQUIVO que já existe só é substituído quando a consulta inteira\n"
             "dá certo.\n"
             "\n"
             "Códigos de saída:\n"
             "  0  sucesso\n"
             "  1  a consulta falhou (download, página, arquivo); a mensagem vai para stderr\n"
             "  2  uso incorreto");

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return Encerrar{app.help()};
  } catch (const CLI::CallForVersion& e) {
    return Encerrar{std::string(e.what()) + "\n"};
  } catch (const CLI::ArgumentMismatch& e) {
    // CLI11 names the option before a colon; it is either missing its value or repeated.
    const std::string what = e.what();
    // A message starting with "--url: " yields "--url"; without a colon, find gives npos and
    // substr keeps the whole message.
    const std::string nome = what.substr(0, what.find(':'));
    if (what.find("missing") != std::string::npos) {
      throw UsageError("a opção " + nome + " precisa de um valor");
    }
    throw UsageError("a opção " + nome + " foi dada mais de uma vez");
  } catch (const CLI::ParseError& e) {
    // The exceptions caught above all derive from ParseError, so this handler has to stay last or
    // it would swallow them, help and version included.
    throw UsageError(e.what());
  }

  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty())
    throw UsageError("argumento inesperado '" + extras.front() + "'");
  if (urlOpt->count() > 0 && inputOpt->count() > 0) {
    throw UsageError("use --url ou --input, não os dois");
  }

  Opcoes opcoes;
  // count() decides, not the string's content: an option that was not given leaves its optional
  // unset, which Consultar reads as "use the default".
  if (urlOpt->count() > 0)
    opcoes.url = url;
  if (inputOpt->count() > 0)
    opcoes.input = input;
  if (outputOpt->count() > 0) {
    if (output.empty())
      throw UsageError("--output precisa de um nome de arquivo");
    opcoes.output = output;
  }
  opcoes.forma = FormaDoNome(formato);
  return opcoes;
}

}  // namespace rolvane::cli
