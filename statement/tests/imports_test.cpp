// "Формат 1С" and "Excel, Word" of the payment-documents page: the working copy rebuilt from
// the stored postings, the rows of an earlier import of the kind replaced, the codes completed,
// the KOSGU of short accounts written into the revenue classifier (also by two workstations
// and by a killed one), and the options through the form.
#include "statement/imports.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/journal.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/keys.h"
#include "shell/commands.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/formad.h"
#include "statement/opening.h"
#include "statement/paydocs.h"
#include "statement/paydocs_page.h"
#include "statement/posting.h"
#include "statement/tests/fixture.h"

namespace orve::statement {
namespace {

using imports::Row;

QString u(const char* s) { return QString::fromUtf8(s); }
// The parse result is dereferenced unchecked, so the literal must be a well-formed number.
Value money(const char* s) { return Value(*Decimal::parse(QString::fromLatin1(s))); }
// Date, account and bank together identify the statement. `posting` stamps them on a stored row,
// and `SetUp` puts the same three into the import's input.
const QDate kDate(2024, 3, 15);
const char* kChet = "40204810000000000001";
const char* kBank = "001";

// Builds a row from name and value pairs. A name given twice keeps the later value.
Row row(std::initializer_list<std::pair<const char*, Value>> l) {
  Row r;
  for (const auto& [k, v] : l) r[QString::fromLatin1(k)] = v;
  return r;
}
// Character fields of a DBF table are padded with spaces to their width, so values are trimmed
// before they are compared.
QString f(const Row& r, const char* name) { return imports::text(r, name).trimmed(); }

// The tests describe the stored postings, the import list and the classifier as rows in memory.
// The helpers write them to tables in a folder of the test's own, run the import, and read the
// working copy back from disk.
class Imports : public ::testing::Test {
 protected:
  test::TempDir tmp;
  QString db;
  std::vector<Row> stored, q11, tsp2n;
  // Not constant: tests add or replace columns, because the import chooses its rules by the
  // columns the layout has.
  std::vector<DbfField> q11Fields = {DbfField::C("nd", 10),    DbfField::C("nk", 10),     DbfField::C("rasdd", 20),
                                     DbfField::C("rasdd1", 20), DbfField::C("nd0", 10),    DbfField::N("sumst", 16, 2),
                                     DbfField::C("z_v", 1),      DbfField::C("period_z", 13), DbfField::N("edizm", 10)};
  // Questions put to the user, as text and title joined by a bar. `answers` holds the replies in
  // order, and a question without a reply counts as No.
  std::vector<QString> asked;
  std::vector<bool> answers;
  imports::Statement s;

