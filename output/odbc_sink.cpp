#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/history_entries.h"
#include "output/odbc_connection.h"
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
  TSaidaODBC(const std::string& conexao, const std::optional<std::string>& tabela, bool digitos)
      : digitos_(digitos), conexao_(std::make_unique<TConexaoODBC>(conexao)) {
    aspas_ = conexao_->Info(SQL_IDENTIFIER_QUOTE_CHAR);
    if (aspas_ == " ")
      aspas_.clear();  // the DBMS quotes no identifier
    tabela_ = tabela ? NomeDeTabelaEntre(*tabela, aspas_, aspas_) : "CEST";
    tabelaDada_ = tabela.has_value();
  }

  TAnteriores LerAnteriores() override {
    Abrir();
    TAnteriores anteriores;
    anteriores.estado = TAnteriores::Estado::Lidas;
    if (!existe_)
      return anteriores;  // a new table: nothing to compare with
    std::array<std::string, 3> nomes;
    for (size_t i = 0; i < 3; ++i) {
      const std::string* nome = Coluna(kColunas[i]);
      if (nome == nullptr) {
        anteriores.estado = TAnteriores::Estado::Ilegiveis;
        anteriores.motivo = "a tabela " + tabela_ + " não tem a coluna " + kColunas[i];
        return anteriores;
      }
      nomes[i] = Aspas(*nome);
    }
    TComandoODBC select(*conexao_);
    select.Executar("SELECT " + nomes[0] + ", " + nomes[1] + ", " + nomes[2] + " FROM " + tabela_,
                    "ler as linhas de " + tabela_);
    while (select.Proxima("ler as linhas de " + tabela_)) {
      TEntradaGravada e;
      e.CEST = select.Texto(1, "ler as linhas de " + tabela_);
      e.NCM = select.Texto(2, "ler as linhas de " + tabela_);
      e.Descricao = select.Texto(3, "ler as linhas de " + tabela_);
      anteriores.entradas.push_back(std::move(e));
    }
    return anteriores;
  }

  // The history's rows are no rows of the table in force: their own table unless named.
  void GravarHistorico(const THistorico& linhas) override {
    if (!tabelaDada_)
      tabela_ = "CEST_HISTORICO";
    const std::vector<std::string> campos(kCamposHistorico.begin(), kCamposHistorico.end());
    Text cestRoom;
    Text ncmRoom;
    Carregar(campos, 4, linhas.size(), [&](size_t i, std::vector<TextView>& valores) {
      const auto textos = CamposDe(linhas[i]);
      std::copy(textos.begin(), textos.end(), valores.begin());
      if (digitos_) {
        valores[2] = SemPontos(textos[2], cestRoom);
        valores[3] = SemPontos(textos[3], ncmRoom);
      }
    });
  }

  void Gravar(const TEntradas& entradas) override {
    std::vector<std::string> campos = {"CEST", "NCM", "CONTEUDO"};
    if (entradas.ComSegmento())
      campos.emplace_back("SEGMENTO");
    Text cestRoom;
    Text ncmRoom;
    Carregar(campos, 2, entradas.Count(), [&](size_t i, std::vector<TextView>& valores) {
      const TEntradaRef e = entradas.At(i);
      valores[0] = digitos_ ? SemPontos(e.CEST, cestRoom) : e.CEST;
      valores[1] = digitos_ ? SemPontos(e.NCM, ncmRoom) : e.NCM;
      valores[2] = e.Descricao;
      if (valores.size() > 3)
        valores[3] = e.Segmento;
    });
  }

 private:
  // One transaction: the table created with `campos` when missing (the `longa`-th a long
  // text) or checked to have just those columns, emptied, and filled with the `linhas` rows
  // that `valoresDe` gives, with bound parameters.
  template <class Valores>
  void Carregar(const std::vector<std::string>& campos, size_t longa, size_t linhas,
                const Valores& valoresDe) {
    Abrir();
    std::vector<std::string> queremos(campos.size());
    std::transform(campos.begin(), campos.end(), queremos.begin(), Maiusculas);
    std::vector<TextView> valores(campos.size());
    std::vector<long long> tamanhos(campos.size(), 1);
    for (size_t i = 0; i < linhas; ++i) {
      valoresDe(i, valores);
      for (size_t c = 0; c < valores.size(); ++c)
        tamanhos[c] = std::max(tamanhos[c], BytesUtf8(valores[c]));
    }
    std::vector<std::string> nomes;
    if (!existe_) {
      Criar(tamanhos, campos, longa);
      nomes = campos;
    } else {
      ConferirColunas(queremos);
      for (const std::string& q : queremos)
        nomes.push_back(Aspas(*Coluna(q)));
    }
    TComandoODBC comando(*conexao_);
    comando.Executar("DELETE FROM " + tabela_, "apagar as linhas de " + tabela_);
    std::string insert = "INSERT INTO " + tabela_ + " (";
    std::string marcas;
    for (size_t i = 0; i < nomes.size(); ++i) {
      insert += (i > 0 ? ", " : "") + nomes[i];
      marcas += i > 0 ? ", ?" : "?";
    }
    insert += ") VALUES (" + marcas + ")";
    comando.Preparar(insert, "preparar a inserção em " + tabela_);
    const std::string passo = "inserir em " + tabela_;
    // Arrays of rows of about 4 MiB each, where the driver takes them.
    long long largura = 0;
    for (const long long t : tamanhos)
      largura += (t + 1) * static_cast<long long>(sizeof(SQLTCHAR));
    const size_t porLote =
        static_cast<size_t>(std::clamp<long long>(kBytesPorLote / largura, 1, 1000));
    const bool lote = porLote > 1 && comando.IniciarLote(porLote, tamanhos);
    for (size_t i = 0; i < linhas; ++i) {
      valoresDe(i, valores);
      if (lote)
        comando.AdicionarAoLote(valores, passo);
      else
        comando.ExecutarCom(valores, tamanhos, passo);
    }
    if (lote)
      comando.ExecutarLote(passo);
    conexao_->Confirmar();
  }

  static constexpr std::array<const char*, 3> kColunas = {"CEST", "NCM", "CONTEUDO"};

  // Once: looks at the table's columns, and opens the transaction.
  void Abrir() {
    if (aberta_)
      return;
    aberta_ = true;
    // Looked at before the transaction: where the table is missing, the failed statement
    // would abort a PostgreSQL transaction.
    {
      TComandoODBC probe(*conexao_);
      if (probe.Tentar("SELECT * FROM " + tabela_ + " WHERE 1 = 0")) {
        const int n = probe.Colunas("ler as colunas de " + tabela_);
        existe_ = true;
        for (int c = 1; c <= n; ++c)
          colunas_.push_back(probe.NomeDaColuna(c, "ler as colunas de " + tabela_));
      } else {
        sondagem_ = probe.Diagnostico();
      }
    }
    conexao_->IniciarTransacao();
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

  const std::string* Coluna(const std::string& maiuscula) const {
    for (const std::string& c : colunas_) {
      if (Maiusculas(c) == maiuscula)
        return &c;
    }
    return nullptr;
  }

  void ConferirColunas(const std::vector<std::string>& queremos) const {
    std::vector<std::string> temos;
    for (const std::string& c : colunas_)
      temos.push_back(Maiusculas(c));
    std::vector<std::string> ordenadas = queremos;
    std::sort(temos.begin(), temos.end());
    std::sort(ordenadas.begin(), ordenadas.end());
    if (temos == ordenadas)
      return;
    auto lista = [](const std::vector<std::string>& nomes) {
      std::string s;
      for (const std::string& n : nomes)
        s += (s.empty() ? "" : ", ") + n;
      return s;
    };
    conexao_->Falhou("conferir a tabela " + tabela_, "ela tem as colunas (" + lista(colunas_) +
                                                         "), não (" + lista(queremos) +
                                                         "); nada foi apagado");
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
    TComandoODBC criar(*conexao_);
    if (!criar.Tentar(sql)) {
      conexao_->Falhou("criar a tabela " + tabela_,
                       criar.Diagnostico() + " (ao ler a tabela: " + sondagem_ + ")");
    }
  }

  bool digitos_;
  bool aberta_ = false;
  std::unique_ptr<TConexaoODBC> conexao_;
  std::string aspas_;        // the DBMS's quote character, empty when it has none
  std::string tabela_;       // the table as statements name it
  bool tabelaDada_ = false;  // --table named it
  bool existe_ = false;
  std::vector<std::string> colunas_;  // the existing table's columns
  std::string sondagem_;              // why the table could not be read, when it could not
};

}  // namespace

std::unique_ptr<TSaida> SaidaODBC(const std::string& conexao,
                                  const std::optional<std::string>& tabela, bool digitos) {
  return std::make_unique<TSaidaODBC>(conexao, tabela, digitos);
}

}  // namespace rolvane::output
