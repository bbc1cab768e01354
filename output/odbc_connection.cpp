/*
 * Wraps an ODBC connection and its statements, turning driver errors into exceptions whose texts
 * have the connection's secrets masked. The connection opens in its constructor, works out the
 * DBMS family, and keeps the transaction flag and a deadline that the statements draw their
 * timeouts from. A statement runs SQL directly, or prepares it and executes it row by row or in
 * arrays of rows bound to its own buffers. When a batch fails, the driver's message and row marks
 * are searched for the entry to name.
 */
#include "output/odbc_connection.h"

#include <algorithm>
#include <cstdlib>

#include "core/encoding.h"
#include "core/errors.h"
#include "output/odbc_mask.h"

namespace rolvane::output {
namespace {

// True where the driver manager's characters are UTF-16 units; otherwise they are single bytes and
// are treated as UTF-8. Every conversion below, and the SQL type the parameters are bound with,
// follows this choice.
constexpr bool kLargo = sizeof(SQLTCHAR) == 2;

// UTF-8 to the driver manager's characters, ended by a zero.
std::vector<SQLTCHAR> ParaODBC(std::string_view utf8) {
  std::vector<SQLTCHAR> out;
  if constexpr (kLargo) {
    const Text text = Utf8ToText(utf8);
    out.assign(text.begin(), text.end());
  } else {
    out.assign(utf8.begin(), utf8.end());
  }
  out.push_back(0);
  return out;
}

// n counts characters, not bytes, so callers holding a byte length divide it first.
std::string Utf8DoODBC(const SQLTCHAR* s, size_t n) {
  if constexpr (kLargo) {
    return TextToUtf8(Text(s, s + n));
  } else {
    return std::string(reinterpret_cast<const char*>(s), n);
  }
}

Text TextoDoODBC(const std::vector<SQLTCHAR>& s) {
  if constexpr (kLargo) {
    return Text(s.begin(), s.end());
  } else {
    return Utf8ToText(std::string_view(reinterpret_cast<const char*>(s.data()), s.size()));
  }
}

// A parameter's value without a closing zero (its length is bound with it).
void ValorODBC(TextView text, std::vector<SQLTCHAR>& room) {
  if constexpr (kLargo) {
    room.assign(text.begin(), text.end());
  } else {
    // A UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair four for its two
    // units, so this always holds the text. It is then cut to what was written.
    room.resize(text.size() * 3 + 1);
    char* begin = reinterpret_cast<char*>(room.data());
    room.resize(static_cast<size_t>(WriteUtf8(text, begin) - begin));
  }
}

// An integer attribute as ODBC takes it, in the place of a pointer.
SQLPOINTER Atributo(SQLULEN valor) {
  return reinterpret_cast<SQLPOINTER>(valor);  // NOLINT(performance-no-int-to-ptr)
}

// Keeps a driver message on one line and drops its trailing spaces and semicolons, since
// Diagnosticos joins records with "; ". A message "syntax error;\n" becomes "syntax error".
std::string UmaLinha(std::string s) {
  for (char& c : s) {
    if (c == '\n' || c == '\r')
      c = ' ';
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == ';'))
    s.pop_back();
  return s;
}

}  // namespace

// --- the connection ---

