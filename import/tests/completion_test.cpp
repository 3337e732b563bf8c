// The completion of imported rows and their classifier checks over small work tables and
// classifiers: names, document numbers and dates, expense codes split and padded, merged rows
// with exact sums, counterparties, the account rules of the hand-over table with the two-posting
// chain, the checks in field order, and two processes appending the same correspondences.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include "import/completion.h"
#include "import/for_impv.h"
#include "import/tests/documents.h"
#include "import/tests/fixture.h"
#include "platform/dbf/journal.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"
#include "shell/roles.h"

namespace orve::import::test {
namespace {

// Station for a completion run, with the run settings, the column list and the form that a
// RunContext is built from. The tests change these members, or the shell globals, after
// construction and before calling context(), so those changes reach the run.
struct Completing : Station {
  RunValues run;
  std::vector<WorkColumn> columns;
  std::unique_ptr<ForImpv> form;
  Completing() {
    // The shell settings are process-wide and would otherwise carry over from the preceding test.
    // A test that needs vidbud "2" sets it again after this constructor has run.
    shell::grparol = QString();
    shell::grgod = QStringLiteral("2024");
    shell::vidbud = QStringLiteral("1");
    shell::kolscst = 10;
    // ndnk holds the debit and the credit account separated by one blank. debit repeats the first
    // half with that blank still attached, credit the second half without one, and tests that
    // change the pair keep this form.
    run.ndnk = QStringLiteral("140110000 110110000");
    run.debit = QStringLiteral("140110000 ");
    run.credit = QStringLiteral("110110000");
    form = std::make_unique<ForImpv>(QStringLiteral("path_vip"), QStringLiteral("q_vip"));
  }
  // Builds a new context on every call. What a run leaves in it, such as codeSide, has to be read
  // from the caller's own variable, so tests keep the context in a local.
  RunContext context() { return RunContext{*form, run, columns, q33(), ws("q11.dbf"), {}, {}}; }
  QString q33() const { return ws("q33.dbf"); }
  // A work table of the fields given, one row per list of values.
  void rows(const QString& path, const std::vector<DbfField>& fields, const std::vector<QStringList>& values) const {
    // The same path is filled more than once in some tests, so the earlier table is deleted first
    // and no old rows or fields remain.
    QFile::remove(path);
    auto t = DbfTable::create(path, fields);
    for (const QStringList& v : values) {
      DbfRecord r = t->blank();
      // The loop follows the values, not the fields: a row may be shorter than the field list,
      // with the remaining fields left blank, but not longer. An empty string also leaves its
      // field blank, so it is not parsed as a number; any other text for an N field must parse as
      // a decimal.
      for (int k = 0; k < v.size(); ++k)
        if (!v[k].isEmpty()) r.set(k, fields[size_t(k)].type == 'N' ? Value(*Decimal::parse(v[k])) : Value(v[k]));
      t->append(r);
    }
  }
  void rows(const std::vector<DbfField>& fields, const std::vector<QStringList>& values) const { rows(q33(), fields, values); }
  // Rows come back as strings with the values joined by "|". The first entry of records() is the
  // heading, so it is cut off and index 0 is the first row; an empty table gives an empty list.
  QStringList read(const char* fields, const QString& path = {}) const {
    return records(path.isEmpty() ? q33() : path, QString::fromLatin1(fields)).mid(1);
  }
  // Reads a classifier by its bare name from the station's own directory, the folder in which
  // classifierTable() placed it.
  QStringList kept(const char* name, const char* fields) const {
    return read(fields, dir.path() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".dbf"));
  }
  // One string per item shown, as "title: text". Notices titled "Внимание!" are in the list too,
  // so an empty result means that the run neither asked nor reported anything.
  QStringList asked() const {
    QStringList out;
    for (const ui::Shown& s : ui.questions()) out << s.title + QStringLiteral(": ") + s.text;
    return out;
  }
};

DbfField C(const char* n, int w) { return DbfField::C(QString::fromLatin1(n), w); }

TEST(Completion, ShortNamesAndKindsOfFunds) {
  // A missing patronymic repeats the initial of the first name, so "Петров Иван" gives "Петров
  // И.И.". A lone surname is reduced to its own initial twice, "П.П.", and blanks around it make
  // no difference.
  const std::pair<const char*, const char*> names[] = {
      {"Петров Иван Сергеевич", "Петров И.С."}, {"Петров Иван", "Петров И.И."}, {"Петров", "П.П."}, {" Петров  ", "П.П."}};
  for (const auto& [in, out] : names) EXPECT_EQ(shortName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  // Five digits get a leading zero before the split into pairs: 10203 becomes 010203 and then
  // 01.02.03, the same as from six digits. An empty kind stays empty instead of turning into
  // zeros.
  EXPECT_EQ(kindOfFunds(QStringLiteral("10203")), QStringLiteral("01.02.03"));
  EXPECT_EQ(kindOfFunds(QStringLiteral("010203")), QStringLiteral("01.02.03"));
  EXPECT_EQ(kindOfFunds(QString()), QString());
}

TEST(Completion, FirstStepsFillNamesDocumentsAccountsAndNewCorrespondences) {
  Completing st;
  // The seeded pair has the kinds 2/1. The same pair in the work rows therefore still counts as
  // missing with 2/2 and is appended, once, although three work rows carry it.
  classifierTable(st.dir.path(), "tsp4", {{{"nd", "120211510"}, {"nk", "140110000"}, {"prd", "2"}, {"prk", "1"}}});
  classifierTable(st.dir.path(), "bsporg1", {});
  // The first row covers most of the steps: the short name replaces the "x" in nrs, nomb is
  // emptied because bsporg1 has no match, "Постановление 15 от 01.02.24" is split into 15 and
  // 2024-02-01, and the asterisks in nk and kod are replaced. The third row has text without a
  // number and date, which stays whole in nd0 and leaves dd0 blank.
  st.rows({C("org", 40), C("nrs", 20), C("nomb", 3), C("nd", 9), C("nk", 9), C("nd0", 40), DbfField::D("dd0"), C("kod", 20),
           C("pvid", 6)},
          {{"Петров Иван Сергеевич", "x", "001", "120205000", "140140***", "Постановление 15 от 01.02.24", "", "901***", "010203"},
           {"Петров Иван", "", "", "120211510", "140110000", "Постановление 7 от 01.02.2023", "", "", "10203"},
           {"Петров", "", "", "120211510", "140110000", "без даты", "", "", ""},
           {"Сидоров", "", "", "120211510", "140110000", "", "", "", ""}});
  RunContext c = st.context();
  completeFirst(c);
  EXPECT_EQ(st.read("nrs,nomb,nd,nk,nd0,dd0,kod,pvid"),
            (QStringList{"Петров И.С.||120205000|140140105|15|2024-02-01|901EEE|10203",
                         "Петров И.И.||120211510|140110000|7|2023-02-01||10203", "П.П.||120211510|140110000|без даты|||",
                         "С.С.||120211510|140110000||||"}));
  // The trailing blank of the number is kept in the table.
  EXPECT_TRUE(records(st.q33(), QStringLiteral("nd0")).at(1).startsWith(QStringLiteral("15")));
  // Pairs without an asterisk that tsp4 lacks with the kinds 2/2: appended once each, with 2/2.
  EXPECT_EQ(st.kept("tsp4", "nd,nk,prd,prk"),
            (QStringList{"120211510|140110000|2|1", "120205000|140140105|2|2", "120211510|140110000|2|2"}));
  // A second run over the completed rows must find its own correspondences in tsp4 and add
  // nothing, so the count stays at three.
  completeFirst(c);
  EXPECT_EQ(st.kept("tsp4", "nd,nk").size(), 3);
}

TEST(Completion, TypeOfInstitutionAndShortNamesOfOrganisations) {
  Completing st;
  classifierTable(st.dir.path(), "tsp4", {});
  // The organisation name is looked up in korg. "Петров" is found and takes both the account and
  // the number; the names that are not found get the short name in nrs and an empty nomb.
  classifierTable(st.dir.path(), "bsporg1", {{{"nrs", "40702810000000000001"}, {"nomb", "002"}, {"korg", "Петров"}}});
  // The second and third rows share one rasdd but end differently, so the code alone does not
  // settle the account: "Юр МУП" turns 140140*** into 140140513, while "Физ" leaves the asterisks
  // in both accounts. The first row shows the same replacement in nd and nk, 140140416 for "ИП".
  st.rows({C("org", 40), C("nrs", 20), C("nomb", 3), C("nd", 9), C("nk", 9), C("rasdd", 20), C("tip_u", 10)},
          {{"Петров", "", "", "140140***", "140140***", "00011105010000410120", "ИП"},
           {"Иванов", "", "", "140140***", "140140***", "00011105010000510120", "Юр МУП"},
           {"Сидоров", "", "", "120211***", "140140***", "00011105010000510120", "Физ"}});
  RunContext c = st.context();
  completeFirst(c);
  EXPECT_EQ(st.read("nrs,nomb,nd,nk"), (QStringList{"40702810000000000001|002|140140416|140140416", "И.И.||140140513|140140513",
                                                    "С.С.||120211***|140140***"}));
}

TEST(Completion, CodesSplitPaddedAndRowsMergedExactly) {
  Completing st;
  // 290 is flagged as a total row, so the work row whose kod ends in 290 must vanish together with
  // its 7.00 instead of being counted beside the details.
  classifierTable(st.dir.path(), "tsp14", {{{"st", "290"}, {"it_str", true}}});
  classifierTable(st.dir.path(), "tsp2n", {});
  // kod is cut into parts of 3, 4, 10, 3 and 3 characters, with blanks ignored, so the first two
  // rows yield the same 901, 0102, 1234567890, 244 and 226. In rasdd "15.00" loses its fraction
  // and is padded with zeros to 20 characters. The two rows stay apart even with equal parts,
  // since there is no pvid field to merge by.
  st.rows({C("kod", 30), C("rasdd", 20), C("ist", 20), C("pri", 10), C("nd", 9), C("nk", 9), DbfField::N("sumst", 16, 2)},
          {{"901 0102 1234567890 244 226", "15.00", "", "1.02.03", "150319***", "150311***", "0.10"},
           {"90101021234567890244226", "", "1", "12.005", "150319***", "150311***", "0.20"},
           {"90101021234567890244290", "", "", "", "150319***", "150311***", "7.00"}});
  RunContext c = st.context();
  completeSecond(c);
  // The code side: rasdd, then ist, come after kod.
  EXPECT_EQ(c.codeSide, QStringLiteral("3"));
  // No pvid: nothing merged, the total row of tsp14 excluded; section-5 accounts take "000".
  EXPECT_EQ(st.read("rk,rasdr,cst,cstv,st,rasdd,ist,pri,nd,nk,sumst"),
            (QStringList{"901|0102|1234567890|244|226|00000000000000000015||1.02.03|150319000|150311000|0.1",
                         "901|0102|1234567890|244|226||00000000000000000001|12.005|150319000|150311000|0.2"}));

  // Short codes padded; merged rows of 50319 with pvid, summed exactly; empty pvid rows gone.
  Completing m;
  classifierTable(m.dir.path(), "tsp14", {});
  // Here the parts arrive separately and too short. Only after padding do the first two rows agree
  // (1 and 001, 102 and 0102), so padding has to come before merging. The third row has no pvid
  // and is dropped, so its 5 reaches neither sum.
  m.rows({C("rk", 3), C("rasdr", 4), C("cst", 10), C("cstv", 3), C("pvid", 5), C("st", 3), C("nd", 9), C("nk", 9),
          DbfField::N("sumst", 16, 2)},
         {{"1", "102", "1", "244", "1", "226", "150319000", "150311000", "0.10"},
          {"001", "0102", "0000000001", "244", "00001", "226", "150319000", "150311000", "0.20"},
          {"1", "102", "1", "244", "", "226", "150319000", "150311000", "5"},
          {"1", "102", "1", "244", "2", "226", "150319000", "150311000", "99999999999.99"},
          {"1", "102", "1", "244", "2", "226", "150319000", "150311000", "0.01"}});
  RunContext mc = m.context();
  completeSecond(mc);
  // This table has neither kod nor rasdd, and the code side comes out as "2" instead of the "3" of
  // the table above.
  EXPECT_EQ(mc.codeSide, QStringLiteral("2"));
  // The sums test exact decimals: 0.10 + 0.20 must give 0.3, which binary floating point misses,
  // and 99999999999.99 + 0.01 must carry through all digits to 100000000000.0.
  EXPECT_EQ(m.read("rk,rasdr,cst,cstv,pvid,st,sumst"),
            (QStringList{"001|0102|0000000001|244|00001|226|0.3", "001|0102|0000000001|244|00002|226|100000000000.0"}));
  // The table was created without rasddr, so finding it in the structure line shows that the
  // completion adds the field itself.
  EXPECT_TRUE(dbfread(m.q33()).section(QLatin1Char('\n'), 0, 0).toLower().contains(QStringLiteral("rasddr c(50,0)")));
}

TEST(Completion, CounterpartiesFromNotesAndTaxNumbers) {
  Completing st;
  // Two ways to a counterparty: pri equal to nrs1 leads to the first row, and inn leads to the
  // second. In both cases nrs and nomb of the classifier row are what the work row receives.
  classifierTable(st.dir.path(), "bsporg1",
                  {{{"nrs", "40101810000000010001"}, {"nomb", "001"}, {"nrs1", "03100643000000018500"}},
                   {{"nrs", "40702810000000000009"}, {"nomb", "009"}, {"inn", "7701000001"}}});
  st.rows({C("pri", 30), C("inn", 12), C("nrs", 20), C("nomb", 3)},
          {{"03100643000000018500", "", "", ""}, {"иное", "7701000001", "", ""}, {"", "7700000000", "x", "y"}});
  RunContext c = st.context();
  completeSecond(c);
  // pri is emptied even where it matched nothing, as "иное" did. A row with an unknown inn keeps
  // its own nrs and nomb, and pr_ub is "*" in all three rows, matched or not.
  EXPECT_EQ(st.read("pri,nrs,nomb,pr_ub"), (QStringList{"|40101810000000010001|001|*", "|40702810000000000009|009|*", "|x|y|*"}));
}

TEST(Completion, AccountRulesOfTheHandOverTable) {
  // One run of completeAccounts for an account pair. The rows are written as "|"-joined strings in
  // the field order of the table, and out lists the rows left afterwards, in table order.
  struct Case {
    const char* ndnk;
    QStringList in;  // nd, nk, rasdr, rasdd, sumst
    QStringList out;
  };
  // In the first case rows with other accounts are rewritten by code and sign: 219 with 10 changes
  // nk alone, to 130305731, while 219 with -10 changes both accounts and turns the sum to 10. 218
  // with -10 does the same with 120551561 as debit. In the second case the row whose code ends in
  // 5120 is removed and the one ending in 5150 keeps its accounts 1 and 2.
  const Case cases[] = {
      {"140110000 110110000",
       {"1|2|1401||1", "120551000|140110150||00011105010000005150|1", "120561000|140110150||00011105010000005150|1",
        "1|2||00021905010000005150|10", "1|2||00021805010000005150|-10", "1|2||00021905010000005150|-10"},
       {"100000001|110000001|1401||1", "120551000|140110151||00011105010000005150|1", "120561000|140110161||00011105010000005150|1",
        "1|130305731||00021905010000005150|10", "120551561|121002151||00021805010000005150|10",
        "130305831|121002151||00021905010000005150|10"}},
      {"120551000 140120551", {"1|2||00011105010000005150|1", "1|2||00011105010000005120|1"}, {"1|2||00011105010000005150|1"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ndnk);
    Completing st;
    st.run.ndnk = QString::fromLatin1(k.ndnk);
    // Both rows belong to vo 1401, and the expected accounts 100000001 and 110000001 stand in
    // different rows: the smallest nd and the smallest nk are taken independently, not as a pair
    // from one row.
    classifierTable(st.dir.path(), "tsp4",
                    {{{"nd", "100000009"}, {"nk", "110000001"}, {"vo", "1401"}}, {{"nd", "100000001"}, {"nk", "110000009"}, {"vo", "1401"}}});
    std::vector<QStringList> rows;
    for (const QString& r : k.in) rows.push_back(r.split(QLatin1Char('|')));
    st.rows(st.ws("q11.dbf"), {C("nd", 9), C("nk", 9), C("rasdr", 4), C("rasdd", 20), DbfField::N("sumst", 16, 2)}, rows);
    completeAccounts(st.ws("q11.dbf"), st.run, false, false);
    QStringList want;
    for (const QString& r : k.out) {
      QStringList p = r.split(QLatin1Char('|'));
      // Sums are read from the table with at least one decimal, so the expected "10" is brought to
      // "10.0" before the strings are compared.
      p[4] = Decimal::parse(p[4])->toString(1);
      want << p.join(QLatin1Char('|'));
    }
    EXPECT_EQ(st.read("nd,nk,rasdr,rasdd,sumst", st.ws("q11.dbf")), want);
  }
}

TEST(Completion, TwoPostingsFollowTheLinksAndStopAtACycle) {
  Completing st;
  shell::vidbud = QStringLiteral("2");
  // A → B → C → A: each row gets B and C once; D has no link.
  classifierTable(st.dir.path(), "tsp4",
                  {{{"nd", "1A"}, {"nk", "2A"}, {"nd1", "1B"}, {"nk1", "2B"}},
                   {{"nd", "1B"}, {"nk", "2B"}, {"nd1", "1C"}, {"nk1", "2C"}},
                   {{"nd", "1C"}, {"nk", "2C"}, {"nd1", "1A"}, {"nk1", "2A"}}});
  // rk 905 matches the start of dkd "90500", which gives the first row its nrs and nomb. The row
  // without dkd keeps the "x" it came with.
  classifierTable(st.dir.path(), "bsporg1", {{{"nrs", "40101"}, {"nomb", "003"}, {"rk", "905"}}});
  st.rows(st.ws("q11.dbf"), {C("nd", 9), C("nk", 9), C("dkd", 20), C("nrs", 20), C("nomb", 3)},
          {{"1A", "2A", "90500", "", ""}, {"1D", "2D", "", "x", ""}});
  // Both passes work on the same table, so the second one starts from rows whose counterparties
  // are already filled. Only the state after both is compared.
  for (const bool twoPostings : {false, true}) {
    SCOPED_TRACE(twoPostings);
    completeAccounts(st.ws("q11.dbf"), st.run, twoPostings, true);
  }
  // The linked postings are appended behind the original rows and carry the counterparty of the
  // row they come from. C links back to A, which is already present, so the chain ends there
  // instead of running on.
  EXPECT_EQ(st.read("nd,nk,nrs,nomb", st.ws("q11.dbf")),
            (QStringList{"1A|2A|40101|003", "1D|2D|x|", "1B|2B|40101|003", "1C|2C|40101|003"}));
}

// The checks in field order, answered Yes each: the captions, then the kinds of the
// correspondence, the correspondences and the expense codes.
TEST(Completion, ChecksRunInFieldOrderAndNoEndsTheRun) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    Completing st;
    shell::vidbud = QStringLiteral("2");
    shell::kolscst = 10;
    st.run.debit = QStringLiteral("120251510 ");
    // The caption from this list is used in the question, which is why the first text speaks of
    // "РПР расходов". The rk check names its classifier although no column is listed for it.
    st.columns = {{1, QStringLiteral("РПР"), QStringLiteral("RASDR")}};
    classifierTable(st.dir.path(), "tsp1n", {{{"rasd", "0102"}}});
    classifierTable(st.dir.path(), "tsp2n", {{{"rasd", "00011105010000005120"}}});
    classifierTable(st.dir.path(), "bsprk", {{{"rk", "901"}}});
    classifierTable(st.dir.path(), "tsp12", {});
    classifierTable(st.dir.path(), "tsp13", {});
    classifierTable(st.dir.path(), "tsp14", {{{"st", "226"}}});
    classifierTable(st.dir.path(), "tsp15", {});
    classifierTable(st.dir.path(), "bsporg1", {});
    classifierTable(st.dir.path(), "tsp4", {});
    classifierTable(st.dir.path(), "borgkod", {{{"rk", "901"}, {"rasd", "0102"}, {"cst", "1234567890"}, {"cstv", "244"}, {"rasdd", "R"}, {"dkd", "D"}}});
    // Only the first row can survive: 0103 is missing from tsp1n and 902 from bsprk. Both rows are
    // gone before the later checks, which shows in 227: tsp14 lacks it, yet no question about it
    // appears.
    st.rows({C("rasdr", 4), C("rk", 3), C("cst", 10), C("cstv", 3), C("st", 3), C("pvid", 5), C("nrs", 20), C("nd", 9), C("nk", 9)},
            {{"0102", "901", "1234567890", "244", "226", "", "40702", "120251510", "140110***"},
             {"0103", "901", "1234567891", "245", "227", "", "40703", "120251510", "140110***"},
             {"0102", "902", "1234567891", "245", "227", "", "40703", "120251510", "140110***"}});
    // More answers are queued than the five questions expected, so a further question would be
    // answered and then show up in the count below.
    for (int i = 0; i < 8; ++i) st.ui.answer(ui::Answer::Yes);
    if (refuse) {
      // Replacing the whole object discards the eight queued answers; without that the second
      // question would still be answered with Yes.
      st.ui = ui::ScriptedInteraction();
      st.ui.answer(ui::Answer::Yes);
      st.ui.answer(ui::Answer::No);
    }
    RunContext c = st.context();
    // completeSecond() is not called in this test, so the code side it would determine is set by
    // hand. It reappears as prk "2" in the completed row.
    c.codeSide = QStringLiteral("2");
    const bool passed = classifierChecks(c);
    EXPECT_EQ(passed, !refuse);
    const QStringList asked = st.asked();
    if (refuse) {
      EXPECT_EQ(asked.size(), 2);
      // The No falls on the second question, before the cst check is reached, so tsp12 must still
      // be empty.
      EXPECT_TRUE(st.kept("tsp12", "cst").isEmpty());
      continue;
    }
    // A fatal assertion, because the lines below index the list by position and would run past its
    // end if fewer questions had been asked.
    ASSERT_EQ(asked.size(), 5) << asked.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("РПР расходов\nотсутствуют коды 0103")));
    EXPECT_TRUE(asked[1].contains(QStringLiteral("распорядители бюджетных средств\nотсутствуют коды 902")));
    EXPECT_TRUE(asked[2].startsWith(QStringLiteral("Добавить и продолжить?: В классификаторе ЦСР\nотсутствуют коды 1234567890")));
    EXPECT_TRUE(asked[3].contains(QStringLiteral("В классификаторе BР\nотсутствуют коды 244")));
    EXPECT_TRUE(asked[4].contains(QStringLiteral("счетов организаций\nотсутствуют коды 40702")));
    // The debit holds "510": prd "3", prk the code side; *** took the KOSGU (a chief
    // administrator's base); borgkod gives its revenue code and additional classification.
    EXPECT_EQ(st.read("nd,nk,prd,prk,rasddr,dkdr"), (QStringList{"120251510|140110226|3|2|R|D"}));
    EXPECT_EQ(st.kept("tsp4", "nd,nk,prd,prk"), QStringList{});
  }
}

