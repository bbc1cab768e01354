// The real rolvane-cli with --conferir on the fixture invoices and catalogues, written from
// the NF-e layout: a folder and the same folder as a zip, every status and every bad input,
// each form, --so-divergencias, --output and the exit statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/scratch_dir.h"

namespace rolvane {
namespace {

using Result = rolvane::testing::ProgramResult;

// Debian's interpreter: its zipfile makes the archives, its openpyxl reads the workbook.
constexpr char kPython[] = "/usr/bin/python3";

const std::string kFixtures = ROLVANE_CONFERENCIA_FIXTURES;
// Built from kFixtures, so it has to stay below it: constants of one source file are initialised
// in the order they are written, and above it this would join onto a string not yet constructed.
const std::string kTabela = kFixtures + "/tabela.html";

// Splits at "\n" only. The newline that ends the text gives no extra empty line, so "a\nb\n" gives
// two lines and an empty text none; that is why the sizes checked below equal the number of report
// lines. A "\r" before the newline stays in the line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The lines of the one invoice with every status, as the plain CSV writes them after its
// file's name.
const std::vector<std::string> kCadaSituacao = {
    ";35261112345678000195550010000000011100000017;1;2026-11-10;A1;CATALISADOR CERAMICO;"
    "84213920;0100100;ok;;",
    ";35261112345678000195550010000000011100000017;2;2026-11-10;A2;CERVEJA LATA 350ML;22030000;;"
    "ok;;",
    ";35261112345678000195550010000000011100000017;3;2026-11-10;A3;BISCOITO RECHEADO;19053100;;"
    "sem_cest;17.009.00;sem CEST, mas 1 CEST em vigor cobre o NCM: um CEST é o NCM e a "
    "descrição, confira se a mercadoria é a de algum",
    ";35261112345678000195550010000000011100000017;4;2026-11-10;A4;TUBO PVC 20MM;39172100;"
    "0100100;cest_nao_cobre_ncm;01.002.00;o CEST 01.001.00 não cobre o NCM 39172100",
    ";35261112345678000195550010000000011100000017;5;2026-11-10;A5;CEREAL MATINAL;19041000;"
    "1700800;cest_fora_de_vigor;;o CEST 17.008.00 não está em vigor em 2026-11-10 (vigência: "
    "até 2023-05-31)",
    ";35261112345678000195550010000000011100000017;6;2026-11-10;A6;PRODUTO COM CEST QUE NAO "
    "EXISTE;19053100;9999999;cest_inexistente;17.009.00;o CEST 9999999 não aparece na tabela",
    ";35261112345678000195550010000000011100000017;7;2026-11-10;A7;CATALISADOR ARTESANAL;"
    "84213920;0100100;escala_nao_relevante;;indEscala N, mas o CEST 01.001.00 não está no Anexo "
    "XXVII em 2026-11-10",
    ";35261112345678000195550010000000011100000017;8;2026-11-10;A8;PAO FRANCES DA PADARIA;"
    "19059010;1704600;escala_nao_relevante;;indEscala N sem o CNPJFab do fabricante",
    ";35261112345678000195550010000000011100000017;9;2026-11-10;A9;PAO FRANCES DA PADARIA;"
    "19059010;1704600;ok;;",
    ";35261112345678000195550010000000011100000017;10;2026-11-10;A10;NCM CURTO;1905;;"
    "ncm_invalido;;o NCM '1905' não tem 8 dígitos",
    ";35261112345678000195550010000000011100000017;11;2026-11-10;A11;SERVICO DE ENTREGA;00;;ok;;"
    "NCM 00: item que não é mercadoria",
    ";35261112345678000195550010000000011100000017;12;2026-11-10;A12;BOMBOM RECHEADO;18069000;;"
    "sem_cest;17.010.00 (parte);sem CEST, mas 1 CEST em vigor cobre o NCM: um CEST é o NCM e a "
    "descrição, confira se a mercadoria é a de algum; os marcados (parte) cobrem só parte do NCM",
    ";35261112345678000195550010000000011100000017;13;2026-11-10;A13;BOMBOM RECHEADO;18069000;"
    "1701000;ok;;o CEST cobre só parte do NCM (parte): confira a descrição",
    ";35261112345678000195550010000000011100000017;14;2026-11-10;A14;TUBO & CONEXAO; "
    "\"ESPECIAL\";39172100;0100200;ok;;",
};

// Each test runs the program through Cli and prepares or inspects files through Python and Zip,
// all inside the test's scratch folder.
class CliConferirTest : public rolvane::testing::ScratchDirTest {
 protected:
  // Takes the arguments by value because it completes them: the program's path goes in front and
  // the fixture table behind. The table's option comes last so that the list of paths after
  // --conferir is not broken up. Tests must not pass --input themselves.
  Result Cli(std::vector<std::string> args) {
    args.insert(args.begin(), ROLVANE_CLI);
    args.insert(args.end(), {"--input", kTabela});
    return rolvane::testing::RunProgram(args, dir_);
  }
  // Runs a script with `args` as its sys.argv[1] onwards. Each call overwrites the same script.py,
  // so one script has to finish before the next is written, which holds as its result is returned
  // here.
  Result Python(const std::string& script, const std::vector<std::string>& args = {}) {
    WriteFile("script.py", script);
    std::vector<std::string> argv = {kPython, Path("script.py")};
    argv.insert(argv.end(), args.begin(), args.end());
    return rolvane::testing::RunProgram(argv, dir_);
  }
  // The folder zipped as Python's zipfile writes it, its entries under "notas/".
  std::string Zip(const std::string& pasta, const std::string& nome) {
    // The names are sorted because os.listdir promises no order, while the zip's report is
    // compared line for line with the folder's. Every file goes in, also the one the program
    // ignores, so that the summaries agree too.
    const Result made = Python(
        "import os, sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for f in sorted(os.listdir(sys.argv[1])):\n"
        "        z.write(os.path.join(sys.argv[1], f), 'notas/' + f)\n",
        {pasta, Path(nome)});
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do. A failed script is therefore recorded and the test goes on.
    EXPECT_EQ(made.status, 0) << made.err;
    return Path(nome);
  }
};

// The folder's report is checked against written-out text, and the zip's against the folder's with
// only the paths changed, so a difference between the two ways of reading shows up by itself.
TEST_F(CliConferirTest, EveryStatusFromAFolderAndTheSameFolderZipped) {
  const std::string notas = kFixtures + "/notas";
  const Result pasta = Cli({"--conferir", notas});
  // Status 4 means the run was completed but found something to report. The other tests pin the
  // rest: 0 when every item is ok, 1 when the run fails, 2 for a bad command line.
  EXPECT_EQ(pasta.status, 4) << pasta.err;
  // The table's '1806.90.00 (parte)', kept as written, is read here as a partial candidate:
  // no warning about it.
  EXPECT_EQ(pasta.err,
            std::string("rolvane-cli: 5 notas, 19 itens: 10 ok, 2 sem CEST, 1 CEST que não "
                        "cobre o NCM, 2 CEST fora de vigor, 1 CEST inexistente, 2 escala não "
                        "relevante sem Anexo XXVII ou CNPJFab, 1 NCM inválido; 1 arquivo "
                        "ignorado (nem XML, CSV, xlsx ou zip)\n"));
  const std::vector<std::string> lines = Lines(pasta.out);
  ASSERT_EQ(lines.size(), 19u);
  // Name order: the batch (before and after the revocation), the NFC-e, every status, the
  // older layout's dEmi.
  EXPECT_EQ(lines[0], notas +
                          "/envinfe_lote_antes_e_depois_da_revogacao.xml;"
                          "35230112345678000195550010000000031100000030;1;2023-01-15;C1;"
                          "CEREAL MATINAL;19041000;1700800;ok;;");
  EXPECT_EQ(lines[1].substr(notas.size()),
            "/envinfe_lote_antes_e_depois_da_revogacao.xml;"
            "35230712345678000195550010000000041100000047;1;2023-07-15;C1;CEREAL MATINAL;"
            "19041000;1700800;cest_fora_de_vigor;;o CEST 17.008.00 não está em vigor em "
            "2023-07-15 (vigência: até 2023-05-31)");
  for (size_t i = 0; i < kCadaSituacao.size(); ++i)
    EXPECT_EQ(lines[4 + i], notas + "/nfe_55_cada_situacao.xml" + kCadaSituacao[i]);
  EXPECT_EQ(lines[18], notas +
                           "/nfe_layout_310_demi.xml;"
                           "35160312345678000195550010000000051100000055;1;2016-03-02;D1;"
                           "CATALISADOR;87082999;0100100;ok;;");

  const std::string zip = Zip(notas, "mes.zip");
  const Result zipado = Cli({"--conferir", zip});
  EXPECT_EQ(zipado.status, 4) << zipado.err;
  // The same counts, the ignored file included: an entry that is no invoice or catalogue is
  // counted as a file in a folder is.
  EXPECT_EQ(zipado.err, pasta.err);
  std::string esperado;
  // An entry is named by the zip's path, "/" and its name inside, so "<folder>/x.xml" becomes
  // "<zip>/notas/x.xml". Lines took the newlines off; they are put back to compare the whole
  // output, order and last newline included.
  for (const std::string& line : lines)
    esperado += zip + "/notas" + line.substr(notas.size()) + "\n";
  EXPECT_EQ(zipado.out, esperado);
}

// Three inputs in one run: a folder of 8 bad files, a zip mixing bad and good entries, and a file
// that is no zip. None may stop the others from being read.
TEST_F(CliConferirTest, EachBadInputIsOneLineAndTheRunGoesOn) {
  const std::string invalidos = kFixtures + "/invalidos";
  // A zip with a bomb (70 MiB of blanks), an entry it cannot read (its data spoilt) and a
  // good one.
  const Result made = Python(
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    z.writestr('bomba.xml', b'<a>' + b' ' * (70 << 20) + b'</a>')\n"
      "    z.writestr('crc.xml', b'<a>' + b'x' * 1000 + b'</a>')\n"
      "    z.write(sys.argv[2], 'nfce.xml')\n"
      "data = bytearray(open(sys.argv[1], 'rb').read())\n"
      "info = zipfile.ZipFile(sys.argv[1]).getinfo('crc.xml')\n"
      "start = info.header_offset + 30 + len(info.filename)\n"
      "data[start + info.compress_size // 2] ^= 0xFF\n"
      "open(sys.argv[1], 'wb').write(data)\n",
      {Path("ruins.zip"), kFixtures + "/notas/nfce_65_sem_protocolo.xml"});
  // The script spoils crc.xml by flipping one byte in the middle of its compressed data, which
  // starts behind the 30 fixed bytes of the entry's local header and its name. The zip's directory
  // stays intact, so the archive opens and just that entry fails.
  ASSERT_EQ(made.status, 0) << made.err;
  // Starts with the letters of a zip's signature and has the extension, but nothing behind them is
  // an archive.
  WriteFile("nao_e_zip.zip", "PK mas não é zip");
  const Result r = Cli({"--conferir", invalidos, Path("ruins.zip"), Path("nao_e_zip.zip")});
  // The two items that could be read are both ok, so here the invalid files alone make the status
  // 4.
  EXPECT_EQ(r.status, 4) << r.err;
  // What follows the file's name for an unreadable input: the seven columns from chave to cest are
  // empty, situacao is arquivo_invalido, cest_sugeridos is empty, and the reason goes into the
  // last column.
  const std::string vazio = ";;;;;;;;arquivo_invalido;;";
  const std::vector<std::string> want = {
      invalidos + "/billion_laughs.xml" + vazio +
          "o XML declara um DTD ou entidades (<!DOCTYPE>), que uma NF-e não tem: não foi lido",
      invalidos + "/cte_nao_e_nfe.xml" + vazio +
          "não é NF-e nem NFC-e: o elemento raiz é <cteProc> de "
          "http://www.portalfiscal.inf.br/cte",
      invalidos + "/entidade_externa.xml" + vazio +
          "o XML declara um DTD ou entidades (<!DOCTYPE>), que uma NF-e não tem: não foi lido",
      invalidos + "/evento_cancelamento.xml" + vazio +
          "não é NF-e nem NFC-e: o elemento raiz é <procEventoNFe>",
      invalidos + "/modelo_57_no_layout_da_nfe.xml" + vazio +
          "modelo '57' não é NF-e (55) nem NFC-e (65)",
      invalidos + "/nao_e_xml.xml" + vazio +
          "não é um XML legível (linha 1: Start tag expected, '<' not found)",
      invalidos + "/nfe_sem_namespace.xml" + vazio +
          "não é NF-e nem NFC-e: o elemento raiz é <NFe> sem namespace",
      invalidos + "/nota_truncada.xml" + vazio +
          "não é um XML legível (linha 2: Premature end of data in tag prod line 2)",
      Path("ruins.zip") + "/bomba.xml" + vazio + "a entrada 'bomba.xml' do zip '" +
          Path("ruins.zip") + "' passa de 64 MiB descompactada",
  };
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), want.size() + 3) << r.out;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(lines[i], want[i]);
  // The spoilt entry follows the bomb. Only the beginning is compared, which leaves the rest of
  // the message free to vary.
  EXPECT_TRUE(lines[9].starts_with(Path("ruins.zip") + "/crc.xml" + vazio +
                                   "não foi possível ler a entrada 'crc.xml'"))
      << lines[9];
  // A key in the chave column shows that the good entry was read as an invoice although the two
  // entries before it in the same archive failed.
  EXPECT_TRUE(lines[10].starts_with(Path("ruins.zip") + "/nfce.xml;3526")) << lines[10];
  EXPECT_TRUE(lines.back().starts_with(Path("nao_e_zip.zip") + vazio + "'" + Path("nao_e_zip.zip") +
                                       "' não é um zip legível"))
      << lines.back();
  // 11 invalid files: the folder's 8, two entries of ruins.zip and nao_e_zip.zip. The invoice
  // inside ruins.zip gives the 2 items.
  EXPECT_NE(r.err.find("1 nota, 2 itens: 2 ok; 11 arquivos inválidos\n"), std::string::npos)
      << r.err;
}