namespace {

// Folds ASCII letters only; texts of different lengths are never equal.
bool IgualSemCaixa(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string Minusculas(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  }
  return s;
}

// The driver a connection string names, directly or through its DSN, with the attributes
// the driver manager has for it (its library among them), in lower case; empty when unknown.
std::string DriverDaConexao(SQLHENV env, std::string_view conexao) {
  std::string driver = ValorDaConexao(conexao, "DRIVER").value_or("");
  SQLTCHAR nome[256] = {};
  SQLTCHAR outro[4096] = {};
  SQLSMALLINT n1 = 0;
  SQLSMALLINT n2 = 0;
  // ODBC reports the full length even when it cut the text to fit. A name of 300 characters in a
  // buffer of 256 is therefore read as 255, leaving out the closing zero.
  auto texto = [](const SQLTCHAR* s, SQLSMALLINT n, size_t cabe) {
    return Utf8DoODBC(s,
                      std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(n, 0)), cabe - 1));
  };
  // The DSN counts only when the string names no driver itself; its entry in the data source list
  // then gives the driver's name.
  if (const auto dsn = ValorDaConexao(conexao, "DSN"); driver.empty() && dsn) {
    for (SQLUSMALLINT direcao = SQL_FETCH_FIRST;
         SQL_SUCCEEDED(SQLDataSources(env, direcao, nome, static_cast<SQLSMALLINT>(std::size(nome)),
                                      &n1, outro, static_cast<SQLSMALLINT>(std::size(outro)), &n2));
         direcao = SQL_FETCH_NEXT) {
      if (IgualSemCaixa(texto(nome, n1, std::size(nome)), *dsn))
        driver = texto(outro, n2, std::size(outro));
    }
  }
  std::string atributos;
  // The attributes matter because a driver can be registered under any name: one called "loja" is
  // still recognised when its library path contains "maodbc".
  for (SQLUSMALLINT direcao = SQL_FETCH_FIRST;
       SQL_SUCCEEDED(SQLDrivers(env, direcao, nome, static_cast<SQLSMALLINT>(std::size(nome)), &n1,
                                outro, static_cast<SQLSMALLINT>(std::size(outro)), &n2));
       direcao = SQL_FETCH_NEXT) {
    if (!IgualSemCaixa(texto(nome, n1, std::size(nome)), driver))
      continue;
    // "key=value\0key=value\0\0"
    for (size_t k = 0; k + 1 < std::size(outro) && !(outro[k] == 0 && outro[k + 1] == 0); ++k)
      atributos += outro[k] == 0 ? ';' : static_cast<char>(outro[k] < 0x80 ? outro[k] : '?');
  }
  return Minusculas(driver + ";" + atributos);
}

}  // namespace

// Tells whether a diagnostic means that time ran out. Besides the ODBC timeout states it knows
// those that servers use for a cancelled statement or a lock wait, such as PostgreSQL's 57014 and
// 55P03. The brackets match the way Diagnosticos writes a state, so the same digits inside a
// message do not count.
bool DiagnosticoDePrazo(const std::string& diagnostico) {
  for (const char* marca : {"[HYT00]", "[HYT01]", "[57014]", "[55P03]", "[70100]",
                            "Lock wait timeout exceeded", "max_statement_time"}) {
    if (diagnostico.find(marca) != std::string::npos)
      return true;
  }
  return false;
}

namespace {

bool DePrazo(const std::string& diagnostico) {
  return DiagnosticoDePrazo(diagnostico);
}

}  // namespace

// Connects or throws. The masked string and the list of secrets are prepared first, because every
// error text from here on needs them.
TConexaoODBC::TConexaoODBC(const std::string& conexao, int64_t prazo)
    : mascarada_(ConexaoMascarada(conexao)), segredos_(SegredosDaConexao(conexao)), prazo_(prazo) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
    Falhou("abrir o ODBC", "o gerenciador de drivers não respondeu");
  // The version must be set before a connection handle is allocated from the environment; ODBC
  // refuses the allocation otherwise.
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_)))
    Falhou("abrir o ODBC", Diagnosticos(SQL_HANDLE_ENV, env_));
  // A server that never answers fails the nightly job instead of holding it: the login
  // timeout bounds the connection of most drivers; MariaDB's and MySQL's wait for the
  // server's greeting beyond it, and take their read and write timeouts only in the string.
  const auto segundos = static_cast<SQLULEN>(prazo);
  // The login timeout only has effect when set before connecting. The results are not checked, so
  // a driver without these attributes is still used.
  SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, Atributo(segundos), 0);
  SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECTION_TIMEOUT, Atributo(segundos), 0);
  std::string cadeia = conexao;
  const std::string driver = DriverDaConexao(env_, conexao);
  if (driver.find("maria") != std::string::npos || driver.find("mysql") != std::string::npos ||
      driver.find("myodbc") != std::string::npos || driver.find("maodbc") != std::string::npos) {
    const std::string n = std::to_string(prazo);
    // Without the separator the first added attribute would run into the value of the last one
    // given.
    if (!cadeia.empty() && cadeia.back() != ';')
      cadeia += ';';
    // Both connectors' spellings; each ignores the other's. The texts cross as utf8mb4.
    cadeia += "CHARSET=utf8mb4;CONN_TIMEOUT=" + n + ";READ_TIMEOUT=" + n + ";WRITE_TIMEOUT=" + n +
              ";READTIMEOUT=" + n + ";WRITETIMEOUT=" + n;
  }
  const auto inicio = std::chrono::steady_clock::now();
  std::vector<SQLTCHAR> texto = ParaODBC(cadeia);
  const SQLRETURN r = SQLDriverConnect(dbc_, nullptr, texto.data(), SQL_NTS, nullptr, 0, nullptr,
                                       SQL_DRIVER_NOPROMPT);
  // Both copies may hold a password, so they are overwritten as soon as the driver has read them
  // and before an error can be thrown.
  std::fill(texto.begin(), texto.end(), SQLTCHAR{0});
  std::fill(cadeia.begin(), cadeia.end(), '\0');
  if (!SQL_SUCCEEDED(r)) {
    NaoConectou(conexao, Diagnosticos(SQL_HANDLE_DBC, dbc_),
                std::chrono::steady_clock::now() - inicio >= std::chrono::seconds(prazo));
  }
  conectada_ = true;
  // The family comes from the name the connected server reports, not from the driver, and stays at
  // its default for any other DBMS.
  const std::string sgbd = Minusculas(Info(SQL_DBMS_NAME));
  if (sgbd.find("postgres") != std::string::npos)
    familia_ = TFamiliaSGBD::PostgreSQL;
  else if (sgbd.find("mysql") != std::string::npos || sgbd.find("mariadb") != std::string::npos)
    familia_ = TFamiliaSGBD::MySQL;
  else if (sgbd.find("sqlite") != std::string::npos)
    familia_ = TFamiliaSGBD::SQLite;
}

