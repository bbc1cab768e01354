/*
 * Reads and replaces one table of a SQLite database within a single write transaction. Whichever
 * public method runs first opens the database through Abrir and takes the write lock, so rows read
 * by LerAnteriores cannot be changed by another writer before the new ones go in. Gravar and
 * GravarHistorico empty the table, refill it and end the transaction, with COMMIT or, on any
 * exception, ROLLBACK. The transaction begins only when the database is opened, so an object
 * serves one write. SQLite errors mostly leave through Falhou as a CliError.
 */
#include <sqlite3.h>

#include "cli/cli_error.h"
#include "cli/sink.h"
#include "core/encoding.h"

namespace rolvane::cli {
namespace {

class TSaidaSQLite : public TSaida {
 public:
  TSaidaSQLite(std::string path, const Text& tabela, bool digitos)
      : path_(std::move(path)), tabela_(TextToUtf8(tabela)), digitos_(digitos) {}
  // The order matters: sqlite3_close refuses a connection that still has an unfinalized statement.
  // The rollback applies when LerAnteriores opened the transaction and no write followed.
  ~TSaidaSQLite() override {
    if (insert_ != nullptr)
      sqlite3_finalize(insert_);
    if (emTransacao_)
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (db_ != nullptr)
      sqlite3_close(db_);
  }
  TSaidaSQLite(const TSaidaSQLite&) = delete;
  TSaidaSQLite& operator=(const TSaidaSQLite&) = delete;

