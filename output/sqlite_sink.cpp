#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/history_entries.h"
#include "core/quoted_name.h"
#include "output/read_back.h"
#include "output/saida_sqlite.h"
#include "output/sql_identifier.h"
#include "platform/error_text.h"
#include "platform/replacement_file.h"

namespace rolvane::output {
namespace {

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
      return "o banco está ocupado por outro programa";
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
  TSaidaSQLite(std::string path, const std::string& tabela, bool digitos, int64_t prazo)
      : path_(std::move(path)),
        aberto_(platform::FollowedPath(path_)),
        nome_(tabela),
        tabela_(TextToUtf8(NomeDeTabelaSQL(tabela, TDialetoSQL::Padrao))),
        digitos_(digitos),
        prazo_(prazo) {}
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
    TValoresDaCarga valores(entradas, digitos_);
    Carregar(valores);
  }

  void GravarHistorico(const THistorico& linhas) override {
    TValoresDaCarga valores(linhas, digitos_);
    Carregar(valores);
  }

  void Confirmar() override {
    try {
      Executar("COMMIT");
      emTransacao_ = false;
    } catch (...) {
      Desfazer();
      throw;
    }
  }

 private:
  // Once: opens the database and its write transaction, which no other writer shares until
  // the commit: the rows read for the comparison are the rows replaced.
  void Abrir() {
    if (db_ != nullptr)
      return;
    if (sqlite3_open_v2(aberto_.c_str(), &db_, kAbertura | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      Falhou();
    // Another program reading the table holds it briefly; wait for it, up to the deadline.
    sqlite3_busy_timeout(db_, static_cast<int>(std::min<int64_t>(prazo_, 86400) * 1000));
    inicio_ = std::chrono::steady_clock::now();
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      const std::string motivo = Motivo();
      sqlite3_close(db_);
      db_ = nullptr;
      Falhou(motivo);
    }
    emTransacao_ = true;
  }

  // The table created when missing, its columns checked (before anything is deleted),
  // emptied, filled with the load's rows, and read back: what the
  // table holds must be what was sent, byte for byte, or all is rolled back. Not committed.
  void Carregar(TValoresDaCarga& carga) {
    const std::vector<std::string>& campos = carga.Campos();
    Abrir();
    try {
      std::string criar;
      std::string colunas;
      std::string parametros;
      for (size_t i = 0; i < campos.size(); ++i) {
        criar += (i > 0 ? ", " : "") + campos[i] + " TEXT";
        colunas += (i > 0 ? ", " : "") + campos[i];
        parametros += (i > 0 ? ", ?" : "?") + std::to_string(i + 1);
      }
      Executar("CREATE TABLE IF NOT EXISTS " + tabela_ + " (" + criar + ")");
      const std::vector<TColunaConferida> tipos = ConferirColunas(campos);
      Executar("DELETE FROM " + tabela_);
      const std::string insert =
          "INSERT INTO " + tabela_ + " (" + colunas + ") VALUES (" + parametros + ")";
      if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK)
        Falhou();
      TLinhasUtf8 enviadas(campos.size());
      std::vector<TextView> valores(campos.size());
      for (size_t i = 0; i < carga.Linhas(); ++i) {
        carga.Da(i, valores);
        const size_t antes = enviadas.Linhas();
        enviadas.Adicionar(valores);
        for (size_t c = 0; c < valores.size(); ++c) {
          const std::string_view utf8 = enviadas.At(antes, c);
          if (sqlite3_bind_text64(insert_, static_cast<int>(c + 1), utf8.data(), utf8.size(),
                                  SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
            Falhou();
        }
        if (sqlite3_step(insert_) != SQLITE_DONE) {
          // A row the table refused is named; a full disk is no row's fault.
          const int codigo = sqlite3_errcode(db_) & 0xFF;
          if (codigo == SQLITE_CONSTRAINT || codigo == SQLITE_MISMATCH || codigo == SQLITE_TOOBIG)
            Falhou(Motivo() + " (" + EntradaDaLinha(enviadas, antes) + ")");
          Falhou();
        }
        sqlite3_reset(insert_);
        sqlite3_clear_bindings(insert_);
      }
      sqlite3_finalize(insert_);
      insert_ = nullptr;
      Reler(colunas, enviadas, tipos);
    } catch (...) {
      Desfazer();
      throw;
    }
  }

  // The declared type of each column (PRAGMA table_info): one of numeric affinity would turn
  // 0628 into 628, so it fails before anything is deleted. A table without one of the
  // columns fails at the insert, which names it.
  std::vector<TColunaConferida> ConferirColunas(const std::vector<std::string>& campos) {
    const std::vector<std::string_view> partes = PartesDoNomeDeTabela(nome_);
    const std::string esquema =
        partes.size() > 1 ? TextToUtf8(NomeDeTabelaSQL(partes[0], TDialetoSQL::Padrao)) + "."
                          : std::string();
    const std::string nome = TextToUtf8(NomeDeTabelaSQL(partes.back(), TDialetoSQL::Padrao));
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db_, ("PRAGMA " + esquema + "table_info(" + nome + ")").c_str(), -1,
                           &info, nullptr) != SQLITE_OK)
      Falhou();
    std::vector<TColunaConferida> tipos(campos.size());
    for (size_t c = 0; c < campos.size(); ++c)
      tipos[c].nome = campos[c];
    while (sqlite3_step(info) == SQLITE_ROW) {
      const auto* coluna = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
      const auto* tipo = reinterpret_cast<const char*>(sqlite3_column_text(info, 2));
      for (TColunaConferida& t : tipos) {
        if (coluna != nullptr && sqlite3_stricmp(coluna, t.nome.c_str()) == 0)
          t.tipo = tipo != nullptr ? tipo : "";
      }
    }
    sqlite3_finalize(info);
    for (const TColunaConferida& t : tipos) {
      if (!AfinidadeDeTexto(t.tipo)) {
        Falhou("a coluna " + t.nome + " da tabela '" + nome_ + "' é " + t.tipo +
               ", que não guarda um texto como ele é (0628 viraria 628): use TEXT; nada foi "
               "apagado");
      }
    }
    return tipos;
  }