// Turns a failed connection into one sentence with the likely reason, followed by the masked
// string and the driver's own words. esgotado says that the attempt lasted the whole timeout,
// which exposes a silent server even when the driver reports some other state.
void TConexaoODBC::NaoConectou(const std::string& conexao, const std::string& diagnostico,
                               bool esgotado) const {
  // The first state that is no mere warning (unixODBC puts a 01000 first).
  std::string estado;
  // A state is five characters between brackets, and class 01 holds the warnings. From "[01000]
  // ...; [IM002] ..." this takes IM002.
  for (size_t at = diagnostico.find('['); at != std::string::npos && estado.empty();
       at = diagnostico.find('[', at + 1)) {
    if (at + 6 < diagnostico.size() && diagnostico[at + 6] == ']' &&
        diagnostico.compare(at + 1, 2, "01") != 0)
      estado = diagnostico.substr(at + 1, 5);
  }
  // unixODBC tells a driver library it cannot load only with a warning.
  if (estado.empty() && diagnostico.find("Can't open lib") != std::string::npos)
    estado = "IM003";
  const auto dsn = ValorDaConexao(conexao, "DSN");
  const auto driver = ValorDaConexao(conexao, "DRIVER");
  // The order of the cases matters: the timeout is tested before class 08, so an 08001 that
  // arrives after the whole wait is told as a server that did not answer, not as a refused
  // connection.
  std::string motivo;
  if (estado == "IM002" && dsn && !driver)
    motivo = "o DSN '" + *dsn + "' não está no odbc.ini";
  else if (estado == "IM002")
    motivo = "o driver não foi encontrado: a cadeia não nomeia um DSN nem um driver instalado";
  else if (estado == "IM003")
    motivo = "o driver" + (driver ? " '" + *driver + "'" : std::string()) +
             " não pôde ser carregado (a biblioteca falta ou não abre)";
  else if (estado == "28000")
    motivo = "o usuário ou a senha foram recusados";
  else if (esgotado || estado == "HYT00" || DePrazo(diagnostico))
    motivo = "o servidor não respondeu em " + std::to_string(prazo_) + " s (--prazo-banco)";
  else if (estado.rfind("08", 0) == 0)
    motivo = "o servidor não foi alcançado ou recusou a conexão";
  else
    motivo = "o driver recusou a conexão";
  throw EFalhaError("não foi possível conectar: " + motivo + "; a cadeia é " + mascarada_ +
                    "; o driver diz: " + diagnostico);
}

// Starts one time budget for all the steps that follow. Each execution then gets what is left of
// it, not the full time again.
void TConexaoODBC::IniciarPrazo() {
  fim_ = std::chrono::steady_clock::now() + std::chrono::seconds(prazo_);
}

// Whole seconds left, rounded up: 2.3 s gives 3. Once the deadline has passed the answer is still
// 1, because 0 means no limit, both to Prazo and to ODBC; 0 is given only when no deadline was
// started.
SQLULEN TConexaoODBC::Restante() const {
  if (fim_ == std::chrono::steady_clock::time_point{})
    return 0;
  const auto resta =
      std::chrono::ceil<std::chrono::seconds>(fim_ - std::chrono::steady_clock::now());
  return static_cast<SQLULEN>(std::max<int64_t>(resta.count(), 1));
}

// Does nothing outside a transaction. Results are ignored because this may run while another error
// is being handled, and clearing the flag keeps the destructor from rolling back again.
void TConexaoODBC::Desfazer() noexcept {
  if (!emTransacao_)
    return;
  SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                    SQL_IS_UINTEGER);
  emTransacao_ = false;
}