  void SetUp() override {
    // The variable store is shared by the whole process, so values set by an earlier test are
    // dropped first.
    VarStore::global().clear();
    db = tmp.file("db");
    QDir().mkpath(db);
    s.rdv = kDate;
    s.rchet = kChet;
    s.rnbank = kBank;
    s.year = 2024;
    // These two values come back in `ist` and `ist1` of the completed rows, which is how a test
    // tells which of them was used.
    s.us510 = "30001";
    s.us610 = "30002";
  }
  QString path(const char* name) const { return db + "/" + name; }
  // The returned function refers to this fixture, so one input can be used for several runs while
  // the test refills `answers` in between.
  std::function<bool(const QString&, const QString&)> asker() {
    return [this](const QString& q, const QString& title) {
      asked.push_back(q + "|" + title);
      // The emptiness test comes first because `front` on an empty vector is undefined. The reply
      // is read before it is erased.
      const bool a = !answers.empty() && answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      return a;
    };
  }
  // A stored row that belongs to the statement. The extra pairs are set last, so they can also
  // override the date, the account or any other default.
  Row posting(const char* zv, const char* sum, std::initializer_list<std::pair<const char*, Value>> more = {}) {
    Row r = row({{"dv", kDate}, {"chet", kChet}, {"nbank", kBank}, {"z_v", u(zv)}, {"sumst", money(sum)}});
    for (const auto& [k, v] : more) r[QString::fromLatin1(k)] = v;
    return r;
  }
  void layStored() { paydocs::layTable(path("td01.dbf"), td01Fields(), stored); }
  // Reads the working copy from the file instead of using what the import returned, so the checks
  // see what was really written.
  std::vector<Row> copy() {
    auto t = DbfTable::open(path("opinf.dbf"));
    return imports::readRows(*t);
  }
  // Lays the three source tables anew on every call. Changes to the vectors therefore take effect,
  // and KOSGU codes that an earlier run wrote into the classifier are gone. The working copy is
  // not laid here: the import has to build it itself.
  imports::ExcelWordResult excel(bool prUb = false, std::function<void(const QString&)> choose = {}) {
    layStored();
    paydocs::layTable(path("q11.dbf"), q11Fields, q11);
    paydocs::layTable(path("tsp2n.dbf"),
                      {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::C("kim", 30), DbfField::C("kosgu", 3),
                       DbfField::C("kosgu1", 3)},
                      tsp2n);
    imports::ExcelWordInput in;
    in.td01Real = path("td01.dbf");
    in.opinfReal = path("opinf.dbf");
    in.q11Real = path("q11.dbf");
    in.tsp2nReal = path("tsp2n.dbf");
    in.kosguTable = path("q2nkosgu.dbf");
    in.s = s;
    in.prUb = prUb;
    in.ask = asker();
    in.chooseKosgu = std::move(choose);
    return imports::excelWord(in);
  }
};

// ---- "Формат 1С" ----

TEST_F(Imports, OneCReplacesTheEarlierFileAndPutsItsRowsFirst) {
  // Two rows of the mark "$" stand among two of other marks, so the test can see both the removal
  // and the order of what stays.
  stored = {posting("$", "10.10", {{"nd0", "1"}}), posting("П", "5.00", {{"nd0", "2"}}),
            posting("$", "20.20", {{"nd0", "3"}}), posting("D", "7.00", {{"nd0", "4"}})};
  {
    Row other = posting("$", "99.00");
    other["dv"] = QDate(2024, 3, 14);  // another date: not the statement's
    stored.push_back(other);
  }
  layStored();
  // What the form saves on the first and on the second run. The second file is shorter and shares
  // no number with the first, so a leftover row would show.
  std::vector<std::vector<Row>> files = {
      {row({{"z_v", "$"}, {"sumst", money("1.11")}, {"nd0", "n1"}}), row({{"z_v", "$"}, {"sumst", money("-2.22")}, {"nd0", "n2"}})},
      {row({{"z_v", "$"}, {"sumst", money("3.33")}, {"nd0", "m1"}})}};
  int run = 0;
  bool save = true;
  imports::OneCInput in;
  in.td01Real = path("td01.dbf");
  in.opinfReal = path("opinf.dbf");
  in.q50Real = path("q50.dbf");
  in.qimpReal = path("qimp.dbf");
  in.s = s;
  in.ask = asker();
  // Plays the import form: checks the empty tables it is handed, fills the list, and reports a
  // save by setting `vixod` to 100. Leaving `vixod` at 0 means closed without saving.
  in.runForm = [&] {
    EXPECT_EQ(shell::vixod.get(), 0);
    {
      // An exclusive opening succeeds only if the import has let go of the table. The inner block
      // closes it again before the list is opened.
      auto qimp = DbfTable::open(in.qimpReal, OpenMode::Exclusive);
      ASSERT_EQ(qimp->fieldCount(), 1);
      EXPECT_EQ(qimp->field(0).name.toLower(), "txt");
      EXPECT_EQ(qimp->field(0).width, 254);
      EXPECT_EQ(qimp->recordCount(), 0u);
    }
    auto q50 = DbfTable::open(in.q50Real, OpenMode::Exclusive);
    EXPECT_EQ(q50->recordCount(), 0u);
    for (const char* extra : {"pl", "pl1", "pol", "pol1", "bk", "korg", "sump", "sums", "trec", "treck", "lsn", "lsp"})
      EXPECT_GE(q50->fieldIndex(QString::fromLatin1(extra)), 0) << extra;
    EXPECT_EQ(q50->field(q50->fieldIndex("pol1")).width, 150);
    EXPECT_EQ(q50->field(q50->fieldIndex("korg")).width, 200);
    if (!save) return;
    for (const Row& r : files[static_cast<size_t>(run)]) {
      DbfRecord o = q50->blank();
      for (const auto& [k, v] : r) o.set(k, v);
      // One of the list's extra columns is filled, so the later check that the copy has no such
      // column is made with data present.
      o.set("pl", Value(QStringLiteral("payer")));
      q50->append(o);
    }
    // Counts the saves and also selects the file for the next one, so it moves on only after the
    // rows are appended.
    ++run;
    shell::vixod = 100;
  };

  // No to "За дату есть данные.": the copy as rebuilt, the form not opened.
  QFile::remove(in.q50Real);
  // No reply is prepared, so the question is answered No.
  imports::OneCResult r = imports::oneC(in);
  EXPECT_TRUE(r.declined);
  ASSERT_EQ(asked, (std::vector<QString>{u("За дату есть данные.|Продолжить?")}));
  EXPECT_EQ(run, 0);
  // The list was deleted just before, so its absence shows that a refusal stops the import before
  // it prepares the form's tables.
  EXPECT_FALSE(QFileInfo::exists(in.q50Real));
  // Five postings are stored; the one of the day before does not belong to the statement.
  EXPECT_EQ(copy().size(), 4u);

  // Yes, twice: each file's rows first, then the other sources; only the last file's "$" rows.
  for (int k = 0; k < 2; ++k) {
    answers = {true};
    r = imports::oneC(in);
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(shell::vixod.get(), 0);
    auto t = DbfTable::open(in.opinfReal);
    EXPECT_LT(t->fieldIndex("pl"), 0);  // the list's own columns stay in the list
    const std::vector<Row> rows = copy();
    QStringList order;
    Decimal dollars;
    for (const Row& x : rows) {
      order << f(x, "z_v") + f(x, "nd0");
      if (f(x, "z_v") == "$") dollars += x.at("sumst").number();
    }
    Decimal listed;
    for (const Row& x : files[static_cast<size_t>(k)]) listed += x.at("sumst").number();
    // Both sums are brought to scale 2 before their integer mantissas are compared. The first file
    // gives 1.11 - 2.22 = -1.11, so -111 on both sides; the stored 10.10 and 20.20 must not be in
    // it.
    EXPECT_EQ(dollars.withScale(2).mantissa(), listed.withScale(2).mantissa());
    EXPECT_EQ(order, k == 0 ? QStringList({"$n1", "$n2", u("П2"), "D4"}) : QStringList({"$m1", u("П2"), "D4"}));
    // Stored rows go back to td01 only through the store.
    layStored();
  }

  // The form closed without saving: the copy as rebuilt, nothing opened.
  save = false;
  answers = {true};
  r = imports::oneC(in);
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(r.rows, 0);
  EXPECT_EQ(copy().size(), 4u);
  EXPECT_EQ(shell::vixod.get(), 0);
}

// ---- "Excel, Word" ----

// Which rows count as an earlier import of the kind, by the period and the account match.
TEST_F(Imports, EarlierImportDetection) {
  // One stored row against one imported row. `asks` says whether the pair must count as an earlier
  // import and so bring up the question.
  struct Case {
    const char* name;
    const char* period;
    bool prUb;
    Row storedRow;
    Row imported;
    bool asks;
  };
  const char* code = "18210102010011000110";
  // Without `prUb` the imported `nd0` is matched against the stored `ndog`: 77 against 77 asks,
  // against 78 does not. The accounts 1401202119 and 1401202118 agree in their first nine
  // characters and so match. With `prUb` the mark does not matter and amounts are rounded to
  // roubles: 100.40 gives 100 and matches, 100.50 gives 101 and does not.
  const Case cases[] = {
      {"date, same key", "за дату", false,
       posting("D", "1.00", {{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd1", code}, {"ndog", "77"}}),
       row({{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd1", code}, {"nd0", "77"}}), true},
      {"date, another number", "за дату", false,
       posting("D", "1.00", {{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd1", code}, {"ndog", "78"}}),
       row({{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd1", code}, {"nd0", "77"}}), false},
      {"date, another mark", "за дату", false,
       posting("M", "1.00", {{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd1", code}, {"ndog", "77"}}),
       row({{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd1", code}, {"nd0", "77"}}), false},
      {"date, accounts by nine characters", "за дату", false,
       posting("D", "1.00", {{"nd", "1401202119"}, {"nk", "110000110"}, {"rasdd1", code}, {"ndog", "77"}}),
       row({{"nd", "1401202118"}, {"nk", "110000110"}, {"rasdd1", code}, {"nd0", "77"}}), true},
      {"matched, any mark, whole roubles", "за дату", true,
       posting("П", "100.40", {{"nd", "140120211"}, {"nk", "110000110"}, {"nd0", "5"}}),
       row({{"nd", "140120211"}, {"nk", "110000110"}, {"nd0", "5"}, {"sumst", money("100.00")}}), true},
      {"matched, another rouble", "за дату", true,
       posting("П", "100.50", {{"nd", "140120211"}, {"nk", "110000110"}, {"nd0", "5"}}),
       row({{"nd", "140120211"}, {"nk", "110000110"}, {"nd0", "5"}, {"sumst", money("100.00")}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the questions of the previous case are dropped.
    asked.clear();
    stored = {c.storedRow};
    q11 = {c.imported};
    // The mark and the period are the same in every case, so a difference in the mark comes from
    // the stored row.
    q11[0]["z_v"] = Value(QStringLiteral("D"));
    q11[0]["period_z"] = Value(u(c.period));
    // Filled in only where a case gives no amount of its own, with the 1.00 of the stored rows.
    if (!q11[0].count("sumst")) q11[0]["sumst"] = money("1.00");
    const imports::ExcelWordResult r = excel(c.prUb);
    EXPECT_EQ(!asked.empty(), c.asks);
    if (c.asks) {
      EXPECT_EQ(asked.front(), u("Для бюджетного счёта ") + kChet + " " + kBank + " " + u(c.period) +
                                   u(" импорт уже выполнялся.|Перезаписать?"));
      EXPECT_EQ(r.end, imports::ExcelWordResult::Declined);  // No: nothing appended
      EXPECT_EQ(copy().size(), 1u);
    } else {
      EXPECT_EQ(r.end, imports::ExcelWordResult::Written);
      // One stored row plus the imported one: without a question nothing is replaced.
      EXPECT_EQ(copy().size(), 2u);
    }
  }
}

// "за месяц" looks at the stored postings of every date and account of the mark.
TEST_F(Imports, MonthImportIsComparedWithEveryStoredDate) {
  const char* code = "18210102010011000110";
  // Differs from the statement in both date and account, so it never enters the working copy. Only
  // a look at the stored table itself can find it.
  Row elsewhere = posting("M", "1.00", {{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd1", code}});
  elsewhere["dv"] = QDate(2024, 3, 2);
  elsewhere["chet"] = Value(QStringLiteral("40204810000000000099"));
  // Has no composite code of its own, only the parts: 901, 0104, 0100000000, 244 and 225. Joined
  // they give the `rasd` of the second case.
  Row expense = posting("M", "1.00", {{"nd", "140120244"}, {"nk", "130405000"}, {"rk", "901"}, {"rasdr", "0104"},
                                      {"cst", "0100000000"}, {"cstv", "244"}, {"st", "225"}});
  expense["dv"] = QDate(2024, 3, 3);
  Row deleted = elsewhere;
  // The imported code comes in `rasd` here, for revenue and expense alike, so the layout needs
  // that column.
  q11Fields.push_back(DbfField::C("rasd", 30));
  struct Case {
    const char* name;
    Row storedRow;
    const char* rasd;
    bool asks;
  };
  const Case cases[] = {{"revenue code of another account", elsewhere, code, true},
                        {"expense code joined", expense, "90101040100000000244225", true},
                        {"no such code", elsewhere, "18210102010011000120", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asked.clear();
    stored = {c.storedRow};
    // The accounts are copied from the stored row, so the code alone decides. The amount is 2.00
    // against a stored 1.00 and must not prevent the match.
    q11 = {row({{"nd", c.storedRow.at("nd")}, {"nk", c.storedRow.at("nk")}, {"rasd", c.rasd}, {"z_v", "M"},
                {"period_z", u("за месяц")}, {"sumst", money("2.00")}})};
    excel();
    EXPECT_EQ(!asked.empty(), c.asks);
  }
}

// Yes to "Перезаписать?": the rows of the first rule that applies go, the others stay.
TEST_F(Imports, ReplacementByTheFirstRuleThatApplies) {
  const char* code = "18210102010011000110";
  const char* other = "18210102010011000120";
  const char* rasd = "901010401000000002441    225";
  // The rows share their accounts and differ in mark, amount and codes. `nd0` serves as the label
  // by which the surviving rows are listed.
  auto copyRow = [&](const char* zv, const char* nd0, const char* sum, const char* revenue, const char* ndog,
                     const char* expense) {
    return row({{"z_v", zv},     {"nd", "140120211"}, {"nk", "110000110"}, {"sumst", money(sum)}, {"rasdd1", revenue},
                {"ndog", ndog},  {"nd0", nd0},        {"rasd", expense},   {"rasdd", ""}});
  };
  // The copy: a row of another mark with the imported row's codes, then rows of the mark.
  std::vector<Row> rows = {copyRow("Y", "mark", "100.00", code, "A1", rasd),
                                 copyRow("D", "same", "100.00", code, "A1", rasd),
                                 copyRow("D", "sum", "100.60", code, "A2", rasd),
                                 copyRow("D", "code", "100.00", other, "A1", ""),
                                 copyRow("D", "rev", "100.00", "", "", "")};
  // This row carries its revenue code on the debit side only, so it can be found only when the two
  // sides are joined.
  rows[4]["rasdd"] = Value(QString::fromLatin1(code));
  const Row imported = row({{"nd", "140120211"}, {"nk", "110000110"}, {"sumst", money("100.00")}, {"rasdd1", code},
                            {"nd0", "A1"}, {"rasd", rasd}, {"rasdd", code}});
  struct Case {
    const char* name;
    // The columns of the import's layout. Together with `prUb` they decide which rule applies.
    QSet<QString> fields;
    bool prUb;
    QStringList kept;
  };
  const QSet<QString> base = {"nd", "nk", "sumst", "z_v", "period_z"};
  // The expected lists name what stays. By `rasd`, "same" and "sum" go although their amounts and
  // contracts differ. By contract only "same" goes, since "sum" has A2. By revenue code both go
  // again. With the codes joined "rev" goes as well. "mark" stays throughout, as its mark is Y or,
  // in the first case, its number differs.
  const Case cases[] = {
      // accounts + rasd + nd0 + whole roubles, any mark: the imported row's nd0 is "A1".
      {"matched", base + QSet<QString>{"rasd", "nd0"}, true, {"mark", "same", "sum", "code", "rev"}},
      {"rasd", base + QSet<QString>{"rasd", "rasdd1", "nd0"}, false, {"mark", "code", "rev"}},
      {"contract", base + QSet<QString>{"rasdd1", "nd0"}, false, {"mark", "sum", "code", "rev"}},
      {"revenue", base + QSet<QString>{"rasdd1"}, false, {"mark", "code", "rev"}},
      // No `rasdd1` in the layout: the two codes are joined, so the code on either side matches.
      {"both codes", base + QSet<QString>{"rasdd"}, false, {"mark", "code"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Columns outside the layout must be absent and not just empty, as they would be in a row read
    // from such a table.
    Row in;  // the import's row has only the fields of its layout
    for (const auto& [k, v] : imported)
      if (c.fields.contains(k)) in[k] = v;
    QStringList kept;
    for (const Row& r : imports::keptRows(rows, {in}, c.fields, "D", c.prUb)) kept << f(r, "nd0");
    EXPECT_EQ(kept, c.kept);
  }
  // Under `pr_ub` the amounts count by whole roubles: 100.40 is 100.00, of any mark.
  Row matched = imported;
  // Now the imported number equals a label in the copy, so the matched rule finds something,
  // unlike in the first case above.
  matched["nd0"] = Value(QStringLiteral("same"));
  std::vector<Row> priced = rows;
  // The row of mark Y gets the same number and 100.40. It must go together with the D row of
  // 100.00, while "sum" stays because its number differs.
  priced[0]["nd0"] = Value(QStringLiteral("same"));
  priced[0]["sumst"] = money("100.40");
  QStringList kept;
  for (const Row& r : imports::keptRows(priced, {matched}, base + QSet<QString>{"rasd", "nd0"}, "D", true))
    kept << f(r, "z_v") + f(r, "nd0");
  EXPECT_EQ(kept, QStringList({"Dsum", "Dcode", "Drev"}));

  // Through the import: Yes replaces exactly the matching row, other dates stay in td01.
  stored = {posting("D", "1.00", {{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd1", code}, {"ndog", "77"}, {"nd0", "old"}}),
            posting("Y", "1.00", {{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd1", code}, {"ndog", "77"}, {"nd0", "mark"}})};
  q11Fields.push_back(DbfField::C("ndog", 20));
  q11 = {row({{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd1", code}, {"nd0", "77"}, {"sumst", money("3.00")},
              {"z_v", "D"}, {"period_z", u("за дату")}})};
  // One reply for the one question expected; a second question would be answered No.
  answers = {true};
  ASSERT_EQ(excel().end, imports::ExcelWordResult::Written);
  ASSERT_EQ(asked.size(), 1u);
  kept.clear();
  for (const Row& r : copy()) kept << f(r, "z_v") + f(r, "nd0");
  // The row of the other mark stays in front and the imported one is appended after it. The old D
  // row is gone although its amount was 1.00 and the new one is 3.00.
  EXPECT_EQ(kept, QStringList({"Ymark", "D77"}));
}

// A layout without `period_z` and `z_v` ends the import after the copy is rebuilt. With both
// columns the same row goes in, and its `rk1` replaces the first three characters of the revenue
// code: 182... becomes 123... while the other 17 characters stay.
TEST_F(Imports, EarlyEndsAndTheBudgetCodeOfRevenueCodes) {
  stored = {posting("D", "1.00")};
  q11Fields = {DbfField::C("nd", 10), DbfField::C("rk1", 3), DbfField::C("rasdd1", 20), DbfField::N("sumst", 16, 2)};
  q11 = {row({{"nd", "140120211"}, {"rk1", "123"}, {"rasdd1", "18210102010011000110"}, {"sumst", money("5.00")}})};
  imports::ExcelWordResult r = excel();
  EXPECT_EQ(r.end, imports::ExcelWordResult::NoPeriod);  // the form left without importing
  EXPECT_EQ(copy().size(), 1u);                           // rebuilt, nothing appended
  q11Fields.push_back(DbfField::C("z_v", 1));
  q11Fields.push_back(DbfField::C("period_z", 13));
  q11[0]["z_v"] = Value(QStringLiteral("G"));
  q11[0]["period_z"] = Value(u("с начала года"));
  r = excel();
  ASSERT_EQ(r.end, imports::ExcelWordResult::Written);
  const std::vector<Row> rows = copy();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(f(rows[1], "rasdd1"), "12310102010011000110");
  EXPECT_EQ(f(rows[1], "period_z"), u("с начала года"));
  auto t = DbfTable::open(path("opinf.dbf"));
  // The copy's own width of 20 holds, not the 13 of the import list.
  EXPECT_EQ(t->field(t->fieldIndex("period_z")).width, 20);
  // The stored row has the mark D and the imported one G, so there was no earlier import to ask
  // about.
  EXPECT_TRUE(asked.empty());
}

// The composite expense code of imported rows and the codes completed over the whole copy.
TEST_F(Imports, CodesCompleted) {
  s.kolscst = 10;
  s.st = 3;
  // The first row has "610" at 7-9 of the credit account, the second "510" at 7-9 of the debit
  // account. In the third both groups stand at the start of the account and again at 7-9.
  stored = {posting("D", "1.00", {{"nd", "140120211"}, {"nk", "302106610"}, {"rasdd", "18210102010011000110"}}),
            posting("D", "2.00", {{"nd", "140120510"}, {"nk", "110000110"}}),
            posting("D", "3.00", {{"nd", "510000510"}, {"nk", "610000610"}})};
  q11Fields = {DbfField::C("nd", 10),  DbfField::C("nk", 10),   DbfField::C("rk", 3),     DbfField::C("rasdr", 4),
               DbfField::C("cst", 10), DbfField::C("cstv", 3),  DbfField::C("pvid", 5),   DbfField::C("st", 3),
               DbfField::C("rasd", 30), DbfField::C("rasdd1", 20), DbfField::N("sumst", 16, 2), DbfField::C("z_v", 1),
               DbfField::C("period_z", 13)};
  // The first row is an expense given by its parts, the second a revenue row with its code on the
  // credit side.
  q11 = {row({{"nd", "140120244"}, {"nk", "130405000"}, {"rk", "901"}, {"rasdr", "0104"}, {"cst", "0100000000"},
              {"cstv", "244"}, {"pvid", "1"}, {"st", "225"}, {"z_v", "G"}, {"period_z", u("с начала года")}}),
         row({{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd1", "18210102010011000110"}, {"z_v", "G"},
              {"period_z", u("с начала года")}})};
  ASSERT_EQ(excel().end, imports::ExcelWordResult::Written);
  const std::vector<Row> rows = copy();
  // Three stored rows come first and the two imported ones follow, so indexes 0-2 are stored and
  // 3-4 imported.
  ASSERT_EQ(rows.size(), 5u);
  // The expense row: its code from the parts, the kind of its debit side "2".
  EXPECT_EQ(f(rows[3], "rasd"), "901010401000000002441    225");
  EXPECT_EQ(f(rows[3], "prd"), "2");
  // The revenue row: KOSGU from the credit revenue code, the credit kind "1".
  EXPECT_EQ(f(rows[4], "st1"), "110");
  EXPECT_EQ(f(rows[4], "prk"), "1");
  // No section on that side: no composite expense code, which the store would refuse beside the
  // revenue code.
  EXPECT_EQ(f(rows[4], "rasd1"), "");
  // "610" at 7-9 of the credit account gives `us610`; "510" at 7-9 of the debit account `us510`.
  EXPECT_EQ(f(rows[0], "ist1"), "30002");
  EXPECT_EQ(f(rows[0], "prk"), "3");
  // Taken from the end of the revenue code in `rasdd`, ...110; the debit account of this row ends
  // in 211 and the credit account in 610.
  EXPECT_EQ(f(rows[0], "st"), "110");
  EXPECT_EQ(f(rows[0], "prd"), "1");
  EXPECT_EQ(f(rows[1], "ist"), "30001");
  // "610" and "510" standing first elsewhere give nothing, though they stand at 7-9 as well.
  EXPECT_EQ(f(rows[2], "ist"), "");
  EXPECT_EQ(f(rows[2], "ist1"), "");
}

// Short accounts: the codes the classifier holds without KOSGU offered; the debit account takes
// the KOSGU entered; the chosen codes' empty KOSGU in the classifier take it, a filled one stays.
TEST_F(Imports, KosguOfShortAccounts) {
  const char* code = "18210102010011000110";
  stored = {};
  q11Fields.push_back(DbfField::C("dkd", 50));
  // Two short accounts, of which only the first contains "21002", and a full nine-character
  // account whose code must therefore not be offered.
  q11 = {row({{"nd", "2100213"}, {"nk", "110000110"}, {"rasdd", code}, {"z_v", "G"}, {"period_z", u("с начала года")}}),
         row({{"nd", "1401202"}, {"nk", "110000110"}, {"rasdd", code}, {"z_v", "G"}, {"period_z", u("с начала года")}}),
         row({{"nd", "140120211"}, {"nk", "110000110"}, {"rasdd", "18210102010011000120"}, {"z_v", "G"},
              {"period_z", u("с начала года")}})};
  // Four entries: the code without KOSGU but with a `kosgu1` of 111, the code already filled with
  // 120, the code with nothing, and another code without KOSGU.
  tsp2n = {row({{"rasd", code}, {"kosgu1", "111"}}), row({{"rasd", code}, {"kosgu", "120"}}), row({{"rasd", code}}),
           row({{"rasd", "18210102010011000120"}})};
  QStringList offered;
  // The first entry has two digits and must change nothing; the second is a full code.
  for (const char* entered : {"13", "130"}) {
    SCOPED_TRACE(entered);
    offered.clear();
    excel(false, [&](const QString& table) {
      // The exclusive opening works only if the import does not hold the table while the user
      // chooses.
      auto w = DbfTable::open(table, OpenMode::Exclusive);
      for (const Row& r : imports::readRows(*w)) offered << f(r, "rasd") + "|" + f(r, "kosgu1");
      DbfRecord r = w->read(1);
      // Any text in `vybor` marks the line as chosen; the window test further down types "1".
      r.set("vybor", Value(QStringLiteral("x")));
      r.set("kosgu", Value(QString::fromLatin1(entered)));
      w->write(r);
    });
    // Two classifier entries of this code lack KOSGU, yet it is offered in one line.
    EXPECT_EQ(offered, QStringList{QString::fromLatin1(code) + "|111"});
    const std::vector<Row> rows = copy();
    ASSERT_EQ(rows.size(), 3u);
    auto t = DbfTable::open(path("tsp2n.dbf"));
    QStringList kosgu;
    for (const Row& r : imports::readRows(*t)) kosgu << f(r, "kosgu");
    // Wrapped in `QByteArray` because `entered` is a plain pointer, and comparing it directly
    // would compare addresses.
    if (QByteArray(entered) == "13") {
      EXPECT_EQ(f(rows[0], "nd"), "2100213");  // not three digits: ignored
      EXPECT_EQ(kosgu, QStringList({"", "120", "", ""}));
    } else {
      // The first six characters stay and the KOSGU takes places 7-9: "210021" and "130". The old
      // seventh character, 3, is replaced.
      EXPECT_EQ(f(rows[0], "nd"), "210021130");
      EXPECT_EQ(f(rows[1], "nd"), "1401202");  // no "21002"
      // Both empty entries of the chosen code are filled, the 120 stays, and the entry of the
      // other code remains empty.
      EXPECT_EQ(kosgu, QStringList({"130", "120", "130", ""}));
    }
  }
}

// Workstations writing the KOSGU at once leave every empty entry filled once; one killed while
// writing leaves the classifier as it was or wholly written.
TEST_F(Imports, KosguWrittenByTwoWorkstationsAndByAKilledOne) {
  const char* code = "18210102010011000110";
  std::vector<Row> rows;
  // 400 empty entries, alternating between two `dkd` values, give a write long enough for the two
  // processes to meet and for a kill to land inside it.
  for (int i = 0; i < 400; ++i) rows.push_back(row({{"rasd", code}, {"dkd", QString::number(i % 2)}}));
  rows.push_back(row({{"rasd", code}, {"dkd", "0"}, {"kosgu", "999"}}));
  const std::vector<DbfField> fields = {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::C("kim", 30),
                                        DbfField::C("kosgu", 3)};
  const QString t2n = path("tsp2n.dbf");
  paydocs::layTable(t2n, fields, rows);
  // One chosen code for each of the two `dkd` values, so that together they cover all 400 empty
  // entries.
  auto codes = [&](const char* kosgu) {
    std::vector<imports::KosguCode> c(2);
    for (int i = 0; i < 2; ++i) c[static_cast<size_t>(i)] = {code, QString::number(i), "", "", kosgu, true};
    return c;
  };
  // Each process tries for up to 2000 times 10 ms, about 20 seconds, while the other holds the
  // file. It ends with 0 once its write went through and with 1 if it never did.
  const std::vector<int> ends = runTogether(2, [&](int k) {
    for (int tries = 0; tries < 2000; ++tries) {
      try {
        auto t = DbfTable::open(t2n, OpenMode::Shared);
        imports::writeKosgu(*t, codes(k == 0 ? "130" : "140"));
        return 0;
      } catch (const FileInUse&) {
        usleep(10000);
      }
    }
    return 1;
  });
  EXPECT_EQ(ends, (std::vector<int>{0, 0}));
  // Counts the entries by KOSGU. A code that does not occur reads as 0, because the map creates
  // missing keys with that value.
  auto read = [&] {
    std::map<QString, int> n;
    auto t = DbfTable::open(t2n);
    for (const Row& r : imports::readRows(*t)) ++n[f(r, "kosgu")];
    return n;
  };
  std::map<QString, int> n = read();
  EXPECT_EQ(n["999"], 1);
  EXPECT_EQ(n[""], 0);
  EXPECT_EQ(n["130"] + n["140"], 400);
  // A mixture of the two codes would mean that the writes had interleaved.
  EXPECT_TRUE(n["130"] == 400 || n["140"] == 400);  // the second found nothing left to fill

  int recovered = 0;
  for (int round = 0; round < 8; ++round) {
    // Each round starts from empty entries again, otherwise the child would find nothing to write
    // after the first success.
    paydocs::layTable(t2n, fields, rows);
    const pid_t pid = fork();
    if (pid == 0) {
      auto t = DbfTable::open(t2n, OpenMode::Shared);
      imports::writeKosgu(*t, codes("130"));
      // `_exit` ends the child without running the exit handlers it inherited from the test
      // process.
      _exit(0);
    }
    // The last argument varies over 0, 1 and 2 from round to round, so the kill does not hit the
    // same point each time.
    test::killInsideTransaction(pid, db, round % 3);
    // Has to run before the table is read: it settles the transaction that the killed process left
    // in its folder.
    recovered += Transactions::recoverFolder(db);
    n = read();
    // All 400 or none. A count in between would be a half-written classifier.
    EXPECT_TRUE(n[""] == 400 || n["130"] == 400) << n[""] << " " << n["130"];
  }
  // If no round had left anything to recover, the kills would have missed the write and the checks
  // above would have proved nothing.
  EXPECT_GT(recovered, 0);
}

// A workstation killed while its working copy is written leaves the copy of before whole.
TEST_F(Imports, AKilledImportLeavesTheCopyWhole) {
  for (int i = 0; i < 200; ++i) stored.push_back(posting("D", "1.00", {{"nd0", QString::number(i)}}));
  q11Fields = {DbfField::C("nd", 10), DbfField::C("nd0", 10), DbfField::N("sumst", 16, 2), DbfField::C("z_v", 1),
               DbfField::C("period_z", 13)};
  // So many rows make the writing last long enough for a kill to fall inside it. None of the
  // stored rows has the mark G, so repeated runs bring up no question.
  for (int i = 0; i < 20000; ++i)
    q11.push_back(row({{"nd", "140120211"}, {"nd0", QString::number(i)}, {"sumst", money("2.00")}, {"z_v", "G"},
                       {"period_z", u("с начала года")}}));
  // One undisturbed run leaves a complete copy, whose size is the measure for the copies found
  // later.
  ASSERT_EQ(excel().end, imports::ExcelWordResult::Written);
  const QByteArray before = test::readFile(path("opinf.dbf"));
  int cut = 0;
  for (int round = 0; round < 6; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      imports::ExcelWordInput in;
      in.td01Real = path("td01.dbf");
      in.opinfReal = path("opinf.dbf");
      in.q11Real = path("q11.dbf");
      in.s = s;
      in.s.nineChar = false;
      imports::excelWord(in);
      _exit(0);
    }
    // The delay grows by 15 ms a round, from 20 ms to 95 ms, so the kill falls at different stages
    // of the import.
    usleep(static_cast<useconds_t>(20000 + round * 15000));
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    // Counts the children that the signal really ended; one that had already finished exits
    // normally and tests nothing.
    if (WIFSIGNALED(st)) ++cut;
    // Whole: the copy rebuilt from the stored rows, or the new one written whole; never part.
    // Killed between setting the earlier copy aside and renaming the new one in, the earlier
    // copy lies whole under its kept name.
    QString whole = path("opinf.dbf");
    if (!QFileInfo::exists(whole)) {
      // `QDir::Time` sorts the newest first, so the front entry is the copy set aside last.
      const QStringList kept = QDir(db).entryList({"opinf_*.dbf"}, QDir::Files, QDir::Time);
      ASSERT_FALSE(kept.isEmpty());
      whole = db + "/" + kept.front();
    }
    auto t = DbfTable::open(whole);
    const uint32_t n = t->recordCount();
    // 200 are the stored rows alone, 20200 the stored and imported rows together.
    EXPECT_TRUE(n == 200u || n == 20200u) << n;
    // The count in the header must agree with the rows that can really be read.
    EXPECT_EQ(imports::readRows(*t).size(), n);
    if (n == 20200u) {
      EXPECT_EQ(QFileInfo(whole).size(), before.size());
    }
  }
  EXPECT_GT(cut, 0);
}

// ---- Through the form ----

class ImportsForm : public StartedSession {
 protected:
  void SetUp() override {
    StartedSession::SetUp();
    shell::rdv = QDate(2016, 3, 15);
    shell::vvvput = QString();
  }
  // The form goes first, while the session it works on still exists. The commands are removed
  // because their functions refer to locals of the finished test.
  void TearDown() override {
    form.reset();
    paydocs::hooks = {};
    shell::Commands::instance().remove(QStringLiteral("fimp_1c"));
    shell::Commands::instance().remove(QStringLiteral("for_impv"));
    StartedSession::TearDown();
  }
  QString station() const { return l.root + QStringLiteral("/ST"); }
  // Brings up the form on its fifth page, index 4, and lets pending events run before the page is
  // handed out, so the tests click on a page that is set up.
  PayDocsPage* open() {
    form = std::make_unique<Formad>();
    form->fill();
    form->resize(1600, 900);
    ui::showActive(*form);
    form->pageFrame()->setCurrentIndex(4);
    QApplication::processEvents();
    return form->paymentsPage();
  }
  std::unique_ptr<Formad> form;
};

// Option 5 is the 1C import and option 6 the Excel and Word one. For both, first the account is
// missing and then the date. The message must name the missing one, and neither import may start
// or build a working copy.
TEST_F(ImportsForm, WithoutAccountOrDateNothingHappens) {
  bool ran = false;
  shell::Commands::instance().add(QStringLiteral("fimp_1c"), [&](const shell::CommandArgs&) { ran = true; });
  shell::Commands::instance().add(QStringLiteral("for_impv"), [&](const shell::CommandArgs&) { ran = true; });
  PayDocsPage* p = open();
  for (int option : {5, 6}) {
    SCOPED_TRACE(option);
    talk.clear();
    shell::rchet = QString();
    p->sources()->option(option)->click();
    QApplication::processEvents();
    // The option springs back to 0 so that the same one can be clicked again.
    EXPECT_EQ(p->sources()->value(), 0);
    ASSERT_FALSE(talk.shown().empty());
    EXPECT_EQ(talk.shown().back().text, u("Не выбран бюджетный счёт"));
    // The account is put back before the date is taken away, so the second message can only be
    // about the date.
    shell::rchet = l.account;
    shell::rdv = QDate();
    talk.clear();
    p->sources()->option(option)->click();
    QApplication::processEvents();
    EXPECT_EQ(talk.shown().back().text, u("Не выбрана дата выписки"));
    shell::rdv = QDate(2016, 3, 15);
  }
  EXPECT_FALSE(ran);
  EXPECT_FALSE(QFileInfo::exists(station() + "/opinf.dbf"));
}

// "Формат 1С" through the page: the form's rows become the statement, opened from the copy.
TEST_F(ImportsForm, OneCOpensTheStatementFromTheCopy) {
  // These checks run while the import form would be open: the sources still point to td01, and the
  // list and its buttons are hidden. The values after the click are checked separately below.
  shell::Commands::instance().add(QStringLiteral("fimp_1c"), [&](const shell::CommandArgs&) {
    EXPECT_EQ(shell::rfbd.get(), "td01");
    EXPECT_EQ(shell::rfbds.get(), "td01");
    EXPECT_TRUE(form->paymentsPage()->grid()->isHidden());
    EXPECT_TRUE(form->paymentsPage()->findChild<QWidget*>("Op111")->isHidden());
    EXPECT_TRUE(form->paymentsPage()->findChild<QWidget*>("Op333")->isHidden());
    EXPECT_TRUE(form->paymentsPage()->findChild<QWidget*>("Bcsave")->isHidden());
    auto q50 = DbfTable::open(station() + "/q50.dbf", OpenMode::Exclusive);
    DbfRecord r = q50->blank();
    r.set("z_v", Value(QStringLiteral("$")));
    r.set("sumst", money("12.34"));
    r.set("nd0", Value(QStringLiteral("1C")));
    q50->append(r);
    // Reports the save; the import has to reset the variable to 0 afterwards.
    shell::vixod = 100;
  });
  PayDocsPage* p = open();
  p->sources()->option(5)->click();
  QApplication::processEvents();
  EXPECT_EQ(p->sources()->value(), 0);
  EXPECT_EQ(shell::vixod.get(), 0);
  EXPECT_EQ(shell::rfbd.get(), "opinf");
  EXPECT_TRUE(form->editing());
  engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
  ASSERT_NE(opinf, nullptr);
  // The imported row must be the first one, ahead of whatever the day already had.
  opinf->goTop();
  EXPECT_EQ(opinf->get("nd0").text().trimmed(), "1C");
}

// "Excel, Word": Esc or no rows changes nothing; the rows of the import open as the statement;
// the browse name is "ImportWord" while the form runs and comes back after.
TEST_F(ImportsForm, ExcelWordThroughThePage) {
  const QString q11 = station() + "/q11.dbf";
  int mode = 0;  // 0 Esc, 1 no table, 2 rows
  QString during;
  // `mode` is captured by reference, so the test changes what the command does without registering
  // it again.
  shell::Commands::instance().add(QStringLiteral("for_impv"), [&](const shell::CommandArgs& a) {
    during = shell::mgrbrw.get();
    EXPECT_EQ(a.size(), 2u);
    // Rows are laid before the Esc, so the test shows that the key wins over a filled table.
    if (mode == 0) {
      paydocs::layTable(q11, {DbfField::C("nd", 10), DbfField::N("sumst", 16, 2)}, {{{"nd", Value("140120211")}}});
      ui::setLastKey(ui::key::Esc);
    } else if (mode == 2) {
      paydocs::layTable(q11,
                        {DbfField::C("nd", 10), DbfField::C("nk", 10), DbfField::N("sumst", 16, 2), DbfField::C("z_v", 1),
                         DbfField::C("period_z", 13), DbfField::N("edizm", 10), DbfField::C("nd0", 10)},
                        {{{"nd", Value("140120211")}, {"nk", Value("110000110")}, {"sumst", money("7.77")},
                          {"z_v", Value("G")}, {"period_z", Value(u("с начала года"))}, {"edizm", Value(1)},
                          {"nd0", Value("XL")}}});
    }
  });
  shell::mgrbrw = QStringLiteral("before");
  PayDocsPage* p = open();
  // The loop runs on the outer `mode`, the one the command reads. The table is removed in every
  // pass, otherwise mode 1 would find the one left by mode 0.
  for (mode = 0; mode < 2; ++mode) {
    QFile::remove(q11);
    p->sources()->option(6)->click();
    QApplication::processEvents();
    EXPECT_EQ(during, "ImportWord");
    EXPECT_EQ(shell::mgrbrw.get(), "before");
    EXPECT_EQ(p->sources()->value(), 0);
    EXPECT_FALSE(QFileInfo::exists(station() + "/opinf.dbf")) << mode;  // not even rebuilt
  }
  // Set beforehand so that the check for an empty value after the import means something.
  imports::pr_ub = QStringLiteral("*");
  mode = 2;
  p->sources()->option(6)->click();
  QApplication::processEvents();
  EXPECT_EQ(shell::rbasa.get(), "dohod.frx");
  EXPECT_EQ(imports::pr_ub.get(), "");
  EXPECT_EQ(shell::rfbd.get(), "opinf");
  EXPECT_TRUE(form->editing());
  engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
  ASSERT_NE(opinf, nullptr);
  bool found = false;
  // The imported rows come after the rebuilt ones, so the whole area is searched and not just its
  // first row.
  for (opinf->goTop(); !opinf->eof(); opinf->skip())
    found = found || opinf->get("nd0").text().trimmed() == "XL";
  EXPECT_TRUE(found);
}

// The KOSGU choice through its window: the browse titled as the system asks, the KOSGU typed
// and the code chosen in it reach the debit account and the revenue-code classifier.
TEST_F(ImportsForm, KosguOfAShortAccountChosenInTheBrowse) {
  const char* code = "18210102010011000110";
  {
    // An entry without KOSGU makes the code one that is offered. The block closes the table before
    // the import opens it.
    auto t = DbfTable::open(databaseTable("tsp2n"));
    DbfRecord r = t->blank();
    r.set("rasd", Value(QString::fromLatin1(code)));
    t->append(r);
  }
  const QString q11 = station() + "/q11.dbf";
  // "2100213" is short and contains "21002", so the import has to ask for its KOSGU.
  shell::Commands::instance().add(QStringLiteral("for_impv"), [&](const shell::CommandArgs&) {
    paydocs::layTable(q11,
                      {DbfField::C("nd", 10), DbfField::C("nk", 10), DbfField::C("rasdd", 20), DbfField::N("sumst", 16, 2),
                       DbfField::C("z_v", 1), DbfField::C("period_z", 13)},
                      {{{"nd", Value("2100213")}, {"nk", Value("110000110")}, {"rasdd", Value(code)},
                        {"sumst", money("5.00")}, {"z_v", Value("G")}, {"period_z", Value(u("с начала года"))}}});
  });
  ui::MainWindow main;
  main.resize(1400, 900);
  main.show();
  QStringList titles;
  // The click does not return while the browse is open, so the window is operated from a timer
  // that fires in the meantime.
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::allWidgets()) {
      auto* b = qobject_cast<ui::BrowseWindow*>(w);
      // A window that has ended may still be in the list of widgets, and the timer must not
      // operate it a second time.
      if (!b || b->ended()) continue;
      titles << b->title();
      for (const auto& [field, typed] : {std::pair{"vybor", "1"}, std::pair{"kosgu", "130"}}) {
        const QModelIndex at = b->model().index(0, b->model().columnOfField(QString::fromLatin1(field)));
        b->view().setCurrentIndex(at);
        b->view().edit(at);
        auto* editor = qobject_cast<QLineEdit*>(b->view().indexWidget(at));
        // If the view does not give out its editor for the cell, the widget with the focus is
        // taken.
        if (!editor) editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << field;
        // The focus could also be in a field of the form behind the browse; typing there would
        // test the wrong thing.
        ASSERT_NE(editor->window(), form->window()) << field;
        editor->setText(QString::fromLatin1(typed));
        // Return commits the value to the cell before the next one is opened.
        ui::pressKey(editor, Qt::Key_Return);
      }
      ui::pressKey(&b->view(), Qt::Key_W, Qt::ControlModifier);
      // Leaves at once, because closing the browse may destroy widgets that the list being walked
      // still points to.
      return;
    }
  });
  timer.start();
  PayDocsPage* p = open();
  p->sources()->option(6)->click();
  QApplication::processEvents();
  timer.stop();
  // Exactly one title: the window came up once and was recognised as ended afterwards.
  EXPECT_EQ(titles, QStringList{u(imports::kKosguTitle)});
  engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
  ASSERT_NE(opinf, nullptr);
  QStringList accounts;
  // The copy may also hold stored rows of the day, so only those with the mark of this import are
  // collected.
  for (opinf->goTop(); !opinf->eof(); opinf->skip())
    if (opinf->get("z_v").text().trimmed() == "G") accounts << opinf->get("nd").text().trimmed();
  EXPECT_EQ(accounts, QStringList{"210021130"});
  auto t = DbfTable::open(databaseTable("tsp2n"));
  int written = 0;
  for (const Row& r : imports::readRows(*t))
    if (f(r, "rasd") == code && f(r, "kosgu") == "130") ++written;
  // At least one, since the classifier may hold further entries of the same code that are filled
  // as well.
  EXPECT_GE(written, 1);
}

}  // namespace
}  // namespace orve::statement
