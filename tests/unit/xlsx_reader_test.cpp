/*
 * Checks the DTD scan, the zip archive type and the reader of a workbook's first sheet against
 * input built on the spot. Most tests compose XML parts with Livro and Folha, pack them in memory
 * with Zip, open the bytes through TArquivoZip::DaMemoria and pass the archive to
 * LerPrimeiraPlanilha. One test instead reads real files written by libxlsxwriter into the scratch
 * directory. Good input is compared with the exact rows expected, and bad input with the start of
 * the error message.
 */
#include "output/xlsx_reader.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/xml_dtd.h"
#include "output/zip_archive.h"
#include "tests/support/scratch_dir.h"

namespace rolvane::output {
namespace {

using Linhas = std::vector<std::vector<std::string>>;
using Partes = std::vector<std::pair<std::string, std::string>>;

// A zip of these parts, written by libzip in memory; stored rather than deflated on asking,
// so that a test can reach an entry's bytes.
std::string Zip(const Partes& partes, bool guardar = false) {
  // Non-fatal EXPECT checks are used throughout, since the fatal ASSERT forms need a function
  // returning void.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Closing the archive gives up one reference to the buffer, so a second one is taken here;
  // without it the finished zip would be gone before it could be read back below.
  zip_source_keep(buffer);
  zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  EXPECT_NE(z, nullptr);
  for (const auto& [nome, bytes] : partes) {
    // The final 0 leaves the bytes owned by `partes`: libzip reads them only when the archive is
    // closed, so they must stay alive and unchanged until then.
    zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    const zip_int64_t i = zip_file_add(z, nome.c_str(), s, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(i, 0);
    if (guardar)
      zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  // The archive is written into the buffer here, not as the entries are added, so reading the
  // buffer has to come after.
  EXPECT_EQ(zip_close(z), 0);
  std::string out;
  EXPECT_EQ(zip_source_open(buffer), 0);
  char chunk[4096];
  // A read returns 0 at the end and a negative number on failure; both end the loop.
  for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
    out.append(chunk, static_cast<size_t>(n));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

// Begins with a space so that it can follow an element name directly, as in "<worksheet" + kNs.
constexpr const char* kNs =
    R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
constexpr const char* kRelNs = R"(http://schemas.openxmlformats.org/package/2006/relationships)";
// Ends in a slash: the kind of relationship, such as worksheet or sharedStrings, is appended to
// it.
constexpr const char* kTipo =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A workbook whose first sheet is `folha`, with the shared strings `textos` when given. A
// second sheet stands first in the archive and in the relationships, not in the workbook.
Partes Livro(const std::string& folha, const std::string& textos = {}) {
  // Tests rely on this order: workbook.xml is at index 1, and there are five parts when no shared
  // strings are given. The targets vary on purpose: one is relative to xl/, one is absolute from
  // the archive root, and "./worksheets/../worksheets/um.xml" has to be reduced to
  // xl/worksheets/um.xml before it matches an entry.
  Partes p = {
      {"[Content_Types].xml", R"(<?xml version="1.0"?><Types/>)"},
      {"xl/workbook.xml",
       std::string("<workbook") + kNs +
           R"(><sheets><sheet name="Um" sheetId="2" r:id="rId7"/>)"
           R"(<sheet name="Dois" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       std::string("<Relationships xmlns=\"") + kRelNs + "\">" +
           R"(<Relationship Id="rId1" Type=")" + kTipo +
           R"(worksheet" Target="worksheets/sheet1.xml"/>)" + R"(<Relationship Id="rId3" Type=")" +
           kTipo + R"(sharedStrings" Target="/xl/sharedStrings.xml"/>)" +
           R"(<Relationship Id="rId7" Type=")" + kTipo +
           R"(worksheet" Target="./worksheets/../worksheets/um.xml"/>)" + "</Relationships>"},
      {"xl/worksheets/sheet1.xml", std::string("<worksheet") + kNs +
                                       R"(><sheetData><row r="1"><c r="A1"><v>9</v></c></row>)"
                                       R"(</sheetData></worksheet>)"},
      {"xl/worksheets/um.xml", folha},
  };
  // Without texts the part is left out, though relationship rId3 still names it; a workbook that
  // uses no shared strings must be readable all the same.
  if (!textos.empty())
    p.emplace_back("xl/sharedStrings.xml", textos);
  return p;
}

// `dados` is inserted as raw markup, unescaped, which lets tests pass broken rows as well as good
// ones.
std::string Folha(const std::string& dados) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><worksheet)") + kNs + "><sheetData>" +
         dados + "</sheetData></worksheet>";
}

// ASCII text as UTF-16, little-endian, after its byte order mark.
std::string Utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

class XlsxReader : public testing::ScratchDirTest {};