// The order is ODBC's: an open transaction prevents the disconnect, a connection must be closed
// before its handle is freed, and the environment can go only after its connections.
TConexaoODBC::~TConexaoODBC() {
  if (emTransacao_)
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  if (conectada_)
    SQLDisconnect(dbc_);
  if (dbc_ != SQL_NULL_HDBC)
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  if (env_ != SQL_NULL_HENV)
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

std::string TConexaoODBC::Info(SQLUSMALLINT tipo) {
  SQLTCHAR buffer[256] = {};
  SQLSMALLINT bytes = 0;
  // The buffer size and the returned length are in bytes here, hence the division by the character
  // size. A failed query gives an empty text.
  if (!SQL_SUCCEEDED(SQLGetInfo(dbc_, tipo, buffer, sizeof buffer, &bytes)))
    return {};
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)),
                                    sizeof buffer - sizeof(SQLTCHAR)) /
                   sizeof(SQLTCHAR);
  return Utf8DoODBC(buffer, n);
}

SQLUSMALLINT TConexaoODBC::InfoCurta(SQLUSMALLINT tipo) {
  // Stays 0 when the driver does not answer.
  SQLUSMALLINT valor = 0;
  SQLGetInfo(dbc_, tipo, &valor, sizeof valor, nullptr);
  return valor;
}

// ODBC has no call to begin a transaction: turning autocommit off makes the next statement open
// one. The flag is set only after that worked, so a rollback is never sent for a transaction that
// was not started.
void TConexaoODBC::IniciarTransacao() {
  if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                       reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                       SQL_IS_UINTEGER)))
    Falhou("abrir a transação", Diagnosticos(SQL_HANDLE_DBC, dbc_));
  emTransacao_ = true;
}

void TConexaoODBC::Confirmar() {
  // When the commit fails the flag stays set, so Desfazer or the destructor still rolls back.
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)))
    Falhou("confirmar a transação", Diagnosticos(SQL_HANDLE_DBC, dbc_));
  emTransacao_ = false;
}

// Joins up to eight records as "[state] message; [state] message" and removes the connection's
// secrets. Other methods search this text for the bracketed states, so its format must not change
// alone. It has to be called right after the failing call, since the next call on the same handle
// discards the records.
std::string TConexaoODBC::Diagnosticos(SQLSMALLINT tipo, SQLHANDLE handle) const {
  std::string out;
  for (SQLSMALLINT i = 1; i <= 8; ++i) {
    SQLTCHAR estado[6] = {};
    SQLTCHAR texto[2048] = {};
    SQLINTEGER nativo = 0;
    SQLSMALLINT n = 0;
    const SQLRETURN r = SQLGetDiagRec(tipo, handle, i, estado, &nativo, texto,
                                      static_cast<SQLSMALLINT>(std::size(texto)), &n);
    if (!SQL_SUCCEEDED(r))
      break;
    if (!out.empty())
      out += "; ";
    out += '[';
    out += Utf8DoODBC(estado, 5);
    out += "] ";
    out += UmaLinha(Utf8DoODBC(
        texto,
        std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(n, 0)), std::size(texto) - 1)));
  }
  if (out.empty())
    out = "o driver não deu diagnóstico";
  return SemSegredos(std::move(out), segredos_);
}

// Always throws. Once a deadline was started, a timeout state, or any failure after the deadline
// has passed, is told as time running out; the driver's detail is kept either way.
void TConexaoODBC::Falhou(std::string_view passo, const std::string& detalhe) const {
  const bool esgotado = fim_ != std::chrono::steady_clock::time_point{} &&
                        (DePrazo(detalhe) || std::chrono::steady_clock::now() >= fim_);
  throw EFalhaError("ODBC '" + mascarada_ + "': " + std::string(passo) + ": " +
                    (esgotado
                         ? "o banco não respondeu dentro do prazo de " + std::to_string(prazo_) +
                               " s (--prazo-banco); a tabela ficou como estava: "
                         : std::string()) +
                    detalhe);
}

// --- a statement ---

TComandoODBC::TComandoODBC(TConexaoODBC& conexao) : conexao_(conexao) {
  // There is no statement handle to ask when its allocation fails, so the diagnostic is read from
  // the connection.
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conexao_.Handle(), &stmt_)))
    conexao_.Falhou("abrir um comando", conexao_.Diagnosticos(SQL_HANDLE_DBC, conexao_.Handle()));
}