TEST(Completion, RevenueCodesDropAppendAndTakeTheGreatestAdministrator) {
  Completing st;
  shell::vidbud = QStringLiteral("2");
  // The second code is in the classifier, yet the matching work row is still dropped because of
  // its "00" in characters 12-13. Being known is not enough to keep a row.
  classifierTable(st.dir.path(), "tsp2n",
                  {{{"rasd", "00011105010100000120"}, {"im", "Доходы от аренды земли"}, {"kosgu", "120"}}, {{"rasd", "00011105010000000120"}}});
  classifierTable(st.dir.path(), "tsp4", {});
  // The greatest administrator is 905, taken from rk of the second row, where the code itself says
  // 901. It replaces the first three characters in both surviving rows, so 900 and 901 each become
  // 90511105010100000120.
  st.rows({C("rasdd", 20), C("rk", 3), C("nd", 9), C("nk", 9)},
          {{"90011105010100000120", "", "120211***", "140110***"},
           {"90111105010100000120", "905", "120511***", "140110***"},
           {"90011105010000000120", "", "120211***", "140110***"},  // characters 12-13 "00": dropped
           {"90099999999910000120", "", "120211***", "140110***"}});  // unknown in 4-13: dropped
  classifierTable(st.dir.path(), "bsprk", {{{"rk", "905"}}});
  RunContext c = st.context();
  c.codeSide = QStringLiteral("1");
  EXPECT_TRUE(classifierChecks(c));
  EXPECT_TRUE(st.asked().isEmpty());
  EXPECT_TRUE(st.asked().filter(QStringLiteral("кодов доходов")).isEmpty());
  EXPECT_EQ(st.read("rasdd,nd,nk"), (QStringList{"90511105010100000120|120211120|140110120", "90511105010100000120|120511***|140110120"}));
  // The code with the file's greatest administrator appended without a question, once; the
  // pairs with kinds 1/1.
  EXPECT_EQ(st.kept("tsp2n", "rasd"),
            (QStringList{"00011105010100000120", "00011105010000000120", "90511105010100000120"}));
  // It takes the name and KOSGU of the code it was made from, and this workstation's stamp.
  EXPECT_EQ(st.kept("tsp2n", "im,kosgu,kod").last(), QStringLiteral("Доходы от аренды земли|120|90511105010100000120"));
  EXPECT_FALSE(st.kept("tsp2n", "klient").last().trimmed().isEmpty());
  // The second row still has asterisks in 120511***, so its pair is incomplete and is not
  // appended. Only the fully resolved pair enters tsp4.
  EXPECT_EQ(st.kept("tsp4", "nd,nk,prd,prk"), (QStringList{"120211120|140110120|1|1"}));
}

