// A thin owner of the ODBC calls the database load makes: one connection, its statements, the
// driver's diagnostics as an EFalhaError. Texts cross as UTF-8 (SQL_C_CHAR) where unixODBC is the
// driver manager: its drivers refuse wide parameters under cron's LC_ALL=C; as UTF-16
// (SQL_C_WCHAR) on Windows, whose ODBC is wide through and through (UNICODE is defined there).
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_ops.h"

namespace rolvane::output {

class TConexaoODBC;

// The DBMS behind a connection, where the load does something of its own.
enum class TFamiliaSGBD { Outro, PostgreSQL, MySQL, SQLite };

// The rows last given to a statement, for a refused row's message: `nome` names the `k`-th,
// `com` the first that holds the bytes a DBMS's message quotes, `maisLonga` the first with a
// text of more characters than a type's length (each empty when none does).
struct TNomeDaLinha {
  std::function<std::string(size_t k)> nome;
  std::function<std::string(std::string_view bytes)> com;
  std::function<std::string(size_t caracteres)> maisLonga;
};

// A failure that is a deadline's: the driver's timeout, PostgreSQL's statement and lock
// timeouts, MariaDB's lock wait and statement time.
bool DiagnosticoDePrazo(const std::string& diagnostico);

// A result column as the driver describes it.
struct TColunaODBC {
  std::string nome;
  SQLSMALLINT tipo = 0;    // SQL_VARCHAR, SQL_BIGINT...
  SQLULEN tamanho = 0;     // characters for a text, 0 when unknown
  std::string nomeDoTipo;  // the DBMS's own name: "int8", "varchar"
};

// One statement handle: executed directly or prepared, its result read row by row.
class TComandoODBC {
 public:
  explicit TComandoODBC(TConexaoODBC& conexao);
  ~TComandoODBC();
  TComandoODBC(const TComandoODBC&) = delete;
  TComandoODBC& operator=(const TComandoODBC&) = delete;

  // False when the statement failed; its diagnostic is kept for Falha().
  bool Tentar(const std::string& sql);
  // Throws the driver's diagnostic, `passo` naming what was being done.
  void Executar(const std::string& sql, std::string_view passo);
  void Preparar(const std::string& sql, std::string_view passo);
  // The texts of one row for the prepared statement's parameters, then executes it. Each
  // parameter is declared as long as the column's longest text (`tamanhos`), the same for
  // every row, so that the DBMS prepares the statement once.
  void ExecutarCom(const std::vector<TextView>& valores, const std::vector<long long>& tamanhos,
                   std::string_view passo, const std::string& linha);
  // The prepared statement's rows sent as parameter arrays of up to `linhas` rows, one round
  // trip each instead of one per row. False when the driver takes one row at a time; then
  // ExecutarCom is the way.
  bool IniciarLote(size_t linhas, const std::vector<long long>& tamanhos);
  // One row into the array; a full array is executed at once.
  void AdicionarAoLote(const std::vector<TextView>& valores, std::string_view passo,
                       const TNomeDaLinha& linha);
  // Executes the rows added since the last execution; a row the DBMS refused is named by
  // `linha` (its place among them).
  void ExecutarLote(std::string_view passo, const TNomeDaLinha& linha);
  // The rows added and not yet executed.
  size_t NoLote() const { return noLote_; }
  void TiposDeTexto(SQLSMALLINT tipo, std::string_view passo);  // SQLGetTypeInfo

  int Colunas(std::string_view passo);
  TColunaODBC DescreverColuna(int coluna, std::string_view passo);
  bool Proxima(std::string_view passo);                   // the next row, false after the last
  Text Texto(int coluna, std::string_view passo);         // SQL NULL gives the empty text
  std::string Bytes(int coluna, std::string_view passo);  // the same in UTF-8
  long long Numero(int coluna, std::string_view passo);   // SQL NULL gives -1
  void Fechar();                                          // closes an open result

  // The diagnostic of the last failed call, "[SQLSTATE] text" with the secrets hidden.
  std::string Diagnostico() const { return diagnostico_; }
  [[noreturn]] void Falha(std::string_view passo) const;

 private:
  bool Ok(SQLRETURN r);
  // The deadline's remaining time on this statement, before it runs.
  void Prazo();
  std::vector<SQLTCHAR> Unidades(int coluna, std::string_view passo);
  // Names the first row of the last array the driver marked refused, else the one its
  // message counts ("at row 4").
  [[noreturn]] void FalhaNaLinha(std::string_view passo, const TNomeDaLinha& linha);
  TConexaoODBC& conexao_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::string diagnostico_;
  // The bound parameters' bytes and lengths, kept until the next row.
  std::vector<std::vector<SQLTCHAR>> valores_;
  std::vector<SQLLEN> tamanhos_;
  // The arrays: per column its rows' texts, `larguras_` units apart, and their lengths.
  size_t linhasDoLote_ = 0;
  size_t noLote_ = 0;
  std::vector<size_t> larguras_;
  std::vector<std::vector<SQLLEN>> indicadores_;
  std::vector<SQLUSMALLINT> situacoes_;
  SQLULEN processadas_ = 0;
};

class TConexaoODBC {
 public:
  // Connects without any dialog, waiting at most `prazo` seconds; throws EFalhaError with
  // our reason, then the driver's diagnostic. To a MariaDB or MySQL driver it adds its
  // timeouts and utf8mb4; a PostgreSQL connection is set to UTF-8 whatever the locale.
  TConexaoODBC(const std::string& conexao, int64_t prazo);
  // Rolls back what was not committed, and disconnects.
  ~TConexaoODBC();
  TConexaoODBC(const TConexaoODBC&) = delete;
  TConexaoODBC& operator=(const TConexaoODBC&) = delete;

  std::string Info(SQLUSMALLINT tipo);
  SQLUSMALLINT InfoCurta(SQLUSMALLINT tipo);

  TFamiliaSGBD Familia() const { return familia_; }
  int64_t PrazoTotal() const { return prazo_; }
  // From now on every statement waits at most what is left of the deadline.
  void IniciarPrazo();
  // What is left of it in whole seconds, at least 1; 0 before IniciarPrazo.
  SQLULEN Restante() const;

  void IniciarTransacao();
  void Confirmar();
  // Rolls back what was not committed; the connection stays, in autocommit.
  void Desfazer() noexcept;

  // "ODBC 'DSN=erp;PWD=***': <passo>: <detalhe>", a wait past the deadline said first.
  [[noreturn]] void Falhou(std::string_view passo, const std::string& detalhe) const;
  std::string Diagnosticos(SQLSMALLINT tipo, SQLHANDLE handle) const;
  SQLHDBC Handle() const { return dbc_; }

 private:
  [[noreturn]] void NaoConectou(const std::string& conexao, const std::string& diagnostico,
                                bool esgotado) const;

  std::string mascarada_;
  std::vector<std::string> segredos_;
  int64_t prazo_;
  std::chrono::steady_clock::time_point fim_{};  // of the deadline, once started
  TFamiliaSGBD familia_ = TFamiliaSGBD::Outro;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool conectada_ = false;
  bool emTransacao_ = false;
};

}  // namespace rolvane::output