TComandoODBC::~TComandoODBC() {
  if (stmt_ != SQL_NULL_HSTMT)
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

bool TComandoODBC::Ok(SQLRETURN r) {
  // A searched DELETE or UPDATE that touched no row gives SQL_NO_DATA.
  if (SQL_SUCCEEDED(r) || r == SQL_NO_DATA)
    return true;
  // Saved at once, because later calls on the statement would clear it; Falha and FalhaNaLinha
  // work from this copy.
  diagnostico_ = conexao_.Diagnosticos(SQL_HANDLE_STMT, stmt_);
  return false;
}

void TComandoODBC::Falha(std::string_view passo) const {
  conexao_.Falhou(passo, diagnostico_);
}

void TComandoODBC::Prazo() {
  if (const SQLULEN resta = conexao_.Restante(); resta > 0)
    SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, Atributo(resta), 0);
}

// Reports failure by its result, leaving the diagnostic stored, so a caller can try a statement
// that may be refused. Executar is the same with an exception.
bool TComandoODBC::Tentar(const std::string& sql) {
  Fechar();
  Prazo();
  std::vector<SQLTCHAR> texto = ParaODBC(sql);
  return Ok(SQLExecDirect(stmt_, texto.data(), SQL_NTS));
}

void TComandoODBC::Executar(const std::string& sql, std::string_view passo) {
  if (!Tentar(sql))
    Falha(passo);
}

// Sets no timeout of its own; ExecutarCom and ExecutarLote set it just before each execution, when
// the time left is known.
void TComandoODBC::Preparar(const std::string& sql, std::string_view passo) {
  Fechar();
  std::vector<SQLTCHAR> texto = ParaODBC(sql);
  if (!Ok(SQLPrepare(stmt_, texto.data(), SQL_NTS)))
    Falha(passo);
}

// Runs the prepared statement for one row. tamanhos runs parallel to valores and gives each
// parameter's column size; linha serves only to name the entry in the error.
void TComandoODBC::ExecutarCom(const std::vector<TextView>& valores,
                               const std::vector<long long>& tamanhos, std::string_view passo,
                               const std::string& linha) {
  // SQLBindParameter keeps the addresses of the buffers and lengths, and the driver reads them in
  // SQLExecute. Both vectors therefore live in the object and get their final size before the
  // first binding.
  valores_.resize(valores.size());
  tamanhos_.resize(valores.size());
  for (size_t i = 0; i < valores.size(); ++i) {
    std::vector<SQLTCHAR>& room = valores_[i];
    ValorODBC(valores[i], room);
    if (room.empty())
      room.push_back(0);  // a pointer to bind even for the empty text
    // The unit pushed for an empty text is only there to give an address, so its length is taken
    // as 0. Otherwise a stray zero character would be sent.
    const size_t unidades = valores[i].empty() ? 0 : room.size();
    tamanhos_[i] = static_cast<SQLLEN>(unidades * sizeof(SQLTCHAR));
    const SQLSMALLINT tipo = kLargo ? SQL_WVARCHAR : SQL_VARCHAR;
    if (!Ok(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_TCHAR,
                             tipo, static_cast<SQLULEN>(std::max<long long>(tamanhos[i], 1)), 0,
                             room.data(), static_cast<SQLLEN>(room.size() * sizeof(SQLTCHAR)),
                             &tamanhos_[i])))
      Falha(passo);
  }
  Prazo();
  if (!Ok(SQLExecute(stmt_)))
    conexao_.Falhou(passo, "a tabela recusou a entrada " + linha + ": " + diagnostico_);
}