TEST(Completion, KindsOfFundsWithARevenueCode) {
  Completing st;
  st.columns = {{1, QStringLiteral("КБК"), QStringLiteral("RASDD")}, {2, QStringLiteral("Тип"), QStringLiteral("PVID")}};
  classifierTable(st.dir.path(), "tsp2n",
                  {{{"rasd", "00011105010100000120"}, {"dkd", "77"}, {"kim", "01.02.03"}}, {{"rasd", "00011105010100000120"}, {"kim", "01.01.00"}}});
  classifierTable(st.dir.path(), "bsprk", {});
  classifierTable(st.dir.path(), "tsp4", {{{"nd", "120211000"}, {"nk", "140110120"}}});
  // 10203 is found as 01.02.03 and brings dkd 77 along. 99999 becomes 09.99.99, which the
  // classifier lacks, and is reported. "Итого" goes through the same padding and splitting and
  // ends as 0И.то.го, but is absent from the notice. All three rows remain, with pvid emptied.
  st.rows({C("rasdd", 20), C("pvid", 6), C("dkd", 20), C("nd", 9), C("nk", 9)},
          {{"00011105010100000120", "10203", "", "120211000", "140110***"},
           {"00011105010100000120", "99999", "", "120211000", "140110***"},
           {"00011105010100000120", "Итого", "", "120211000", "140110***"}});
  RunContext c = st.context();
  EXPECT_TRUE(classifierChecks(c));
  // No code side was set beforehand; the checks determine it themselves for a table with a revenue
  // code.
  EXPECT_EQ(c.codeSide, QStringLiteral("1"));
  EXPECT_EQ(st.asked(), QStringList{"Внимание!: В классификаторе кодов доходов не обнаружены типы средств: 09.99.99"});
  EXPECT_EQ(st.read("rasdd,dkd,kim,pvid,nk"),
            (QStringList{"00011105010100000120|77|01.02.03||140110120", "00011105010100000120||09.99.99||140110120",
                         "00011105010100000120||0И.то.го||140110120"}));
}

