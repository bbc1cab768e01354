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

#include <string>
#include <string_view>
#include <vector>

#include "core/text_ops.h"

namespace rolvane::output {

class TConexaoODBC;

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
                   std::string_view passo);
  // The prepared statement's rows sent as parameter arrays of up to `linhas` rows, one round
  // trip each instead of one per row. False when the driver takes one row at a time; then
  // ExecutarCom is the way.
  bool IniciarLote(size_t linhas, const std::vector<long long>& tamanhos);
  // One row into the array; a full array is executed at once.
  void AdicionarAoLote(const std::vector<TextView>& valores, std::string_view passo);
  // Executes the rows added since the last execution.
  void ExecutarLote(std::string_view passo);
  void TiposDeTexto(SQLSMALLINT tipo, std::string_view passo);  // SQLGetTypeInfo

  int Colunas(std::string_view passo);
  std::string NomeDaColuna(int coluna, std::string_view passo);
  bool Proxima(std::string_view passo);                  // the next row, false after the last
  Text Texto(int coluna, std::string_view passo);        // SQL NULL gives the empty text
  long long Numero(int coluna, std::string_view passo);  // SQL NULL gives -1
  void Fechar();                                         // closes an open result

  // The diagnostic of the last failed call, "[SQLSTATE] text" with the secrets hidden.
  std::string Diagnostico() const { return diagnostico_; }
  [[noreturn]] void Falha(std::string_view passo) const;

 private:
  bool Ok(SQLRETURN r);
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
  // Connects without any dialog; throws EFalhaError with the driver's diagnostic.
  explicit TConexaoODBC(const std::string& conexao);
  // Rolls back what was not committed, and disconnects.
  ~TConexaoODBC();
  TConexaoODBC(const TConexaoODBC&) = delete;
  TConexaoODBC& operator=(const TConexaoODBC&) = delete;

  std::string Info(SQLUSMALLINT tipo);
  SQLUSMALLINT InfoCurta(SQLUSMALLINT tipo);

  void IniciarTransacao();
  void Confirmar();

  // "rolvane-cli: ODBC 'DSN=erp;PWD=***': <passo>: <detalhe>"
  [[noreturn]] void Falhou(std::string_view passo, const std::string& detalhe) const;
  std::string Diagnosticos(SQLSMALLINT tipo, SQLHANDLE handle) const;
  SQLHDBC Handle() const { return dbc_; }

 private:
  std::string mascarada_;
  std::vector<std::string> segredos_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool conectada_ = false;
  bool emTransacao_ = false;
};

}  // namespace rolvane::output