// Prepares column-wise arrays for rows sent together. It gives false when the driver does not
// accept the array attributes. tamanhos must cover the longest UTF-8 length of each column's
// values, since the slots are sized from it.
bool TComandoODBC::IniciarLote(size_t linhas, const std::vector<long long>& tamanhos) {
  linhasDoLote_ = linhas;
  noLote_ = 0;
  situacoes_.assign(linhas, 0);
  const auto atributo = [&](SQLINTEGER nome, SQLPOINTER valor) {
    return SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, nome, valor, 0));
  };
  if (!atributo(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN)) ||
      !atributo(SQL_ATTR_PARAMSET_SIZE, Atributo(linhas)) ||
      !atributo(SQL_ATTR_PARAM_STATUS_PTR, situacoes_.data()) ||
      !atributo(SQL_ATTR_PARAMS_PROCESSED_PTR, &processadas_)) {
    // Some of the attributes may have been accepted before one was refused, so the statement is
    // put back to one row and no status arrays.
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    linhasDoLote_ = 0;
    return false;
  }
  valores_.resize(tamanhos.size());
  larguras_.resize(tamanhos.size());
  indicadores_.assign(tamanhos.size(), std::vector<SQLLEN>(linhas, 0));
  const SQLSMALLINT tipo = kLargo ? SQL_WVARCHAR : SQL_VARCHAR;
  for (size_t c = 0; c < tamanhos.size(); ++c) {
    // UTF-8 bytes bound both a text's bytes and its UTF-16 units; one more for room.
    larguras_[c] = static_cast<size_t>(std::max<long long>(tamanhos[c], 1)) + 1;
    // One block per column with a slot of fixed width for each row: a size of 300 and 100 rows
    // give 301 * 100 = 30100 characters. The driver keeps these addresses, so the blocks must not
    // be resized while they are bound.
    valores_[c].assign(larguras_[c] * linhas, SQLTCHAR{0});
    if (!Ok(SQLBindParameter(
            stmt_, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_TCHAR, tipo,
            static_cast<SQLULEN>(std::max<long long>(tamanhos[c], 1)), 0, valores_[c].data(),
            static_cast<SQLLEN>(larguras_[c] * sizeof(SQLTCHAR)), indicadores_[c].data())))
      Falha("ligar os parâmetros");
  }
  return true;
}

// Copies a row into the next slot of each column and sends the batch when it is full. IniciarLote
// must have returned true, and after the last row the caller has to call ExecutarLote for the rows
// still waiting.
void TComandoODBC::AdicionarAoLote(const std::vector<TextView>& valores, std::string_view passo,
                                   const TNomeDaLinha& linha) {
  for (size_t c = 0; c < valores.size(); ++c) {
    // With a width of 301, row 2 starts at character 602.
    SQLTCHAR* destino = valores_[c].data() + noLote_ * larguras_[c];
    size_t unidades = 0;
    if constexpr (kLargo) {
      unidades = valores[c].size();
      std::copy(valores[c].begin(), valores[c].end(), destino);
    } else {
      char* inicio = reinterpret_cast<char*>(destino);
      unidades = static_cast<size_t>(WriteUtf8(valores[c], inicio) - inicio);
    }
    // The length in bytes alone marks where the text ends: no zero is written, and the slot may
    // still hold the tail of a longer text from the previous batch.
    indicadores_[c][noLote_] = static_cast<SQLLEN>(unidades * sizeof(SQLTCHAR));
  }
  if (++noLote_ == linhasDoLote_)
    ExecutarLote(passo, linha);
}

namespace {

// The bytes of "byte sequence 0xf0 0x9f 0x98 0x80" in PostgreSQL's message for a character
// the database's encoding lacks, or "'\xF0\x9F\x98\x80 a...'" in MariaDB's.
std::string BytesCitados(const std::string& diagnostico) {
  std::string bytes;
  const size_t pg = diagnostico.find("byte sequence 0x");
  if (pg != std::string::npos) {
    // The offset 14 passes "byte sequence " and lands on the first "0x"; each step of 5 passes one
    // "0xf0 ". The example above gives the bytes F0 9F 98 80.
    for (size_t at = pg + 14; at + 4 <= diagnostico.size() && diagnostico.compare(at, 2, "0x") == 0;
         at += 5)
      bytes += static_cast<char>(std::strtoul(diagnostico.substr(at + 2, 2).c_str(), nullptr, 16));
    return bytes;
  }
  const size_t my = diagnostico.find("value: '\\x");
  if (my != std::string::npos) {
    // The offset 8 passes "value: '", and each step of 4 passes one "\xF0". The first character
    // not written that way ends the run, so only the leading bytes are taken.
    for (size_t at = my + 8; at + 4 <= diagnostico.size() && diagnostico.compare(at, 2, "\\x") == 0;
         at += 4)
      bytes += static_cast<char>(std::strtoul(diagnostico.substr(at + 2, 2).c_str(), nullptr, 16));
  }
  return bytes;
}

}  // namespace