// The check both XML readers make before parsing: a declaration in any encoding the parser
// reads, and nothing else that merely looks like one.
TEST(XmlDtd, FindsDeclarationsInEveryEncoding) {
  // Widens each character to a unit of `bytes` bytes, with the character at offset `at` and zeros
  // elsewhere. For '<' (3C), (2, 0) gives 3C 00, (2, 1) gives 00 3C and (4, 3) gives 00 00 00 3C.
  // No byte order mark is added, so the scan must do without one.
  const auto wide = [](std::string_view ascii, size_t bytes, size_t at) {
    std::string out;
    for (const char c : ascii) {
      std::string unit(bytes, '\0');
      unit[at] = c;
      out += unit;
    }
    return out;
  };
  const std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE a><a/>";
  struct Caso {
    const char* nome;
    std::string bytes;
    bool want;
  };
  // The shifted case puts one byte before the UTF-16 text, so its units start at odd offsets and a
  // scan of aligned units alone would miss it. The negative cases hold a keyword cut short, its
  // letters without "<!" right before them, an escaped "&lt;!ENTITY" and a lowercase doctype,
  // which XML does not recognise.
  const std::vector<Caso> casos = {
      {"UTF-8", doctype, true},
      {"entidade sem DOCTYPE", "<a><!ENTITY e \"x\"></a>", true},
      {"UTF-16LE", wide(doctype, 2, 0), true},
      {"UTF-16BE", wide(doctype, 2, 1), true},
      {"UTF-32LE", wide(doctype, 4, 0), true},
      {"UTF-32BE", wide(doctype, 4, 3), true},
      {"UTF-16BE, deslocado", "x" + wide(doctype, 2, 1), true},
      {"no fim, cortado", "<a/><!DOCTYP", false},
      {"outras marcações", "<a><!-- ! --><![CDATA[!]]>DOCTYPE &lt;!ENTITY</a>", false},
      {"minúsculas", "<!doctype a><a/>", false},
      {"UTF-16 sem declaração", wide("<a>!</a>", 2, 0), false},
      {"vazio", "", false},
  };
  for (const Caso& caso : casos)
    EXPECT_EQ(DeclaraDTD(caso.bytes), caso.want) << caso.nome;
}

// What libxlsxwriter writes, with shared strings and, in the constant memory mode the
// program's own workbooks use, inline ones.
TEST_F(XlsxReader, ReadsBackWhatLibxlsxwriterWrites) {
  // Both storage modes must read back as the same rows, so a single `want` serves them.
  for (const bool constante : {false, true}) {
    const std::string path = Path(constante ? "constante.xlsx" : "normal.xlsx");
    lxw_workbook_options options{};
    options.constant_memory = constante ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* livro = workbook_new_opt(path.c_str(), &options);
    ASSERT_NE(livro, nullptr);
    lxw_worksheet* folha = workbook_add_worksheet(livro, "CEST");
    lxw_worksheet* outra = workbook_add_worksheet(livro, "Outra");
    // Cells go in row order because constant memory mode writes out a row once a later one begins
    // and cannot return to it.
    worksheet_write_string(folha, 0, 0, "CEST", nullptr);
    worksheet_write_string(folha, 0, 2, "Descrição", nullptr);
    worksheet_write_string(folha, 1, 0, "01.001.00", nullptr);
    worksheet_write_number(folha, 1, 1, 3.5, nullptr);
    worksheet_write_boolean(folha, 1, 2, 1, nullptr);
    worksheet_write_formula_str(folha, 1, 3, "=\"a\"&\"ç\"", nullptr, "aç");
    worksheet_write_string(folha, 3, 2, "  Ação & <ímã>  ", nullptr);
    worksheet_write_string(outra, 0, 0, "não esta", nullptr);
    // Closing writes the file and frees the workbook, so it must come before the read.
    ASSERT_EQ(workbook_close(livro), LXW_NO_ERROR);

    // Gaps are kept by position: the row at index 2, never written, comes back empty, and skipped
    // columns become empty strings, but nothing pads a row after its last cell. The number reads
    // as "3.5", the boolean as "1" and the formula as its stored result. Outer spaces survive, and
    // the second sheet does not appear.
    const Linhas want = {{"CEST", "", "Descrição"},
                         {"01.001.00", "3.5", "1", "aç"},
                         {},
                         {"", "", "  Ação & <ímã>  "}};
    EXPECT_EQ(LerPrimeiraPlanilha(path).linhas, want) << path;
  }
}