// Answers the next browse the completion opens: once its opening has run (on the next tick of
// the timer) it keeps the title and the headers, lets `act` type into it, and presses Esc.
struct BrowseAnswer {
  QString title;
  QStringList headers;
  // The timer fires from the event loop, so the browse is answered while the completion call that
  // opened it is still waiting. The object must stay alive during that call, and it answers one
  // browse, since the timer is stopped at the first.
  QTimer timer;
  QWidget* seen = nullptr;
  explicit BrowseAnswer(std::function<void(ui::BrowseWindow&)> act) {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this, act] {
      for (auto* w : QApplication::allWidgets()) {
        auto* b = qobject_cast<ui::BrowseWindow*>(w);
        // Windows that have already ended can still be listed among the widgets, for instance from
        // an earlier completion in the same test, and must not be taken for the new one.
        if (!b || b->ended()) continue;
        if (seen != b) {
          seen = b;
          return;
        }
        // Stopped before act is called: act may process events itself, as typeInto does, and
        // another tick would then enter this function again and answer the browse twice.
        timer.stop();
        title = b->title();
        for (int k = 0; k < b->model().columnCount(); ++k) headers << b->model().headerData(k, Qt::Horizontal, Qt::DisplayRole).toString();
        act(*b);
        ui::pressKey(&b->view(), Qt::Key_Escape);
        return;
      }
    });
    timer.start();
  }
};

