#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/history_entries.h"
#include "output/odbc_connection.h"
#include "output/read_back.h"
#include "output/saida_odbc.h"
#include "output/sql_identifier.h"

namespace rolvane::output {
namespace {

std::string Maiusculas(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
  }
  return s;
}

// A text type the DBMS offers (SQLGetTypeInfo): its name, its largest length, and whether it
// takes a length when a column is created.
struct TTipoTexto {
  std::string nome;
  long long maximo = 0;
  bool comTamanho = false;
};

// Codes and segments fit in a short text; a description may run long.
constexpr long long kCurta = 255;
constexpr long long kLonga = 4000;
constexpr long long kBytesPorLote = 4LL << 20;

class TSaidaODBC : public TSaida {
 public:
  // Connects at once, so that a wrong string or an unreachable server fails before the
  // download; the transaction waits for the entries.
  TSaidaODBC(const std::string& conexao, const std::optional<std::string>& tabela,
             const std::string& padrao, bool digitos, int64_t prazo)
      : digitos_(digitos), conexao_(std::make_unique<TConexaoODBC>(conexao, prazo)) {
    aspas_ = conexao_->Info(SQL_IDENTIFIER_QUOTE_CHAR);
    if (aspas_ == " ")
      aspas_.clear();  // the DBMS quotes no identifier
    tabela_ = tabela ? NomeDeTabelaEntre(*tabela, aspas_, aspas_) : padrao;
    ddlNaTransacao_ = conexao_->InfoCurta(SQL_TXN_CAPABLE) == SQL_TC_ALL;
    TComandoODBC sessao(*conexao_);
    const std::string n = std::to_string(prazo);
    switch (conexao_->Familia()) {
      case TFamiliaSGBD::PostgreSQL:
        // The texts cross as UTF-8 whatever the database's encoding and the locale: psqlODBC
        // takes the database's own otherwise, and double-encodes accents into a LATIN1 one.
        sessao.Executar("SET client_encoding TO 'UTF8'", "pedir UTF-8 ao banco");
        sessao.Executar("SET lock_timeout = '" + n + "s'", "pôr o prazo da espera");
        break;
      case TFamiliaSGBD::MySQL:
        // utf8mb4 is asked for in the connection string: MariaDB's driver refuses SET NAMES.
        sessao.Executar(
            "SET SESSION innodb_lock_wait_timeout = " + n + ", lock_wait_timeout = " + n,
            "pôr o prazo da espera");
        break;
      default:
        break;
    }
  }

  // Without Confirmar: rolled back, and a table this load created dropped again where the
  // DBMS commits DDL on its own (MariaDB, MySQL).
  ~TSaidaODBC() override {
    if (!criada_)
      return;
    conexao_->Desfazer();
    if (ddlNaTransacao_)
      return;
    try {
      TComandoODBC drop(*conexao_);
      drop.Tentar("DROP TABLE " + tabela_);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the failure being reported matters more
    }
  }
  TSaidaODBC(const TSaidaODBC&) = delete;
  TSaidaODBC& operator=(const TSaidaODBC&) = delete;

  TAnteriores LerAnteriores() override {
    Abrir();
    TAnteriores anteriores;
    anteriores.estado = TAnteriores::Estado::Lidas;
    if (!existe_)
      return anteriores;  // a new table: nothing to compare with
    std::array<std::string, 3> nomes;
    for (size_t i = 0; i < 3; ++i) {
      const TColunaODBC* coluna = Coluna(kColunas[i]);
      if (coluna == nullptr) {
        anteriores.estado = TAnteriores::Estado::Ilegiveis;
        anteriores.motivo = "a tabela " + tabela_ + " não tem a coluna " + kColunas[i];
        return anteriores;
      }
      nomes[i] = Aspas(coluna->nome);
    }
    TComandoODBC select(*conexao_);
    const std::string passo = "ler as linhas de " + tabela_;
    // MariaDB and MySQL lock the rows read, and the gaps between them, until the commit.
    select.Executar("SELECT " + nomes[0] + ", " + nomes[1] + ", " + nomes[2] + " FROM " + tabela_ +
                        (conexao_->Familia() == TFamiliaSGBD::MySQL ? " FOR UPDATE" : ""),
                    passo);
    while (select.Proxima(passo)) {
      TEntradaGravada e;
      e.CEST = select.Texto(1, passo);
      e.NCM = select.Texto(2, passo);
      e.Descricao = select.Texto(3, passo);
      anteriores.entradas.push_back(std::move(e));
    }
    return anteriores;
  }

