#include "output/odbc_connection.h"

#include <algorithm>

#include "core/encoding.h"
#include "core/errors.h"
#include "output/odbc_mask.h"

namespace rolvane::output {
namespace {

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
    room.resize(text.size() * 3 + 1);
    char* begin = reinterpret_cast<char*>(room.data());
    room.resize(static_cast<size_t>(WriteUtf8(text, begin) - begin));
  }
}

// An integer attribute as ODBC takes it, in the place of a pointer.
SQLPOINTER Atributo(SQLULEN valor) {
  return reinterpret_cast<SQLPOINTER>(valor);  // NOLINT(performance-no-int-to-ptr)
}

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

TConexaoODBC::TConexaoODBC(const std::string& conexao)
    : mascarada_(ConexaoMascarada(conexao)), segredos_(SegredosDaConexao(conexao)) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
    Falhou("abrir o ODBC", "o gerenciador de drivers não respondeu");
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_)))
    Falhou("abrir o ODBC", Diagnosticos(SQL_HANDLE_ENV, env_));
  // A server that never answers fails the nightly job instead of holding it.
  SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
  std::vector<SQLTCHAR> texto = ParaODBC(conexao);
  const SQLRETURN r = SQLDriverConnect(dbc_, nullptr, texto.data(), SQL_NTS, nullptr, 0, nullptr,
                                       SQL_DRIVER_NOPROMPT);
  std::fill(texto.begin(), texto.end(), SQLTCHAR{0});
  if (!SQL_SUCCEEDED(r))
    Falhou("conectar", Diagnosticos(SQL_HANDLE_DBC, dbc_));
  conectada_ = true;
}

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
  if (!SQL_SUCCEEDED(SQLGetInfo(dbc_, tipo, buffer, sizeof buffer, &bytes)))
    return {};
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)),
                                    sizeof buffer - sizeof(SQLTCHAR)) /
                   sizeof(SQLTCHAR);
  return Utf8DoODBC(buffer, n);
}

SQLUSMALLINT TConexaoODBC::InfoCurta(SQLUSMALLINT tipo) {
  SQLUSMALLINT valor = 0;
  SQLGetInfo(dbc_, tipo, &valor, sizeof valor, nullptr);
  return valor;
}

void TConexaoODBC::IniciarTransacao() {
  if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                       reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                       SQL_IS_UINTEGER)))
    Falhou("abrir a transação", Diagnosticos(SQL_HANDLE_DBC, dbc_));
  emTransacao_ = true;
}

void TConexaoODBC::Confirmar() {
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)))
    Falhou("confirmar a transação", Diagnosticos(SQL_HANDLE_DBC, dbc_));
  emTransacao_ = false;
}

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

void TConexaoODBC::Falhou(std::string_view passo, const std::string& detalhe) const {
  throw EFalhaError("ODBC '" + mascarada_ + "': " + std::string(passo) + ": " + detalhe);
}

// --- a statement ---

TComandoODBC::TComandoODBC(TConexaoODBC& conexao) : conexao_(conexao) {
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
  diagnostico_ = conexao_.Diagnosticos(SQL_HANDLE_STMT, stmt_);
  return false;
}

void TComandoODBC::Falha(std::string_view passo) const {
  conexao_.Falhou(passo, diagnostico_);
}

bool TComandoODBC::Tentar(const std::string& sql) {
  Fechar();
  std::vector<SQLTCHAR> texto = ParaODBC(sql);
  return Ok(SQLExecDirect(stmt_, texto.data(), SQL_NTS));
}

void TComandoODBC::Executar(const std::string& sql, std::string_view passo) {
  if (!Tentar(sql))
    Falha(passo);
}

void TComandoODBC::Preparar(const std::string& sql, std::string_view passo) {
  Fechar();
  std::vector<SQLTCHAR> texto = ParaODBC(sql);
  if (!Ok(SQLPrepare(stmt_, texto.data(), SQL_NTS)))
    Falha(passo);
}

void TComandoODBC::ExecutarCom(const std::vector<TextView>& valores,
                               const std::vector<long long>& tamanhos, std::string_view passo) {
  valores_.resize(valores.size());
  tamanhos_.resize(valores.size());
  for (size_t i = 0; i < valores.size(); ++i) {
    std::vector<SQLTCHAR>& room = valores_[i];
    ValorODBC(valores[i], room);
    if (room.empty())
      room.push_back(0);  // a pointer to bind even for the empty text
    const size_t unidades = valores[i].empty() ? 0 : room.size();
    tamanhos_[i] = static_cast<SQLLEN>(unidades * sizeof(SQLTCHAR));
    const SQLSMALLINT tipo = kLargo ? SQL_WVARCHAR : SQL_VARCHAR;
    if (!Ok(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_TCHAR,
                             tipo, static_cast<SQLULEN>(std::max<long long>(tamanhos[i], 1)), 0,
                             room.data(), static_cast<SQLLEN>(room.size() * sizeof(SQLTCHAR)),
                             &tamanhos_[i])))
      Falha(passo);
  }
  if (!Ok(SQLExecute(stmt_)))
    Falha(passo);
}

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
    valores_[c].assign(larguras_[c] * linhas, SQLTCHAR{0});
    if (!Ok(SQLBindParameter(
            stmt_, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_TCHAR, tipo,
            static_cast<SQLULEN>(std::max<long long>(tamanhos[c], 1)), 0, valores_[c].data(),
            static_cast<SQLLEN>(larguras_[c] * sizeof(SQLTCHAR)), indicadores_[c].data())))
      Falha("ligar os parâmetros");
  }
  return true;
}