TEST_F(XlsxReader, SharedRichAndInlineStrings) {
  const std::string textos =
      std::string("<sst") + kNs + R"( count="3" uniqueCount="3">)" +
      R"(<si><t>Descrição</t></si>)"
      R"(<si><r><t>Com</t></r><r><rPr><b/></rPr><t xml:space="preserve"> negrito </t></r>)"
      R"(<rPh sb="0" eb="1"><t>leitura</t></rPh></si>)"
      R"(<si><t/></si></sst>)";
  // Prefixed names, as some writers put them; cells without references follow the last.
  const std::string compartilhada =
      std::string(
          R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)") +
      R"(<x:sheetData><x:row r="2"><x:c r="B2" t="s"><x:v>1</x:v></x:c><x:c t="s"><x:v>0</x:v></x:c>)"
      R"(<x:c t="s"><x:v>2</x:v></x:c><x:c/><x:c t="e"><x:v>#N/A</x:v></x:c></x:row>)"
      R"(<x:row><x:c r="C3"><x:f>1+1</x:f><x:v>2</x:v></x:c></x:row></x:sheetData></x:worksheet>)";
  TArquivoZip zip = TArquivoZip::DaMemoria(Zip(Livro(compartilhada, textos)));
  // Row 2 comes first in the XML, so an empty row 1 is put before it. B2 takes text 1, whose runs
  // join as "Com" + " negrito " while the phonetic "leitura" is dropped. The cells without
  // references then fill C to F: text 0, the empty text 2, an empty cell and the error's text. The
  // row without a number becomes row 3, where C3 gives the stored value 2 and not its formula.
  EXPECT_EQ(LerPrimeiraPlanilha(zip).linhas,
            (Linhas{{}, {"", "Com negrito ", "Descrição", "", "", "#N/A"}, {"", "", "2"}}));

  const std::string emLinha = Folha(
      R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Ação</t></is></c>)"
      R"(<c r="C1" t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c></row>)"
      R"(<row r="2"/><row r="3"><c r="AA3" t="inlineStr"><is><t><![CDATA[<x>]]></t></is></c></row>)");
  zip = TArquivoZip::DaMemoria(Zip(Livro(emLinha)));
  // Column AA is the 27th, so the cell AA3 lands at index 26 after 26 empty strings. Its CDATA
  // content must arrive as literal text, not markup.
  Linhas want = {{"Ação", "", "ab"}, {}, std::vector<std::string>(27)};
  want[2][26] = "<x>";
  EXPECT_EQ(LerPrimeiraPlanilha(zip).linhas, want);
  // The archive can still be searched after the sheet was read. The fatal check guards the
  // dereference on the next line.
  ASSERT_TRUE(zip.Procurar("xl/worksheets/um.xml"));
  EXPECT_EQ(zip.Nome(*zip.Procurar("xl/worksheets/um.xml")), "xl/worksheets/um.xml");
  EXPECT_FALSE(zip.Procurar("xl/worksheets/dois.xml"));
}