// fora.zip holds dentro.zip, which holds the invoice, and is read; tres.zip wraps fora.zip once
// more and is refused at the innermost zip.
TEST_F(CliConferirTest, AZipInsideAZipIsReadOneLevelDeep) {
  const Result made = Python(
      "import io, sys, zipfile\n"
      "def zipped(name, data):\n"
      "    out = io.BytesIO()\n"
      "    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "        z.writestr(name, data)\n"
      "    return out.getvalue()\n"
      "dentro = zipped('nfce.xml', open(sys.argv[1], 'rb').read())\n"
      "open(sys.argv[2], 'wb').write(zipped('dentro.zip', dentro))\n"
      "open(sys.argv[3], 'wb').write(zipped('fora.zip', zipped('dentro.zip', dentro)))\n",
      {kFixtures + "/notas/nfce_65_sem_protocolo.xml", Path("fora.zip"), Path("tres.zip")});
  ASSERT_EQ(made.status, 0) << made.err;
  const Result r = Cli({"--conferir", Path("fora.zip"), Path("tres.zip")});
  EXPECT_EQ(r.status, 4) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // Two items from the invoice in fora.zip and one refusal for tres.zip.
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_TRUE(lines[0].starts_with(Path("fora.zip") + "/dentro.zip/nfce.xml;3526")) << lines[0];
  // The path names each zip down to the one that was not opened, so the user can find it.
  EXPECT_EQ(lines[2], Path("tres.zip") +
                          "/fora.zip/dentro.zip;;;;;;;;arquivo_invalido;;zip dentro de um zip que "
                          "já está dentro de outro: não foi lido");
}