void TComandoODBC::AdicionarAoLote(const std::vector<TextView>& valores, std::string_view passo) {
  for (size_t c = 0; c < valores.size(); ++c) {
    SQLTCHAR* destino = valores_[c].data() + noLote_ * larguras_[c];
    size_t unidades = 0;
    if constexpr (kLargo) {
      unidades = valores[c].size();
      std::copy(valores[c].begin(), valores[c].end(), destino);
    } else {
      char* inicio = reinterpret_cast<char*>(destino);
      unidades = static_cast<size_t>(WriteUtf8(valores[c], inicio) - inicio);
    }
    indicadores_[c][noLote_] = static_cast<SQLLEN>(unidades * sizeof(SQLTCHAR));
  }
  if (++noLote_ == linhasDoLote_)
    ExecutarLote(passo);
}

void TComandoODBC::ExecutarLote(std::string_view passo) {
  if (noLote_ == 0)
    return;
  if (noLote_ != linhasDoLote_ &&
      !Ok(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, Atributo(noLote_), 0)))
    Falha(passo);
  processadas_ = 0;
  std::fill(situacoes_.begin(), situacoes_.end(), SQLUSMALLINT{SQL_PARAM_UNUSED});
  const SQLRETURN r = SQLExecute(stmt_);
  if (!Ok(r))
    Falha(passo);
  // A driver may go on past a failed row and still answer SQL_SUCCESS_WITH_INFO.
  for (size_t i = 0; i < noLote_; ++i) {
    if (situacoes_[i] == SQL_PARAM_ERROR || situacoes_[i] == SQL_PARAM_DIAG_UNAVAILABLE) {
      diagnostico_ = conexao_.Diagnosticos(SQL_HANDLE_STMT, stmt_);
      Falha(passo);
    }
  }
  if (processadas_ != 0 && processadas_ < noLote_) {
    diagnostico_ = "o driver inseriu " + std::to_string(processadas_) + " de " +
                   std::to_string(noLote_) + " linhas";
    Falha(passo);
  }
  noLote_ = 0;
}

void TComandoODBC::TiposDeTexto(SQLSMALLINT tipo, std::string_view passo) {
  Fechar();
  if (!Ok(SQLGetTypeInfo(stmt_, tipo)))
    Falha(passo);
}

int TComandoODBC::Colunas(std::string_view passo) {
  SQLSMALLINT n = 0;
  if (!Ok(SQLNumResultCols(stmt_, &n)))
    Falha(passo);
  return n;
}

std::string TComandoODBC::NomeDaColuna(int coluna, std::string_view passo) {
  SQLTCHAR nome[256] = {};
  SQLSMALLINT n = 0;
  SQLSMALLINT tipo = 0;
  SQLULEN tamanho = 0;
  SQLSMALLINT decimais = 0;
  SQLSMALLINT nulo = 0;
  if (!Ok(SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(coluna), nome,
                         static_cast<SQLSMALLINT>(std::size(nome)), &n, &tipo, &tamanho, &decimais,
                         &nulo)))
    Falha(passo);
  return Utf8DoODBC(nome, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(n, 0)),
                                           std::size(nome) - 1));
}

bool TComandoODBC::Proxima(std::string_view passo) {
  const SQLRETURN r = SQLFetch(stmt_);
  if (r == SQL_NO_DATA)
    return false;
  if (!Ok(r))
    Falha(passo);
  return true;
}

Text TComandoODBC::Texto(int coluna, std::string_view passo) {
  // Read in pieces: a description has no length limit. Each piece ends with a zero that is
  // not part of the text.
  constexpr size_t kPedaco = 4096;
  std::vector<SQLTCHAR> texto;
  SQLTCHAR pedaco[kPedaco];
  for (;;) {
    SQLLEN indicador = 0;
    const SQLRETURN r = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(coluna), SQL_C_TCHAR, pedaco,
                                   sizeof pedaco, &indicador);
    if (r == SQL_NO_DATA)
      break;
    if (!Ok(r))
      Falha(passo);
    if (indicador == SQL_NULL_DATA)
      return {};
    // A truncated piece fills the buffer up to its zero; a driver may stop short of a
    // character it would cut, so the zero says where the piece ends.
    size_t unidades =
        static_cast<size_t>(std::find(pedaco, pedaco + kPedaco - 1, SQLTCHAR{0}) - pedaco);
    if (indicador != SQL_NO_TOTAL)
      unidades = std::min(unidades, static_cast<size_t>(indicador) / sizeof(SQLTCHAR));
    texto.insert(texto.end(), pedaco, pedaco + unidades);
    if (r == SQL_SUCCESS)
      break;
  }
  return TextoDoODBC(texto);
}

long long TComandoODBC::Numero(int coluna, std::string_view passo) {
  SQLBIGINT valor = 0;
  SQLLEN indicador = 0;
  if (!Ok(SQLGetData(stmt_, static_cast<SQLUSMALLINT>(coluna), SQL_C_SBIGINT, &valor, 0,
                     &indicador)))
    Falha(passo);
  return indicador == SQL_NULL_DATA ? -1 : static_cast<long long>(valor);
}

void TComandoODBC::Fechar() {
  SQLFreeStmt(stmt_, SQL_CLOSE);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
}

}  // namespace rolvane::output