// Types `values` (column, text) into row `row` of the browse through its cell editors.
void typeInto(ui::BrowseWindow& b, int row, const std::vector<std::pair<int, QString>>& values) {
  for (const auto& [column, text] : values) {
    const QModelIndex at = b.model().index(row, column);
    // The order matters: the cell is made current, then opened for editing, and only after that
    // does indexWidget() find an editor.
    b.view().setCurrentIndex(at);
    b.view().edit(at);
    auto* editor = qobject_cast<QLineEdit*>(b.view().indexWidget(at));
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // Return may post the commit instead of carrying it out at once. Handling the pending events
    // here lets the value reach the model before the next cell is opened.
    QApplication::processEvents();
  }
}

// Kinds held by several classifier rows are chosen in a browse by typing "1" into "Выбор".
TEST(Completion, KindsOfFundsAloneChosenInTheBrowse) {
  for (const bool mark : {true, false}) {
    SCOPED_TRACE(mark);
    Completing st;
    ui::MainWindow main;
    st.columns = {{1, QStringLiteral("Тип"), QStringLiteral("PVID")}};
    classifierTable(st.dir.path(), "tsp2n",
                    {{{"rasd", "A1"}, {"dkd", "D1"}, {"kim", "01.02.03"}, {"kosgu", "120"}},
                     {{"rasd", "B1"}, {"kim", "01.01.00"}},
                     {{"rasd", "B2"}, {"kim", "01.01.00"}},
                     {{"rasd", "B3"}, {"kim", "01.01.00"}}});
    classifierTable(st.dir.path(), "tsp4", {});
    // One row per outcome: 10203 has a single classifier row and is filled without a choice, 10100
    // is held by three rows and goes to the browse, the empty kind is dropped silently, and 70707
    // is dropped with a notice.
    st.rows({C("pvid", 6), C("nd", 9), C("nk", 9), DbfField::N("sumst", 16, 2)},
            {{"10203", "120211***", "140110***", "1"}, {"10100", "1", "2", "2"}, {"", "1", "2", "3"}, {"70707", "1", "2", "4"}});
    BrowseAnswer answer([&](ui::BrowseWindow& b) {
      // Rows 0 and 2 of the browse are B1 and B3. B2 stays unmarked and must not appear in the
      // result.
      if (mark)
        for (const int row : {0, 2}) typeInto(b, row, {{0, QStringLiteral("1")}});
    });
    RunContext c = st.context();
    EXPECT_TRUE(classifierChecks(c));
    EXPECT_EQ(answer.title, QStringLiteral("Обнаружены одинаковые типы средств. Проставьте \"1\" для выбора кода дохода"));
    EXPECT_EQ(answer.headers, (QStringList{"Выбор", "Код дохода", "Код доп.классификации", "Тип средств"}));
    EXPECT_EQ(st.asked(), QStringList{"Внимание!:  В классификаторе кодов доходов не обнаружены типы средств: 07.07.07"});
    QStringList want{"A1|D1|01.02.03||120211120|140110120|1.0"};
    // Each chosen code gets its own copy of the work row with the full sum, 2.0 and 2.0, not a
    // share of it. With nothing marked the row disappears.
    if (mark) want << "B1||01.01.00||1|2|2.0" << "B3||01.01.00||1|2|2.0";
    EXPECT_EQ(st.read("rasdd,dkd,kim,pvid,nd,nk,sumst"), want);
  }
}