  void GravarHistorico(const THistorico& linhas) override {
    TValoresDaCarga valores(linhas, digitos_);
    Carregar(valores);
  }

  void Gravar(const TEntradas& entradas) override {
    TValoresDaCarga valores(entradas, digitos_);
    Carregar(valores);
  }

  void Confirmar() override {
    conexao_->Confirmar();
    criada_ = false;
  }

 private:
  // In the transaction: the table created with the load's fields when missing (the
  // description a long text) or its columns checked, before anything is deleted, to be just
  // those and of text types wide enough; emptied; filled with the load's rows, with bound
  // parameters; and read back, to be what was sent byte for byte. Not committed.
  void Carregar(TValoresDaCarga& carga) {
    const std::vector<std::string>& campos = carga.Campos();
    const size_t linhas = carga.Linhas();
    Abrir();
    std::vector<std::string> queremos(campos.size());
    std::transform(campos.begin(), campos.end(), queremos.begin(), Maiusculas);
    std::vector<TextView> valores(campos.size());
    std::vector<long long> tamanhos(campos.size(), 1);
    std::vector<long long> caracteres(campos.size(), 0);
    for (size_t i = 0; i < linhas; ++i) {
      carga.Da(i, valores);
      for (size_t c = 0; c < valores.size(); ++c) {
        tamanhos[c] = std::max(tamanhos[c], BytesUtf8(valores[c]));
        caracteres[c] = std::max(caracteres[c], Caracteres(valores[c]));
      }
    }
    std::vector<std::string> nomes;
    std::vector<TColunaConferida> conferidas;
    if (!existe_) {
      Criar(tamanhos, campos, carga.Longa());
      criada_ = true;
      nomes = campos;
      for (const std::string& c : campos)
        conferidas.push_back({c, {}});
    } else {
      ConferirColunas(queremos, caracteres);
      for (const std::string& q : queremos) {
        const TColunaODBC& coluna = *Coluna(q);
        nomes.push_back(Aspas(coluna.nome));
        conferidas.push_back({coluna.nome, NomeDoTipo(coluna)});
      }
    }
    TComandoODBC comando(*conexao_);
    comando.Executar("DELETE FROM " + tabela_, "apagar as linhas de " + tabela_);
    std::string lista;
    std::string marcas;
    for (size_t i = 0; i < nomes.size(); ++i) {
      lista += (i > 0 ? ", " : "") + nomes[i];
      marcas += i > 0 ? ", ?" : "?";
    }
    comando.Preparar("INSERT INTO " + tabela_ + " (" + lista + ") VALUES (" + marcas + ")",
                     "preparar a inserção em " + tabela_);
    const std::string passo = "inserir em " + tabela_;
    // Arrays of rows of about 4 MiB each, where the driver takes them.
    long long largura = 0;
    for (const long long t : tamanhos)
      largura += (t + 1) * static_cast<long long>(sizeof(SQLTCHAR));
    const size_t porLote =
        static_cast<size_t>(std::clamp<long long>(kBytesPorLote / largura, 1, 1000));
    const bool lote = porLote > 1 && comando.IniciarLote(porLote, tamanhos);
    TLinhasUtf8 enviadas(campos.size());
    size_t primeira = 0;  // the first row of the array being filled
    const TNomeDaLinha nomeDaLinha = {
        [&](size_t k) { return EntradaDaLinha(enviadas, primeira + k); },
        [&](std::string_view bytes) {
          for (size_t r = primeira; r < enviadas.Linhas(); ++r) {
            for (size_t c = 0; c < enviadas.Campos(); ++c) {
              if (enviadas.At(r, c).find(bytes) != std::string_view::npos)
                return EntradaDaLinha(enviadas, r);
            }
          }
          return std::string();
        },
        [&](size_t limite) {
          for (size_t r = primeira; r < enviadas.Linhas(); ++r) {
            for (size_t c = 0; c < enviadas.Campos(); ++c) {
              if (static_cast<size_t>(Caracteres(Utf8ToText(enviadas.At(r, c)))) > limite)
                return EntradaDaLinha(enviadas, r);
            }
          }
          return std::string();
        }};
    for (size_t i = 0; i < linhas; ++i) {
      carga.Da(i, valores);
      enviadas.Adicionar(valores);
      if (lote) {
        primeira = i - comando.NoLote();
        comando.AdicionarAoLote(valores, passo, nomeDaLinha);
      } else {
        comando.ExecutarCom(valores, tamanhos, passo, EntradaDaLinha(enviadas, i));
      }
    }
    if (lote) {
      primeira = linhas - comando.NoLote();
      comando.ExecutarLote(passo, nomeDaLinha);
    }
    Reler(lista, enviadas, conferidas);
  }