// Finds which entry of the failed batch to name, trying one clue after another for as long as the
// answer is empty, and always throws. noLote_ must still hold the size of the failed batch.
void TComandoODBC::FalhaNaLinha(std::string_view passo, const TNomeDaLinha& linha) {
  // What the DBMS's message says first: the bytes it could not take, the length a text
  // passed ("value too long for type character varying(300)"), the row it counts from 1
  // ("at row 4", MariaDB and MySQL).
  std::string entrada;
  if (const std::string bytes = BytesCitados(diagnostico_); !bytes.empty())
    entrada = linha.com(bytes);
  if (const size_t tipo = diagnostico_.find("value too long for type ");
      entrada.empty() && tipo != std::string::npos) {
    const size_t abre = diagnostico_.find('(', tipo);
    // Reads the number behind the parenthesis, 300 in "character varying(300)".
    if (abre != std::string::npos)
      entrada = linha.maisLonga(std::strtoull(diagnostico_.c_str() + abre + 1, nullptr, 10));
  }
  if (const size_t at = diagnostico_.find(" at row "); entrada.empty() && at != std::string::npos) {
    // The message counts from 1 and the batch from 0, so "at row 4" names index 3. A missing
    // number reads as 0 and fails the range check, as does a row beyond the batch.
    const size_t n = std::strtoull(diagnostico_.c_str() + at + 8, nullptr, 10);
    if (n >= 1 && n <= noLote_)
      entrada = linha.nome(n - 1);
  }
  // Else the row the driver marked, where one is alone in an array of several or the array
  // has one row; psqlODBC marks the first row of an array whichever failed.
  if (entrada.empty()) {
    // k keeps the first marked row but is used only when exactly one was marked.
    size_t k = noLote_;
    size_t marcadas = 0;
    for (size_t i = 0; i < noLote_; ++i) {
      if (situacoes_[i] == SQL_PARAM_ERROR && marcadas++ == 0)
        k = i;
    }
    if (noLote_ == 1)
      entrada = linha.nome(0);
    else if (marcadas == 1 && conexao_.Familia() != TFamiliaSGBD::PostgreSQL)
      entrada = linha.nome(k);
  }
  if (entrada.empty())
    Falha(passo);
  conexao_.Falhou(passo, "a tabela recusou a entrada " + entrada + ": " + diagnostico_);
}

// Sends the waiting rows and does nothing when there are none, so it can be called at the end
// without a test.
void TComandoODBC::ExecutarLote(std::string_view passo, const TNomeDaLinha& linha) {
  if (noLote_ == 0)
    return;
  // A partial batch shrinks the array size, so that old rows in the remaining slots are not sent
  // again. The smaller size stays on the statement, so a partial batch has to be the last until
  // IniciarLote is called again.
  if (noLote_ != linhasDoLote_ &&
      !Ok(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, Atributo(noLote_), 0)))
    Falha(passo);
  // Both are reset because a driver may leave them unwritten; marks left by the previous batch
  // would otherwise be read as failures of this one.
  processadas_ = 0;
  std::fill(situacoes_.begin(), situacoes_.end(), SQLUSMALLINT{SQL_PARAM_UNUSED});
  Prazo();
  const SQLRETURN r = SQLExecute(stmt_);
  if (!Ok(r))
    FalhaNaLinha(passo, linha);
  // A driver may go on past a failed row and still answer SQL_SUCCESS_WITH_INFO.
  for (size_t i = 0; i < noLote_; ++i) {
    if (situacoes_[i] == SQL_PARAM_ERROR || situacoes_[i] == SQL_PARAM_DIAG_UNAVAILABLE) {
      diagnostico_ = conexao_.Diagnosticos(SQL_HANDLE_STMT, stmt_);
      FalhaNaLinha(passo, linha);
    }
  }
  // 0 means that the driver gave no count, which is not an error. A smaller count than was sent
  // means rows are missing even though no call failed.
  if (processadas_ != 0 && processadas_ < noLote_) {
    diagnostico_ = "o driver inseriu " + std::to_string(processadas_) + " de " +
                   std::to_string(noLote_) + " linhas";
    Falha(passo);
  }
  // Cleared only after success; the bound buffers are then filled again from the first slot.
  noLote_ = 0;
}

// Asks the driver for its data types of the given SQL type. The answer is an ordinary result set,
// read with Proxima and the column readers.
void TComandoODBC::TiposDeTexto(SQLSMALLINT tipo, std::string_view passo) {
  Fechar();
  if (!Ok(SQLGetTypeInfo(stmt_, tipo)))
    Falha(passo);
}

// Gives 0 for a statement that returns no result set.
int TComandoODBC::Colunas(std::string_view passo) {
  SQLSMALLINT n = 0;
  if (!Ok(SQLNumResultCols(stmt_, &n)))
    Falha(passo);
  return n;
}

