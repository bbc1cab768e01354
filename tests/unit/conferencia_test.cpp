// The check of the CEST where it is used, in-process: each item's status against the fixture
// table on its date, the XML reader's refusals, the catalogues' columns and charsets, and
// the walk's order and bounds.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conferencia/catalogo.h"
#include "conferencia/cobertura.h"
#include "conferencia/nfe_xml.h"
#include "conferencia/percurso.h"
#include "conferencia/situacao.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "tests/support/scratch_dir.h"
#include "vigente/leitura_vigente.h"

namespace rolvane::conferencia {
namespace {

// Binary mode keeps line ends, a byte order mark and code page bytes as they are on disk, which
// the charset tests depend on. A fixture that can't be opened fails the test without ending it:
// the caller goes on with an empty string.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(ROLVANE_CONFERENCIA_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The table is decoded, read and indexed on the first call, and the tests that follow share that
// one const index. The reading itself lives only until the lambda returns, while the index stays
// until the program ends.
const TIndiceCobertura& Indice() {
  static const TIndiceCobertura indice = [] {
    TLeituraVigente leitura;
    leitura.LerTexto(Utf8ToText(Fixture("tabela.html")));
    return TIndiceCobertura(leitura);
  }();
  return indice;
}

// The parsed date is dereferenced unchecked, so pass only literals that are real dates in the form
// 2026-11-10.
TData Dia(const char* iso) {
  return *LerDataISO(iso);
}

TEST(ConferenciaTest, EachItemGetsItsStatus) {
  const struct {
    const char* quirk;
    // Filled by position: item number, two texts left empty here, NCM, CEST, the scale flag and
    // the maker's CNPJ. A field added or moved in TItemLido shifts each of these rows.
    TItemLido item;
    // The date decides as much as the codes do. NCM 19041000 with CEST 1700800 is Ok on 2023-05-31
    // and CestForaDeVigor on 2026-11-10, so the last day of validity still counts as in force.
    const char* data;
    TSituacaoItem want;
    // Compared whole, unlike detalhe: an empty string here demands that nothing is suggested.
    const char* sugeridos;
    const char* detalhe;  // a part of it
  } cases[] = {
      {"8-digit entry",
       {"1", "", "", "84213920", "0100100", "", ""},
       "2026-11-10",
       TSituacaoItem::Ok,
       "",
       ""},
      {"dotted codes",
       {"1", "", "", "8421.39.20", "01.001.00", "", ""},
       "2026-11-10",
       TSituacaoItem::Ok,
       "",
       ""},
      {"4-digit entry covers",
       {"1", "", "", "39172100", "0100200", "", ""},
       "2026-11-10",
       TSituacaoItem::Ok,
       "",
       ""},
      {"no CEST, none covers",
       {"1", "", "", "22030000", "", "", ""},
       "2026-11-10",
       TSituacaoItem::Ok,
       "",
       ""},
      {"not goods", {"1", "", "", "00", "", "", ""}, "2026-11-10", TSituacaoItem::Ok, "", "NCM 00"},
      {"no CEST, one covers",
       {"1", "", "", "19053100", "", "", ""},
       "2026-11-10",
       TSituacaoItem::SemCest,
       "17.009.00",
       "NCM e a descrição"},
      {"no CEST, partial",
       {"1", "", "", "18069000", "", "", ""},
       "2026-11-10",
       TSituacaoItem::SemCest,
       "17.010.00 (parte)",
       "só parte do NCM"},
      {"partial entry names it",
       {"1", "", "", "18069000", "1701000", "", ""},
       "2026-11-10",
       TSituacaoItem::Ok,
       "",
       "(parte)"},
      {"other heading",
       {"1", "", "", "39172100", "0100100", "", ""},
       "2026-11-10",
       TSituacaoItem::CestNaoCobreNcm,
       "01.002.00",
       "não cobre o NCM 39172100"},
      {"nobody covers",
       {"1", "", "", "22030000", "0100100", "", ""},
       "2026-11-10",
       TSituacaoItem::CestNaoCobreNcm,
       "",
       "nenhum CEST em vigor"},
      {"revoked",
       {"1", "", "", "19041000", "1700800", "", ""},
       "2026-11-10",
       TSituacaoItem::CestForaDeVigor,
       "",
       "até 2023-05-31"},
      {"before its revocation",
       {"1", "", "", "19041000", "1700800", "", ""},
       "2023-05-31",
       TSituacaoItem::Ok,
       "",
       ""},
      {"never in the table",
       {"1", "", "", "19053100", "9999999", "", ""},
       "2026-11-10",
       TSituacaoItem::CestInexistente,
       "17.009.00",
       "não aparece"},
      {"not 7 digits",
       {"1", "", "", "19053100", "17009", "", ""},
       "2026-11-10",
       TSituacaoItem::CestInexistente,
       "17.009.00",
       "7 dígitos"},
      {"scale, not in XXVII",
       {"1", "", "", "84213920", "0100100", "N", "11222333000181"},
       "2026-11-10",
       TSituacaoItem::EscalaNaoRelevante,
       "",
       "Anexo XXVII"},
      {"scale, no maker",
       {"1", "", "", "19059010", "1704600", "N", ""},
       "2026-11-10",
       TSituacaoItem::EscalaNaoRelevante,
       "",
       "CNPJFab"},
      {"scale in XXVII",
       {"1", "", "", "19059010", "1704600", "N", "11222333000181"},
       "2026-11-10",
       TSituacaoItem::Ok,
       "",
       ""},
      {"relevant scale",
       {"1", "", "", "19059010", "1704600", "S", ""},
       "2026-11-10",
       TSituacaoItem::Ok,
       "",
       ""},
      {"not goods with a CEST",
       {"1", "", "", "00", "0100100", "", ""},
       "2026-11-10",
       TSituacaoItem::CestNaoCobreNcm,
       "",
       "não cobre o NCM 00"},
      {"short NCM",
       {"1", "", "", "1905", "", "", ""},
       "2026-11-10",
       TSituacaoItem::NcmInvalido,
       "",
       "8 dígitos"},
      {"letters in NCM",
       {"1", "", "", "1905310A", "1700900", "", ""},
       "2026-11-10",
       TSituacaoItem::NcmInvalido,
       "",
       ""},
  };
  for (const auto& c : cases) {
    const TJulgamento j = Julgar(Indice(), c.item, Dia(c.data));
    // Comparing the names rather than the enum values makes a failure print both statuses as text.
    EXPECT_EQ(NomeDaSituacao(j.situacao), NomeDaSituacao(c.want)) << c.quirk;
    EXPECT_EQ(j.sugeridos, c.sugeridos) << c.quirk;
    // Searching for an empty string succeeds at position 0, so a case with an empty detalhe leaves
    // the detail unchecked.
    EXPECT_NE(j.detalhe.find(c.detalhe), std::string::npos) << c.quirk << ": " << j.detalhe;
  }
}

// The entries the table keeps as written whose warning --conferir leaves out: those it still
// reads as partial candidates.
TEST(ConferenciaTest, EntriesReadAsPartialCandidates) {
  // An entry counts only when it has both a code or chapter and the "(parte)" mark. The mark may
  // stand before or after the code and in capitals; the mark alone, a code without it, or the mark
  // after plain words gives false.
  const struct {
    Text entrada;
    bool lida;
  } cases[] = {
      {u"1806.90.00 (parte)", true},        {u"Capítulo 19 (parte)", true},
      {u"(PARTE) 2106.90", true},           {u"(parte)", false},
      {u"Capítulo 40, exceto 4001", false}, {u"mercadorias diversas (parte)", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EntradaLidaComoParcial(c.entrada), c.lida) << TextToUtf8(c.entrada);
}

TEST(ConferenciaTest, XmlReaderRefusesWhatIsNoInvoice) {
  // Comes before LerNFe here and in the next test, so it has to bear a second call when both run
  // in one process.
  IniciarLeitorXML();
  // The 5000 elements are never closed, so the text is also cut short. The expected reason still
  // names the depth: the reader has to give up on the nesting before it gets to the missing end.
  std::string profundo = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
  for (int i = 0; i < 5000; ++i)
    profundo += "<a>";
  const struct {
    std::string bytes;
    const char* motivo;
  } cases[] = {
      {Fixture("invalidos/billion_laughs.xml"), "DTD"},
      {Fixture("invalidos/entidade_externa.xml"), "DTD"},
      {Fixture("invalidos/nota_truncada.xml"), "não é um XML legível"},
      {Fixture("invalidos/nao_e_xml.xml"), "não é um XML legível"},
      {Fixture("invalidos/cte_nao_e_nfe.xml"), "<cteProc> de http://www.portalfiscal.inf.br/cte"},
      {Fixture("invalidos/evento_cancelamento.xml"), "<procEventoNFe>"},
      {Fixture("invalidos/modelo_57_no_layout_da_nfe.xml"), "modelo '57'"},
      {Fixture("invalidos/nfe_sem_namespace.xml"), "sem namespace"},
      {profundo, "depth"},
      {"", "não é um XML legível"},
  };
  for (const auto& c : cases) {
    // A refusal is a returned value, not an exception: no documents, and the reason in motivo. The
    // expected text is only a part of that reason.
    const TDocumentosLidos lidos = LerNFe(c.bytes);
    EXPECT_TRUE(lidos.documentos.empty()) << c.motivo;
    EXPECT_NE(lidos.motivo.find(c.motivo), std::string::npos) << lidos.motivo;
  }
}

TEST(ConferenciaTest, XmlReaderTakesEachShape) {
  IniciarLeitorXML();
  const TDocumentosLidos proc = LerNFe(Fixture("notas/nfe_55_cada_situacao.xml"));
  // ASSERT rather than EXPECT, since the lines below index into the vector and would read past its
  // end if it were empty.
  ASSERT_EQ(proc.documentos.size(), 1u) << proc.motivo;
  EXPECT_EQ(proc.documentos[0].chave, "35261112345678000195550010000000011100000017");
  EXPECT_EQ(DataISO(proc.documentos[0].data), "2026-11-10");
  ASSERT_EQ(proc.documentos[0].itens.size(), 14u);
  // Items keep the order of the invoice and carry its own numbering from 1, so index 6 is item
  // "7".
  const TItemLido& escala = proc.documentos[0].itens[6];
  EXPECT_EQ(escala.item, "7");
  EXPECT_EQ(escala.indEscala, "N");
  EXPECT_EQ(escala.cnpjFab, "11222333000181");
  // Text in XML can't hold a bare ampersand, so the description has to arrive decoded. It also
  // holds a semicolon and quotes, the characters that matter once it is written to a delimited
  // file.
  EXPECT_EQ(proc.documentos[0].itens[13].descricao, "TUBO & CONEXAO; \"ESPECIAL\"");
  const TDocumentosLidos lote =
      LerNFe(Fixture("notas/envinfe_lote_antes_e_depois_da_revogacao.xml"));
  ASSERT_EQ(lote.documentos.size(), 2u);
  // Each invoice of a batch keeps its own date. This one falls after 2023-05-31, so one file can
  // hold items judged on either side of a revocation.
  EXPECT_EQ(DataISO(lote.documentos[1].data), "2023-07-15");
  const TDocumentosLidos antiga = LerNFe(Fixture("notas/nfe_layout_310_demi.xml"));
  ASSERT_EQ(antiga.documentos.size(), 1u);
  EXPECT_EQ(DataISO(antiga.documentos[0].data), "2016-03-02");
}

TEST(ConferenciaTest, CatalogueColumnsByNameInAnyCharset) {
  // A catalogue gives no date of its own in these cases, so the caller supplies the day.
  const TData dia = Dia("2026-11-10");
  // The last case packs several rules into one text: columns in another order, no code column
  // (codigo stays empty), a blank line skipped, and a line break kept inside a quoted field.
  const struct {
    std::string bytes;
    const char* aviso;
    std::vector<std::string> want;  // codigo|descricao|ncm|cest per item
  } cases[] = {
      {Fixture("catalogos/catalogo_utf8_bom_ponto_e_virgula.csv"),
       "",
       {"P1|Catalisador cerâmico|8421.39.20|01.001.00", "P2|Biscoito; recheado|19053100|",
        "P3|Tubo|39172100|0100100"}},
      {Fixture("catalogos/catalogo_windows1252_virgula.csv"),
       "Windows-1252",
       {"Q1|Pão francês|19059010|1704600", "Q2|Cereal|19041000|1700800"}},
      {Fixture("catalogos/catalogo_tabulacao_sem_cest.txt"),
       "",
       {"R1|Tubo|39172100|", "R2|Cerveja|22030000|"}},
      {"CEST,NCM,Descrição\n\n0100100,84213920,\"várias\nlinhas\"\n",
       "",
       {"|várias\nlinhas|84213920|0100100"}},
  };
  for (const auto& c : cases) {
    const TDocumentosLidos lidos = LerCatalogoCSV(c.bytes, dia);
    ASSERT_EQ(lidos.documentos.size(), 1u) << lidos.motivo;
    EXPECT_EQ(lidos.aviso.find(c.aviso) != std::string::npos, true) << lidos.aviso;
    std::vector<std::string> got;
    // Codes are expected as the catalogue writes them: 8421.39.20 keeps its dots here. Julgar
    // takes either form, as its "dotted codes" case shows.
    for (const TItemLido& i : lidos.documentos[0].itens)
      got.push_back(i.codigo + "|" + i.descricao + "|" + i.ncm + "|" + i.cest);
    EXPECT_EQ(got, c.want);
  }
  // The NCM column is required and its absence refuses the whole catalogue, while a missing code
  // column, as in the last case above, only leaves the field empty.
  EXPECT_NE(LerCatalogoCSV("Código;Descrição\nP1;Tubo\n", dia).motivo.find("coluna NCM"),
            std::string::npos);
}

class ConferenciaWalkTest : public rolvane::testing::ScratchDirTest {};

TEST_F(ConferenciaWalkTest, SameLinesInOrderOnAnyThreadsAndFilesOverTheBoundRefused) {
  const std::string raiz = std::string(ROLVANE_CONFERENCIA_FIXTURES);
  // Runs one walk and flattens its lines to strings, so that runs with different thread counts can
  // be compared with a single equality.
  auto linhas = [&](unsigned threads, size_t maxBytes) {
    TOpcoesPercurso opcoes;
    opcoes.dataCatalogo = Dia("2026-11-10");
    opcoes.linhasDeExecucao = threads;
    opcoes.maxBytesArquivo = maxBytes;
    std::vector<std::string> got;
    TRetornos r;
    r.linha = [&](const TLinhaConferencia& l) {
      // Dropping the root leaves paths such as "/notas/...", which don't depend on where the
      // fixtures are on the machine.
      got.push_back(l.arquivo.substr(raiz.size()) + "|" + l.item + "|" +
                    std::string(NomeDaSituacao(l.situacao)) + "|" + l.detalhe);
    };
    const TResumo resumo = Conferir({raiz + "/notas", raiz + "/catalogos"}, Indice(), opcoes, r);
    // Checked in every run: one file under the two folders is counted as ignored, whatever the
    // threads or the size bound.
    EXPECT_EQ(resumo.ignorados, 1u);
    return got;
  };
  // The run on one thread is the reference; 64 MiB is far above the fixtures, so the bound refuses
  // nothing.
  const std::vector<std::string> uma = linhas(1, size_t{64} << 20);
  ASSERT_EQ(uma.size(), 26u);
  EXPECT_EQ(uma.front(), "/notas/envinfe_lote_antes_e_depois_da_revogacao.xml|1|ok|");
  // The folders come in the order given, and files by name within each. The item number 3 counts
  // the header row: Q2 is the second product of that catalogue.
  EXPECT_EQ(uma.back(),
            "/catalogos/catalogo_windows1252_virgula.csv|3|cest_fora_de_vigor|"
            "o CEST 17.008.00 não está em vigor em 2026-11-10 (vigência: até "
            "2023-05-31)");
  EXPECT_EQ(linhas(8, size_t{64} << 20), uma);
  // Every file is larger than a kilobyte but the catalogues.
  for (const std::string& l : linhas(3, 1024)) {
    if (l.starts_with("/notas/")) {
      // A file over the bound doesn't stop the walk. It becomes a line with the status
      // arquivo_invalido, and the smaller files are still checked.
      EXPECT_NE(l.find("arquivo_invalido|arquivo maior que"), std::string::npos) << l;
    }
  }
  try {
    // A path that doesn't exist throws, unlike a bad file found on the way, which is reported as a
    // line.
    Conferir({Path("nada")}, Indice(), {}, {});
    ADD_FAILURE() << "a missing path was checked";
  } catch (const EFalhaError& e) {
    EXPECT_EQ(std::string(e.what()), Path("nada") + ": arquivo ou pasta não encontrado");
  }
}

TEST_F(ConferenciaWalkTest, AZipOverItsEntryBoundIsOneLine) {
  const std::string nota = Fixture("notas/nfce_65_sem_protocolo.xml");
  int erro = 0;
  zip_t* z = zip_open(Path("tres.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
  ASSERT_NE(z, nullptr);
  for (const char* nome : {"a.xml", "b.xml", "c.xml"}) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it only when the archive
    // is closed, so nota has to outlive zip_close.
    zip_source_t* fonte = zip_source_buffer(z, nota.data(), nota.size(), 0);
    ASSERT_GE(zip_file_add(z, nome, fonte, 0), 0);
  }
  // The archive is written to disk here, not by the calls that add entries, so a failure would
  // leave the walk nothing to open.
  ASSERT_EQ(zip_close(z), 0);
  auto linhas = [&](size_t maxEntradas) {
    TOpcoesPercurso opcoes;
    opcoes.zip.maxEntradas = maxEntradas;
    std::vector<std::string> got;
    TRetornos r;
    r.linha = [&](const TLinhaConferencia& l) {
      got.push_back(l.arquivo + "|" + std::string(NomeDaSituacao(l.situacao)) + "|" + l.detalhe);
    };
    Conferir({Path("tres.zip")}, Indice(), opcoes, r);
    return got;
  };
  // Three entries with the same two-item invoice give six lines. A bound of 3 admits exactly 3
  // entries; with 2 the whole archive is refused in one line and no entry is read.
  EXPECT_EQ(linhas(3).size(), 6u);
  EXPECT_EQ(linhas(2), std::vector<std::string>{Path("tres.zip") + "|arquivo_invalido|o zip '" +
                                                Path("tres.zip") +
                                                "' tem 3 entradas, mais que o limite de 2"});
  // The bound on all entries holds across the readers, each on its own handle of the
  // archive: room for two of the three, whichever are read first.
  TOpcoesPercurso opcoes;
  opcoes.linhasDeExecucao = 3;
  // Two and a half invoices: two entries need 2n bytes and fit, the third would bring the sum to
  // 3n and is refused.
  opcoes.zip.maxBytesTotal = nota.size() * 5 / 2;
  size_t recusadas = 0;
  TRetornos r;
  r.linha = [&](const TLinhaConferencia& l) {
    if (l.situacao != TSituacaoItem::ArquivoInvalido)
      return;
    // Neither this counter nor the vectors above are locked, so the tests count on the callbacks
    // arriving one at a time even with several threads.
    ++recusadas;
    EXPECT_NE(l.detalhe.find("' passam de "), std::string::npos) << l.detalhe;
  };
  // Which reader gets there first can change from run to run, so one pass proves little. The
  // counter is captured by reference and has to be reset each time.
  for (int vez = 0; vez < 20; ++vez) {
    recusadas = 0;
    Conferir({Path("tres.zip")}, Indice(), opcoes, r);
    EXPECT_EQ(recusadas, 1u);
  }
}

}  // namespace
}  // namespace rolvane::conferencia
