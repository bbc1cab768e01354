/*
 * Turns the command line into an Opcoes, or into an Encerrar holding the help or version text.
 * LerArgumentos first passes the arguments through ValoresDasOpcoes, which catches options left
 * without a value, then lets CLI11 fill plain local variables, and after that checks and converts
 * them one option at a time. The small helpers above it turn text into enums, dates and bounded
 * numbers, and report bad input by throwing UsageError. The later checks read fields and flags set
 * by earlier ones, such as the input, the destination, the reference date and the history choice,
 * so their order matters. Combinations that make no sense together are refused here, before an
 * Opcoes is returned.
 */
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>

#include "cli/cli_error.h"
#include "cli/ncm_lookup.h"
#include "cli/version.h"
#include "core/encoding.h"
#include "output/sql_identifier.h"
#include "reading/leitura_cest.h"
#include "vigente/leitura_vigente.h"

namespace rolvane::cli {
namespace {

std::string DefaultAddress() {
  return TextToUtf8(kEnderecoPadrao);
}

// A name an option takes, and what it stands for.
template <typename T>
struct TNome {
  // The tables below hold string literals with static storage, so a view is enough and nothing has
  // to own the text.
  std::string_view nome;
  T valor;
};

// The value `nome` stands for in `nomes`; else a usage error naming what `o_que` takes.
template <typename T, size_t N>
T PeloNome(const std::string& nome, const TNome<T> (&nomes)[N], const std::string& o_que) {
  // The match is exact and case-sensitive: "csv" is found, "CSV" is a usage error.
  for (const TNome<T>& n : nomes) {
    if (n.nome == nome)
      return n.valor;
  }
  std::string lista;
  // The separator depends on the position, so the message reads as a sentence: three names give
  // "standard, mysql ou sqlserver", two give "utf-8 ou windows-1252". A new table entry therefore
  // shows up in the error by itself, but not in the option's help text.
  for (size_t i = 0; i < N; ++i)
    lista += std::string(i == 0 ? "" : i + 1 == N ? " ou " : ", ") + std::string(nomes[i].nome);
  throw UsageError(o_que + " desconhecido '" + nome + "' (use " + lista + ")");
}

// The form's name as --format takes it; xlsx is no text form: none.
std::optional<TFormaResultado> FormaDoNome(const std::string& nome) {
  // T is itself an optional here, so that "xlsx" can be a known name with an empty value. An
  // unknown name throws in PeloNome and never comes back as an empty result, which lets
  // LerArgumentos read empty as xlsx.
  static constexpr TNome<std::optional<TFormaResultado>> kFormas[] = {
      {"csv", TFormaResultado::CSV},
      {"json", TFormaResultado::Json},
      {"sql", TFormaResultado::InsertInto},
      {"jsonl", TFormaResultado::JsonLinhas},
      {"xlsx", std::nullopt},
  };
  return PeloNome(nome, kFormas, "formato");
}

TDialetoSQL DialetoDoNome(const std::string& nome) {
  static constexpr TNome<TDialetoSQL> kDialetos[] = {
      {"standard", TDialetoSQL::Padrao},
      {"mysql", TDialetoSQL::MySQL},
      {"sqlserver", TDialetoSQL::SQLServer},
  };
  return PeloNome(nome, kDialetos, "dialeto SQL");
}

TCharset CharsetDaOpcao(const std::string& nome) {
  static constexpr TNome<TCharset> kCharsets[] = {
      {"utf-8", TCharset::Utf8},
      {"windows-1252", TCharset::Windows1252},
  };
  return PeloNome(nome, kCharsets, "charset");
}

// An option that takes a value, given another option where its value belongs ("--output
// --vigente"), would write a file of that name: that is a missing value. A value that really
// starts with a dash is written "--output=-x", or "--output -- -x".
std::vector<std::string> ValoresDasOpcoes(const CLI::App& app,
                                          const std::vector<std::string>& args) {
  std::vector<std::string> lidos;
  // The result can be shorter than `args`, never longer: a joined value turns three arguments into
  // one.
  lidos.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const CLI::Option* opcao = nullptr;
    // Only a long name standing alone is looked up. A bare "--" has no name after it, and
    // "--output=x" already carries its value, so both pass through unchanged.
    if (arg.starts_with("--") && arg.size() > 2 && arg.find('=') == std::string::npos) {
      for (const CLI::Option* o : app.get_options()) {
        // Options that can do without a value have a minimum of 0 and are passed over: the flags,
        // and --odbc, which is declared with expected(0, 1). So "--odbc --vigente" stays two
        // separate options.
        if (o->get_items_expected_min() > 0 && o->check_lname(arg.substr(2)))
          opcao = o;
      }
    }
    // "-" is standard input or output, "-1" a number out of range.
    const bool pareceOpcao = i + 1 < args.size() && args[i + 1].size() > 1 &&
                             args[i + 1][0] == '-' &&
                             (args[i + 1][1] < '0' || args[i + 1][1] > '9');
    // An ordinary argument, or an option whose next argument does not look like another option,
    // goes through untouched. An option at the very end also lands here, since there is no next
    // argument to judge, and is left to CLI11, whose mismatch error LerArgumentos rewords.
    if (opcao == nullptr || !pareceOpcao) {
      lidos.push_back(arg);
      continue;
    }
    // After an option that needs a value, "--" only helps when something follows it: "--output --"
    // at the end is still a missing value, just like "--output --vigente".
    if (args[i + 1] != "--" || i + 2 >= args.size())
      throw UsageError(arg + " precisa de um valor");
    // Joining with "=" ties the value to its option, so CLI11 does not read the dash as the start
    // of another one: "--output", "--", "-x" becomes "--output=-x".
    lidos.push_back(arg + "=" + args[i + 2]);
    // Skips the "--" and the value; the loop's own increment then skips the option's name.
    i += 2;
  }
  return lidos;
}

// A date of the table in force's options; a bad one names its option.
TData Data(const std::string& opcao, const std::string& texto) {
  // LerDataISO gives an empty result for text it does not accept, so the caller only ever gets a
  // date that was read.
  if (const auto data = LerDataISO(texto))
    return *data;
  throw UsageError(opcao + " precisa de uma data AAAA-MM-DD válida, não '" + texto + "'");
}

// Reads the count for --min-entries. Signs, blanks and dots are refused, since only the characters
// 0 to 9 pass.
int64_t Quantidade(const std::string& texto) {
  // The bound is tested before each further digit rather than on the result. At that point n is at
  // most 2^40, so n * 10 + 9 stays far below the int64_t limit and the addition cannot overflow,
  // however long the text is.
  constexpr int64_t kMaximo = int64_t{1} << 40;
  int64_t n = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9' || n > kMaximo)
      throw UsageError("--min-entries precisa de um número inteiro não negativo, não '" + texto +
                       "'");
    n = n * 10 + (c - '0');
  }
  // An empty text, as in "--min-entries=", never enters the loop and would otherwise count as 0,
  // which accepts an empty page.
  if (texto.empty())
    throw UsageError("--min-entries precisa de um número inteiro não negativo");
  return n;
}