  // What the table holds now, inside the transaction, against what was sent.
  void Reler(const std::string& lista, const TLinhasUtf8& enviadas,
             const std::vector<TColunaConferida>& colunas) {
    TComandoODBC select(*conexao_);
    const std::string passo = "conferir o que foi gravado em " + tabela_;
    select.Executar("SELECT " + lista + " FROM " + tabela_, passo);
    TLinhasUtf8 lidas(enviadas.Campos());
    const int n = static_cast<int>(enviadas.Campos());
    while (select.Proxima(passo)) {
      for (int c = 1; c <= n; ++c)
        lidas.Campo(select.Bytes(c, passo));
    }
    if (const auto diferenca = DiferencaNaReleitura(enviadas, lidas, colunas))
      conexao_->Falhou(passo, *diferenca + "; nada foi gravado, a tabela ficou como estava");
  }

  static constexpr std::array<const char*, 3> kColunas = {"CEST", "NCM", "CONTEUDO"};

  // Once: starts the deadline, looks at the table's columns, opens the transaction and
  // locks the table against other writers until the commit, so that the rows compared are
  // the rows replaced.
  void Abrir() {
    if (aberta_)
      return;
    aberta_ = true;
    conexao_->IniciarPrazo();
    // Looked at before the transaction: where the table is missing, the failed statement
    // would abort a PostgreSQL transaction.
    {
      TComandoODBC probe(*conexao_);
      if (probe.Tentar("SELECT * FROM " + tabela_ + " WHERE 1 = 0")) {
        const int n = probe.Colunas("ler as colunas de " + tabela_);
        existe_ = true;
        for (int c = 1; c <= n; ++c)
          colunas_.push_back(probe.DescreverColuna(c, "ler as colunas de " + tabela_));
      } else if (DiagnosticoDePrazo(probe.Diagnostico())) {
        probe.Falha("ler a tabela " + tabela_);  // held by another program: no missing table
      } else {
        sondagem_ = probe.Diagnostico();
      }
    }
    conexao_->IniciarTransacao();
    if (!existe_)
      return;
    TComandoODBC trava(*conexao_);
    const std::string passo = "esperar pela tabela " + tabela_;
    switch (conexao_->Familia()) {
      case TFamiliaSGBD::PostgreSQL:
        // Other writers wait; readers do not.
        trava.Executar("LOCK TABLE " + tabela_ + " IN EXCLUSIVE MODE", passo);
        break;
      case TFamiliaSGBD::SQLite:
        // A write that changes nothing takes the database's write lock now.
        trava.Executar("DELETE FROM " + tabela_ + " WHERE 1 = 0", passo);
        break;
      default:
        break;  // MariaDB and MySQL: the locking read of the old rows
    }
  }

  std::string Aspas(const std::string& nome) const {
    if (aspas_.empty())
      return nome;
    std::string out = aspas_;
    for (const char c : nome) {
      out += c;
      if (aspas_.size() == 1 && c == aspas_[0])
        out += c;
    }
    return out + aspas_;
  }

  const TColunaODBC* Coluna(const std::string& maiuscula) const {
    for (const TColunaODBC& c : colunas_) {
      if (Maiusculas(c.nome) == maiuscula)
        return &c;
    }
    return nullptr;
  }

  static bool DeTexto(SQLSMALLINT tipo) {
    switch (tipo) {
      case SQL_CHAR:
      case SQL_VARCHAR:
      case SQL_LONGVARCHAR:
      case SQL_WCHAR:
      case SQL_WVARCHAR:
      case SQL_WLONGVARCHAR:
        return true;
      default:
        return false;
    }
  }

