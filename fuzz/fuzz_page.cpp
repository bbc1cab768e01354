// Arbitrary bytes as a saved page: taken as text the way --input takes it, read (rows, NCM
// expansion, sort) and written in all three result forms. A conversion error or a refused
// range is a valid end of a query; anything else escaping, a crash, or a result that breaks
// one of the properties below is a fault. Three of them are differential: the one sweep must
// leave what the step-by-step reading leaves (tests/reference), error and all, so must the
// sweep of the bytes decoded block by block, and the UTF-8 blocks must be the lines encoded
// one by one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/errors.h"
#include "core/page_text.h"
#include "output/forms.h"
#include "reading/leitura_cest.h"
#include "reading/page_sweep.h"
#include "reading/row_parsing.h"
#include "tests/reference/reference.h"
#include "tests/support/text_positions.h"

namespace {

using rolvane::Text;

void Check(bool ok) {
  if (!ok)
    std::abort();
}

bool AllAscii(const Text& text) {
  for (char16_t c : text) {
    if (c > 0x7F)
      return false;
  }
  return true;
}

Text FromAscii(std::string_view ascii) {
  return Text(ascii.begin(), ascii.end());
}

void CheckItems(const rolvane::TRolvaneItems& itens) {
  const int32_t n = itens.Count();
  Check(n <= itens.Capacity());
  for (int32_t i = 0; i < n; ++i) {
    const rolvane::TRolvane& item = itens[i];
    // Header rows never make items.
    Check(rolvane::AsciiUpper(item.CEST()) != u"CEST");
    // Every NCM text is trimmed or made of the pieces of a split at spaces.
    Check(item.NCM().find(u' ') == Text::npos);
    if (i > 0)
      Check(rolvane::TLeituraCEST::CompararCEST(itens[i - 1], item) <= 0);
  }
}

void CheckForms(const rolvane::TRolvaneItems& itens) {
  const int32_t n = itens.Count();
  int32_t index = 0;
  rolvane::EscreverResultado(itens, rolvane::TFormaResultado::CSV, [&](const Text& line) {
    Check(index < n);
    const rolvane::TRolvane& item = itens[index++];
    Check(line.size() == item.CEST().size() + item.NCM().size() + item.Descricao().size() + 2);
  });
  Check(index == n);

  index = 0;
  const Text insert = u"INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('";
  rolvane::EscreverResultado(itens, rolvane::TFormaResultado::InsertInto, [&](const Text& line) {
    Check(index < n);
    ++index;
    Check(line.compare(0, insert.size(), insert) == 0);
    Check(line.size() >= insert.size() + 11 && line.ends_with(u"');"));
  });
  Check(index == n);

  int lines = 0;
  rolvane::EscreverResultado(itens, rolvane::TFormaResultado::Json, [&](const Text& line) {
    ++lines;
    Check(AllAscii(line));
    const std::string head = "{\"ownsObjects\":true,\"listHelper\":[" + std::to_string(n) + "]";
    Check(line.starts_with(FromAscii(head)));
    Check(line.ends_with(u"}"));
  });
  Check(lines == 1);
}

void CheckUtf8Blocks(const rolvane::TRolvaneItems& itens) {
  for (auto forma : {rolvane::TFormaResultado::CSV, rolvane::TFormaResultado::Json,
                     rolvane::TFormaResultado::InsertInto}) {
    std::string blocks;
    rolvane::TOpcoesTexto opcoes;
    opcoes.forma = forma;
    rolvane::EscreverEntradasUtf8(rolvane::TEntradasDoLeitor(itens), opcoes,
                                  [&](std::string_view block) {
                                    Check(!block.empty());
                                    blocks += block;
                                  });
    Check(blocks == rolvane::reference::EscreverResultadoUtf8(itens, forma));
    std::vector<Text> lines;
    rolvane::EscreverResultado(itens, forma,
                               [&](Text&& line) { lines.push_back(std::move(line)); });
    Check(lines == rolvane::reference::Linhas(itens, forma));
  }
}

// The end of one reading: its error, if any, and the items it left.
struct Outcome {
  std::optional<Text> error;
  const std::type_info* type = nullptr;
};

template <typename Read>
Outcome Run(Read&& read) {
  Outcome outcome;
  try {
    read();
  } catch (const rolvane::Exception& e) {
    // The query ends with its message; the items it left are destroyed with the reader.
    Check(!e.Message().empty());
    outcome.error = e.Message();
    outcome.type = &typeid(e);
  }
  return outcome;
}

bool SameItems(const rolvane::TRolvaneItems& a, const rolvane::TRolvaneItems& b) {
  if (a.Count() != b.Count() || a.Capacity() != b.Capacity())
    return false;
  for (int32_t i = 0; i < a.Count(); ++i) {
    if (a[i].CEST() != b[i].CEST() || a[i].NCM() != b[i].NCM() ||
        a[i].Descricao() != b[i].Descricao()) {
      return false;
    }
  }
  return true;
}

// The NCM passes' bound on new items, which the one-edit-at-a-time passes do not keep.
bool OverTheExpansionBound(const Outcome& outcome) {
  return outcome.type != nullptr && *outcome.type == typeid(rolvane::EFaixaNCMError) &&
         outcome.error->find(u"MiB de itens") != Text::npos;
}

// The rows of the page's bytes swept block by block, in blocks of 4 to 35 bytes by the
// page's first byte so that a block's end falls on every kind of place: the items of the
// rows of its whole text.
void CheckBlocks(std::string_view bytes, const Text& pagina) {
  const size_t bloco = bytes.empty() ? 4 : 4 + static_cast<unsigned char>(bytes[0]) % 32;
  for (bool utf8 : {true, false}) {
    rolvane::TRolvaneItems porBlocos;
    rolvane::TRolvaneItems plain;
    rolvane::TProcessadorDeLinhas linhas(porBlocos);
    const Outcome got =
        Run([&] { rolvane::VarrerBytes(rolvane::BytesDoTexto(bytes, utf8), linhas, true, bloco); });
    const Outcome want = Run([&] {
      rolvane::reference::LerItens(utf8 ? pagina : rolvane::PageText(bytes, false), plain);
    });
    Check(got.error == want.error);
    Check(SameItems(porBlocos, plain));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Text pagina = rolvane::PageText(bytes, true);
  CheckBlocks(bytes, pagina);
  rolvane::TLeituraCEST leitura;
  const Outcome outcome = Run([&] { leitura.LerTexto(pagina); });
  if (!OverTheExpansionBound(outcome)) {
    rolvane::TRolvaneItems plain;
    const Outcome plainOutcome = Run([&] { rolvane::reference::LerTexto(pagina, plain); });
    Check(outcome.error == plainOutcome.error);
    Check(outcome.type == nullptr || *outcome.type == *plainOutcome.type);
    Check(SameItems(leitura.Itens(), plain));
  }
  if (outcome.error)
    return 0;
  CheckItems(leitura.Itens());
  CheckForms(leitura.Itens());
  CheckUtf8Blocks(leitura.Itens());
  return 0;
}
