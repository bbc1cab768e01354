// The reader: downloads the convention's page from URL and turns its CEST tables into
// items, one per NCM code, sorted by CEST code. Each stage has a file of its own:
// page_text (bytes to text), page_sweep (text to rows), row_cleaning and row_parsing (rows
// to items), ncm_expansion (one item per NCM code), sort (the order).
#pragma once

#include <memory>

#include "core/items.h"
#include "core/page_text.h"
#include "core/text_ops.h"
#include "net/http.h"

namespace rolvane {

inline constexpr char16_t kEnderecoPadrao[] =
    u"https://www.confaz.fazenda.gov.br/legislacao/convenios/2015/cv146_15";

// The page's items, appended to `itens` as the rows give them: neither normalised nor
// sorted.
void LerItens(TextView pagina, TRolvaneItems& itens);

class TLeituraCEST {
 public:
  TLeituraCEST();  // Create
  // Downloads with these settings instead of the window's.
  explicit TLeituraCEST(DownloadSettings download);
  ~TLeituraCEST();  // Destroy
  TLeituraCEST(const TLeituraCEST&) = delete;
  TLeituraCEST& operator=(const TLeituraCEST&) = delete;

  const Text& URL() const { return FURL; }
  void SetURL(Text value) { FURL = std::move(value); }
  TRolvaneItems& Itens() { return *FItens; }
  const TRolvaneItems& Itens() const { return *FItens; }

  // Downloads URL and reads the body's bytes with LerBytes, in the charset the download
  // decided (raises EACBrHTTPError or EConvertError). The window reads on its one thread.
  void Ler(unsigned linhasDeExecucao = 1);
  // The one reading of a page: its bytes (BytesDoTexto gives them), decoded and swept block
  // by block so that its text is never held whole; the items are appended, normalised and
  // sorted. A large page is read by up to `linhasDeExecucao` threads, one part of the bytes
  // each (PartesDosBytes), each part's items going through the NCM passes on its thread
  // (PassesDaParte); the parts' lists are joined as the one list's passes order them, with
  // the storage one-at-a-time edits would grow, so Itens ends exactly as one thread leaves
  // it. Whenever a part fails or the parts together pass a bound, the page is read again on
  // one thread, which then fails as it always does.
  void LerBytes(TBytesDoTexto pagina, unsigned linhasDeExecucao);
  // The same steps on a page held as text, for callers that have it so (the tests and the
  // fuzzers, which hold LerBytes to it): its line breaks are dropped, it is cut into tables
  // and rows, and the items are appended, normalised and sorted.
  void LerTexto(TextView pagina);

  // The ordinal comparison of the two CEST texts: the order of the sort.
  static int CompararCEST(const TRolvane& Left, const TRolvane& Right);

 private:
  std::unique_ptr<TRolvaneItems> FItens;
  Text FURL;
  DownloadSettings FDownload;
};

}  // namespace rolvane