  static bool Longo(SQLSMALLINT tipo) {
    return tipo == SQL_LONGVARCHAR || tipo == SQL_WLONGVARCHAR;
  }

  // "varchar(12)", "int8": the DBMS's name, with the length of a text that has one.
  static std::string NomeDoTipo(const TColunaODBC& c) {
    std::string nome = c.nomeDoTipo;
    if (nome.empty()) {
      nome = "de tipo SQL ";
      nome += std::to_string(c.tipo);
    }
    if (DeTexto(c.tipo) && !Longo(c.tipo) && c.tamanho > 0 && nome.find('(') == std::string::npos) {
      nome += '(';
      nome += std::to_string(c.tamanho);
      nome += ')';
    }
    return nome;
  }

  void ConferirColunas(const std::vector<std::string>& queremos,
                       const std::vector<long long>& caracteres) const {
    std::vector<std::string> temos;
    for (const TColunaODBC& c : colunas_)
      temos.push_back(Maiusculas(c.nome));
    std::vector<std::string> ordenadas = queremos;
    std::sort(temos.begin(), temos.end());
    std::sort(ordenadas.begin(), ordenadas.end());
    if (temos != ordenadas) {
      auto lista = [](const std::vector<std::string>& nomes) {
        std::string s;
        for (const std::string& n : nomes)
          s += (s.empty() ? "" : ", ") + n;
        return s;
      };
      std::vector<std::string> nomes;
      for (const TColunaODBC& c : colunas_)
        nomes.push_back(c.nome);
      conexao_->Falhou("conferir a tabela " + tabela_, "ela tem as colunas (" + lista(nomes) +
                                                           "), não (" + lista(queremos) +
                                                           "); nada foi apagado");
    }
    // A number, a date or a binary column would not keep a code or a text as it is; a
    // short text would cut it. The driver's length of a long text is its own setting, not
    // the column's (psqlODBC says 8190 for PostgreSQL's text), so those are left to the
    // reading back.
    for (size_t q = 0; q < queremos.size(); ++q) {
      const TColunaODBC& c = *Coluna(queremos[q]);
      if (!DeTexto(c.tipo)) {
        conexao_->Falhou("conferir a tabela " + tabela_,
                         "a coluna " + c.nome + " é " + NomeDoTipo(c) +
                             ", que não guarda um texto como ele é (0628 viraria 628): use um "
                             "tipo de texto (varchar, text); nada foi apagado");
      }
      // psqlODBC gives a varchar without a length its MaxVarcharSize, 255 unless set: that
      // one is left to the insert, which names a row too long for a real varchar(255).
      const bool semTamanho =
          conexao_->Familia() == TFamiliaSGBD::PostgreSQL && c.tamanho == kCurta;
      if (!Longo(c.tipo) && !semTamanho && c.tamanho > 0 &&
          static_cast<long long>(c.tamanho) < caracteres[q]) {
        conexao_->Falhou("conferir a tabela " + tabela_,
                         "a coluna " + c.nome + " é " + NomeDoTipo(c) +
                             ", curta para o texto mais longo da página, de " +
                             std::to_string(caracteres[q]) + " caracteres; nada foi apagado");
      }
    }
  }

  std::vector<TTipoTexto> Tipos(SQLSMALLINT tipo) {
    std::vector<TTipoTexto> tipos;
    TComandoODBC info(*conexao_);
    const std::string passo = "ler os tipos de texto do banco";
    info.TiposDeTexto(tipo, passo);
    while (info.Proxima(passo)) {
      TTipoTexto t;
      t.nome = TextToUtf8(info.Texto(1, passo));
      t.maximo = info.Numero(3, passo);
      t.comTamanho = !info.Texto(6, passo).empty();
      if (!t.nome.empty())
        tipos.push_back(std::move(t));
    }
    return tipos;
  }

  // The first type of the kinds given that holds `tamanho` characters and takes a length.
  std::optional<TTipoTexto> ComTamanho(long long tamanho) {
    for (const SQLSMALLINT tipo : {SQLSMALLINT{SQL_WVARCHAR}, SQLSMALLINT{SQL_VARCHAR}}) {
      for (const TTipoTexto& t : Tipos(tipo)) {
        if (t.comTamanho && t.maximo >= tamanho)
          return t;
      }
    }
    return std::nullopt;
  }