TEST_F(XlsxReader, HostileArchivesAndParts) {
  // The external entity cases point at this file; its content must never turn up in an error
  // message.
  WriteFile("segredo.txt", "SEGREDO");
  const std::string bom = Zip(Livro(Folha(R"(<row r="1"><c r="A1"><v>1</v></c></row>)")));
  // Stored uncompressed so that MARCA can be found in the bytes. Changing one letter leaves the
  // recorded CRC as it was, so the mismatch shows only when the entry is read.
  std::string corrompido = Zip({{"xl/workbook.xml", "<workbook>MARCA</workbook>"}}, true);
  corrompido[corrompido.find("MARCA")] = 'N';
  // Index 1 is xl/workbook.xml, replaced by 2 MiB of spaces that deflate to very little.
  Partes bomba = Livro("");
  bomba[1].second = std::string(size_t{2} << 20, ' ');
  // The sizes the archive declares for its entries made small: the reading does not trust
  // them.
  std::string mentirosa = Zip(bomba);
  // The uncompressed size is a four-byte little-endian field at offset 22 of a local header (PK 3
  // 4) and offset 24 of a central directory record (PK 1 2). Both are set to 10, and the explicit
  // length 4 keeps the zero bytes in the string.
  for (const auto& [assinatura, campo] :
       {std::pair{std::string("PK\3\4"), 22}, std::pair{std::string("PK\1\2"), 24}}) {
    for (size_t at = mentirosa.find(assinatura); at != std::string::npos;
         at = mentirosa.find(assinatura, at + 1))
      mentirosa.replace(at + campo, 4, std::string("\x0A\0\0\0", 4));
  }
  std::string aninhado;
  for (int i = 0; i < 300; ++i)
    aninhado += "<a>";
  // Erases xl/workbook.xml, at index 1, leaving an otherwise complete archive.
  Partes semLivro = Livro("");
  semLivro.erase(semLivro.begin() + 1);

  // `want` is only the start of the message, so cases whose detail comes from a library stop at
  // the colon. An empty `limites` keeps the default limits.
  struct Caso {
    const char* nome;
    std::string bytes;
    TLimitesZip limites;
    std::string want;
  };
  // The two "total" cases sit on either side of the limit: 2 MiB of spaces fit in a 3 MiB total
  // and fail later, as XML, while a good workbook exceeds 300 bytes. The "salto" case names the
  // last cell a sheet can have, which would otherwise call for over a million rows from a tiny
  // part.
  const std::vector<Caso> casos = {
      {"não é zip",
       "isto não é um zip",
       {},
       "(em memória) não é um zip legível: não é um arquivo zip"},
      {"truncado", bom.substr(0, bom.size() / 2), {}, "(em memória) não é um zip legível: "},
      {"entradas demais",
       bom,
       {.maxEntradas = 4},
       "o zip (em memória) tem 5 entradas, mais que o limite de 4"},
      {"bomba de espaços",
       Zip(bomba),
       {.maxBytesEntrada = uint64_t{1} << 20},
       "a entrada 'xl/workbook.xml' do zip (em memória) passa de 1 MiB descompactada"},
      {"tamanho declarado",
       mentirosa,
       {.maxBytesEntrada = uint64_t{1} << 20},
       "a entrada 'xl/workbook.xml' do zip (em memória) passa de 1 MiB descompactada"},
      {"total",
       Zip(bomba),
       {.maxBytesTotal = uint64_t{3} << 20},
       "a parte 'xl/workbook.xml' do zip (em memória) não é XML bem formado"},
      {"total",
       bom,
       {.maxBytesTotal = 300},
       "as entradas lidas do zip (em memória) passam de 300 bytes descompactadas, na entrada "},
      {"CRC",
       corrompido,
       {},
       "não foi possível ler a entrada 'xl/workbook.xml' do zip (em memória): o CRC não confere "
       "(arquivo corrompido)"},
      {"entidade externa",
       Zip(Livro("<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY e SYSTEM \"file://" +
                 Path("segredo.txt") + "\">]><worksheet" + kNs +
                 R"(><sheetData><row><c t="inlineStr"><is><t>&e;</t></is></c></row>)"
                 "</sheetData></worksheet>")),
       {},
       "a parte 'xl/worksheets/um.xml' do zip (em memória) traz uma declaração DOCTYPE, que as "
       "partes de uma planilha não têm"},
      {"entidade externa em UTF-16",
       Zip(Livro(Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE worksheet "
                       "[<!ENTITY e SYSTEM \"file://" +
                       Path("segredo.txt") + "\">]><worksheet" + kNs +
                       R"(><sheetData><row><c t="inlineStr"><is><t>&e;</t></is></c></row>)"
                       "</sheetData></worksheet>"))),
       {},
       "a parte 'xl/worksheets/um.xml' do zip (em memória) traz uma declaração DOCTYPE, que as "
       "partes de uma planilha não têm"},
      {"sem workbook.xml",
       Zip(semLivro),
       {},
       "(em memória) não é uma planilha xlsx: falta xl/workbook.xml"},
      {"mal formado",
       Zip(Livro(Folha("<row><c><v>1</c></row>"))),
       {},
       "a parte 'xl/worksheets/um.xml' do zip (em memória) não é XML bem formado: "},
      {"fundo demais",
       Zip(Livro(Folha(aninhado))),
       {},
       "a parte 'xl/worksheets/um.xml' do zip (em memória) não é XML bem formado: "},
      {"salto",
       Zip(Livro(Folha(R"(<row r="1048576"><c r="XFD1048576"/></row>)"))),
       {},
       "a parte 'xl/worksheets/um.xml' do zip (em memória) salta mais linhas e células do que o "
       "seu tamanho justifica"},
      {"texto que não há",
       Zip(Livro(Folha(R"(<row><c r="B1" t="s"><v>7</v></c></row>)"))),
       {},
       "a parte 'xl/worksheets/um.xml' do zip (em memória) remete a célula B1 ao texto "
       "compartilhado '7', que não existe"},
  };
  for (const Caso& caso : casos) {
    // Opening and reading share the try block because some cases fail in DaMemoria and others only
    // once a part is read.
    try {
      TArquivoZip zip = TArquivoZip::DaMemoria(caso.bytes, caso.limites);
      LerPrimeiraPlanilha(zip);
      ADD_FAILURE() << caso.nome << ": no error";
    } catch (const EFalhaError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.substr(0, caso.want.size()), caso.want) << caso.nome;
      EXPECT_EQ(message.find("SEGREDO"), std::string::npos) << caso.nome;
    }
  }

  // The overload taking a path quotes that path in its message, where archives from memory say
  // "(em memória)".
  try {
    LerPrimeiraPlanilha(Path("nada.xlsx"));
    ADD_FAILURE() << "no error";
  } catch (const EFalhaError& e) {
    EXPECT_EQ(std::string(e.what()),
              "'" + Path("nada.xlsx") + "' não é um zip legível: o arquivo não existe");
  }
}

}  // namespace
}  // namespace rolvane::output
