// The table in force: the convention's page read with a real HTML parser. Every data row is
// a wording of an annex item, dated by the council's notes; the table in force on the
// reference date is every wording in force then, once, with clean texts, Anexo XXVII left
// apart. The history gives every wording with its status and dates, the report what the
// page got wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/entries.h"
#include "core/history_entries.h"
#include "core/page_text.h"
#include "core/text_ops.h"
#include "net/http.h"
#include "platform/file_read.h"
#include "vigente/calendar_date.h"
#include "vigente/reading_report.h"
#include "vigente/segments.h"
#include "vigente/wording.h"

namespace rolvane {

// The consolidated page of Convênio ICMS 142/18, whose annexes hold the CEST table in force
// since 2019 (the exact reading's 146/15 page amended annexes that 52/17 and 142/18 replaced).
inline constexpr char16_t kEnderecoVigente[] =
    u"https://www.confaz.fazenda.gov.br/legislacao/convenios/2018/CV142_18";

class TLeituraVigente {
 public:
  TLeituraVigente();
  // Downloads with these settings instead of the window's.
  explicit TLeituraVigente(DownloadSettings download);

  const Text& URL() const { return FURL; }
  void SetURL(Text value) { FURL = std::move(value); }
  // Strict: an NCM entry the expansion rules cannot read, or a note of no known kind that
  // names an item, fails the reading instead of being kept with a warning.
  bool Estrito() const { return FEstrito; }
  void SetEstrito(bool value) { FEstrito = value; }
  // The history's wordings, not only those in force, are what the caller writes: their NCM
  // entries are warned about (and checked when strict) too.
  bool ComHistorico() const { return FComHistorico; }
  void SetComHistorico(bool value) { FComHistorico = value; }
  // The day the statuses are taken on; today in Brasília unless set.
  TData Referencia() const { return FReferencia; }
  void SetReferencia(TData value) { FReferencia = value; }

  // A page without any row in force reads as an empty table instead of failing, for a
  // caller that guards the count itself.
  bool AceitaVazia() const { return FAceitaVazia; }
  void SetAceitaVazia(bool value) { FAceitaVazia = value; }

  // Downloads URL and reads the body's bytes with LerBytes; raises what the download raises,
  // and what LerBytes does.
  void Ler();
  // Reads a page's bytes (BytesDoTexto gives them), in place when they are valid UTF-8.
  // Raises ETabelaVigenteError when the page has no row in force (unless AceitaVazia), or
  // when strict as said above, and ELimiteDeItensError when the rows would fill more memory
  // than a real table takes.
  void LerBytes(TBytesDoTexto pagina);
  // LerBytes on bytes the reading may rewrite or free: a Windows-1252 page becomes UTF-8
  // where it lies instead of in a copy beside it.
  void LerBytes(platform::ByteBuffer& bytes, bool utf8);
  // LerBytes on a page held as text (line breaks kept), for callers that have it so.
  void LerTexto(TextView pagina);

  // The table in force: sorted by CEST, then NCM, both ordinal; equal pairs in page order.
  // Each entry a copy of its texts, made on the first call.
  const std::vector<TEntrada>& Entradas() const;
  size_t QuantidadeEmVigor() const { return FOrdem.size(); }
  // Hands the entries out, leaving none.
  std::vector<TEntrada> TomarEntradas();
  // Hands the entries out as a list, with their segments when `comSegmento`, each wording's
  // texts and each segment held once; the wordings are left without their texts, the
  // history without its codes.
  TListaEntradas TomarLista(bool comSegmento);
  // One line per NCM entry kept as written, in page order.
  const TextList& Avisos() const { return FAvisos; }

  // Every wording, one row per NCM code: annexes in page order, then CEST, NCM, and the
  // page's order (newest wording first).
  THistorico Historico() const;
  // The rows of the wordings whose start, end or revocation falls after `desde` and on or
  // before the reference date.
  THistorico AlteracoesDesde(TData desde) const;
  // Every wording read, in page order, with its status.
  const std::vector<TRedacao>& Redacoes() const { return FRedacoes; }
  // Each wording's NCM codes as the rules expand them (an entry they cannot read kept as
  // written), by the index of Redacoes().
  const std::vector<TextList>& Codigos() const { return FCodigos; }
  // The annexes in page order, which TRedacao::Anexo indexes.
  const std::vector<TAnexo>& Anexos() const { return FAnexos; }
  const TRelatorioLeitura& Relatorio() const { return FRelatorio; }

 private:
  THistorico LinhasDe(const std::vector<size_t>& redacoes) const;
  void Expandir(bool estrito);
  void MontarEntradas();
  void LerUtf8(std::string_view utf8);

  Text FURL;
  DownloadSettings FDownload;
  bool FEstrito = false;
  bool FComHistorico = false;
  bool FAceitaVazia = false;
  TData FReferencia;
  std::vector<TAnexo> FAnexos;
  std::vector<TRedacao> FRedacoes;
  std::vector<TextList> FCodigos;  // each wording's NCM codes
  // The segments the wordings name, each once (an annex's title may be long), and each
  // wording's index into them.
  std::vector<TSegmento> FSegmentos;
  std::vector<size_t> FSegmentoDe;
  // The table in force as (wording, code) pairs, in its order.
  std::vector<std::pair<uint32_t, uint32_t>> FOrdem;
  mutable std::vector<TEntrada> FEntradas;  // FOrdem's texts, once asked for
  TextList FAvisos;
  TRelatorioLeitura FRelatorio;
};

}  // namespace rolvane