  // A table that does not exist yet counts as read, with no entries; one without the three columns
  // comes back as Ilegiveis with the reason in `motivo`. A failure while stepping through the rows
  // throws.
  TAnteriores LerAnteriores() override {
    Abrir();
    TAnteriores anteriores;
    anteriores.estado = TAnteriores::Estado::Lidas;
    sqlite3_stmt* existe = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                           -1, &existe, nullptr) != SQLITE_OK)
      Falhou();
    // Here the table name is a value to compare, so it is bound without the quotation marks the
    // other statements put around it.
    sqlite3_bind_text(existe, 1, tabela_.c_str(), -1, SQLITE_TRANSIENT);
    const bool tem = sqlite3_step(existe) == SQLITE_ROW;
    sqlite3_finalize(existe);
    if (!tem)
      return anteriores;
    sqlite3_stmt* select = nullptr;
    const std::string sql = "SELECT CEST, NCM, CONTEUDO FROM \"" + tabela_ + "\"";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) {
      anteriores.estado = TAnteriores::Estado::Ilegiveis;
      anteriores.motivo = "a tabela '" + tabela_ + "' de '" + path_ + "' não tem as colunas " +
                          "CEST, NCM e CONTEUDO";
      return anteriores;
    }
    auto texto = [&](int coluna) {
      // sqlite3_column_text comes before sqlite3_column_bytes so that the length is that of the
      // UTF-8 form. A NULL column gives a null pointer and is read as empty text.
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(select, coluna));
      return bytes == nullptr
                 ? Text()
                 : Utf8ToText(std::string_view(
                       bytes, static_cast<size_t>(sqlite3_column_bytes(select, coluna))));
    };
    int r = 0;
    while ((r = sqlite3_step(select)) == SQLITE_ROW)
      anteriores.entradas.push_back({texto(0), texto(1), texto(2)});
    sqlite3_finalize(select);
    // The loop also ends on an error; without this check a half-read table would pass for the
    // whole of it.
    if (r != SQLITE_DONE)
      Falhou();
    return anteriores;
  }

  void Gravar(const TEntradas& entradas) override {
    Abrir();
    try {
      Preencher(entradas);
      // COMMIT stays inside the try, so a commit that fails is rolled back like a failed insert.
      Executar("COMMIT");
      emTransacao_ = false;
    } catch (...) {
      // The rollback brings back the rows that DELETE removed. Its own result is ignored so that
      // the first error is the one rethrown, and clearing the flag keeps the destructor from
      // rolling back again.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      emTransacao_ = false;
      throw;
    }
  }

  void GravarHistorico(const THistorico& linhas) override {
    Abrir();
    try {
      PreencherHistorico(linhas);
      Executar("COMMIT");
      emTransacao_ = false;
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      emTransacao_ = false;
      throw;
    }
  }

 private:
  // Once: opens the database and its write transaction.
  void Abrir() {
    if (db_ != nullptr)
      return;
    // A failed open usually still leaves a handle in db_, which Falhou needs for the message and
    // the destructor closes.
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      Falhou();
    // Another program reading the table holds it briefly; wait for it rather than fail.
    sqlite3_busy_timeout(db_, 10000);
    // IMMEDIATE takes the write lock now rather than at the first write, so the wait set above
    // happens here, before anything is read.
    Executar("BEGIN IMMEDIATE");
    emTransacao_ = true;
  }

  void PreencherHistorico(const THistorico& linhas) {
    const std::string tabela = "\"" + tabela_ + "\"";
    std::string colunas;
    std::string parametros;
    for (size_t i = 0; i < kCamposHistorico.size(); ++i) {
      colunas += (i > 0 ? ", " : "") + std::string(kCamposHistorico[i]);
      // Numbered from 1 to match Ligar: three fields would give "?1, ?2, ?3".
      parametros += (i > 0 ? ", ?" : "?") + std::to_string(i + 1);
    }
    std::string criar;
    for (size_t i = 0; i < kCamposHistorico.size(); ++i)
      criar += (i > 0 ? ", " : "") + std::string(kCamposHistorico[i]) + " TEXT";
    Executar("CREATE TABLE IF NOT EXISTS " + tabela + " (" + criar + ")");
    Executar("DELETE FROM " + tabela);
    const std::string insert =
        "INSERT INTO " + tabela + " (" + colunas + ") VALUES (" + parametros + ")";
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK)
      Falhou();
    Text cestRoom;
    Text ncmRoom;
    for (const TLinhaHistorico& linha : linhas) {
      auto campos = CamposDe(linha);
      if (digitos_) {
        // Each field has its own buffer, declared outside the loop, because both results are still
        // in use when the binding loop below runs.
        campos[2] = SemPontos(campos[2], cestRoom);
        campos[3] = SemPontos(campos[3], ncmRoom);
      }
      for (size_t i = 0; i < campos.size(); ++i)
        Ligar(static_cast<int>(i + 1), campos[i]);
      if (sqlite3_step(insert_) != SQLITE_DONE)
        Falhou();
      // A stepped statement must be reset before new values can be bound for the next row.
      sqlite3_reset(insert_);
    }
  }

  void Preencher(const TEntradas& entradas) {
    // The name is a checked identifier; quoted all the same, so a keyword works too.
    const std::string tabela = "\"" + tabela_ + "\"";
    const bool segmento = entradas.ComSegmento();
    // An existing table keeps the columns it has. If it lacks one that the INSERT names, preparing
    // that statement fails and the rollback restores the old rows.
    Executar("CREATE TABLE IF NOT EXISTS " + tabela + " (CEST TEXT, NCM TEXT, CONTEUDO TEXT" +
             (segmento ? ", SEGMENTO TEXT)" : ")"));
    Executar("DELETE FROM " + tabela);
    const std::string insert =
        "INSERT INTO " + tabela +
        (segmento ? " (CEST, NCM, CONTEUDO, SEGMENTO) VALUES (?1, ?2, ?3, ?4)"
                  : " (CEST, NCM, CONTEUDO) VALUES (?1, ?2, ?3)");
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK)
      Falhou();
    const size_t count = entradas.Count();
    Text cestRoom;
    Text ncmRoom;
    for (size_t i = 0; i < count; ++i) {
      const TEntradaRef e = entradas.At(i);
      Ligar(1, digitos_ ? SemPontos(e.CEST, cestRoom) : e.CEST);
      Ligar(2, digitos_ ? SemPontos(e.NCM, ncmRoom) : e.NCM);
      Ligar(3, e.Descricao);
      if (segmento)
        Ligar(4, e.Segmento);
      if (sqlite3_step(insert_) != SQLITE_DONE)
        Falhou();
      sqlite3_reset(insert_);
    }
  }

  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because `utf8` is gone
  // when this returns.
  void Ligar(int index, TextView text) {
    const std::string utf8 = TextToUtf8(text);
    if (sqlite3_bind_text64(insert_, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK)
      Falhou();
  }

  void Executar(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      Falhou();
  }

  [[noreturn]] void Falhou() const {
    // A null handle after sqlite3_open_v2 means that SQLite could not allocate the connection.
    const char* why = db_ != nullptr ? sqlite3_errmsg(db_) : "sem memória";
    throw CliError(std::string(kPrograma) + ": não foi possível gravar no banco SQLite '" + path_ +
                   "': " + why);
  }

  std::string path_;
  std::string tabela_;
  bool digitos_;
  sqlite3* db_ = nullptr;
  // Held as a member so that the destructor finalizes it even when a row throws halfway.
  sqlite3_stmt* insert_ = nullptr;
  bool emTransacao_ = false;
};

}  // namespace

std::unique_ptr<TSaida> SaidaSQLite(const std::string& path, const Text& tabela, bool digitos) {
  return std::make_unique<TSaidaSQLite>(path, tabela, digitos);
}

}  // namespace rolvane::cli