// A `*****` credit: the KOSGU typed in the browse goes into the revenue classifier for a marked
// row only, and the accounts are built from it; a correspondence of the row's administrator wins.
TEST(Completion, KosguTypedInTheBrowseBuildsTheAccounts) {
  for (const bool mark : {true, false}) {
    SCOPED_TRACE(mark);
    Completing st;
    ui::MainWindow main;
    st.run.ndnk = QStringLiteral("121002000 1205*****");
    st.run.debit = QStringLiteral("121002000 ");
    st.run.credit = QStringLiteral("1205*****");
    classifierTable(st.dir.path(), "tsp2n",
                    {{{"rasd", "90110000000000000120"}, {"kim", "01.00.00"}, {"kosgu1", "14"}},
                     {{"rasd", "90210000000000000120"}, {"kosgu", "130"}}});
    // The first correspondence for 121002140 belongs to 902 and the second to 901. The row's code
    // starts with 901, so the second must win although it comes later.
    classifierTable(st.dir.path(), "tsp4",
                    {{{"nd", "121002140"}, {"nk", "120540661"}, {"f_009", "902"}}, {{"nd", "121002140"}, {"nk", "120540662"}, {"f_009", "901"}}});
    st.rows(st.ws("q11.dbf"), {C("nd", 9), C("nk", 9), C("rasdd", 20), C("dkd", 20), C("kim", 8)},
            {{"121002000", "1205**000", "90110000000000000120", "", "01.00.00"},
             {"121002000", "1205**000", "90210000000000000120", "", ""}});
    BrowseAnswer answer([&](ui::BrowseWindow& b) {
      // Column 4 is КОСГУ and column 0 is "Запись". Without the 1 in column 0 the typed 140 is
      // ignored for the classifier and for the accounts alike.
      typeInto(b, 0, mark ? std::vector<std::pair<int, QString>>{{4, QStringLiteral("140")}, {0, QStringLiteral("1")}}
                          : std::vector<std::pair<int, QString>>{{4, QStringLiteral("140")}});
    });
    completeAccounts(st.ws("q11.dbf"), st.run, false, false);
    EXPECT_EQ(answer.title, QStringLiteral("Проставьте КОСГУ для формирования кода счета и \"1\" в колонку \"Запись\" для записи в "
                                    "классификатор кодов доходов"));
    EXPECT_EQ(answer.headers, (QStringList{"Запись", "Код дохода", "Доп.классификация", "Тип средств", "КОСГУ", "КОСГУ из таблицы соответсвия"}));
    EXPECT_EQ(st.kept("tsp2n", "rasd,kosgu"),
              (QStringList{mark ? "90110000000000000120|140" : "90110000000000000120|", "90210000000000000120|130"}));
    // Marked, 140 fills the debit to 121002140. Unmarked, the debit keeps its zeros and the
    // asterisks of the credit become zeros, 120500000. The second row uses the 130 already in the
    // classifier and comes out the same both times, with no correspondence for it in tsp4.
    EXPECT_EQ(st.read("nd,nk", st.ws("q11.dbf")),
              (QStringList{mark ? "121002140|120540662" : "121002000|120500000", "121002130|120530661"}));
  }
}