// A whole number from `minimo` to `maximo` for `opcao`, or a usage error that says so.
int64_t NumeroNaFaixa(const std::string& opcao, const std::string& texto, int64_t minimo,
                      int64_t maximo) {
  int64_t n = 0;
  // Eighteen digits are at most 999999999999999999, which fits in int64_t, so the sum below needs
  // no overflow check. Leading zeros count towards the eighteen.
  bool valido = !texto.empty() && texto.size() <= 18;
  for (const char c : texto) {
    // Once one character fails, `valido` stays false and n stops growing. The error is thrown
    // once, after the loop, with the whole text in it.
    valido = valido && c >= '0' && c <= '9';
    if (valido)
      n = n * 10 + (c - '0');
  }
  // Both ends belong to the range: with 1 and 10, "1" and "10" pass while "0", "11" and "-1" fail.
  if (!valido || n < minimo || n > maximo) {
    throw UsageError(opcao + " precisa de um número inteiro de " + std::to_string(minimo) + " a " +
                     std::to_string(maximo) + ", não '" + texto + "'");
  }
  return n;
}

}  // namespace

// Checks only the outward form of an ODBC connection string, a "=" somewhere in it, and returns it
// unchanged; whether its keys mean anything is not examined. `origem` names where the string came
// from, so that the message points there. For "erp" the error suggests "DSN=erp".
std::string ConexaoODBC(const std::string& conexao, const std::string& origem) {
  // Every attribute is KEY=value: a bare name is most often a DSN given without its key.
  if (conexao.find('=') == std::string::npos) {
    throw UsageError(origem + " '" + conexao +
                     "' não é uma cadeia de conexão ODBC, que tem a forma CHAVE=valor;...: para o "
                     "DSN de mesmo nome, use DSN=" +
                     conexao + " (com usuário e senha: DSN=" + conexao + ";UID=...;PWD=...)");
  }
  return conexao;
}

