// What changed since the table or file a run replaces: the comparison of entry sets, the old
// file read back in each form, and rolvane-cli's summary line, --diferencas and
// --sem-mudanca-sai-3 run in-process against files and SQLite.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "core/encoding.h"
#include "core/entries.h"
#include "output/changes.h"
#include "output/forms.h"
#include "output/replaced_file.h"
#include "output/saida_xlsx.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/page_markup.h"
#include "tests/support/scratch_dir.h"

namespace rolvane {
namespace {

using output::TEntradaGravada;

// Builds an entry from UTF-8 literals, so the tables below stay short. The order is CEST, NCM,
// description.
TEntradaGravada E(const char* cest, const char* ncm, const char* descricao) {
  return {Utf8ToText(cest), Utf8ToText(ncm), Utf8ToText(descricao)};
}

// One change as text: "nova 01;02;a", "alterada 01;02;b<-a".
std::vector<std::string> Mudancas(const output::TComparacao& c) {
  // The order of c.mudancas is kept, so the tests that compare this list also check the order of
  // the changes.
  std::vector<std::string> out;
  for (const output::TMudanca& m : c.mudancas) {
    const char* tipo = m.tipo == output::TTipoMudanca::Nova       ? "nova"
                       : m.tipo == output::TTipoMudanca::Removida ? "removida"
                                                                  : "alterada";
    std::string s = std::string(tipo) + " " + TextToUtf8(m.CEST) + ";" + TextToUtf8(m.NCM) + ";" +
                    TextToUtf8(m.Descricao);
    // The earlier description is shown for a changed entry alone; a new or removed one has a
    // single description.
    if (m.tipo == output::TTipoMudanca::Alterada)
      s += "<-" + TextToUtf8(m.DescricaoAnterior);
    out.push_back(s);
  }
  return out;
}

// Equal entries cancel out one for one. What is left under the same CEST and NCM is paired as a
// changed description, and the surplus on either side is new or removed.
TEST(Comparacao, EntriesAreComparedAsMultisetsByCodesAndDescription) {
  struct Case {
    const char* name;
    std::vector<TEntradaGravada> antes;
    std::vector<TEntradaGravada> depois;
    std::vector<std::string> want;
  };
  // With a and b before, b and c after, b cancels and c<-a remains, so keeping one description
  // does not count as a change. With a before, x and y after, x takes a's place and y has no
  // partner, so it is new.
  const Case cases[] = {
      {"same entries in another order",
       {E("01", "10", "a"), E("02", "20", "b")},
       {E("02", "20", "b"), E("01", "10", "a")},
       {}},
      {"new, removed and changed, listed by CEST and NCM",
       {E("02", "20", "b"), E("01", "10", "a"), E("03", "30", "c")},
       {E("04", "40", "d"), E("01", "10", "a2"), E("02", "20", "b")},
       {"alterada 01;10;a2<-a", "removida 03;30;c", "nova 04;40;d"}},
      {"a duplicate entry counts as one more",
       {E("01", "10", "a")},
       {E("01", "10", "a"), E("01", "10", "a")},
       {"nova 01;10;a"}},
      {"one code pair with two descriptions, one kept",
       {E("01", "10", "a"), E("01", "10", "b")},
       {E("01", "10", "b"), E("01", "10", "c")},
       {"alterada 01;10;c<-a"}},
      {"more new descriptions of a pair than old ones",
       {E("01", "10", "a")},
       {E("01", "10", "x"), E("01", "10", "y")},
       {"alterada 01;10;x<-a", "nova 01;10;y"}},
      {"everything new against nothing", {}, {E("01", "10", "a")}, {"nova 01;10;a"}},
      {"everything removed", {E("01", "10", "a")}, {}, {"removida 01;10;a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const output::TComparacao r = output::Comparar(c.antes, c.depois);
    EXPECT_EQ(Mudancas(r), c.want);
    // The totals count entries, duplicates included: the duplicate case goes from 1 to 2, although
    // there is one distinct entry.
    EXPECT_EQ(r.antes, c.antes.size());
    EXPECT_EQ(r.depois, c.depois.size());
    // A changed entry must count once, not as one removed and one new. The second case gives 1 + 1
    // + 1 = 3 for its three lines.
    EXPECT_EQ(r.novas + r.removidas + r.alteradas, c.want.size());
    EXPECT_EQ(r.SemMudanca(), c.want.empty());
  }
}

// The counts are set by hand here, so the wording is tested apart from the comparison. The JSON
// lines further down come from a real one.
TEST(Comparacao, SummaryLineAndJsonLines) {
  output::TComparacao c;
  c.novas = 12;
  c.removidas = 3;
  c.alteradas = 1;
  c.antes = 2506;
  c.depois = 2515;
  // Plural and singular are chosen per count: 12 and 3 take the plural, 1 the singular. Totals are
  // grouped in threes, so 2506 is split after the 2.
  EXPECT_EQ(output::LinhaDeResumo(c),
            "CEST: 12 entradas novas, 3 removidas, 1 descrição alterada (de 2 506 para 2 515)");
  c = {};
  c.novas = 1;
  c.removidas = 1;
  c.alteradas = 2;
  c.antes = 1234567;
  c.depois = 999;
  // The mirror case: 1, 1 and 2 swap the singular and plural forms, 1234567 gets two separators
  // and 999 none.
  EXPECT_EQ(output::LinhaDeResumo(c),
            "CEST: 1 entrada nova, 1 removida, 2 descrições alteradas (de 1 234 567 para 999)");

  // The texts hold a quote, a backslash, a line break and an emoji. The first three must come out
  // escaped, while the emoji stays as plain UTF-8. The old description appears as an extra member
  // of the changed entry alone.
  const output::TComparacao r =
      output::Comparar({E("01.001.00", "3815.12.10", "antiga \"x\""), E("02", "20", "sai")},
                       {E("01.001.00", "3815.12.10", "nova\\ 😀\n"), E("03", "30", "entra")});
  EXPECT_EQ(output::MudancasEmJsonLinhas(r),
            "{\"mudanca\":\"alterada\",\"cest\":\"01.001.00\",\"ncm\":\"3815.12.10\","
            "\"descricao\":\"nova\\\\ 😀\\n\",\"descricao_anterior\":\"antiga \\\"x\\\"\"}\n"
            "{\"mudanca\":\"removida\",\"cest\":\"02\",\"ncm\":\"20\",\"descricao\":\"sai\"}\n"
            "{\"mudanca\":\"nova\",\"cest\":\"03\",\"ncm\":\"30\",\"descricao\":\"entra\"}\n");
}

// Entries that each form must give back as the comparison sees them.
TListaEntradas Dificeis(bool quebras) {
  // The descriptions carry the characters that one form or another uses as syntax: quotes,
  // apostrophes and backslashes, semicolons, an SQL comment mark, control characters, and a
  // leading equals sign or apostrophe that a spreadsheet could interpret. The second entry has an
  // empty NCM and description, and the segments include an empty one and a lone dash.
  std::vector<TEntrada> e = {
      {u"01.001.00", u"3815.12.10", u"Tubos \"A\"; d'água \\ fim 😀", u"ANEXO I"},
      {u"01.002.00", u"", u"", u"ANEXO I"},
      {u"02.001.00", u"39", u"x\\'); DELETE FROM CEST; # ,null a/b", u"ANEXO II - B"},
      {u"02.001.00", u"3901", u"\u0001 controle \t tab", u""},
      {u"02.002.00", u"3902", u"=1+1 parece fórmula", u"-"},
      {u"02.003.00", u"3903", u"'já tinha apóstrofo", u""},
  };
  // The entry with a line break is optional because a form that puts one entry on a line without
  // quoting cannot give the break back.
  if (quebras)
    e.push_back({u"03.001.00", u"40", u"linha\r\nquebrada \"x\"", u"ANEXO III"});
  return TListaEntradas(std::move(e), false);
}

// Writes the difficult entries in a form, reads the bytes back with the same options and expects a
// comparison without changes. A run that replaces a file depends on this: an entry altered by the
// round trip would be reported as changed even when the table is the same.
TEST(ArquivoAnterior, EachFormReadsBackWhatItWrote) {
  struct Case {
    const char* name;
    TFormaResultado forma;
    bool aspas = false;
    TDialetoSQL dialeto = TDialetoSQL::Padrao;
    bool segmento = false;
    bool digitos = false;
    bool quebras = true;  // the form keeps a line break inside a text
    bool planilha = false;
  };
  // Fields left out take the defaults above, so the quoted csv, jsonl, json and sql cases include
  // the entry with a line break. The three unquoted csv cases set quebras to false.
  const Case cases[] = {
      {"csv", TFormaResultado::CSV, false, TDialetoSQL::Padrao, false, false, false},
      {"csv with segments", TFormaResultado::CSV, false, TDialetoSQL::Padrao, true, false, false},
      {"csv --digits", TFormaResultado::CSV, false, TDialetoSQL::Padrao, false, true, false},
      {"csv --csv-quote", TFormaResultado::CSV, true},
      {"csv --csv-quote with segments", TFormaResultado::CSV, true, TDialetoSQL::Padrao, true},
      {"csv --planilha", TFormaResultado::CSV, true, TDialetoSQL::Padrao, false, false, true, true},
      {"jsonl", TFormaResultado::JsonLinhas},
      {"jsonl with segments", TFormaResultado::JsonLinhas, false, TDialetoSQL::Padrao, true},
      {"json", TFormaResultado::Json},
      {"json --digits", TFormaResultado::Json, false, TDialetoSQL::Padrao, false, true},
      {"sql", TFormaResultado::InsertInto},
      {"sql mysql", TFormaResultado::InsertInto, false, TDialetoSQL::MySQL},
      {"sql sqlserver with segments", TFormaResultado::InsertInto, false, TDialetoSQL::SQLServer,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOpcoesTexto o;
    o.forma = c.forma;
    o.csvAspas = c.aspas;
    o.dialeto = c.dialeto;
    o.digitos = c.digitos;
    o.planilha = c.planilha;
    const TListaEntradas base = Dificeis(c.quebras);
    std::vector<TEntrada> comSegmento;
    // Dificeis builds its list with the segment flag false, and the flag is given at construction.
    // The entries are therefore copied into a second list that takes the case's flag.
    for (size_t i = 0; i < base.Count(); ++i) {
      const TEntradaRef e = base.At(i);
      comSegmento.push_back({Text(e.CEST), Text(e.NCM), Text(e.Descricao), Text(e.Segmento)});
    }
    const TListaEntradas entradas(std::move(comSegmento), c.segmento);
    std::string bytes;
    // The writer passes its output to the callback, which appends, so the result is the same
    // whether it arrives in one piece or in many.
    EscreverEntradasUtf8(entradas, o, [&](std::string_view b) { bytes += b; });

    std::vector<TEntradaGravada> lidas;
    std::string motivo;
    // The bytes are printed on failure because the reason alone would not show which character
    // broke the form.
    ASSERT_TRUE(output::LerFormaTexto(bytes, o, c.segmento, lidas, motivo)) << motivo << "\n"
                                                                            << bytes;
    // The read entries are compared with what ComoGravadas says the form holds, not with the
    // source entries. Json is the one form that passes true for this argument. As the comparison
    // ignores order, this test does not check the order of the entries read.
    const bool semNulos = c.forma == TFormaResultado::Json;
    EXPECT_TRUE(
        output::Comparar(lidas, output::ComoGravadas(entradas, c.digitos, semNulos)).SemMudanca())
        << bytes;
  }
}

using ChangesXlsxTest = testing::ScratchDirTest;

TEST_F(ChangesXlsxTest, TheWorkbookReadsBackWhatItWrote) {
  // The two passes use different file names, so the second does not replace the workbook of the
  // first.
  for (const bool digitos : {false, true}) {
    SCOPED_TRACE(digitos);
    const std::string path = Path(digitos ? "d.xlsx" : "c.xlsx");
    const TListaEntradas entradas = Dificeis(true);
    const auto saida = output::SaidaXlsx(digitos, output::DestinoArquivo(path, {}), std::nullopt);
    saida->Gravar(entradas);
    // The workbook is read back only after Confirmar, so the test sees the finished file under its
    // final name.
    saida->Confirmar();
    std::vector<TEntradaGravada> lidas;
    std::string motivo;
    // ReadFile takes a name inside the scratch directory, so the directory and the separator after
    // it are cut off: what remains of the path is c.xlsx or d.xlsx.
    ASSERT_TRUE(output::LerPlanilhaXlsx(ReadFile(path.substr(dir_.size() + 1)), lidas, motivo))
        << motivo;
    EXPECT_TRUE(output::Comparar(lidas, output::ComoGravadas(entradas, digitos)).SemMudanca());
  }
  std::vector<TEntradaGravada> lidas;
  std::string motivo;
  EXPECT_FALSE(output::LerPlanilhaXlsx("01;02;a\n", lidas, motivo));
  // Only the start of the message is fixed; the rest is the detail of why the workbook could not
  // be read.
  EXPECT_EQ(motivo.rfind("não é uma planilha legível: ", 0), 0u) << motivo;
}

// A refusal must name the form and, where it can, the place, because the command line shows this
// text to the user. Lines count from 1 and bytes from 0.
TEST(ArquivoAnterior, WhatIsNotTheFormIsRefusedWithWhere) {
  struct Case {
    const char* name;
    TFormaResultado forma;
    bool aspas;
    std::string bytes;
    const char* motivo;
  };
  const Case cases[] = {
      {"a line without its fields", TFormaResultado::CSV, false, "01;02;a\nsó texto\n",
       "não está na forma csv (linha 2)"},
      {"cut short", TFormaResultado::CSV, false, "01;02;a\n01;02",
       "não está na forma csv (linha 2)"},
      {"not UTF-8", TFormaResultado::CSV, false, "01;02;\xff\n", "não é texto UTF-8 (byte 6)"},
      {"no header", TFormaResultado::CSV, true, "01;02;a\r\n",
       "não está na forma csv --csv-quote (linha 1)"},
      {"an open quote", TFormaResultado::CSV, true, "CEST;NCM;Descrição\r\n01;02;\"a\r\n",
       "não está na forma csv --csv-quote (linha 2)"},
      {"csv as jsonl", TFormaResultado::JsonLinhas, false, "01;02;a\n",
       "não está na forma jsonl (linha 1)"},
      {"a member missing", TFormaResultado::JsonLinhas, false, "{\"cest\":\"01\",\"ncm\":\"02\"}\n",
       "não está na forma jsonl (linha 1)"},
      {"jsonl as json", TFormaResultado::Json, false, "{\"cest\":\"01\"}\n",
       "não está na forma json"},
      {"deep nesting", TFormaResultado::Json, false, std::string(100000, '['),
       "não está na forma json"},
      {"csv as sql", TFormaResultado::InsertInto, false, "01;02;a\n",
       "não está na forma sql (linha 1)"},
      {"another statement", TFormaResultado::InsertInto, false,
       "INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('01', '02', 'a');\nDELETE FROM CEST;\n",
       "não está na forma sql (linha 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOpcoesTexto o;
    o.forma = c.forma;
    o.csvAspas = c.aspas;
    std::vector<TEntradaGravada> lidas;
    std::string motivo;
    EXPECT_FALSE(output::LerFormaTexto(c.bytes, o, false, lidas, motivo));
    EXPECT_EQ(motivo, c.motivo);
    // Entries read before the error must not leak out. The first case has a good first line and
    // still has to end with an empty list, or a caller could compare against half a file.
    EXPECT_TRUE(lidas.empty());
  }
}

// --- rolvane-cli in-process ---

using Result = testing::CliResult;

Result RunCliIn(const std::vector<std::string>& args) {
  return testing::RunCliInProcess(args);
}

// The break in the first row's NCM cell makes two entries of it, so these three rows give 2 + 1 +
// 1 = 4 entries, the total that the summary lines below count.
std::string Yesterday() {
  return testing::Table(testing::Row("01.001.00", "3815.12.10<br>3815.19.00", "Catalisadores") +
                        testing::Row("02.001.00", "8544.42.00", "Fios") +
                        testing::Row("03.001.00", "4009.12.10", "Tubos"));
}

// One entry gone, one new, one description changed.
std::string Today() {
  // The first row's two entries stay the same, 02 gets a new description, 03 is gone and 04 is
  // new. The total is again 4, so totals alone would not reveal the changes.
  return testing::Table(testing::Row("01.001.00", "3815.12.10<br>3815.19.00", "Catalisadores") +
                        testing::Row("02.001.00", "8544.42.00", "Fios elétricos") +
                        testing::Row("04.001.00", "8708.29.99", "Peças"));
}

// The exact bytes of the changes file, ordered by CEST: 02, 03, 04. The two unchanged entries of
// 01 do not appear.
constexpr char kMudancas[] =
    "{\"mudanca\":\"alterada\",\"cest\":\"02.001.00\",\"ncm\":\"8544.42.00\",\"descricao\":"
    "\"Fios elétricos\",\"descricao_anterior\":\"Fios\"}\n"
    "{\"mudanca\":\"removida\",\"cest\":\"03.001.00\",\"ncm\":\"4009.12.10\",\"descricao\":"
    "\"Tubos\"}\n"
    "{\"mudanca\":\"nova\",\"cest\":\"04.001.00\",\"ncm\":\"8708.29.99\",\"descricao\":\"Peças\"}"
    "\n";
// It ends in a line break because it is compared with the whole of stderr, which must hold nothing
// else.
constexpr char kResumo[] = "CEST: 1 entrada nova, 1 removida, 1 descrição alterada (de 4 para 4)\n";

using ChangesCliTest = testing::ScratchDirTest;

// Runs the command four times per target: a first write, a replacement with changes, a repeat with
// the exit-3 flag and a repeat without it. The expected summary and changes are the same for all
// targets, so the result must not depend on the form of the old data.
TEST_F(ChangesCliTest, EachReplacingOutputSaysWhatChangedAndWritesTheChanges) {
  WriteFile("yesterday.html", Yesterday());
  WriteFile("today.html", Today());
  struct Case {
    const char* name;
    std::vector<std::string> target;
  };
  // The targets have different file names. A shared one would make the first run of a later case
  // find an old file, and its summary would no longer start from 0.
  const Case cases[] = {
      {"csv file", {"--output", Path("cest.csv")}},
      {"quoted csv file", {"--output", Path("cest-q.csv"), "--csv-quote"}},
      {"json file", {"--output", Path("cest.json"), "--format", "json"}},
      {"jsonl file", {"--output", Path("cest.jsonl"), "--format", "jsonl"}},
      {"sql file", {"--output", Path("cest.sql"), "--format", "sql", "--sql-dialect", "mysql"}},
      {"the spreadsheet's csv", {"--output", Path("cest-p.csv"), "--planilha"}},
      {"xlsx", {"--output", Path("cest.xlsx"), "--format", "xlsx"}},
      {"sqlite", {"--sqlite", Path("erp.db"), "--table", "cest_nfe"}},
      {"the table in force", {"--vigente", "--output", Path("vigente.csv")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> first = {"--input", Path("yesterday.html")};
    first.insert(first.end(), c.target.begin(), c.target.end());
    // With nothing to replace, the old side counts as empty: all 4 entries are new. The summary
    // appears although no change option was given.
    const Result r1 = RunCliIn(first);
    ASSERT_EQ(r1.status, 0) << r1.err;
    EXPECT_EQ(r1.err,
              "CEST: 4 entradas novas, 0 removidas, 0 descrições alteradas (de 0 para 4)\n");

    std::vector<std::string> second = {"--input", Path("today.html"), "--diferencas",
                                       Path("mudancas.jsonl")};
    second.insert(second.end(), c.target.begin(), c.target.end());
    const Result r2 = RunCliIn(second);
    ASSERT_EQ(r2.status, 0) << r2.err;
    // The summary goes to stderr and stdout stays empty, so scripts can tell the two apart.
    EXPECT_EQ(r2.out, "");
    EXPECT_EQ(r2.err, kResumo);
    // The fourth run of the case before left this file empty, so a match here proves that this run
    // wrote it.
    EXPECT_EQ(ReadFile("mudancas.jsonl"), kMudancas);

    // Nothing changed: exit 3, nothing written, the changes file of the last run kept.
    second.push_back("--sem-mudanca-sai-3");
    // Taken after the second run, so a temporary file left behind by the third would show up as an
    // extra name.
    const std::vector<std::string> before = Names();
    const Result r3 = RunCliIn(second);
    EXPECT_EQ(r3.status, 3) << r3.err;
    EXPECT_EQ(r3.err,
              "CEST: 0 entradas novas, 0 removidas, 0 descrições alteradas (de 4 para 4)\n");
    EXPECT_EQ(ReadFile("mudancas.jsonl"), kMudancas);
    EXPECT_EQ(Names(), before);

    // Without the flag the same run succeeds and writes an empty list of changes.
    second.pop_back();
    // The flag was the last argument added, so removing the last one gives back the second run's
    // command. The target now holds today's entries, hence no changes.
    const Result r4 = RunCliIn(second);
    EXPECT_EQ(r4.status, 0) << r4.err;
    EXPECT_EQ(ReadFile("mudancas.jsonl"), "");
  }
}

TEST_F(ChangesCliTest, AnOldFileInAnotherFormIsNotComparedAndItsOldChangesFileGoes) {
  WriteFile("today.html", Today());
  struct Case {
    const char* name;
    std::vector<std::string> target;
    std::string old;
    std::string motivo;
  };
  // Each case pairs a target with old content that its form cannot read. The lone header is
  // accepted by --csv-quote, as the open-quote case above shows, but not by --planilha. The last
  // text begins with the letters PK, as a zip file does, so a look at the first two bytes would
  // not be enough.
  const Case cases[] = {
      {"text as csv",
       {"--output", Path("cest.csv")},
       "uma planilha qualquer\n",
       "'" + Path("cest.csv") + "' não está na forma csv (linha 1)"},
      {"csv as the spreadsheet's",
       {"--output", Path("cest.csv"), "--planilha"},
       "CEST;NCM;Descrição\r\n",
       "'" + Path("cest.csv") + "' não está na forma csv --planilha"},
      {"text as xlsx",
       {"--output", Path("c.xlsx"), "--format", "xlsx"},
       "PK não é zip",
       "'" + Path("c.xlsx") + "' não é uma planilha legível: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument of a target must be the output path, since the old file is placed there
    // and read back from there.
    WriteFile(c.target[1].substr(dir_.size() + 1), c.old);
    WriteFile("mudancas.jsonl", "de ontem\n");
    std::vector<std::string> args = {"--input", Path("today.html"), "--diferencas",
                                     Path("mudancas.jsonl"), "--sem-mudanca-sai-3"};
    args.insert(args.end(), c.target.begin(), c.target.end());
    const Result r = RunCliIn(args);
    // The exit-3 flag is given and the status is still 0: without a comparison the run cannot
    // claim that nothing changed.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("rolvane-cli: " + c.motivo, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("; não foi comparado com o novo resultado, e o --diferencas '" +
                         Path("mudancas.jsonl") + "' foi removido\n"),
              std::string::npos)
        << r.err;
    // An unreadable old file does not block the run; the new result replaces it.
    EXPECT_NE(ReadFile(c.target[1].substr(dir_.size() + 1)), c.old);
    // If the old changes file stayed, its content would pass for the changes of this run.
    EXPECT_FALSE(std::filesystem::exists(Path("mudancas.jsonl")));
  }
}

// Without an output that replaces something there is no old side to compare with, so both options
// are refused as bad usage, status 2.
TEST_F(ChangesCliTest, TheChangeOptionsNeedAPlaceThatIsReplaced) {
  const Result a = RunCliIn({"--diferencas", Path("d.jsonl")});
  EXPECT_EQ(a.status, 2);
  EXPECT_NE(a.err.find("--diferencas vale só com --sqlite, --odbc ou --output"), std::string::npos);
  const Result b = RunCliIn({"--sem-mudanca-sai-3"});
  EXPECT_EQ(b.status, 2);
  EXPECT_NE(b.err.find("--sem-mudanca-sai-3 vale só com --sqlite, --odbc ou --output"),
            std::string::npos);
}

TEST_F(ChangesCliTest, TwoOptionsThatNameOneFileAreBadUsageBeforeAnythingIsTouched) {
  WriteFile("today.html", Today());
  // The content is plain text, not a database, so any write to it would show in the comparisons
  // below.
  WriteFile("erp.db", "o banco do ERP");
  WriteFile("a.csv", "a tabela de ontem\n");
  std::filesystem::create_directory(Path("sub"));
  // A hard link is a second name for the same file, and no path clean-up reveals that. These cases
  // pass only if the identity of the files is compared.
  std::filesystem::create_hard_link(Path("a.csv"), Path("elo.csv"));
  const std::string input = Path("today.html");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The cases reach one file by the same path, by dot segments, by a hard link and through an ODBC
  // connection string. The second ODBC string has spaces around its keys, other letter case and a
  // value in braces, and must still be understood as naming the SQLite file.
  const Case cases[] = {
      {{"--output", Path("n.csv"), "--diferencas", Path("n.csv")},
       "--output e --diferencas precisam de arquivos diferentes (os dois são '" + Path("n.csv") +
           "')"},
      // Not there yet: the same folder and name.
      {{"--output", Path("n.csv"), "--diferencas", Path("sub/../n.csv")},
       "--output e --diferencas precisam de arquivos diferentes: '" + Path("n.csv") + "' e '" +
           Path("sub/../n.csv") + "' são o mesmo arquivo"},
      {{"--sqlite", Path("erp.db"), "--diferencas", dir_ + "/./erp.db"},
       "--sqlite e --diferencas precisam de arquivos diferentes"},
      {{"--output", Path("a.csv"), "--diferencas", Path("elo.csv")},
       "--output e --diferencas precisam de arquivos diferentes: '" + Path("a.csv") + "' e '" +
           Path("elo.csv") + "' são o mesmo arquivo"},
      {{"--vigente", "--output", Path("a.csv"), "--relatorio", Path("elo.csv")},
       "--output e --relatorio precisam de arquivos diferentes"},
      {{"--vigente", "--sqlite", Path("erp.db"), "--diferencas", Path("d.jsonl"), "--relatorio",
        Path("sub/../d.jsonl")},
       "--diferencas e --relatorio precisam de arquivos diferentes"},
      {{"--odbc", "Driver={SQLite3};Database=" + Path("sub/../erp.db"), "--diferencas",
        Path("erp.db")},
       "o Database= do --odbc e --diferencas precisam de arquivos diferentes"},
      {{"--odbc", " driver = sqlite3 ; DATABASE = {" + Path("erp.db") + "}", "--diferencas",
        Path("erp.db")},
       "o Database= do --odbc e --diferencas precisam de arquivos diferentes"},
  };
  // Taken after the fixtures are in place. Any file created by a refused run, such as n.csv or
  // d.jsonl, would break the comparison in the loop.
  const std::vector<std::string> before = Names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"--input", input};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = RunCliIn(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(ReadFile("erp.db"), "o banco do ERP");
    EXPECT_EQ(ReadFile("a.csv"), "a tabela de ontem\n");
  }
#ifndef _WIN32
  // A symbolic link to the database, and one into a folder where the file is still to come.
  std::filesystem::create_symlink(Path("erp.db"), Path("link.db"));
  // Neither sub/novo.db nor subl/novo.db exists, so there is no file to identify. The two can be
  // matched only by resolving their folders and comparing the last name.
  std::filesystem::create_directory_symlink(Path("sub"), Path("subl"));
  for (const auto& [sqlite, diferencas] : {std::pair{Path("erp.db"), Path("link.db")},
                                           std::pair{Path("sub/novo.db"), Path("subl/novo.db")}}) {
    SCOPED_TRACE(diferencas);
    const Result r = RunCliIn({"--input", input, "--sqlite", sqlite, "--diferencas", diferencas});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("são o mesmo arquivo"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFile("erp.db"), "o banco do ERP");
  // Opening the database could have created it, so its absence shows that the refusal came first.
  EXPECT_FALSE(std::filesystem::exists(Path("sub/novo.db")));
#endif
  // Another server's Database is a name there, not a file here.
  const Result pg = RunCliIn({"--input", input, "--odbc", "Driver=/nao/existe.so;Database=erp.db",
                              "--diferencas", Path("erp.db")});
  // Status 1 instead of 2 shows that the pair passed the usage check. The run fails later, as the
  // driver's path does not exist.
  EXPECT_EQ(pg.status, 1) << pg.err;
}

}  // namespace
}  // namespace rolvane
