/*
 * Turns entries, history lines or caller-fed rows into a one-sheet xlsx workbook with
 * libxlsxwriter. The library writes to a scratch file, which is read back whole once the workbook
 * is closed and handed to a Destino. TSaidaXlsx has all its rows at hand, so it walks them twice,
 * first to measure the columns and then to write the cells, and leaves the commit to a later call.
 * TPlanilhaDeLinhas gets its rows one at a time, with the widths given beforehand, and writes and
 * commits together at the end. In both, a library error becomes an EFalhaError through Motivo.
 */
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/encoding.h"
#include "core/errors.h"
#include "output/replaced_file.h"
#include "output/saida_xlsx.h"
#include "platform/scratch_file.h"

namespace rolvane::output {
namespace {

// A workbook of a few hundred thousand rows is some tens of megabytes.
constexpr size_t kMaxPasta = size_t{2} << 30;
constexpr size_t kMaxLinhas = 1048576;  // a sheet's rows, the header's included
constexpr double kMaxLargura = 255;     // a column's widest
// A cell's longest text, in UTF-16 units as Excel counts them (libxlsxwriter counts code
// points, never more).
constexpr size_t kMaxCelula = 32767;

// Characters as a spreadsheet counts them: a surrogate pair is one.
size_t Caracteres(TextView text) {
  // Low surrogates add nothing, so a pair counts once, through its high half: "a" followed by an
  // emoji is three units and gives 2.
  size_t n = 0;
  for (const char16_t c : text)
    n += (c >= 0xDC00 && c <= 0xDFFF) ? 0 : 1;
  return n;
}

// The library's reason in Portuguese where a user can act on it; its own words otherwise.
std::string Motivo(lxw_error error) {
  // The temporary-file and zip errors share one message because the user's remedy is the same for
  // them: room in the temporary folder.
  switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return "memória insuficiente";
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return "não foi possível gravar o arquivo temporário (falta espaço na pasta temporária?)";
    default:
      return lxw_strerror(error);
  }
}

// Gravar or GravarHistorico builds the workbook and prepares the destino; Confirmar then commits
// it. The workbook lives only inside Montar, unless an exception leaves it there for the
// destructor.
class TSaidaXlsx : public TSaida {
 public:
  TSaidaXlsx(bool digitos, std::unique_ptr<Destino> destino, std::optional<std::string> arquivo)
      : digitos_(digitos), destino_(std::move(destino)), arquivo_(std::move(arquivo)) {}
  ~TSaidaXlsx() override {
    // Freed without being written: nothing is left to write to.
    if (workbook_ != nullptr)
      lxw_workbook_free(workbook_);
  }
  // The class frees a raw workbook pointer, so a copy would free the same workbook twice.
  TSaidaXlsx(const TSaidaXlsx&) = delete;
  TSaidaXlsx& operator=(const TSaidaXlsx&) = delete;

  TAnteriores LerAnteriores() override {
    // Without a file name there is no earlier result to look for, and the answer is empty.
    if (!arquivo_)
      return {};
    return ArquivoAnterior(*arquivo_, *destino_, LerPlanilhaXlsx);
  }

  // The count goes apart from the filling so that Montar can refuse too many rows before it
  // creates a workbook.
  void Gravar(const TEntradas& entradas) override {
    Montar(entradas.Count(), [&] { Preencher(entradas); });
  }

  void GravarHistorico(const THistorico& linhas) override {
    Montar(linhas.size(), [&] { PreencherHistorico(linhas); });
  }

  // Montar stops at Preparar, so a run that fails before this call has committed nothing.
  void Confirmar() override { destino_->Commit(); }