  // SQLite's rules for a declared type: INT gives integers, CHAR, CLOB or TEXT texts, BLOB
  // or no type the value as it came, anything else numbers.
  static bool AfinidadeDeTexto(const std::string& tipo) {
    std::string t;
    for (const char ch : tipo)
      t += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    if (t.find("INT") != std::string::npos)
      return false;
    return t.empty() || t.find("CHAR") != std::string::npos ||
           t.find("CLOB") != std::string::npos || t.find("TEXT") != std::string::npos ||
           t.find("BLOB") != std::string::npos;
  }

  // What the table holds now, against what was sent.
  void Reler(const std::string& colunas, const TLinhasUtf8& enviadas,
             const std::vector<TColunaConferida>& tipos) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db_, ("SELECT " + colunas + " FROM " + tabela_).c_str(), -1, &select,
                           nullptr) != SQLITE_OK)
      Falhou();
    TLinhasUtf8 lidas(enviadas.Campos());
    const int n = static_cast<int>(enviadas.Campos());
    int r = 0;
    while ((r = sqlite3_step(select)) == SQLITE_ROW) {
      for (int c = 0; c < n; ++c) {
        // As text: a number the column made of a code comes back as its digits.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
        lidas.Campo(
            bytes == nullptr
                ? std::string_view()
                : std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(select, c))));
      }
    }
    sqlite3_finalize(select);
    if (r != SQLITE_DONE)
      Falhou();
    if (const auto diferenca = DiferencaNaReleitura(enviadas, lidas, tipos))
      Falhou("a tabela '" + nome_ + "' não guardou o que foi gravado: " + *diferenca +
             "; nada foi gravado");
  }

  // After a failure: roll back and close. After a full disk or an I/O error SQLite leaves
  // the journal hot for the next connection to play back; one more connection does it now,
  // so the old rows are back and no journal is left when the run ends. It waits briefly: a
  // database another program holds is that program's to put right.
  void Desfazer() noexcept {
    if (insert_ != nullptr)
      sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (db_ == nullptr)
      return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    emTransacao_ = false;
    sqlite3_close(db_);
    db_ = nullptr;
    sqlite3* again = nullptr;
    if (sqlite3_open_v2(aberto_.c_str(), &again, kAbertura, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(again, 1000);
      sqlite3_exec(again, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    sqlite3_close(again);
  }

  void Executar(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      Falhou();
  }

  // SQLite's reason; a busy database names the time it was waited for.
  std::string Motivo() const {
    if (db_ == nullptr)
      return "memória insuficiente";
    const int codigo = sqlite3_errcode(db_) & 0xFF;
    if (codigo == SQLITE_BUSY || codigo == SQLITE_LOCKED) {
      const auto esperou = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::steady_clock::now() - inicio_)
                               .count();
      return esperou > 0
                 ? "o banco ficou ocupado por outro programa por " + std::to_string(esperou) +
                       " s (--prazo-banco " + std::to_string(prazo_) + ")"
                 : std::string("o banco está ocupado por outro programa");
    }
    return MotivoSQLite(db_);
  }

  [[noreturn]] void Falhou() const { Falhou(Motivo()); }

  [[noreturn]] void Falhou(const std::string& motivo) const {
    throw EFalhaError("não foi possível gravar no banco SQLite " + QuotedName(path_) + ": " +
                      motivo);
  }

  // The links of the path were followed under the shared-folder rule, so none is left for
  // SQLite to follow: one put there since is refused, not written through.
  static constexpr int kAbertura = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;

  std::string path_;    // as given: the messages name it
  std::string aberto_;  // the database file, without links
  std::string nome_;    // as given
  std::string tabela_;  // quoted, so a keyword names a table too
  bool digitos_;
  int64_t prazo_;  // s
  std::chrono::steady_clock::time_point inicio_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  bool emTransacao_ = false;
};

}  // namespace

std::unique_ptr<TSaida> SaidaSQLite(const std::string& path, const std::string& tabela,
                                    bool digitos, int64_t prazo) {
  return std::make_unique<TSaidaSQLite>(path, tabela, digitos, prazo);
}

}  // namespace rolvane::output
