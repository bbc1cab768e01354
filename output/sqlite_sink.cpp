#include <sqlite3.h>

#include <string_view>
#include <vector>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/quoted_name.h"
#include "output/saida_sqlite.h"
#include "output/sql_identifier.h"
#include "platform/error_text.h"
#include "platform/replacement_file.h"

namespace rolvane::output {
namespace {

constexpr int kEspera = 10000;  // ms

// SQLite's reason in Portuguese; its own English words only for an error in the SQL itself
// (a table of another shape), where they name the column.
std::string MotivoSQLite(sqlite3* db) {
  const int sistema = sqlite3_system_errno(db);
  const std::string doSistema =
      sistema != 0 ? " (" + platform::ErrorText(static_cast<unsigned long>(sistema)) + ")" : "";
  switch (sqlite3_errcode(db) & 0xFF) {
    case SQLITE_FULL:
      return "não há espaço no disco";
    case SQLITE_NOTADB:
      return "o arquivo não é um banco SQLite";
    case SQLITE_CORRUPT:
      return "o banco está corrompido";
    case SQLITE_CANTOPEN:
      return "o arquivo não pôde ser aberto" + doSistema;
    case SQLITE_READONLY:
      return "o banco é somente leitura" + doSistema;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "permissão negada";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "o banco ficou ocupado por outro programa por mais de " +
             std::to_string(kEspera / 1000) + " s";
    case SQLITE_IOERR:
      return "erro de entrada e saída no disco" + doSistema;
    case SQLITE_NOMEM:
      return "memória insuficiente";
    case SQLITE_TOOBIG:
      return "um texto é grande demais para o banco";
    case SQLITE_CONSTRAINT:
      return std::string("a tabela recusou uma linha: ") + sqlite3_errmsg(db);
    default:
      return std::string("erro de SQL: ") + sqlite3_errmsg(db);
  }
}

class TSaidaSQLite : public TSaida {
 public:
  TSaidaSQLite(std::string path, const std::string& tabela, bool digitos)
      : path_(std::move(path)),
        aberto_(platform::FollowedPath(path_)),
        nome_(tabela),
        tabela_(TextToUtf8(NomeDeTabelaSQL(tabela, TDialetoSQL::Padrao))),
        digitos_(digitos) {}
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

  TAnteriores LerAnteriores() override {
    Abrir();
    TAnteriores anteriores;
    anteriores.estado = TAnteriores::Estado::Lidas;
    // The schema's own catalogue, and the table's name in it without quotes; SQLite matches
    // names without regard to case, quoted or not.
    const std::vector<std::string_view> partes = PartesDoNomeDeTabela(nome_);
    const std::string catalogo =
        partes.size() > 1 ? TextToUtf8(NomeDeTabelaSQL(partes[0], TDialetoSQL::Padrao)) + "."
                          : std::string();
    sqlite3_stmt* existe = nullptr;
    if (sqlite3_prepare_v2(db_,
                           ("SELECT 1 FROM " + catalogo +
                            "sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE")
                               .c_str(),
                           -1, &existe, nullptr) != SQLITE_OK)
      Falhou();
    const std::string_view nome = partes.back();
    sqlite3_bind_text(existe, 1, nome.data(), static_cast<int>(nome.size()), SQLITE_TRANSIENT);
    const bool tem = sqlite3_step(existe) == SQLITE_ROW;
    sqlite3_finalize(existe);
    if (!tem)
      return anteriores;
    sqlite3_stmt* select = nullptr;
    const std::string sql = "SELECT CEST, NCM, CONTEUDO FROM " + tabela_;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) {
      anteriores.estado = TAnteriores::Estado::Ilegiveis;
      anteriores.motivo = "a tabela '" + nome_ + "' de " + QuotedName(path_) +
                          " não tem as colunas " + "CEST, NCM e CONTEUDO";
      return anteriores;
    }
    auto texto = [&](int coluna) {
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
    if (r != SQLITE_DONE)
      Falhou();
    return anteriores;
  }

  void Gravar(const TEntradas& entradas) override {
    Abrir();
    try {
      Preencher(entradas);
      Executar("COMMIT");
      emTransacao_ = false;
    } catch (...) {
      Desfazer();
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
    if (sqlite3_open_v2(aberto_.c_str(), &db_, kAbertura | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      Falhou();
    // Another program reading the table holds it briefly; wait for it rather than fail.
    sqlite3_busy_timeout(db_, kEspera);
    try {
      Executar("BEGIN IMMEDIATE");
    } catch (...) {
      Desfazer();
      throw;
    }
    emTransacao_ = true;
  }

  void PreencherHistorico(const THistorico& linhas) {
    const std::string& tabela = tabela_;
    std::string colunas;
    std::string parametros;
    for (size_t i = 0; i < kCamposHistorico.size(); ++i) {
      colunas += (i > 0 ? ", " : "") + std::string(kCamposHistorico[i]);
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
        campos[2] = SemPontos(campos[2], cestRoom);
        campos[3] = SemPontos(campos[3], ncmRoom);
      }
      for (size_t i = 0; i < campos.size(); ++i)
        Ligar(static_cast<int>(i + 1), campos[i]);
      if (sqlite3_step(insert_) != SQLITE_DONE)
        Falhou();
      sqlite3_reset(insert_);
    }
  }

  void Preencher(const TEntradas& entradas) {
    const bool segmento = entradas.ComSegmento();
    Executar("CREATE TABLE IF NOT EXISTS " + tabela_ + " (CEST TEXT, NCM TEXT, CONTEUDO TEXT" +
             (segmento ? ", SEGMENTO TEXT)" : ")"));
    Executar("DELETE FROM " + tabela_);
    const std::string insert =
        "INSERT INTO " + tabela_ +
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

  // After a failure: roll back and close, then open the database once more. After a full
  // disk or an I/O error SQLite leaves the journal hot for the next connection to play back;
  // this one does it now, so the old rows are back and no journal is left when the run ends.
  void Desfazer() noexcept {
    if (insert_ != nullptr)
      sqlite3_finalize(insert_);
    insert_ = nullptr;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    emTransacao_ = false;
    sqlite3_close(db_);
    db_ = nullptr;
    sqlite3* again = nullptr;
    if (sqlite3_open_v2(aberto_.c_str(), &again, kAbertura, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(again, kEspera);
      sqlite3_exec(again, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    sqlite3_close(again);
  }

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
    throw EFalhaError("não foi possível gravar no banco SQLite " + QuotedName(path_) + ": " +
                      (db_ != nullptr ? MotivoSQLite(db_) : std::string("memória insuficiente")));
  }

  // The links of the path were followed under the shared-folder rule, so none is left for
  // SQLite to follow: one put there since is refused, not written through.
  static constexpr int kAbertura = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;

  std::string path_;    // as given: the messages name it
  std::string aberto_;  // the database file, without links
  std::string nome_;    // as given
  std::string tabela_;  // quoted, so a keyword names a table too
  bool digitos_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  bool emTransacao_ = false;
};

}  // namespace

std::unique_ptr<TSaida> SaidaSQLite(const std::string& path, const std::string& tabela,
                                    bool digitos) {
  return std::make_unique<TSaidaSQLite>(path, tabela, digitos);
}

}  // namespace rolvane::output
