/*
 * Writes the rows of a table's history as CSV, SQL INSERT lines or JSON Lines in UTF-8. The
 * exported function builds a short-lived writer that turns each row into an array of text views,
 * strips the dots from two codes when asked, and passes the array to the routine of the chosen
 * form. Those routines share one output block, which hands its bytes to the caller's callback as
 * it fills and once more at the end.
 */
#include "output/history_forms.h"

#include <array>
#include <string>

#include "output/escapes.h"
#include "output/sinks.h"
#include "output/sql_identifier.h"

namespace rolvane {
namespace {

// Positions of the two codes within kCamposHistorico; they must follow any change in the order of
// its fields, since the dot removal indexes the row with them.
constexpr size_t kCEST = 2;
constexpr size_t kNCM = 3;

class EscritorHistorico {
 public:
  EscritorHistorico(const TOpcoesTexto& o, const std::function<void(std::string_view)>& addBytes)
      : o_(o), bloco_(addBytes) {}

  void Todas(const THistorico& linhas) {
    if (o_.forma == TFormaResultado::CSV && o_.csvAspas)
      CabecalhoCSV();
    // These outlive the field array of each row, because SemPontos may return a view into them.
    // Each code needs its own, or the second call would overwrite the text the first view points
    // to.
    Text cestRoom;
    Text ncmRoom;
    for (const TLinhaHistorico& linha : linhas) {
      auto campos = CamposDe(linha);
      if (o_.digitos) {
        campos[kCEST] = SemPontos(campos[kCEST], cestRoom);
        campos[kNCM] = SemPontos(campos[kNCM], ncmRoom);
      }
      switch (o_.forma) {
        case TFormaResultado::InsertInto:
          SQL(campos);
          break;
        case TFormaResultado::JsonLinhas:
          JsonLinha(campos);
          break;
        // The caller refuses Json before this point; it is listed here so that the switch covers
        // the whole enum.
        case TFormaResultado::CSV:
        case TFormaResultado::Json:
          CSV(campos);
          break;
      }
    }
    // The last block is usually not full, so without this its rows would never reach addBytes.
    bloco_.Flush();
  }

 private:
  using Campos = std::array<TextView, kCamposHistorico.size()>;

  void FimCSV() {
    if (o_.csvAspas) {
      bloco_.Ascii("\r\n");
      bloco_.FlushIfFull();
    } else {
      bloco_.EndLine();
    }
  }

  void CabecalhoCSV() {
    for (size_t i = 0; i < kCamposHistorico.size(); ++i) {
      if (i > 0)
        bloco_.Ascii(";");
      bloco_.Ascii(kCamposHistorico[i]);
    }
    FimCSV();
  }

  void CSV(const Campos& campos) {
    for (size_t i = 0; i < campos.size(); ++i) {
      if (i > 0)
        bloco_.Ascii(";");
      EscreverCampoCSV(bloco_, campos[i], o_.csvAspas);
    }
    FimCSV();
  }

  void SQL(const Campos& campos) {
    bloco_.Ascii("INSERT INTO ");
    // The history's rows are no rows of the table in force: their own table unless named,
    // unquoted as the table in force's default is.
    if (o_.tabela)
      bloco_.Texto(NomeDeTabelaSQL(*o_.tabela, o_.dialeto));
    else
      bloco_.Ascii("CEST_HISTORICO");
    bloco_.Ascii(" (");
    for (size_t i = 0; i < kCamposHistorico.size(); ++i) {
      if (i > 0)
        bloco_.Ascii(", ");
      bloco_.Ascii(kCamposHistorico[i]);
    }
    bloco_.Ascii(") VALUES (");
    for (size_t i = 0; i < campos.size(); ++i) {
      if (i > 0)
        bloco_.Ascii(", ");
      EscreverLiteralSQL(bloco_, campos[i], o_.dialeto);
    }
    bloco_.Ascii(");");
    bloco_.EndLine();
  }

  void JsonLinha(const Campos& campos) {
    for (size_t i = 0; i < campos.size(); ++i) {
      bloco_.Ascii(i == 0 ? "{\"" : ",\"");
      bloco_.Ascii(kCamposHistorico[i]);
      bloco_.Ascii("\":");
      // Reserves the longest the escaped string can become, because EscreverStringJSON writes
      // through a raw pointer; Written then takes the end actually reached.
      char* w = bloco_.Reserve(EspacoStringJSON(campos[i].size()) * BlocoUtf8::kPorUnidade);
      bloco_.Written(EscreverStringJSON<BlocoUtf8>(campos[i], w, TEstiloJSON::Linhas));
    }
    bloco_.Ascii("}");
    bloco_.EndLine();
  }

  // Held by reference, so the options must outlive the writer.
  const TOpcoesTexto& o_;
  BlocoUtf8 bloco_;
};

}  // namespace

void EscreverHistoricoUtf8(const THistorico& linhas, const TOpcoesTexto& opcoes,
                           const std::function<void(std::string_view)>& addBytes) {
  EscritorHistorico(opcoes, addBytes).Todas(linhas);
}

}  // namespace rolvane