  // The first long text that holds `tamanho`, else the longest there is: what a driver
  // reports is its own setting more than the DBMS's limit (psqlODBC says 8190 for
  // PostgreSQL's text), and a text the DBMS cannot hold fails the insert, not the data.
  std::optional<TTipoTexto> Longo(long long tamanho) {
    std::optional<TTipoTexto> maior;
    for (const SQLSMALLINT tipo : {SQLSMALLINT{SQL_WLONGVARCHAR}, SQLSMALLINT{SQL_LONGVARCHAR}}) {
      for (const TTipoTexto& t : Tipos(tipo)) {
        if (t.maximo <= 0 || t.maximo >= tamanho)
          return t;
        if (!maior || t.maximo > maior->maximo)
          maior = t;
      }
    }
    return maior;
  }

  // A column's type: a short text of 255 for codes and segments, 4000 for a description where
  // the DBMS's text with a length reaches that (SQL Server, Oracle), else its long text
  // (PostgreSQL's text, MariaDB's mediumtext), and the longest it has when the entries need
  // more.
  std::string TipoDaColuna(bool longa, long long precisa) {
    const long long alvo = std::max(precisa, longa ? kLonga : kCurta);
    if (auto t = ComTamanho(alvo); t && (!longa || alvo <= kLonga))
      return t->nome + "(" + std::to_string(alvo) + ")";
    if (auto t = Longo(precisa))
      return t->nome;
    if (auto t = ComTamanho(precisa))
      return t->nome + "(" + std::to_string(t->maximo) + ")";
    conexao_->Falhou("criar a tabela " + tabela_, "o banco não tem um tipo de texto para " +
                                                      std::to_string(precisa) + " caracteres");
  }

  // A text's length in UTF-8 bytes: never fewer than its characters or UTF-16 units,
  // whatever a type or a parameter counts.
  static long long Caracteres(TextView texto) {
    long long n = 0;
    for (const char16_t u : texto)
      n += (u >= 0xDC00 && u <= 0xDFFF) ? 0 : 1;
    return n;
  }

  static long long BytesUtf8(TextView texto) {
    long long bytes = 0;
    for (const char16_t u : texto)
      bytes += u < 0x80 ? 1 : (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) ? 2 : 3;
    return bytes;
  }

  void Criar(const std::vector<long long>& precisa, const std::vector<std::string>& colunas,
             size_t longa) {
    std::string sql = "CREATE TABLE " + tabela_ + " (";
    for (size_t c = 0; c < colunas.size(); ++c)
      sql += (c > 0 ? ", " : "") + colunas[c] + " " + TipoDaColuna(c == longa, precisa[c]);
    sql += ")";
    // Not the database's default character set, which may be latin1 or utf8mb3; binary
    // collation, so that no two texts are the same to it that are not the same.
    if (conexao_->Familia() == TFamiliaSGBD::MySQL)
      sql += " CHARACTER SET utf8mb4 COLLATE utf8mb4_bin";
    TComandoODBC criar(*conexao_);
    if (!criar.Tentar(sql)) {
      conexao_->Falhou("criar a tabela " + tabela_,
                       criar.Diagnostico() + " (ao ler a tabela: " + sondagem_ + ")");
    }
  }

  bool digitos_;
  bool aberta_ = false;
  std::unique_ptr<TConexaoODBC> conexao_;
  std::string aspas_;   // the DBMS's quote character, empty when it has none
  std::string tabela_;  // the table as statements name it
  bool existe_ = false;
  bool criada_ = false;               // by this load, and not yet committed
  bool ddlNaTransacao_ = false;       // a rollback undoes a CREATE TABLE too
  std::vector<TColunaODBC> colunas_;  // the existing table's columns
  std::string sondagem_;              // why the table could not be read, when it could not
};

}  // namespace

std::unique_ptr<TSaida> SaidaODBC(const std::string& conexao,
                                  const std::optional<std::string>& tabela,
                                  const std::string& padrao, bool digitos, int64_t prazo) {
  return std::make_unique<TSaidaODBC>(conexao, tabela, padrao, digitos, prazo);
}

}  // namespace rolvane::output