// Parses and checks all the arguments. Help and version come back as an Encerrar, a complete set
// of options as an Opcoes, and wrong usage as a thrown UsageError, so no half-filled Opcoes gets
// out.
std::variant<Opcoes, Encerrar> LerArgumentos(const std::vector<std::string>& args) {
  CLI::App app(
      // One paragraph: --help wraps it to the console's width.
      "Lê a tabela CEST do convênio ICMS do CONFAZ e a escreve como linhas CSV, um documento "
      "JSON ou comandos SQL INSERT, uma entrada por código NCM, em ordem de CEST.",
      std::string(kPrograma));
  auto formatter = std::make_shared<CLI::Formatter>();
  formatter->label("Usage", "Uso");
  formatter->label("OPTIONS", "OPÇÕES");
  formatter->column_width(22);
  app.formatter(formatter);
  // New options copy these defaults when they are added, so the group has to be set before the
  // first of them.
  app.option_defaults()->group("Opções");
  // Keeps unknown arguments in app.remaining() instead of making the parse fail. They are needed
  // afterwards, either as further paths for --conferir or to be named in this program's own error
  // message.
  app.allow_extras();
  app.set_help_flag("-h,--help", "Mostra esta ajuda e sai");
  app.set_version_flag("--version", std::function<std::string()>(VersionText),
                       "Mostra a versão do programa e das bibliotecas, e sai");

  // Numbers, dates and names are taken as plain text and converted after the parse, so bad values
  // get this program's messages. Whether an option was given is asked through its count(), since
  // an empty string could also be a value given as "--output=".
  std::string url;
  std::string input;
  std::string output;
  std::string formato = "csv";
  std::string charset;
  std::string dialeto;
  std::string sqlite;
  std::string tabela;
  std::string minimo;
  bool vazio = false;
  bool aspas = false;
  bool digitos = false;
  CLI::Option* urlOpt =
      app.add_option("--url", url, "Baixa e lê a página deste endereço")->type_name("URL");
  CLI::Option* inputOpt =
      app.add_option("--input", input, "Lê uma página salva; - é a entrada padrão")
          ->type_name("ARQUIVO");
  CLI::Option* charsetOpt =
      app.add_option("--charset", charset,
                     "Lê a página como utf-8 ou windows-1252, diga ela o que disser")
          ->type_name("NOME");
  std::string prazo;
  std::string tentativas;
  CLI::Option* prazoOpt =
      app.add_option("--prazo", prazo, "O download inteiro dura no máximo SEGUNDOS")
          ->type_name("SEGUNDOS");
  std::string prazoBanco;
  CLI::Option* prazoBancoOpt =
      app.add_option("--prazo-banco", prazoBanco,
                     "Com --sqlite ou --odbc: a conexão, e depois a carga com a espera pela\n"
                     "tabela, duram cada uma no máximo SEGUNDOS (padrão: 300)")
          ->type_name("SEGUNDOS");
  CLI::Option* tentativasOpt =
      app.add_option("--tentativas", tentativas,
                     "Até N tentativas de um download que falhou na conexão ou com 5xx,\n"
                     "com esperas de 30, 60, 120... s")
          ->type_name("N");
  CLI::Option* formatOpt =
      app.add_option("--format", formato, "csv (padrão), json, sql, jsonl ou xlsx")
          ->type_name("FORMATO");
  CLI::Option* outputOpt =
      app.add_option("--output", output, "Grava o resultado em ARQUIVO em vez da saída padrão")
          ->type_name("ARQUIVO");
  CLI::Option* sqliteOpt =
      app.add_option("--sqlite", sqlite, "Grava a tabela direto no banco SQLite ARQUIVO")
          ->type_name("ARQUIVO");
  CLI::Option* tabelaOpt =
      app.add_option("--table", tabela,
                     "Tabela do sql, do --sqlite e do --odbc, escrita entre aspas do dialeto;\n"
                     "erp.cest com esquema (sem ela: CEST, sem aspas)")
          ->type_name("NOME");
  CLI::Option* dialetoOpt =
      app.add_option("--sql-dialect", dialeto, "standard (padrão), mysql ou sqlserver")
          ->type_name("DIALETO");
  CLI::Option* aspasOpt =
      app.add_flag("--csv-quote", aspas, "CSV RFC 4180: cabeçalho, aspas onde preciso, CR LF");
  bool planilha = false;
  CLI::Option* planilhaOpt =
      app.add_flag("--planilha", planilha,
                   "CSV para abrir no Excel ou LibreOffice: o de --csv-quote com BOM UTF-8, e um\n"
                   "apóstrofo antes de campo que seria fórmula (=, +, -, @)");
  app.add_flag("--digits", digitos, "CEST e NCM sem pontos (0100100, 38151210)");
  CLI::Option* vazioOpt =
      app.add_flag("--allow-empty", vazio, "Aceita uma página sem nenhuma entrada");
  CLI::Option* minimoOpt =
      app.add_option("--min-entries", minimo, "Falha com menos de N entradas")->type_name("N");
  bool vigente = false;
  bool estrito = false;
  bool segmento = false;
  app.add_flag("--vigente", vigente,
               "Lê a tabela em vigor hoje, pelas notas e datas do CONFAZ, com um leitor de "
               "HTML: sem redações anteriores, futuras ou revogadas, textos limpos, em ordem "
               "de CEST e NCM");
  app.add_flag("--strict", estrito,
               "Com --vigente: um NCM que as regras não expandem, ou uma nota ilegível "
               "que nomeia um item, faz a consulta falhar");
  app.add_flag("--segmento", segmento,
               "Com --vigente: o segmento (Anexo I) de cada entrada, como mais um campo (no CSV\n"
               "simples, um ; na descrição o confunde: use --csv-quote)");
  std::string odbc;
  std::string diferencas;
  bool semMudanca = false;
  std::vector<std::string> ncm;
  // With expected(0, 1) the option may stand alone. It then counts as given while `odbc` stays
  // empty, which further down selects the connection string from the environment.
  CLI::Option* odbcOpt =
      app.add_option("--odbc", odbc,
                     "Grava a tabela direto no banco da cadeia de conexão ODBC (DSN=...;UID=...);\n"
                     "sem valor, lê a cadeia da variável ROLVANE_ODBC")
          ->type_name("[CADEIA]")
          ->expected(0, 1);
  CLI::Option* diferencasOpt =
      app.add_option("--diferencas", diferencas,
                     "Com --sqlite, --odbc ou --output: grava em ARQUIVO, em JSON Lines, o que\n"
                     "mudou desde a tabela ou o arquivo substituído")
          ->type_name("ARQUIVO");
  app.add_flag("--sem-mudanca-sai-3", semMudanca,
               "Se nada mudou desde a tabela ou o arquivo substituído, não grava nada\n"
               "e sai com 3");
  // A vector option would by default swallow every value after it. With expected(1) each --ncm
  // takes one code, so in "--ncm 3815 1806" the second code is an unexpected argument, while
  // TakeAll lets the option be repeated instead of failing as a duplicate.
  app.add_option("--ncm", ncm,
                 "Só as entradas que cobrem este NCM de 2, 4, 6 ou 8 dígitos (3815.12.10 ou\n"
                 "38151210): ele, suas posições de 6 e 4 dígitos e seu capítulo; cada linha\n"
                 "começa pelo código que responde (campo, membro ou coluna consulta); pode vir\n"
                 "mais de uma vez")
      ->type_name("NCM")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  std::string vigenteEm;
  std::string desde;
  std::string relatorio;
  bool historico = false;
  CLI::Option* vigenteEmOpt =
      app.add_option("--vigente-em", vigenteEm,
                     "A tabela em vigor nesta data (implica --vigente; padrão: hoje em Brasília)")
          ->type_name("AAAA-MM-DD");
  app.add_flag("--historico", historico,
               "Com --vigente: toda redação, com situação, início, fim, ato e segmento");
  CLI::Option* desdeOpt =
      app.add_option("--alteracoes-desde", desde,
                     "Com --vigente: as redações que começaram, acabaram ou foram revogadas\n"
                     "depois desta data e até a data de referência")
          ->type_name("AAAA-MM-DD");
  CLI::Option* relatorioOpt =
      app.add_option("--relatorio", relatorio,
                     "Com --vigente: grava em ARQUIVO o relatório da leitura (JSON)")
          ->type_name("ARQUIVO");
  std::vector<std::string> conferir;
  bool soDivergencias = false;
  // Takes one path or more, up to the next option. Paths that come after another option's value
  // are not seen here; CLI11 leaves them among the extras, which are added after the parse.
  CLI::Option* conferirOpt =
      app.add_option("--conferir", conferir,
                     "Confere o CEST de cada item das NF-e e NFC-e (XML), dos catálogos de\n"
                     "produtos (CSV, xlsx), das pastas e dos .zip, pela tabela em vigor na data\n"
                     "de cada nota (a dos catálogos: --vigente-em ou hoje); sai com 4 se algum\n"
                     "item não está ok")
          ->type_name("CAMINHO")
          ->expected(1, CLI::detail::expected_max_vector_size);
  CLI::Option* soDivergenciasOpt = app.add_flag("--so-divergencias", soDivergencias,
                                                "Com --conferir: só as linhas que não estão ok");
  // The exit codes are plain text here, not built from kSaidaSemMudanca and its fellow constants,
  // so a change there has to be repeated in this text.
  app.footer("Sem --url nem --input, baixa " + DefaultAddress() +
             "\n"
             "(com --vigente, " +
             TextToUtf8(kEnderecoVigente) +
             ")\n"
             "O resultado sai em UTF-8, uma linha por entrada (o JSON numa linha só). Com\n"
             "--output, um ARQUIVO que já existe só é substituído quando a consulta inteira\n"
             "dá certo; com --sqlite, as linhas antigas da tabela só dão lugar às novas\n"
             "numa transação que deu certo (com --odbc também). Uma página sem nenhuma\n"
             "entrada é uma falha. Com --sqlite, --odbc ou --output, uma linha em stderr\n"
             "diz o que mudou desde a tabela ou o arquivo substituído.\n"
             "\n"
             "Códigos de saída:\n"
             "  0  sucesso\n"
             "  1  a consulta falhou (download, página, poucas entradas, arquivo, banco,\n"
             "     nenhum CEST para um --ncm); a mensagem vai para stderr\n"
             "  2  uso incorreto\n"
             "  3  com --sem-mudanca-sai-3: nada mudou, nada foi gravado\n"
             "  4  com --conferir: algum item não está ok (o relatório foi gravado)");

  // CLI11 takes the arguments last first.
  const std::vector<std::string> valores = ValoresDasOpcoes(app, args);
  std::vector<std::string> reversed(valores.rbegin(), valores.rend());
  try {
    // Help, version and mismatch are all kinds of ParseError, so their handlers must come before
    // the general one, which would otherwise turn a request for help into a usage error.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return Encerrar{app.help()};
  } catch (const CLI::CallForVersion& e) {
    return Encerrar{e.what()};
  } catch (const CLI::ArgumentMismatch& e) {
    // CLI11 names the option before a colon; it is either missing its value or repeated.
    const std::string what = e.what();
    // The name is cut from CLI11's own wording, and the search for "missing" below depends on that
    // wording as well; a new CLI11 version calls for a look at both.
    const std::string nome = what.substr(0, what.find(':'));
    if (what.find("missing") != std::string::npos) {
      throw UsageError(nome + " precisa de um valor");
    }
    throw UsageError(nome + " foi dada mais de uma vez");
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }

  std::vector<std::string> extras = app.remaining();
  // In "--conferir a.xml --format jsonl b.zip" the option itself holds only a.xml and b.zip is an
  // extra, which joins the list here. An extra that starts with a dash is more likely a mistyped
  // option, so it is refused rather than taken as a path.
  if (conferirOpt->count() > 0) {
    // The paths after the options' values are the check's too.
    for (std::string& extra : extras) {
      if (extra.starts_with("-"))
        throw UsageError("argumento inesperado '" + extra + "'");
      conferir.push_back(std::move(extra));
    }
    // The strings were moved out, but the vector still has its elements; without clearing it the
    // next check would report an unexpected argument.
    extras.clear();
  }
  if (!extras.empty())
    throw UsageError("argumento inesperado '" + extras.front() + "'");
  if (urlOpt->count() > 0 && inputOpt->count() > 0) {
    throw UsageError("use --url ou --input, não os dois");
  }

  // Only options that were given are copied over, so the others keep the defaults of Opcoes. With
  // neither --url nor --input both fields stay unset.
  Opcoes opcoes;
  if (urlOpt->count() > 0)
    opcoes.url = url;
  if (inputOpt->count() > 0)
    opcoes.input = input;
  if (outputOpt->count() > 0) {
    if (output.empty())
      throw UsageError("--output precisa de um nome de arquivo");
    opcoes.output = output;
  }
  if (charsetOpt->count() > 0)
    opcoes.charset = CharsetDaOpcao(charset);
  if (prazoOpt->count() > 0) {
    // Relies on opcoes.input having been set above; a deadline for the download has no meaning for
    // a saved page.
    if (opcoes.input)
      throw UsageError("--prazo vale só para o download, não para --input");
    constexpr int64_t kUmDia = 86400;
    opcoes.prazoSegundos = NumeroNaFaixa("--prazo", prazo, 1, kUmDia);
  }
  if (tentativasOpt->count() > 0) {
    if (opcoes.input)
      throw UsageError("--tentativas vale só para o download, não para --input");
    opcoes.tentativas = static_cast<int>(NumeroNaFaixa("--tentativas", tentativas, 1, 10));
  }

  // The destination is settled by one chain: ODBC, then SQLite, then a text form, and xlsx last.
  // The database branches refuse --format and --output, because the rows go into a table and not
  // into a document.
  if (odbcOpt->count() > 0) {
    if (sqliteOpt->count() > 0)
      throw UsageError("use --sqlite ou --odbc, não os dois");
    if (formatOpt->count() > 0 || outputOpt->count() > 0)
      throw UsageError("--odbc grava no banco: não use --format nem --output com ele");
    if (odbc.empty())
      opcoes.odbcDoAmbiente = true;
    else
      opcoes.odbc = ConexaoODBC(odbc, "--odbc");
  } else if (sqliteOpt->count() > 0) {
    if (sqlite.empty())
      throw UsageError("--sqlite precisa de um nome de arquivo");
    if (formatOpt->count() > 0 || outputOpt->count() > 0)
      throw UsageError("--sqlite grava no banco: não use --format nem --output com ele");
    // The --format name is converted only when no database was chosen, since this condition is the
    // first to call FormaDoNome. Its empty result means xlsx, which is accepted only with a file
    // to write to.
    opcoes.sqlite = sqlite;
  } else if (const std::optional<TFormaResultado> forma = FormaDoNome(formato)) {
    opcoes.texto.forma = *forma;
  } else {
    if (!opcoes.output)
      throw UsageError("--format xlsx precisa de --output ARQUIVO");
    opcoes.xlsx = true;
  }
  // Asks the option's count and not opcoes.odbc, because with a bare --odbc that field is still
  // unset here although the destination is a database.
  const bool banco = opcoes.sqlite || odbcOpt->count() > 0;
  if (prazoBancoOpt->count() > 0) {
    if (!banco)
      throw UsageError("--prazo-banco vale só com --sqlite ou --odbc");
    constexpr int64_t kUmDia = 86400;
    opcoes.prazoBanco = NumeroNaFaixa("--prazo-banco", prazoBanco, 1, kUmDia);
  }
  // The text form says something only when neither a database nor xlsx was chosen; these two flags
  // fold that in, so the checks below need not repeat it.
  const bool sql = !banco && !opcoes.xlsx && opcoes.texto.forma == TFormaResultado::InsertInto;
  const bool csv = !banco && !opcoes.xlsx && opcoes.texto.forma == TFormaResultado::CSV;
  if (dialetoOpt->count() > 0) {
    if (!sql)
      throw UsageError("--sql-dialect vale só para --format sql");
    opcoes.texto.dialeto = DialetoDoNome(dialeto);
  }
  if (tabelaOpt->count() > 0) {
    if (!sql && !banco)
      throw UsageError("--table vale só para --format sql, --sqlite e --odbc");
    if (!NomeDeTabelaValido(tabela)) {
      throw UsageError("nome de tabela inválido '" + tabela +
                       "' (letras, dígitos e _, começando por letra ou _, até 64; com esquema, "
                       "até três partes separadas por ponto, como erp.cest)");
    }
    opcoes.texto.tabela = tabela;
  }
  if (aspasOpt->count() > 0) {
    if (!csv)
      throw UsageError("--csv-quote vale só para --format csv");
    opcoes.texto.csvAspas = aspas;
  }
  if (planilhaOpt->count() > 0) {
    if (!csv)
      throw UsageError("--planilha vale só para --format csv");
    if (aspasOpt->count() > 0)
      throw UsageError("use --planilha ou --csv-quote, não os dois");
    // A spreadsheet CSV is the quoted CSV with additions, so --planilha turns the quotes on as
    // well; giving both options is refused just above.
    opcoes.texto.csvAspas = true;
    opcoes.texto.planilha = planilha;
  }
  opcoes.texto.digitos = digitos;
  // --allow-empty amounts to a minimum of 0, so the two options would set the same field.
  if (vazioOpt->count() > 0 && minimoOpt->count() > 0)
    throw UsageError("use --allow-empty ou --min-entries, não os dois");
  if (vazio)
    opcoes.minEntradas = 0;
  if (minimoOpt->count() > 0)
    opcoes.minEntradas = Quantidade(minimo);
  // Must come before the check of --alteracoes-desde, which compares its date with this reference.
  if (vigenteEmOpt->count() > 0) {
    opcoes.referencia = Data("--vigente-em", vigenteEm);
    vigente = true;
  }
  // The check reads the table as --vigente does.
  if (conferirOpt->count() > 0)
    vigente = true;
  // By now --vigente-em and --conferir have switched `vigente` on, so "--vigente-em 2024-01-31
  // --strict" passes without --vigente. When several dependent options were given, the message
  // names the first in the order below.
  if (!vigente &&
      (estrito || segmento || historico || desdeOpt->count() > 0 || relatorioOpt->count() > 0)) {
    const char* opcao = estrito                 ? "--strict"
                        : segmento              ? "--segmento"
                        : historico             ? "--historico"
                        : desdeOpt->count() > 0 ? "--alteracoes-desde"
                                                : "--relatorio";
    throw UsageError(std::string(opcao) + " só vale com --vigente");
  }
  if (desdeOpt->count() > 0) {
    if (historico)
      throw UsageError("use --historico ou --alteracoes-desde, não os dois");
    opcoes.alteracoesDesde = Data("--alteracoes-desde", desde);
    // Equal dates pass. With --vigente-em 2024-01-31, a start of 2024-01-31 is accepted and
    // 2024-02-01 is refused.
    if (*opcoes.alteracoesDesde > opcoes.referencia) {
      throw UsageError("--alteracoes-desde " + desde + " é depois da data de referência " +
                       DataISO(opcoes.referencia));
    }
  }
  opcoes.historico = historico;
  if (relatorioOpt->count() > 0) {
    if (relatorio.empty())
      throw UsageError("--relatorio precisa de um nome de arquivo");
    opcoes.relatorio = relatorio;
  }
  // ComHistorico() is asked only now that both the history flag and the starting date have been
  // stored.
  if (opcoes.ComHistorico()) {
    if (!opcoes.sqlite && !opcoes.xlsx && opcoes.texto.forma == TFormaResultado::Json) {
      throw UsageError(std::string(historico ? "--historico" : "--alteracoes-desde") +
                       " não vale para --format json, cujo documento é o da janela (use jsonl)");
    }
  }
  if (!vigente && (estrito || segmento))
    throw UsageError(std::string(estrito ? "--strict" : "--segmento") + " só vale com --vigente");
  if (segmento && !banco && !opcoes.xlsx && opcoes.texto.forma == TFormaResultado::Json) {
    throw UsageError(
        "--segmento não vale para --format json, cujo documento é o da janela (use jsonl)");
  }
  opcoes.vigente = vigente;
  opcoes.estrito = estrito;
  opcoes.segmento = segmento;

  // True for the destinations whose earlier content can be compared with the new result; standard
  // output has none. --diferencas and --sem-mudanca-sai-3 both depend on it.
  const bool substitui = banco || opcoes.output;
  if (diferencasOpt->count() > 0) {
    if (!substitui)
      throw UsageError("--diferencas vale só com --sqlite, --odbc ou --output");
    if (diferencas.empty())
      throw UsageError("--diferencas precisa de um nome de arquivo");
    opcoes.diferencas = diferencas;
  }
  if (semMudanca && !substitui)
    throw UsageError("--sem-mudanca-sai-3 vale só com --sqlite, --odbc ou --output");
  opcoes.semMudancaSai3 = semMudanca;
  // GravarNCM dereferences the result of DigitosDoNCM without testing it, so a code that has none
  // must not get past this loop.
  for (const std::string& codigo : ncm) {
    if (DigitosDoNCM(codigo))
      continue;
    const std::optional<std::string> lidos = SoDigitos(codigo);
    // An odd count is most often a code a spreadsheet took for a number.
    if (lidos && lidos->size() % 2 != 0) {
      // "9012100" has 7 digits, so the message suggests 09012100. A code with an even but
      // unaccepted count, or with other characters, gets the general message below.
      throw UsageError("NCM inválido: " + codigo + " tem " + std::to_string(lidos->size()) +
                       (lidos->size() == 1 ? " dígito" : " dígitos") +
                       "; um NCM que perdeu o zero à esquerda é 0" + *lidos +
                       " (um NCM tem 2, 4, 6 ou 8 dígitos)");
    }
    throw UsageError("NCM inválido '" + codigo + "' (2, 4, 6 ou 8 dígitos, com ou sem pontos)");
  }
  // GravarNCM writes only the entries that answer the codes and compares nothing with an earlier
  // result, so the options for databases and comparisons have no part in it.
  if (!ncm.empty() && (banco || opcoes.diferencas || opcoes.semMudancaSai3))
    throw UsageError(
        "--ncm consulta a tabela: não use --sqlite, --odbc, --diferencas nem "
        "--sem-mudanca-sai-3 com ele");
  // The codes are kept as they were typed, dots included, because GravarNCM repeats them in its
  // output and its messages.
  opcoes.ncm = ncm;
  if (soDivergenciasOpt->count() > 0 && conferirOpt->count() == 0)
    throw UsageError("--so-divergencias só vale com --conferir");
  if (conferirOpt->count() > 0) {
    // Names the first option that does not go with --conferir, or stays null when there is none.
    // `banco` also covers a bare --odbc, where opcoes.sqlite is unset and the inner choice gives
    // "--odbc". Of the formats only sql is refused; csv, json, jsonl and xlsx remain.
    const char* outra = banco                   ? (opcoes.sqlite ? "--sqlite" : "--odbc")
                        : sql                   ? "--format sql"
                        : opcoes.ComHistorico() ? (historico ? "--historico" : "--alteracoes-desde")
                        : !opcoes.ncm.empty()   ? "--ncm"
                        : opcoes.diferencas     ? "--diferencas"
                        : opcoes.semMudancaSai3 ? "--sem-mudanca-sai-3"
                        : segmento              ? "--segmento"
                        : digitos               ? "--digits"
                        : minimoOpt->count() > 0    ? "--min-entries"
                        : vazioOpt->count() > 0     ? "--allow-empty"
                        : relatorioOpt->count() > 0 ? "--relatorio"
                                                    : nullptr;
    if (outra != nullptr)
      throw UsageError(std::string(outra) + " não vale com --conferir");
    opcoes.conferir = std::move(conferir);
    opcoes.soDivergencias = soDivergencias;
    opcoes.vigente = true;
  }
  // Comes after --diferencas, --sem-mudanca-sai-3 and --ncm have been stored, since it reads them
  // back from `opcoes`.
  if (opcoes.ComHistorico()) {
    // The history has its own fields: the table in force's comparisons and code lookups do
    // not take them.
    const char* outra = opcoes.diferencas       ? "--diferencas"
                        : opcoes.semMudancaSai3 ? "--sem-mudanca-sai-3"
                        : !opcoes.ncm.empty()   ? "--ncm"
                                                : nullptr;
    if (outra != nullptr) {
      throw UsageError(std::string(opcoes.historico ? "--historico" : "--alteracoes-desde") +
                       " não vale com " + outra +
                       " (use --sqlite, --odbc, --output ou a saída padrão)");
    }
  }
  return opcoes;
}

}  // namespace rolvane::cli