// Columns count from 1. The name's length comes in characters but the type name's in bytes, so
// only the second is divided.
TColunaODBC TComandoODBC::DescreverColuna(int coluna, std::string_view passo) {
  SQLTCHAR nome[256] = {};
  SQLSMALLINT n = 0;
  TColunaODBC c;
  SQLSMALLINT decimais = 0;
  SQLSMALLINT nulo = 0;
  if (!Ok(SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(coluna), nome,
                         static_cast<SQLSMALLINT>(std::size(nome)), &n, &c.tipo, &c.tamanho,
                         &decimais, &nulo)))
    Falha(passo);
  c.nome = Utf8DoODBC(nome, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(n, 0)),
                                             std::size(nome) - 1));
  SQLTCHAR tipo[256] = {};
  SQLSMALLINT bytes = 0;
  // The type name is optional: if the driver does not give it, the rest of the description is
  // still returned.
  if (SQL_SUCCEEDED(SQLColAttribute(stmt_, static_cast<SQLUSMALLINT>(coluna), SQL_DESC_TYPE_NAME,
                                    tipo, sizeof tipo, &bytes, nullptr))) {
    c.nomeDoTipo =
        Utf8DoODBC(tipo, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)),
                                          sizeof tipo - sizeof(SQLTCHAR)) /
                             sizeof(SQLTCHAR));
  }
  return c;
}

bool TComandoODBC::Proxima(std::string_view passo) {
  const SQLRETURN r = SQLFetch(stmt_);
  // Tested before Ok, which takes SQL_NO_DATA for success and would make the end look like one
  // more row.
  if (r == SQL_NO_DATA)
    return false;
  if (!Ok(r))
    Falha(passo);
  return true;
}

std::vector<SQLTCHAR> TComandoODBC::Unidades(int coluna, std::string_view passo) {
  // Read in pieces: a description has no length limit. Each piece ends with a zero that is
  // not part of the text.
  constexpr size_t kPedaco = 4096;
  std::vector<SQLTCHAR> texto;
  SQLTCHAR pedaco[kPedaco];
  for (;;) {
    SQLLEN indicador = 0;
    // Repeated calls on the same column continue where the last one stopped. With two-byte
    // characters, a text of 5000 units comes as 4095 and then 905.
    const SQLRETURN r = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(coluna), SQL_C_TCHAR, pedaco,
                                   sizeof pedaco, &indicador);
    if (r == SQL_NO_DATA)
      break;
    if (!Ok(r))
      Falha(passo);
    // A null reads as an empty text; callers cannot tell the two apart.
    if (indicador == SQL_NULL_DATA)
      return texto;
    // A truncated piece fills the buffer up to its zero; a driver may stop short of a
    // character it would cut, so the zero says where the piece ends.
    size_t unidades =
        static_cast<size_t>(std::find(pedaco, pedaco + kPedaco - 1, SQLTCHAR{0}) - pedaco);
    // The indicator is the number of bytes left before this call, so it can exceed the piece and
    // serves only as an upper limit. SQL_NO_TOTAL is a negative mark, not a length.
    if (indicador != SQL_NO_TOTAL)
      unidades = std::min(unidades, static_cast<size_t>(indicador) / sizeof(SQLTCHAR));
    texto.insert(texto.end(), pedaco, pedaco + unidades);
    // Plain success means the last piece; a truncated one comes with SQL_SUCCESS_WITH_INFO and the
    // loop goes on.
    if (r == SQL_SUCCESS)
      break;
  }
  return texto;
}

Text TComandoODBC::Texto(int coluna, std::string_view passo) {
  // The conversion waits for the whole text, so a character split between two pieces is still
  // decoded correctly.
  return TextoDoODBC(Unidades(coluna, passo));
}

std::string TComandoODBC::Bytes(int coluna, std::string_view passo) {
  const std::vector<SQLTCHAR> unidades = Unidades(coluna, passo);
  return Utf8DoODBC(unidades.data(), unidades.size());
}

long long TComandoODBC::Numero(int coluna, std::string_view passo) {
  SQLBIGINT valor = 0;
  SQLLEN indicador = 0;
  if (!Ok(SQLGetData(stmt_, static_cast<SQLUSMALLINT>(coluna), SQL_C_SBIGINT, &valor, 0,
                     &indicador)))
    Falha(passo);
  // A null gives -1, so this suits columns whose values are not negative.
  return indicador == SQL_NULL_DATA ? -1 : static_cast<long long>(valor);
}

// Closes any open cursor and releases the parameter bindings, so the next statement does not read
// the buffers bound for the previous one. Results are ignored, since there may be nothing to
// close.
void TComandoODBC::Fechar() {
  SQLFreeStmt(stmt_, SQL_CLOSE);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
}

}  // namespace rolvane::output