TEST_F(CliConferirTest, CataloguesInEveryCharsetAndAWorkbookJudgedOnTheGivenDay) {
  const Result made = Python(
      "import sys, openpyxl\n"
      "wb = openpyxl.Workbook()\n"
      "ws = wb.active\n"
      "ws.append(['cProd', 'xProd', 'NCM', 'CEST'])\n"
      "ws.append(['X1', 'Cereal', '19041000', '1700800'])\n"
      "wb.save(sys.argv[1])\n",
      {Path("catalogo.xlsx")});
  ASSERT_EQ(made.status, 0) << made.err << " (scripts/setup.sh installs python3-openpyxl)";
  const std::string catalogos = kFixtures + "/catalogos";
  // The day is the last one on which CEST 17.008.00 is in force, so the two cereal items with that
  // code, Q2 and X1, being ok shows that the end date itself still counts.
  const Result r = Cli({"--conferir", catalogos, Path("catalogo.xlsx"), "--vigente-em",
                        "2023-05-31", "--csv-quote"});
  EXPECT_EQ(r.status, 4) << r.err;
  // A catalogue has no key, so chave is empty, and its rows have no date, so data is the given
  // day. Items are numbered from 2 because row 1 is the header. This form writes a header and CR
  // LF, and quotes a field that holds the separator, as P2's description does. NCM and CEST are
  // repeated as the catalogue spells them, with or without dots.
  EXPECT_EQ(
      r.out,
      "arquivo;chave;item;data;codigo;descricao;ncm;cest;situacao;cest_sugeridos;detalhe\r\n" +
          catalogos +
          "/catalogo_tabulacao_sem_cest.txt;;2;2023-05-31;R1;Tubo;39172100;;sem_cest;"
          "01.002.00;sem CEST, mas 1 CEST em vigor cobre o NCM: um CEST é o NCM e a "
          "descrição, confira se a mercadoria é a de algum\r\n" +
          catalogos +
          "/catalogo_tabulacao_sem_cest.txt;;3;2023-05-31;R2;Cerveja;22030000;;ok;;\r\n" +
          catalogos +
          "/catalogo_utf8_bom_ponto_e_virgula.csv;;2;2023-05-31;P1;Catalisador cerâmico;"
          "8421.39.20;01.001.00;ok;;\r\n" +
          catalogos +
          "/catalogo_utf8_bom_ponto_e_virgula.csv;;3;2023-05-31;P2;\"Biscoito; "
          "recheado\";19053100;;sem_cest;17.009.00;sem CEST, mas 1 CEST em vigor cobre o "
          "NCM: um CEST é o NCM e a descrição, confira se a mercadoria é a de algum\r\n" +
          catalogos +
          "/catalogo_utf8_bom_ponto_e_virgula.csv;;4;2023-05-31;P3;Tubo;39172100;0100100;"
          "cest_nao_cobre_ncm;01.002.00;o CEST 01.001.00 não cobre o NCM 39172100\r\n" +
          catalogos +
          "/catalogo_windows1252_virgula.csv;;2;2023-05-31;Q1;Pão francês;19059010;"
          "1704600;ok;;\r\n" +
          catalogos +
          "/catalogo_windows1252_virgula.csv;;3;2023-05-31;Q2;Cereal;19041000;1700800;"
          "ok;;\r\n" +
          Path("catalogo.xlsx") + ";;2;2023-05-31;X1;Cereal;19041000;1700800;ok;;\r\n");
  // The file is still judged after this warning, and its "Pão francês" appears above as UTF-8.
  EXPECT_NE(r.err.find("rolvane-cli: aviso: " + catalogos +
                       "/catalogo_windows1252_virgula.csv: não é UTF-8: lido como "
                       "Windows-1252\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("0 notas, 4 catálogos, 8 itens: 5 ok, 2 sem CEST, 1 CEST que não cobre "
                       "o NCM\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress bar outside a terminal";
}

TEST_F(CliConferirTest, FormsDivergencesOnlyOutputAndExitStatuses) {
  const std::string nota = kFixtures + "/notas/nfe_55_cada_situacao.xml";
  const std::string boa = kFixtures + "/notas/nfce_65_sem_protocolo.xml";
  // Every item ok: 0, and the lines still written.
  const Result ok = Cli({"--conferir", boa});
  // The exit status tells a clean batch from one with divergences without reading the report.
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(Lines(ok.out).size(), 2u);

  const Result so = Cli({"--conferir", nota, "--so-divergencias"});
  // Leaving the ok lines out of the report does not change the status.
  EXPECT_EQ(so.status, 4);
  // Of the invoice's 14 items, 6 are ok (1, 2, 9, 11, 13 and 14), which leaves 8.
  EXPECT_EQ(Lines(so.out).size(), 8u);
  EXPECT_EQ(so.out.find(";ok;"), std::string::npos);

  const Result jsonl = Cli({"--conferir", nota, "--format", "jsonl", "--so-divergencias"});
  // Items 1 and 2 are ok and left out, so the first object is item 3. Every value is a string, the
  // item's number too, and a missing CEST is an empty string rather than an absent key.
  EXPECT_EQ(Lines(jsonl.out)[0],
            "{\"arquivo\":\"" + nota +
                "\",\"chave\":\"35261112345678000195550010000000011100000017\",\"item\":\"3\","
                "\"data\":\"2026-11-10\",\"codigo\":\"A3\",\"descricao\":\"BISCOITO RECHEADO\","
                "\"ncm\":\"19053100\",\"cest\":\"\",\"situacao\":\"sem_cest\","
                "\"cest_sugeridos\":\"17.009.00\",\"detalhe\":\"sem CEST, mas 1 CEST em vigor "
                "cobre o NCM: um CEST é o NCM e a descrição, confira se a mercadoria é a de "
                "algum\"}");

  // json: one document that Python reads, the same objects; xlsx: a sheet openpyxl reads.
  ASSERT_EQ(Cli({"--conferir", nota, "--format", "json", "--output", Path("r.json")}).status, 4);
  ASSERT_EQ(Cli({"--conferir", nota, "--format", "xlsx", "--output", Path("r.xlsx")}).status, 4);
  // The list has no header and the sheet has one, so item 5 is doc[4] but rows[5], and the sizes
  // are 14 and 15. In a row, column 5 is descricao and 8 is situacao. Item 14 has "&", ";" and
  // quotes, which each form must escape in its own way.
  const Result read = Python(
      "import json, sys, openpyxl\n"
      "doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "rows = list(openpyxl.load_workbook(sys.argv[2]).active.values)\n"
      "print(len(doc), doc[13]['descricao'], doc[4]['situacao'])\n"
      "print(len(rows), rows[0][8], rows[14][5], rows[5][8])\n",
      {Path("r.json"), Path("r.xlsx")});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "14 TUBO & CONEXAO; \"ESPECIAL\" cest_fora_de_vigor\n"
            "15 situacao TUBO & CONEXAO; \"ESPECIAL\" cest_fora_de_vigor\n");

  // --planilha: the byte order mark, the header, CR LF.
  const Result planilha = Cli({"--conferir", boa, "--planilha"});
  // The literal is split after the byte order mark because a hex escape takes every hex digit that
  // follows: joined, the "a" of "arquivo" would become part of "\xBF".
  EXPECT_TRUE(
      planilha.out.starts_with("\xEF\xBB\xBF"
                               "arquivo;chave;item;"))
      << planilha.out;

  // A run that fails leaves the old report in place.
  WriteFile("relatorio.csv", "antigo\n");
  // The path does not exist. As an input named on the command line this fails the whole run with
  // status 1, unlike an unreadable file, which becomes a line of the report.
  const Result falha = Cli({"--conferir", Path("nada"), "--output", Path("relatorio.csv")});
  EXPECT_EQ(falha.status, 1);
  EXPECT_NE(falha.err.find("rolvane-cli: " + Path("nada") + ": arquivo ou pasta não encontrado\n"),
            std::string::npos)
      << falha.err;
  EXPECT_EQ(ReadFile("relatorio.csv"), "antigo\n");
  // The same output path with a good input: the old text is replaced, not appended to, so the two
  // items are all the file holds.
  EXPECT_EQ(Cli({"--conferir", boa, "--output", Path("relatorio.csv")}).status, 0);
  EXPECT_EQ(Lines(ReadFile("relatorio.csv")).size(), 2u);

  // Bad command lines: 2.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--so-divergencias", "--vigente"},
        std::vector<std::string>{"--conferir", boa, "--sqlite", Path("x.db")},
        std::vector<std::string>{"--conferir", boa, "--format", "sql"},
        std::vector<std::string>{"--conferir", boa, "--historico"},
        std::vector<std::string>{"--conferir", boa, "--relatorio", Path("r.json")}}) {
    // Cli adds the table to each of these, so the status 2 comes from the options themselves and
    // not from a missing --input.
    EXPECT_EQ(Cli(args).status, 2) << args[0] << " " << args.back();
  }
}