 private:
  // Runs the whole life of a workbook around `preencher`, which adds the sheet and its cells
  // through workbook_. If it throws, workbook_ stays set and the destructor frees it.
  template <typename F>
  void Montar(size_t count, F&& preencher) {
    // The 1 is the header row: 1048575 entries just fit, 1048576 are refused. A count of 0 passes
    // and gives a sheet with the header alone.
    if (count + 1 > kMaxLinhas) {
      throw EFalhaError(std::to_string(count) + " entradas não cabem numa planilha (até " +
                        std::to_string(kMaxLinhas - 1) + ")");
    }
    // The library writes only to a path: a scratch file of ours, whose bytes then go through
    // the destino like any other result, so the target is replaced as the other forms do.
    const platform::ScratchFile scratch;
    lxw_workbook_options options{};
    // In this mode the library keeps just the current row in memory and flushes it when a later
    // one starts. Cells must therefore be written in ascending row order; one for an earlier row
    // would be lost.
    options.constant_memory = LXW_TRUE;
    workbook_ = workbook_new_opt(scratch.Path().c_str(), &options);
    if (workbook_ == nullptr)
      Falhou("não foi possível criar a planilha");
    preencher();
    // Closing is what assembles the file, and it frees the workbook even when it fails. The
    // pointer is cleared before the result is looked at, or the throw would lead the destructor to
    // free it again.
    const lxw_error fim = workbook_close(workbook_);
    workbook_ = nullptr;
    if (fim != LXW_NO_ERROR)
      Falhou(Motivo(fim));
    // The scratch file is complete only after the close, so it cannot be read any earlier.
    const platform::ByteBuffer bytes = scratch.ReadAll(kMaxPasta);
    destino_->Write(bytes.View());
    destino_->Preparar();
  }

  // The three pointers belong to the workbook: they are not freed here and end with
  // workbook_close.
  struct Folha {
    lxw_worksheet* sheet;
    lxw_format* cabecalho;
    lxw_format* texto;
  };