// The KOSGU typed for a code goes into every revenue classifier row of that code in one write
// under the classifier's file lock: two workstations writing their codes at once both land, and
// a workstation killed while it writes leaves every row of its code written or none.
TEST(Completion, KosguOfTwoWorkstationsAndOfAKilledOneWrittenWhole) {
  Completing st;
  ui::MainWindow main;
  st.run.ndnk = QStringLiteral("121002000 1205*****");
  st.run.debit = QStringLiteral("121002000 ");
  st.run.credit = QStringLiteral("1205*****");
  const QString codeA = QStringLiteral("90110000000000000120"), codeB = QStringLiteral("90210000000000000120");
  std::vector<std::map<QString, Value>> classifier;
  // The two codes alternate, 1500 rows each, so the rows of one code are spread over the whole
  // file and an interrupted write would show as two different values for one code.
  for (int i = 0; i < 3000; ++i) classifier.push_back({{"rasd", i % 2 ? codeB : codeA}, {"kim", QStringLiteral("01.00.00")}});
  classifierTable(st.dir.path(), "tsp4", {});
  const auto workTable = [&](const QString& folder, const QString& code) {
    QDir().mkpath(folder);
    st.rows(folder + QStringLiteral("/q11.dbf"), {C("nd", 9), C("nk", 9), C("rasdd", 20), C("dkd", 20), C("kim", 8)},
            {{"121002000", "1205**000", code, "", "01.00.00"}});
  };
  // Completes the work table of `folder` typing `kosgu` for its code; `ended` is created once
  // the browse has closed, before the classifier is written.
  const auto complete = [&](const QString& folder, const QString& kosgu, const QString& ended) {
    // Points the process at the work folder of one workstation. After fork() each process has its
    // own copy of this global, so the two do not disturb each other.
    shell::dfoxus = folder + QLatin1Char('/');
    BrowseAnswer answer([&](ui::BrowseWindow& b) {
      typeInto(b, 0, {{4, kosgu}, {0, QStringLiteral("1")}});
      // The marker is created inside the callback, just before Esc is sent to the browse, so the
      // delays used further down are counted from that moment.
      if (!ended.isEmpty()) QFile(ended).open(QIODevice::WriteOnly);
    });
    completeAccounts(folder + QStringLiteral("/q11.dbf"), st.run, false, false);
  };
  const QString tsp2n = st.file("tsp2n.dbf");
  // Counts the rows of a code by their KOSGU. Comparing the whole map requires both the right
  // value and the absence of any other: {"140": 1500} fails if a single row is still blank.
  const auto kosguOf = [&](const QString& code) {
    std::map<QString, int> n;
    for (const QString& r : records(tsp2n, QStringLiteral("rasd,kosgu")).mid(1))
      if (r.startsWith(code)) ++n[r.section(QLatin1Char('|'), 1)];
    return n;
  };
  const QString wsA = st.dir.path() + QStringLiteral("/wsA"), wsB = st.dir.path() + QStringLiteral("/wsB");

  classifierTable(st.dir.path(), "tsp2n", classifier);
  workTable(wsA, codeA);
  workTable(wsB, codeB);
  // Both work tables and the classifier are written before the fork, so the processes start from
  // the same state and share nothing but the classifier folder.
  const pid_t pid = fork();
  if (pid == 0) {
    complete(wsB, QStringLiteral("130"), QString());
    // The child reports through its exit status, because a failed expectation in it would not
    // reach the parent. _exit() leaves out the destructors, which would otherwise act a second
    // time on the fixture the parent is still using.
    _exit(kosguOf(codeB) == std::map<QString, int>{{QStringLiteral("130"), 1500}} ? 0 : 1);
  }
  complete(wsA, QStringLiteral("140"), QString());
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(kosguOf(codeA), (std::map<QString, int>{{QStringLiteral("140"), 1500}}));
  EXPECT_EQ(kosguOf(codeB), (std::map<QString, int>{{QStringLiteral("130"), 1500}}));

  for (const int delay : {0, 150, 250, 300, 350, 600}) {
    SCOPED_TRACE(delay);
    classifierTable(st.dir.path(), "tsp2n", classifier);
    workTable(wsA, codeA);
    const QString ended = st.dir.path() + QStringLiteral("/ended");
    // The marker of the preceding round must be gone, or the wait below would end before this
    // child has reached its browse.
    QFile::remove(ended);
    const pid_t child = fork();
    if (child == 0) {
      complete(wsA, QStringLiteral("140"), ended);
      _exit(0);
    }
    // The wait is limited to 30 seconds, so a child that never gets to the browse is killed and
    // the test goes on instead of hanging.
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(ended) && !deadline.hasExpired()) usleep(1000);
    usleep(useconds_t(delay * 1000));
    // SIGKILL cannot be caught, so the child has no chance to tidy up. With the long delays it may
    // have finished already; its process number stays reserved until waitpid(), so the signal
    // cannot hit another process.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Runs before the classifier is read, so that what the killed writer left in the folder is
    // settled first and the counts below describe a recovered table.
    Transactions::recoverFolder(st.dir.path());
    const std::map<QString, int> left = kosguOf(codeA);
    EXPECT_TRUE(left == (std::map<QString, int>{{QString(), 1500}}) || left == (std::map<QString, int>{{QStringLiteral("140"), 1500}}));
    EXPECT_EQ(kosguOf(codeB), (std::map<QString, int>{{QString(), 1500}}));
    // The rerun takes the work table as the killed child left it and must reach 140 in every row
    // of the code from either of the two permitted states.
    complete(wsA, QStringLiteral("140"), QString());
    EXPECT_EQ(kosguOf(codeA), (std::map<QString, int>{{QStringLiteral("140"), 1500}}));
  }
}

// The full credit account from the correspondences: first one of the row's administrator (or
// of none), then, when administrators are kept, the first correspondence of an administered
// debit account, then the first candidate by the first four characters.
TEST(Completion, CreditAccountOfTheAdministratorOrOfAnAdministeredDebitAccount) {
  struct Case {
    const char* rasdd;
    const char* administrator;  // f_009 of the two administered correspondences
    const char* nk;
  };
  const Case cases[] = {
      {"90110000000000000120", "901", "120540662"},  // its own administrator
      {"90310000000000000120", "901", "120540661"},  // another's, of an administered account
      {"90310000000000000120", "9", "120510111"},    // no administrators kept: by four characters
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.rasdd) + " " + k.administrator);
    Completing st;
    st.run.ndnk = QStringLiteral("121002000 1205*****");
    st.run.debit = QStringLiteral("121002000 ");
    st.run.credit = QStringLiteral("1205*****");
    // The first correspondence always gets a different administrator from the second: 902 beside
    // 901, and 8 beside 9. The one-character values are the case in which no administrators count
    // as kept.
    const QString other = QString::fromLatin1(k.administrator) == QStringLiteral("901") ? QStringLiteral("902") : QStringLiteral("8");
    classifierTable(st.dir.path(), "tsp2n", {});
    // The order of the rows tells the cases apart. 901 must pass over the first row to reach
    // 120540662, 903 matches neither and takes the first, 120540661, and with the short values the
    // last row is chosen although the other two precede it.
    classifierTable(st.dir.path(), "tsp4",
                    {{{"nd", "121002140"}, {"nk", "120540661"}, {"f_009", other}},
                     {{"nd", "121002140"}, {"nk", "120540662"}, {"f_009", QString::fromLatin1(k.administrator)}},
                     {{"nd", "121002140"}, {"nk", "120510111"}}});
    st.rows(st.ws("q11.dbf"), {C("nd", 9), C("nk", 9), C("rasdd", 20)}, {{"121002140", "1205**000", QString::fromLatin1(k.rasdd)}});
    completeAccounts(st.ws("q11.dbf"), st.run, false, false);
    EXPECT_EQ(st.read("nk", st.ws("q11.dbf")), QStringList{QString::fromLatin1(k.nk)});
  }
}