// Runs inside the test's process, where the environment can claim that the error stream is a
// terminal. Cli is not used, so --input is given here.
TEST_F(CliConferirTest, ProgressBarOnlyOnATerminal) {
  CliEnvironment terminal;
  terminal.errorIsTerminal = true;
  const auto r = rolvane::testing::RunCliInProcess(
      {"--conferir", kFixtures + "/notas", "--input", kTabela}, terminal);
  // The bar counts the 4 files that are read, not their 5 invoices, and leaves the ignored file
  // out.
  EXPECT_EQ(r.status, 4) << r.err;
  // Drawn, then erased before the summary; the report itself has none of it.
  EXPECT_NE(r.err.find("\r[########################] 4/4 arquivos"), std::string::npos) << r.err;
  // The summary comes right behind a carriage return, so it starts at the left edge where the bar
  // was.
  EXPECT_TRUE(
      r.err.ends_with("\rrolvane-cli: 5 notas, 19 itens: 10 ok, 2 sem CEST, 1 CEST que não "
                      "cobre o NCM, 2 CEST fora de vigor, 1 CEST inexistente, 2 escala "
                      "não relevante sem Anexo XXVII ou CNPJFab, 1 NCM inválido; 1 "
                      "arquivo ignorado (nem XML, CSV, xlsx ou zip)\n"))
      << r.err;
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  // Without an environment argument the error stream is not a terminal: no bar is drawn, and the
  // report must be the same byte for byte.
  const auto pipe =
      rolvane::testing::RunCliInProcess({"--conferir", kFixtures + "/notas", "--input", kTabela});
  EXPECT_EQ(pipe.err.find('\r'), std::string::npos) << pipe.err;
  EXPECT_EQ(pipe.out, r.out);
}

}  // namespace
}  // namespace rolvane