  Folha NovaFolha(const char* nome) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, nome);
    lxw_format* cabecalho = workbook_add_format(workbook_);
    format_set_bold(cabecalho);
    // Text cells that also stay text when edited: 0311.19 never becomes a number.
    lxw_format* texto = workbook_add_format(workbook_);
    format_set_num_format(texto, "@");
    if (sheet == nullptr || cabecalho == nullptr || texto == nullptr)
      Falhou("sem memória");
    return {sheet, cabecalho, texto};
  }

  // The history: a header row of the field names, one text column per field.
  void PreencherHistorico(const THistorico& linhas) {
    // Goes over the lines twice, measuring and then writing, because widths are set from the
    // longest text of each column. Text lengths are not checked ahead here; a text too long for a
    // cell is refused by the library at the write, and Celula raises it.
    const auto [sheet, cabecalho, texto] = NovaFolha("Historico");
    constexpr size_t kColunas = kCamposHistorico.size();
    std::array<size_t, kColunas> largura{};
    // Widths start from the header's names, so a column of short or empty values still shows its
    // title.
    for (size_t c = 0; c < kColunas; ++c)
      largura[c] = kCamposHistorico[c].size();
    Text cestRoom;
    Text ncmRoom;
    // Fields 2 and 3 are the codes that Codigo may rewrite. Each has a room of its own so that one
    // does not overwrite the other, and the rooms are used again on the next call: finish with one
    // line's texts before asking for another's.
    auto campos = [&](const TLinhaHistorico& linha) {
      auto cs = CamposDe(linha);
      cs[2] = Codigo(cs[2], cestRoom);
      cs[3] = Codigo(cs[3], ncmRoom);
      return cs;
    };
    for (const TLinhaHistorico& linha : linhas) {
      const auto cs = campos(linha);
      for (size_t c = 0; c < kColunas; ++c)
        largura[c] = std::max(largura[c], Caracteres(cs[c]));
    }
    for (size_t c = 0; c < kColunas; ++c) {
      const auto col = static_cast<lxw_col_t>(c);
      // Two characters of margin, then the cap: a longest text of 9 gives 11, one of 300 gives
      // 255.
      const double w = std::min(kMaxLargura, static_cast<double>(largura[c]) + 2);
      Verificar(worksheet_set_column(sheet, col, col, w, texto));
      Verificar(worksheet_write_string(sheet, 0, col, std::string(kCamposHistorico[c]).c_str(),
                                       cabecalho));
    }
    worksheet_freeze_panes(sheet, 1, 0);
    for (size_t i = 0; i < linhas.size(); ++i) {
      const auto cs = campos(linhas[i]);
      for (size_t c = 0; c < kColunas; ++c)
        Celula(sheet, static_cast<lxw_row_t>(i + 1), static_cast<lxw_col_t>(c), cs[c], texto);
    }
  }

  void Preencher(const TEntradas& entradas) {
    const auto [sheet, cabecalho, texto] = NovaFolha("CEST");

    // A lookup's answer has the code each row answers in a first column: the fields from
    // `primeiro` on of `nomes`, each in the column of its place after `primeiro`.
    const uint16_t primeira = entradas.ComConsulta() ? 1 : 0;
    // `primeira` is the sheet column of the CEST, `primeiro` the index in `nomes` of the first
    // field shown. With a lookup they are 1 and 0, and "Consulta" takes column 0; without one they
    // are 0 and 1, and "CEST" does.
    const uint16_t primeiro = 1 - primeira;
    const bool segmento = entradas.ComSegmento();
    const std::array<const char*, 5> nomes = {"Consulta", "CEST", "NCM", "Descrição", "Segmento"};
    // An end index into `nomes`, not the number of columns on the sheet: with a segment but no
    // lookup, c runs from 1 to 4 and fills columns 0 to 3.
    const uint16_t colunas = segmento ? 5 : 4;
    // The lengths of the titles in characters, in the order of `nomes`. They are written out
    // because the titles are UTF-8: "Descrição" is 9 characters but 11 bytes. Keep them in step
    // with the titles.
    std::array<size_t, 5> largura = {8, 4, 3, 9, 8};
    const size_t count = entradas.Count();
    Text cestRoom;
    Text ncmRoom;
    for (size_t i = 0; i < count; ++i) {
      const TEntradaRef e = entradas.At(i);
      // Checked in the measuring pass, so one overlong entry stops the work before the first cell.
      CaberNaCelula(e);
      largura[0] = std::max(largura[0], Caracteres(e.Consulta));
      // Measured as it will be written, after Codigo, so the width fits the form the reader sees.
      largura[1] = std::max(largura[1], Caracteres(Codigo(e.CEST, cestRoom)));
      largura[2] = std::max(largura[2], Caracteres(Codigo(e.NCM, ncmRoom)));
      largura[3] = std::max(largura[3], Caracteres(e.Descricao));
      largura[4] = std::max(largura[4], Caracteres(e.Segmento));
    }
    // The widths of fields that are not shown were measured too; this loop's bounds leave them
    // out.
    for (uint16_t c = primeiro; c < colunas; ++c) {
      const auto col = static_cast<lxw_col_t>(c - primeiro);
      const double w = std::min(kMaxLargura, static_cast<double>(largura[c]) + 2);
      Verificar(worksheet_set_column(sheet, col, col, w, texto));
      Verificar(worksheet_write_string(sheet, 0, col, nomes[c], cabecalho));
    }
    worksheet_freeze_panes(sheet, 1, 0);
    for (size_t i = 0; i < count; ++i) {
      const TEntradaRef e = entradas.At(i);
      const auto row = static_cast<lxw_row_t>(i + 1);
      if (primeira > 0)
        Celula(sheet, row, 0, e.Consulta, texto);
      Celula(sheet, row, primeira, Codigo(e.CEST, cestRoom), texto);
      Celula(sheet, row, primeira + 1, Codigo(e.NCM, ncmRoom), texto);
      Celula(sheet, row, primeira + 2, e.Descricao, texto);
      if (segmento)
        Celula(sheet, row, primeira + 3, e.Segmento, texto);
    }
  }

  // Checked before anything is written, so that the message names the entry, not a cell.
  void CaberNaCelula(const TEntradaRef& e) const {
    // Compares UTF-16 units, as kMaxCelula is counted: 32767 pass and 32768 do not, with a
    // surrogate pair counting as two. The codes are measured as the entry holds them, before
    // Codigo.
    const std::array<std::pair<const char*, TextView>, 4> campos = {
        std::pair{"o CEST", e.CEST}, std::pair{"o NCM", e.NCM},
        std::pair{"a descrição", e.Descricao}, std::pair{"o segmento", e.Segmento}};
    for (const auto& [nome, texto] : campos) {
      if (texto.size() <= kMaxCelula)
        continue;
      throw EFalhaError(std::string(nome) + " da entrada CEST " + Resumo(e.CEST) + ", NCM " +
                        Resumo(e.NCM) + " tem " + std::to_string(texto.size()) +
                        " caracteres, e uma célula de planilha guarda " + "até " +
                        std::to_string(kMaxCelula) +
                        "; nada foi gravado. Use outro formato (csv, json, sql ou --sqlite).");
    }
  }

  // A code for a message: a long one cut short.
  static std::string Resumo(TextView code) {
    constexpr size_t kMax = 40;
    if (code.size() <= kMax)
      return "\"" + TextToUtf8(code) + "\"";
    size_t cut = kMax;
    // When the 40th unit is a high surrogate the cut moves back to 39, since cutting between the
    // halves would leave half a character to convert to UTF-8.
    if (code[cut - 1] >= 0xD800 && code[cut - 1] <= 0xDBFF)
      --cut;
    return "\"" + TextToUtf8(code.substr(0, cut)) + "…\"";
  }

  // The view returned may lie in `room`, so the caller keeps the room alive and unchanged while
  // using it.
  TextView Codigo(TextView code, Text& room) const {
    return digitos_ ? SemPontos(code, room) : code;
  }

  void Celula(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, TextView text,
              lxw_format* format) {
    // An empty text is an empty cell of text format; a cell holding "" would say nothing else.
    if (text.empty()) {
      // The format has to be given: the library ignores a blank cell that has none.
      Verificar(worksheet_write_blank(sheet, row, col, format));
      return;
    }
    Verificar(worksheet_write_string(sheet, row, col, TextToUtf8(text).c_str(), format));
  }

  void Verificar(lxw_error error) const {
    if (error != LXW_NO_ERROR)
      Falhou(Motivo(error));
  }

  [[noreturn]] static void Falhou(const std::string& why) {
    throw EFalhaError("não foi possível montar a planilha: " + why);
  }

  bool digitos_;
  std::unique_ptr<Destino> destino_;
  std::optional<std::string> arquivo_;
  // Set only between the creation and the close in Montar; a member rather than a local so that
  // the destructor can free it after an exception.
  lxw_workbook* workbook_ = nullptr;
};

