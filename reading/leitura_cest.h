// The reader: downloads the convention's page from URL and turns its CEST tables into
// items, one per NCM code, sorted by CEST code. Each stage has a file of its own:
// page_text (bytes to text), page_sweep (text to rows), row_cleaning and row_parsing (rows
// to items), ncm_expansion (one item per NCM code), sort (the order).
#pragma once

#include <memory>

#include "core/items.h"
#include "core/page_text.h"
#include "core/text_ops.h"

namespace rolvane {

inline constexpr char16_t kEnderecoPadrao[] =
    u"https://www.confaz.fazenda.gov.br/legislacao/convenios/2015/cv146_15";

// Downloads the page at `url` and gives its text as Ler reads it: the body's lines joined
// (raises EACBrHTTPError). For a caller that reads the page itself, such as the command line,
// which reads it by parts on threads.
Text BaixarPagina(const Text& url);

// The page's items, appended to `itens` as the rows give them: neither normalised nor
// sorted.
void LerItens(TextView pagina, TRolvaneItems& itens);

class TLeituraCEST {
 public:
  TLeituraCEST();   // Create
  ~TLeituraCEST();  // Destroy
  TLeituraCEST(const TLeituraCEST&) = delete;
  TLeituraCEST& operator=(const TLeituraCEST&) = delete;

  const Text& URL() const { return FURL; }
  void SetURL(Text value) { FURL = std::move(value); }
  TRolvaneItems& Itens() { return *FItens; }
  const TRolvaneItems& Itens() const { return *FItens; }

  // Downloads URL and reads it (raises EACBrHTTPError or EConvertError).
  void Ler();
  // Reads a page's text as if it had been downloaded: its line breaks are dropped, it is
  // cut into tables and rows, and the items are appended, normalised and sorted.
  void LerTexto(TextView pagina);
  // LerTexto on the page's bytes (BytesDoTexto gives them), decoded and swept block by block
  // so that its text is never held whole. A large page is read by up to `linhasDeExecucao`
  // threads, one part of the bytes each (PartesDosBytes), each part's items going through
  // the NCM passes on its thread (PassesDaParte); the parts' lists are joined as the one
  // list's passes order them, with the storage one-at-a-time edits would grow, so Itens ends
  // exactly as LerTexto(PageText(...)) leaves it. Whenever a part fails or the parts together
  // pass a bound, the page is read again on one thread, which then fails as it always does.
  // Only the command line uses it: the window reads its download's text on its one thread.
  void LerBytes(TBytesDoTexto pagina, unsigned linhasDeExecucao);

  // The ordinal comparison of the two CEST texts: the order of the sort.
  static int CompararCEST(const TRolvane& Left, const TRolvane& Right);

 private:
  std::unique_ptr<TRolvaneItems> FItens;
  Text FURL;
};

}  // namespace rolvane