// Revenue codes absent from the classifier are appended without a question; with a "504"
// correspondence a code counts as present only in a row without additional classification and
// kind of funds, and is appended without them.
TEST(Completion, RevenueCodesOfA504CorrespondenceNeedARowWithoutKinds) {
  for (const bool with504 : {false, true}) {
    SCOPED_TRACE(with504);
    Completing st;
    // Only the pair of the run changes; the work rows have the same accounts both times, so the
    // difference in the classifier comes from ndnk.
    st.run.ndnk = with504 ? QStringLiteral("120211000 150411000") : QStringLiteral("120211000 140110000");
    classifierTable(st.dir.path(), "tsp2n",
                    {{{"rasd", "00011105010100000120"}, {"dkd", "77"}, {"kim", "01.02.03"}}, {{"rasd", "00011105010200000120"}}});
    classifierTable(st.dir.path(), "tsp4", {});
    classifierTable(st.dir.path(), "bsprk", {});
    st.rows({C("rasdd", 20), C("nd", 9), C("nk", 9)},
            {{"00011105010100000120", "120211000", "140110000"}, {"00011105010200000120", "120211000", "140110000"}});
    RunContext c = st.context();
    c.codeSide = QStringLiteral("1");
    EXPECT_TRUE(classifierChecks(c));
    EXPECT_TRUE(st.asked().isEmpty());
    QStringList want{"00011105010100000120|77|01.02.03", "00011105010200000120||"};
    // The first code exists only with 77 and 01.02.03, which does not count here, so a bare row is
    // added. The second already has a bare row and is not added again.
    if (with504) want << "00011105010100000120||";
    EXPECT_EQ(st.kept("tsp2n", "rasd,dkd,kim"), want);
  }
}

// A revenue code with a kind of funds that the classifier lacks is added with the row's
// additional classification on Yes; No ends the run and adds nothing.
TEST(Completion, MissingRevenueCodesOfKindsOfFundsAddedOnYes) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    Completing st;
    st.columns = {{1, QStringLiteral("КБК"), QStringLiteral("RASDD")}, {2, QStringLiteral("Тип"), QStringLiteral("PVID")}};
    classifierTable(st.dir.path(), "tsp2n", {{{"rasd", "00011105010100000120"}, {"kim", "01.02.03"}}});
    classifierTable(st.dir.path(), "bsprk", {});
    classifierTable(st.dir.path(), "tsp4", {{{"nd", "120211000"}, {"nk", "140110120"}}});
    // The kinds come before the codes in this file, so the codes are still unchecked.
    st.rows({C("pvid", 6), C("rasdd", 20), C("dkd", 20), C("nd", 9), C("nk", 9)},
            {{"10203", "00011105010100000120", "", "120211000", "140110***"},
             {"10203", "00011105010200000120", "55", "120211000", "140110***"},
             {"10203", "00011105010200000120", "55", "120211000", "140110***"}});
    // A single answer is enough: the missing code occurs in two work rows but is asked about once,
    // and on Yes it is appended once.
    st.ui.answer(yes ? ui::Answer::Yes : ui::Answer::No);
    RunContext c = st.context();
    EXPECT_EQ(classifierChecks(c), yes);
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(st.ui.questions().empty());
    EXPECT_EQ(st.ui.questions().front().title, QStringLiteral("Добавить в классификатор кодов доходов?"));
    EXPECT_EQ(st.ui.questions().front().text,
              QStringLiteral("В классификаторе кодов доходов не обнаружены коды доходов: 00011105010200000120"));
    QStringList want{"00011105010100000120||01.02.03"};
    // The new classifier row is put together from the work row: its code, its dkd 55, and the kind
    // 10203 in the form 01.02.03.
    if (yes) want << "00011105010200000120|55|01.02.03";
    EXPECT_EQ(st.kept("tsp2n", "rasd,dkd,kim"), want);
    if (yes) {
      EXPECT_EQ(st.read("rasdd,dkd,kim,nk"),
                (QStringList{"00011105010100000120||01.02.03|140110120", "00011105010200000120|55|01.02.03|140110120",
                             "00011105010200000120|55|01.02.03|140110120"}));
    }
  }
}

// Two processes complete the same rows at once: each new correspondence is appended once; a
// process killed while it appends leaves the classifier readable and a later run completes it.
TEST(Completion, TwoProcessesAppendEachCorrespondenceOnce) {
  Completing st;
  classifierTable(st.dir.path(), "tsp4", {});
  std::vector<QStringList> rows;
  // The number is padded with zeros to five digits, giving 80 distinct nine-character accounts
  // from 120200000 to 120200079, so each row stands for a correspondence of its own.
  for (int i = 0; i < 80; ++i) rows.push_back({QStringLiteral("1202%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("140110000")});
  st.rows({C("nd", 9), C("nk", 9)}, rows);
  // The second process gets its own work table with the same rows. The classifier tsp4 is what the
  // two compete for.
  const QString other = st.ws("q33b.dbf");
  st.rows(other, {C("nd", 9), C("nk", 9)}, rows);
  const pid_t pid = fork();
  if (pid == 0) {
    RunContext c{*st.form, st.run, st.columns, other, QString(), {}, {}};
    completeFirst(c);
    _exit(0);
  }
  RunContext c = st.context();
  completeFirst(c);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Without a check and append that exclude the other process, both would find the pairs missing
  // and the count could rise to 160.
  EXPECT_EQ(st.kept("tsp4", "nd").size(), 80);
  for (int round = 0; round < 3; ++round) {
    classifierTable(st.dir.path(), "tsp4", {});
    const pid_t child = fork();
    if (child == 0) {
      RunContext k{*st.form, st.run, st.columns, other, QString(), {}, {}};
      completeFirst(k);
      _exit(0);
    }
    // The kill comes 1, 4 and 7 milliseconds after the fork, so the rounds can catch the child at
    // different stages.
    usleep(useconds_t(1000 + round * 3000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    Transactions::recoverFolder(st.dir.path());
    const int part = int(st.kept("tsp4", "nd").size());
    // The 80 rows are expected to be appended as one unit, so after recovery either none or all of
    // them are present; a number in between means a torn write.
    EXPECT_TRUE(part == 0 || part == 80) << part;
    // The parent completes its own table against whatever was recovered: from 0 it appends all 80,
    // from 80 it must add none.
    completeFirst(c);
    EXPECT_EQ(st.kept("tsp4", "nd").size(), 80);
  }
}

}  // namespace
}  // namespace orve::import::test