// The same message as TSaidaXlsx's private Falhou, for the row-by-row writer, which is outside
// that class.
[[noreturn]] void FalhouPlanilha(const std::string& why) {
  throw EFalhaError("não foi possível montar a planilha: " + why);
}

void VerificarPlanilha(lxw_error error) {
  if (error != LXW_NO_ERROR)
    FalhouPlanilha(Motivo(error));
}

}  // namespace

struct TPlanilhaDeLinhas::Estado {
  explicit Estado(Destino& d) : destino(d) {}
  // Held by reference: the caller's destino must outlive the writer until Fim has returned.
  Destino& destino;
  platform::ScratchFile scratch;
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  lxw_format* texto = nullptr;
  // The next row to write, counted from 0; it starts at 1 because the constructor fills row 0 with
  // the header.
  lxw_row_t linha = 1;
  // Kept between cells so that its storage is used again instead of allocated for each text.
  std::string celula;
};

TPlanilhaDeLinhas::TPlanilhaDeLinhas(std::span<const std::string_view> campos,
                                     std::span<const double> larguras, const char* folha,
                                     Destino& destino)
    : e_(std::make_unique<Estado>(destino)) {
  // The library writes only to a path: a scratch file of ours, whose bytes then go through
  // the destino like any other result.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  e_->workbook = workbook_new_opt(e_->scratch.Path().c_str(), &options);
  if (e_->workbook == nullptr)
    FalhouPlanilha("não foi possível criar a planilha");
  e_->sheet = workbook_add_worksheet(e_->workbook, folha);
  lxw_format* cabecalho = workbook_add_format(e_->workbook);
  e_->texto = workbook_add_format(e_->workbook);
  if (e_->sheet == nullptr || cabecalho == nullptr || e_->texto == nullptr)
    FalhouPlanilha("sem memória");
  format_set_bold(cabecalho);
  format_set_num_format(e_->texto, "@");
  for (size_t c = 0; c < campos.size(); ++c) {
    const auto col = static_cast<lxw_col_t>(c);
    // A field without a width of its own gets 12: with five fields and three widths, the last two
    // do.
    const double largura = c < larguras.size() ? larguras[c] : 12;
    VerificarPlanilha(
        worksheet_set_column(e_->sheet, col, col, std::min(largura, kMaxLargura), e_->texto));
    VerificarPlanilha(
        worksheet_write_string(e_->sheet, 0, col, std::string(campos[c]).c_str(), cabecalho));
  }
  worksheet_freeze_panes(e_->sheet, 1, 0);
}

// Frees a workbook that Fim never closed; its rows are dropped and the destino receives nothing.
TPlanilhaDeLinhas::~TPlanilhaDeLinhas() {
  if (e_->workbook != nullptr)
    lxw_workbook_free(e_->workbook);
}

void TPlanilhaDeLinhas::Linha(std::span<const std::string_view> valores) {
  // Rows count from 0, so the last valid one is 1048575. With the header in row 0, that allows
  // 1048575 calls.
  if (e_->linha >= kMaxLinhas) {
    throw EFalhaError("mais de " + std::to_string(kMaxLinhas - 1) +
                      " linhas não cabem numa planilha");
  }
  for (size_t c = 0; c < valores.size(); ++c) {
    const auto col = static_cast<lxw_col_t>(c);
    if (valores[c].empty()) {
      VerificarPlanilha(worksheet_write_blank(e_->sheet, e_->linha, col, e_->texto));
      continue;
    }
    if (Caracteres(Utf8ToText(valores[c])) > kMaxCelula) {
      throw EFalhaError("um texto de mais de " + std::to_string(kMaxCelula) +
                        " caracteres não cabe numa célula da planilha");
    }
    // A string_view need not end in a NUL, which the library's C string needs, hence the copy.
    e_->celula.assign(valores[c]);
    VerificarPlanilha(
        worksheet_write_string(e_->sheet, e_->linha, col, e_->celula.c_str(), e_->texto));
  }
  // Moves on only once the whole row is written, so the row number does not advance when a cell
  // throws.
  ++e_->linha;
}

// Call it once, after the last Linha: the close frees the workbook, and no row can follow. Unlike
// TSaidaXlsx, it commits at once, with no separate confirmation.
void TPlanilhaDeLinhas::Fim() {
  const lxw_error fim = workbook_close(e_->workbook);
  e_->workbook = nullptr;
  if (fim != LXW_NO_ERROR)
    FalhouPlanilha(Motivo(fim));
  const platform::ByteBuffer bytes = e_->scratch.ReadAll(kMaxPasta);
  e_->destino.Write(bytes.View());
  e_->destino.Commit();
}

std::unique_ptr<TSaida> SaidaXlsx(bool digitos, std::unique_ptr<Destino> destino,
                                  std::optional<std::string> arquivo) {
  return std::make_unique<TSaidaXlsx>(digitos, std::move(destino), std::move(arquivo));
}

}  // namespace rolvane::output
