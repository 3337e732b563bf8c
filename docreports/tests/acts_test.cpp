// The reconciliation acts of receipts and of expenses: their selections as tables of cases, a
// tie-out over generated postings, the saved acts and their layouts, the budget department's
// financing, and both buttons through the window with a stand-in register import.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <csignal>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "docreports/acts.h"
#include "docreports/panel.h"
#include "docreports/statbrowse.h"
#include "docreports/tests/fixture.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/classifiers.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/routines.h"

namespace orve::docreports::test {
namespace {

using Fields = std::vector<std::pair<const char*, const char*>>;

const char* const kRev = "10010102010012000110";     // revenue code, administrator 100
const char* const kRevShown = "100 1 01 02010 01 2000 110";
const char* const kTransfer = "10020215001000000151";  // a transfer: "151" in characters 18-20
const char* const kSrc = "10001050201050000171";     // source code of operation 171
const char* const kSrcShown = "100 01 05 02 01 05 0000 171";

// A posting of td01: a receipt of 10.00 on kRev in March unless the fields say otherwise.
void post(Db& db, Fields fields) {
  // The defaults come first; a field of the same name replaces its default and any other is added.
  // Postings are stored one by one, in the order of the calls.
  std::vector<std::pair<QString, QString>> v{{"dv", "2024-03-05"}, {"nd", "1202015100"}, {"nk", "1401100000"},
                                             {"sumst", "10.00"},   {"nrs", kAlpha},      {"edizm", "1"}};
  for (const auto& [n, val] : fields) {
    const QString name = QString::fromLatin1(n);
    bool replaced = false;
    for (auto& x : v)
      if (x.first == name) x.second = QString::fromUtf8(val), replaced = true;
    if (!replaced) v.push_back({name, QString::fromUtf8(val)});
  }
  auto td = db.openPostings();
  DbfRecord r = td->blank();
  // Set before the loop, so a case can still override the bank and the account through its fields.
  r.set("nomb", QStringLiteral("001"));
  r.set("chet", QStringLiteral("03231643706100006600"));
  r.set("nbank", QStringLiteral("001"));
  // Dates and numbers need typed values, and "deleted" is no field but sets the record's mark,
  // whatever its text. The parsed number is used at once, so a case must give a well-formed one.
  for (const auto& [name, text] : v) {
    if (name == u"dv") r.set(name, QDate::fromString(text, QStringLiteral("yyyy-MM-dd")));
    else if (name == u"sumst" || name == u"edizm") r.set(name, *Decimal::parse(text));
    else if (name == u"deleted") r.setDeleted(true);
    else r.set(name, text);
  }
  td->append(r);
}

// Adds one operation to tsp4, with the debit code fixed. The first call creates the table from the
// program's own classifier definition, so the test follows that layout without repeating it.
void sourceOperation(const Db& db, const char* nk, const char* prk) {
  const QString p = db.dir.file("tsp4.dbf");
  if (!QFile::exists(p)) DbfTable::create(p, refdata::findClassifier(QStringLiteral("tsp4"))->fields);
  auto t = DbfTable::open(p, OpenMode::Exclusive);
  DbfRecord r = t->blank();
  r.set("nd", QStringLiteral("120201510"));
  r.set("nk", QString::fromLatin1(nk));
  r.set("prk", QString::fromLatin1(prk));
  t->append(r);
}

// Adds one source code to tsp15, made on first use in the same way as tsp4 above.
void sourceOfFinancing(const Db& db, const char* ist) {
  const QString p = db.dir.file("tsp15.dbf");
  if (!QFile::exists(p)) DbfTable::create(p, refdata::findClassifier(QStringLiteral("tsp15"))->fields);
  auto t = DbfTable::open(p, OpenMode::Exclusive);
  DbfRecord r = t->blank();
  r.set("ist", QString::fromLatin1(ist));
  t->append(r);
}

// Writes the table that an import leaves in the workstation folder: the code, the month's sum and
// the year's sum in each row.
void treasuryRows(const Station& st, const std::vector<QStringList>& rows) {
  table(st.ws.file("q_vipad.dbf"), {DbfField::C("kod", 35), DbfField::N("summes", 20, 2), DbfField::N("sumgod", 20, 2)}, rows);
}

// The order is the code, the treasury's month and year, the bookkeeping month and year, the two
// differences and the reason. The expected texts below are written in this order.
QString receiptText(const acts::ReceiptRow& r) {
  return QStringList{r.bk, r.summes.toString(2), r.sumgod.toString(2), r.summes1.toString(2), r.sumgod1.toString(2),
                     r.ost.toString(2), r.ost1.toString(2), r.pris}
      .join(u'|');
}

QStringList receiptTexts(const std::vector<acts::ReceiptRow>& rows) {
  QStringList out;
  for (const auto& r : rows) out << receiptText(r);
  return out;
}

// After the code come month and year of the treasury, of the cash expenses and of the financing,
// then the four differences `ost` to `ost3`.
QString expenseText(const acts::ExpenseRow& r) {
  QStringList v{r.bk};
  for (const Decimal* d : {&r.summes, &r.sumgod, &r.summes1, &r.sumgod1, &r.summes2, &r.sumgod2, &r.ost, &r.ost1, &r.ost2, &r.ost3})
    v << d->toString(2);
  return v.join(u'|');
}

TEST(ReceiptsAct, SelectionCaseByCase) {
  // Each case: the postings and settings of one rule and the bookkeeping rows it leaves
  // ("bk|summes1|sumgod1"), the total row left out.
  struct Case {
    const char* what;
    std::vector<Fields> postings;
    QStringList expected;
    // The members from here on have defaults, so most cases stop at the expected rows. They are
    // filled by position, so a case that changes a later one must also spell out those before it.
    const char* increase = "1 202 01 510";
    const char* decrease = "1 202 01 610";
    bool transfers = false, asvadm = true, operations = true;
    // The day lies inside March, so a posting of 20 March is in the month but past the date, and
    // the two columns can be told apart.
    QDate rdv = QDate(2024, 3, 5);
  } cases[] = {
      {"a receipt of the month counts in both columns", {{{"rasdd1", kRev}}}, {QString("%1|10.00|10.00").arg(kRevShown)}},
      {"a receipt after the date counts in the month only",
       {{{"rasdd1", kRev}, {"dv", "2024-03-20"}}},
       {QString("%1|10.00|0.00").arg(kRevShown)}},
      {"a receipt of February counts in the year only", {{{"rasdd1", kRev}, {"dv", "2024-02-10"}}}, {QString("%1|0.00|10.00").arg(kRevShown)}},
      {"a refund through the decrease account lowers the code",
       {{{"rasdd1", kRev}, {"sumst", "30.00"}}, {{"rasdd", kRev}, {"nd", "1401100000"}, {"nk", "1202016100"}}},
       {QString("%1|20.00|20.00").arg(kRevShown)}},
      {"a receipt and an equal refund leave the code with zeros",
       {{{"rasdd1", kRev}}, {{"rasdd", kRev}, {"nd", "1401100000"}, {"nk", "1202016100"}}},
       {QString("%1|0.00|0.00").arg(kRevShown)}},
      {"another debit account is no receipt", {{{"rasdd1", kRev}, {"nd", "1202115100"}}}, {}},
      {"characters 2-5 only with \"10\" in the increase account",
       {{{"rasdd1", kRev}, {"nd", "1202115100"}}},
       {QString("%1|10.00|10.00").arg(kRevShown)},
       "1 202 10 510",
       "1 202 10 610"},
      {"with \"10\" the previous month's 20212/40210 receipts join the month",
       {{{"rasdd1", kRev}, {"dv", "2024-02-10"}, {"nd", "1202120000"}, {"nk", "1402100000"}}},
       {QString("%1|10.00|10.00").arg(kRevShown)},
       "1 202 10 510",
       "1 202 10 610"},
      {"none of them in January: the month stays empty",
       {{{"rasdd1", kRev}, {"dv", "2023-12-10"}, {"nd", "1202120000"}, {"nk", "1402100000"}}},
       {QString("%1|0.00|10.00").arg(kRevShown)},
       "1 202 10 510",
       "1 202 10 610",
       false,
       true,
       true,
       QDate(2024, 1, 15)},
      {"transfers left out with the flag off", {{{"rasdd1", kTransfer}}}, {}},
      {"transfers counted with the flag on", {{{"rasdd1", kTransfer}}}, {"100 2 02 15001 00 0000 151|10.00|10.00"}, "1 202 01 510",
       "1 202 01 610", true},
      {"a source inflow of an operation of tsp4", {{{"ist1", kSrc}}}, {QString("%1|10.00|10.00").arg(kSrcShown)}},
      {"a source outflow lowers it",
       {{{"ist", kSrc}, {"nd", "1401100000"}, {"nk", "1202016100"}}},
       {QString("%1|-10.00|-10.00").arg(kSrcShown)}},
      {"no source code when tsp4 has no operation", {{{"ist1", kSrc}}}, {}, "1 202 01 510", "1 202 01 610", false, true, false},
      {"the administrator flag off puts 000 in front", {{{"rasdd1", kRev}}}, {"000 1 01 02010 01 2000 110|10.00|10.00"}, "1 202 01 510",
       "1 202 01 610", false, false},
      {"a deleted posting does not count", {{{"rasdd1", kRev}, {"deleted", "*"}}}, {}},
      {"a counterparty marked - does not count", {{{"rasdd1", kRev}, {"nrs", kMinus}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new station for each case, so no posting or classifier row of one case reaches the next.
    Station st;
    // These two operations are present in every case and must not let a source code count. Only
    // 171 with the mark "3" does that, and the case with `operations` off expects no row for the
    // same posting.
    sourceOperation(st.db, "120201510", "3");  // 510 never counts
    sourceOperation(st.db, "120201172", "1");  // another kind of credit code
    if (c.operations) sourceOperation(st.db, "120201171", "3");
    for (const Fields& f : c.postings) post(st.db, f);
    acts::ReceiptOptions o;
    o.scope = st.base();
    o.scope.rdv = c.rdv;
    o.scope.ch510 = QString::fromLatin1(c.increase);
    o.scope.ch610 = QString::fromLatin1(c.decrease);
    o.scope.asvadm = c.asvadm;
    o.transfers = c.transfers;
    // No import, and a new station has no saved act, so the treasury columns stay zero.
    const auto rows = acts::receipts(o, false);
    // The total row comes even when no code is left, and so the loop below can stop one before the
    // end.
    ASSERT_FALSE(rows.empty());
    QStringList got;
    Decimal m1, g1;
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
      got << QStringList{rows[i].bk, rows[i].summes1.toString(2), rows[i].sumgod1.toString(2)}.join(u'|');
      m1 += rows[i].summes1, g1 += rows[i].sumgod1;
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(rows.back().bk, QStringLiteral("ИТОГО"));
    EXPECT_EQ(rows.back().summes1, m1);
    // With a treasury figure of zero the year's difference is the bookkeeping sum with its sign
    // turned.
    EXPECT_EQ(rows.back().ost1, -g1);
  }
}

// Both acts tied to td01 over 20,000 generated postings, the expectations in integer kopecks.
TEST(ReconciliationActs, TieOutWithTheirPostings) {
  Station st;
  // Operation 171 lets the source code count in the receipts act, and the tsp15 row below does the
  // same for the expenses act.
  sourceOperation(st.db, "120201171", "3");
  sourceOfFinancing(st.db, kSrc);
  const char* const revenue[] = {kRev, "10010102020012000110", "18210601030102000110"};
  const char* const expense[][2] = {{"0102", "244"}, {"0104", "121"}, {"0503", "244"}};
  std::map<QString, std::pair<int64_t, int64_t>> rec, exp;  // code → month, year
  // The fixed seed gives the same postings on each run, so a failure can be repeated.
  QRandomGenerator rng(20240305);
  const QDate rdv(2024, 3, 12);
  {
    auto td = st.db.openPostings();
    for (int i = 0; i < 20000; ++i) {
      DbfRecord r = td->blank();
      const QDate dv(2024, 1 + int(rng.bounded(4)), 1 + int(rng.bounded(28)));
      // Amounts run from -3000.00 to 16999.99, so negative postings are among them.
      const int64_t kop = int64_t(rng.bounded(2000000)) - 300000;
      // About one posting in 25 is deleted and one in 10 belongs to the counterparty marked "-".
      // Neither may count in either act.
      const bool deleted = rng.bounded(25) == 0, minus = rng.bounded(10) == 0;
      const int kind = int(rng.bounded(6));
      r.set("dv", dv);
      r.set("sumst", Decimal::fromInt(kop, 2));
      // The unit varies between 1 and 2 while the expected sums ignore it, so both acts have to
      // give the same figures for either.
      r.set("edizm", Decimal::fromInt(1 + int(rng.bounded(2))));
      r.set("nrs", QString::fromLatin1(minus ? kMinus : kAlpha));
      r.set("nomb", QStringLiteral("001"));
      const QString rv = QString::fromLatin1(revenue[rng.bounded(3)]);
      const auto* ex = expense[rng.bounded(3)];
      const QString ecode = QStringLiteral("100") + QString::fromLatin1(ex[0]) + QStringLiteral("9900000000") + QString::fromLatin1(ex[1]);
      const bool counted = !deleted && !minus;
      // The month takes the whole of March, the year everything up to 12 March. A posting of 20
      // March counts in the month only, one of February in the year only, and one of April in
      // neither.
      const bool inM = dv.month() == 3, inY = dv <= rdv;
      // An entry is made only when an amount is added, so a code seen only in postings that do not
      // count is not expected as a row.
      auto add = [&](std::map<QString, std::pair<int64_t, int64_t>>& m, const QString& k, int64_t v) {
        if (!counted) return;
        if (inM) m[k].first += v;
        if (inY) m[k].second += v;
      };
      switch (kind) {
        case 0:  // receipt
          r.set("nd", QStringLiteral("1202015100")), r.set("nk", QStringLiteral("1401100000")), r.set("rasdd1", rv);
          add(rec, rv, kop);
          break;
        case 1:  // refund
          r.set("nd", QStringLiteral("1401100000")), r.set("nk", QStringLiteral("1202016100")), r.set("rasdd", rv);
          add(rec, rv, -kop);
          break;
        case 2:  // source inflow and outflow
          // One posting carries the source on both sides. In the receipts act the inflow and the
          // outflow cancel out, while the expenses act takes the debit side alone, so the amount
          // is expected there only.
          r.set("nd", QStringLiteral("1202015100")), r.set("nk", QStringLiteral("1202016100")), r.set("ist1", QString::fromLatin1(kSrc)),
              r.set("ist", QString::fromLatin1(kSrc));
          add(exp, QString::fromLatin1(kSrc), kop);
          break;
        case 3:  // expense on the debit side
        case 4:  // refund of an expense on the credit side
          // The accounts are the same for an expense and its refund; the set of fields that is
          // filled tells them apart. Names without the 1 add the amount, names ending in 1 take it
          // off.
          r.set("nd", QStringLiteral("1401200001")), r.set("nk", QStringLiteral("1202115100"));
          r.set(kind == 3 ? "rk" : "rk1", QStringLiteral("100"));
          r.set(kind == 3 ? "rasdr" : "rasdr1", QString::fromLatin1(ex[0]));
          r.set(kind == 3 ? "cst" : "cst1", QStringLiteral("9900000000"));
          r.set(kind == 3 ? "cstv" : "cstv1", QString::fromLatin1(ex[1]));
          r.set(kind == 3 ? "st" : "st1", QStringLiteral("226"));
          add(exp, ecode, kind == 3 ? kop : -kop);
          break;
        default:  // neither act
          // Accounts that belong to neither act, without any code, so nothing is added to the
          // expectations.
          r.set("nd", QStringLiteral("1101100000")), r.set("nk", QStringLiteral("1401100000"));
      }
      if (deleted) r.setDeleted(true);
      td->append(r);
    }
  }
  Scope s = st.base();
  s.rdv = rdv;
  // The two members are the scope and the transfers flag. None of the generated revenue codes ends
  // in 151, so the flag being off leaves none of them out.
  acts::ReceiptOptions o{s, false};
  const auto rows = acts::receipts(o, false);
  std::map<QString, std::pair<int64_t, int64_t>> shown;
  // The act shows formatted codes, so the plain keys go through f_bbc1() with the same grouping of
  // digits.
  for (const auto& [k, v] : rec) shown[shell::f_bbc1(k, QStringLiteral("999 9 99 99999 99 9999 999"), QStringLiteral(" "))] = v;
  shown[QString::fromLatin1(kSrcShown)] = {0, 0};  // each inflow leaves again as an outflow
  // One row more than the codes, for the total. An extra or lost code fails here, before the rows
  // are compared.
  ASSERT_EQ(rows.size(), shown.size() + 1);
  int64_t tm = 0, tg = 0;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].bk.toStdString());
    // Checked before the lookups below, because operator[] would add an unknown code with zeros.
    ASSERT_TRUE(shown.count(rows[i].bk));
    EXPECT_EQ(rows[i].summes1, Decimal::fromInt(shown[rows[i].bk].first, 2));
    EXPECT_EQ(rows[i].sumgod1, Decimal::fromInt(shown[rows[i].bk].second, 2));
    // There is no import and no saved act, so the difference is zero less the bookkeeping figure.
    EXPECT_EQ(rows[i].ost, -rows[i].summes1);
    tm += shown[rows[i].bk].first, tg += shown[rows[i].bk].second;
  }
  EXPECT_EQ(rows.back().summes1, Decimal::fromInt(tm, 2));
  EXPECT_EQ(rows.back().ost1, Decimal::fromInt(-tg, 2));
  // Expenses: codes without separators and (from 2016) without the KOSGU; sources debit-side only.
  const auto out = acts::expenses(s, QString(), false, nullptr);
  ASSERT_EQ(out.size(), exp.size() + 1);
  int64_t em = 0;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    // In this act a source code is shown with separators and an expense code without, so only the
    // source has to be turned back into its plain key.
    const QString key = out[i].bk == QString::fromLatin1(kSrcShown) ? QString::fromLatin1(kSrc) : out[i].bk;
    SCOPED_TRACE(key.toStdString());
    ASSERT_TRUE(exp.count(key));
    EXPECT_EQ(out[i].summes1, Decimal::fromInt(exp[key].first, 2));
    EXPECT_EQ(out[i].sumgod1, Decimal::fromInt(exp[key].second, 2));
    // Neither treasury figures nor financing exist here, so the difference between them must be
    // zero.
    EXPECT_EQ(out[i].ost3, Decimal());
    em += exp[key].first;
  }
  EXPECT_EQ(out.back().summes1, Decimal::fromInt(em, 2));
  EXPECT_EQ(out.back().ost, Decimal::fromInt(-em, 2));
}

TEST(ExpensesAct, CodesTreasuryAndSavedFigures) {
  Station st;
  sourceOfFinancing(st.db, kSrc);
  // This source is in the classifier as well, so its posting further down is left out because of
  // the 510 at its end, not because the code is unknown.
  sourceOfFinancing(st.db, "10001050201050000510");
  const char* const dispose = "1401200001";
  // An expense of 50.00 with KOSGU 226, and below it a refund of 8.00 of the same code without a
  // KOSGU. The cases depend on that difference.
  post(st.db, {{"nd", dispose}, {"rk", "901"}, {"rasdr", "0102"}, {"cst", "1234567890"}, {"cstv", "244"}, {"st", "226"}, {"sumst", "50.00"}});
  post(st.db, {{"nk", dispose}, {"nd", "1202115100"}, {"rk1", "901"}, {"rasdr1", "0102"}, {"cst1", "1234567890"}, {"cstv1", "244"},
               {"sumst", "8.00"}});
  // Source rows: debit-side only, whatever the section-5 choice; not the 510 one.
  post(st.db, {{"nd", "1501200001"}, {"ist", kSrc}, {"ist1", kSrc}, {"sumst", "7.00"}});
  post(st.db, {{"nd", "1501200001"}, {"ist", "10001050201050000510"}, {"sumst", "9.00"}});
  // The import has turned the dots of "901.0102.1234567890.244" into blanks.
  treasuryRows(st, {{"901 0102 1234567890 244", "45.00", "45.00"}, {"100 01 05 02 01 05 0000 171", "0.00", "0.00"}});
  struct Case {
    const char* what;
    int year, section5;
    bool imported;
    // In 2024 the code has no KOSGU, so the expense and the refund meet in one row: 50.00 - 8.00 =
    // 42.00. In 2015 the KOSGU 226 lengthens the code of the expense, while the refund has none
    // and keeps the short one, which gives the two rows 50.00 and -8.00.
    QStringList expected;  // bk|summes|summes1
  } cases[] = {
      {"treasury code with dots matches, refunds lower, sources counted in section 5 off", 2024, 2, true,
       {QString("%1|0.00|7.00").arg(kSrcShown), "90101021234567890244|45.00|42.00"}},
      {"before 2016 the KOSGU joins each expense code", 2015, 1, false,
       {QString("%1|0.00|7.00").arg(kSrcShown), "90101021234567890244|0.00|-8.00", "90101021234567890244226|0.00|50.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scope s = st.base();
    // Only the year of the scope changes, not the date of the act, so the same postings are in the
    // period for both cases.
    s.grgod = c.year;
    s.section5 = c.section5;
    const auto rows = acts::expenses(s, QString(), c.imported, nullptr);
    QStringList got;
    for (size_t i = 0; i + 1 < rows.size(); ++i)
      got << QStringList{rows[i].bk, rows[i].summes.toString(2), rows[i].summes1.toString(2)}.join(u'|');
    EXPECT_EQ(got, c.expected);
  }
  // Stored without the total, 27 characters (40 after an act without import); read back only
  // the treasury figures.
  Scope s = st.base();
  auto rows = acts::expenses(s, QString(), true, nullptr);
  // The last argument says whether the act was made without an import; it decides the width of the
  // code field, checked here and at the end of the test.
  ASSERT_TRUE(acts::storeExpenses(s.folder, rows, false));
  // The file is read back with the Python library dbfread, not with the program's own reader, so a
  // mistake that writer and reader share would still be noticed.
  const auto py = runPython(QStringLiteral(
      "import sys, dbfread\nt = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
      "print(';'.join('%s:%s:%s:%s' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\n"
      "for r in t: print('%s|%s|%s' % (r['BK'].strip(), r['SUMMES'], r['SUMMES1']))\n"),
      {st.db.dir.file("ispol/aktras.dbf")});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  const QStringList lines = py.out.trimmed().split(u'\n');
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("BK:C:27:0;SUMMES:N:20:2;SUMGOD:N:20:2;SUMMES1:N:20:2"))) << lines[0].toStdString();
  // dbfread gives numbers, so 45.00 is printed as 45.0. The list has the two code rows and no
  // "ИТОГО", as the total is not stored.
  EXPECT_EQ(lines.mid(1), (QStringList{QString("%1|0.0|7.0").arg(kSrcShown), "90101021234567890244|45.0|42.0"}));
  rows = acts::expenses(s, QString(), false, nullptr);
  // Without an import the treasury's 45.00 comes from the stored act, while 42.00 is computed from
  // the postings again. The cash differences are 45.00 - 42.00 = 3.00, and those to the absent
  // financing stay at the full 45.00.
  EXPECT_EQ(expenseText(rows[1]), QStringLiteral("90101021234567890244|45.00|45.00|42.00|42.00|0.00|0.00|3.00|3.00|45.00|45.00"));
  ASSERT_TRUE(acts::storeExpenses(s.folder, rows, true));
  EXPECT_EQ(DbfTable::open(st.db.dir.file("ispol/aktras.dbf"), OpenMode::ReadOnly)->field(0).width, 40);
}

TEST(ExpensesAct, FinancingOfTheBudgetDepartment) {
  Station st;
  // One cash expense under the same code as most of the orders, so the act has a row for that code
  // even apart from the financing.
  post(st.db, {{"nd", "1401200001"}, {"rk", "901"}, {"rasdr", "0102"}, {"cst", "1234567890"}, {"cstv", "244"}, {"sumst", "50.00"}});
  // The department's database has a folder of its own, apart from the station's, and is passed to
  // the act by its path.
  TempDir dep;
  const std::vector<DbfField> bd11{DbfField::C("chet", 20), DbfField::C("nbank", 3), DbfField::C("rk", 3),   DbfField::C("rasd", 4),
                                   DbfField::C("cst", 10),  DbfField::C("cstv", 3),  DbfField::C("st", 3),   DbfField::C("ist", 20),
                                   DbfField::C("vo", 2),    DbfField::N("scst", 10), DbfField::D("dv"),      DbfField::N("sum1", 15, 2),
                                   DbfField::N("sum2", 15, 2), DbfField::N("sum3", 15, 2), DbfField::N("sum4", 15, 2)};
  const QString acc = QStringLiteral("40204810000000000001");
  // Each order carries 10.00, 5.00, 0.00 and 1.00, together 16.00. The sums expected below are
  // therefore multiples of 16: 64.00 is four orders and 80.00 is five.
  auto order = [&](const char* vo, const char* scst, const char* dv, const char* rk = "901", const char* chet = nullptr) {
    return QStringList{chet ? QString::fromLatin1(chet) : acc, "001", rk, "0102", "1234567890", "244", "226", "", vo, scst, dv,
                       "10.00", "5.00", "0.00", "1.00"};
  };
  // 16.00 each: 1 counts (posted 10 March, dated February), 2 has no posting date, 3 operation "-",
  // 4 operation ZR, 5 operation zu, 6 an account marked "-", 7 an account bchet lacks, 8 "181",
  // 9 kind 2, 10 kind blank, 11 posted in February, dated March.
  const std::vector<QStringList> orders{order("01", "1", "2024-02-20"), order("01", "2", "2024-03-01"),
                                        order("02", "3", "2024-03-01"), order("03", "4", "2024-03-01"),
                                        order("04", "5", "2024-03-01"), order("01", "6", "2024-03-01", "901", "40204810000000000002"),
                                        order("01", "7", "2024-03-01", "901", "40204810000000000003"),
                                        order("01", "8", "2024-03-01", "181"), order("05", "9", "2024-03-01"),
                                        order("06", "10", "2024-03-01"), order("01", "11", "2024-03-02")};
  table(dep.file("bd11.dbf"), bd11, orders);
  // Operation 01 is the ordinary kind 1; 02 to 04 each have one mark that excludes them, 05 is
  // kind 2 and 06 has a blank kind.
  table(dep.file("bsp9.dbf"), {DbfField::C("vo", 2), DbfField::C("pr", 1), DbfField::C("voko", 2), DbfField::C("vidbd", 1)},
        {{"01", "", "", "1"}, {"02", "-", "", "1"}, {"03", "", "ZR", "1"}, {"04", "", "zu", "1"}, {"05", "", "", "2"}, {"06", "", "", ""}});
  // The account ending in 3 is left out on purpose, so order 7 finds no account. The one ending in
  // 2 is there, but marked "-".
  table(dep.file("bchet.dbf"), {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::C("pbank", 1)},
        {{acc, "001", ""}, {"40204810000000000002", "001", "-"}});
  // `ident` answers to the order's `scst`, and `dpro` is the posting date. Order 2 has a row with
  // an empty date, which must keep it out even when the act goes by the order's own date.
  table(dep.file("platpor/tplat.dbf"), {DbfField::N("ident", 10), DbfField::D("dpro")},
        {{"1", "2024-03-10"}, {"2", ""}, {"3", "2024-03-01"}, {"4", "2024-03-01"}, {"5", "2024-03-01"}, {"6", "2024-03-01"},
         {"7", "2024-03-01"}, {"8", "2024-03-01"}, {"9", "2024-03-01"}, {"10", "2024-03-01"}, {"11", "2024-02-27"}});
  // The bytes of all four files are kept here and compared after the cases: the act may read the
  // department's database but not change it.
  std::map<QString, QByteArray> before;
  for (const char* f : {"bd11.dbf", "bsp9.dbf", "bchet.dbf", "platpor/tplat.dbf"}) before[QString::fromLatin1(f)] = readFile(dep.file(f));
  const QString code = QStringLiteral("90101021234567890244");
  struct Case {
    const char* what;
    QDate rdv;
    int kind;
    bool district;
    // The month's and the year's financing as the total row shows them. Orders 1, 8, 9 and 10 make
    // the month of the first case, 4 x 16.00 = 64.00, and order 11 joins them in the year for
    // 80.00.
    const char* summes2;
    const char* sumgod2;
  } cases[] = {
      // Counted: 1, 8, 9, 10 and 11; with a date by dpro (11 posted in February: the year only),
      // without one by dv (1 dated in February: the year only).
      {"with a date, by the posting date", QDate(2024, 3, 12), 0, false, "64.00", "80.00"},
      {"kind 1 admits 1 and blank, not 2", QDate(2024, 3, 12), 1, false, "48.00", "64.00"},
      {"kind 2 only its own", QDate(2024, 3, 12), 2, false, "16.00", "16.00"},
      {"in a district 181 is left out", QDate(2024, 3, 12), 0, true, "48.00", "64.00"},
      {"without a date, by the order's date", QDate(), 0, false, "64.00", "80.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scope s = st.base();
    s.rdv = c.rdv;
    s.kind = c.kind;
    // Only the stored path marks the district. Order 8 with the administrator 181 then drops out,
    // which lowers both sums by 16.00, from 64.00 and 80.00 to 48.00 and 64.00.
    shell::puth = c.district ? QStringLiteral("C:\\3_MR\\B2024\\") : st.db.dir.path() + QLatin1Char('/');
    const auto rows = acts::expenses(s, dep.path() + QLatin1Char('/'), false, nullptr);
    ASSERT_GE(rows.size(), 2u);
    // Usually there are a row for 901, one for 181 and the total. In a district 181 is left out,
    // and kind 2 admits order 9 alone, so in both cases one code and the total remain.
    EXPECT_EQ(rows.size(), c.district || c.kind == 2 ? 2u : 3u);  // "181…" is a code of its own
    // The last row before the total: 901 sorts after 181, so the place is the same whether or not
    // 181 has a row.
    EXPECT_EQ(rows.end()[-2].bk, code);
    const auto& total = rows.back();
    EXPECT_EQ(total.summes2.toString(2), QString::fromLatin1(c.summes2));
    EXPECT_EQ(total.sumgod2.toString(2), QString::fromLatin1(c.sumgod2));
    EXPECT_EQ(total.ost3, total.sumgod - total.sumgod2);
  }
  // The district's path is a shared setting and would otherwise stay in force for the calls below.
  shell::puth = st.db.dir.path() + QLatin1Char('/');
  for (const auto& [f, bytes] : before) EXPECT_EQ(readFile(dep.file(f.toUtf8().constData())), bytes) << f.toStdString();
  // A missing file beside bd11.dbf: said, no financing; no bd11.dbf: nothing said.
  QFile::rename(dep.file("bchet.dbf"), dep.file("bchet.old"));
  QStringList said;
  // The message is collected in `said` and the act is still made; only its financing columns stay
  // zero.
  auto rows = acts::expenses(st.base(), dep.path() + QLatin1Char('/'), false, &said);
  EXPECT_EQ(said, QStringList{acts::missingDepartmentFile(QStringLiteral("bchet.dbf"))});
  EXPECT_TRUE(rows[0].sumgod2.isZero());
  QFile::remove(dep.file("bd11.dbf"));
  said.clear();
  // Without bd11.dbf the folder is taken as having no financing at all, so the bchet.dbf that is
  // still absent is not reported either.
  rows = acts::expenses(st.base(), dep.path() + QLatin1Char('/'), false, &said);
  EXPECT_TRUE(said.isEmpty());
}

TEST(ReceiptsAct, SavedActLayoutsAndReasons) {
  Station st;
  post(st.db, {{"rasdd1", kRev}});
  const QString saved = st.db.dir.file("ispol/aktdox.dbf");
  const QString other = QStringLiteral("100 1 01 02020 01 2000 110");
  acts::ReceiptOptions o{st.base(), false};
  // The oldest layout: its sumufk is the year treasury figure; rewritten in the current layout.
  table(saved, {DbfField::C("bk", 29), DbfField::N("summes", 18, 2), DbfField::N("sumufk", 18, 2)},
        {{kRevShown, "3.00", "40.00"}, {other, "0.00", "7.00"}, {"ИТОГО", "3.00", "47.00"}});
  acts::upgradeSavedReceipts(st.db.dir.path(), true);
  auto t = DbfTable::open(saved, OpenMode::ReadOnly);
  EXPECT_GE(t->fieldIndex(QStringLiteral("sumgod1")), 0);
  EXPECT_EQ(t->field(t->fieldIndex(QStringLiteral("pris"))).width, 254);
  // The handle is let go before the act is read and the file is written anew below.
  t.reset();
  // The month's 3.00 of the oldest layout is not taken over, while its 40.00 returns as the year's
  // figure. With 10.00 from the posting the differences are 0.00 - 10.00 = -10.00 and 40.00 -
  // 10.00 = 30.00. The saved total row is not taken as a code of its own.
  EXPECT_EQ(receiptTexts(acts::receipts(o, false)),
            (QStringList{QString("%1|0.00|40.00|10.00|10.00|-10.00|30.00|").arg(kRevShown), other + "|0.00|7.00|0.00|0.00|0.00|7.00|",
                         "ИТОГО|0.00|47.00|10.00|10.00|-10.00|37.00|"}));
  // The middle layout gets a blank pris; the current one brings back each reason by exact code,
  // never one for the total, and the saved bookkeeping figures are never used.
  table(saved, {DbfField::C("bk", 29), DbfField::N("summes", 20, 2), DbfField::N("sumgod", 20, 2), DbfField::N("summes1", 20, 2),
                DbfField::N("sumgod1", 20, 2), DbfField::N("ost", 20, 2), DbfField::N("ost1", 20, 2)},
        {{kRevShown, "12.00", "30.00", "99.00", "99.00", "0", "0"}});
  acts::upgradeSavedReceipts(st.db.dir.path(), true);
  EXPECT_GE(DbfTable::open(saved, OpenMode::ReadOnly)->fieldIndex(QStringLiteral("pris")), 0);
  // Three traps in one file: bookkeeping figures of 99.00 that the postings contradict, a code one
  // character shorter than the real one, and a reason on the total row.
  table(saved, {DbfField::C("bk", 29), DbfField::N("summes", 20, 2), DbfField::N("sumgod", 20, 2), DbfField::N("summes1", 20, 2),
                DbfField::N("sumgod1", 20, 2), DbfField::N("ost", 20, 2), DbfField::N("ost1", 20, 2), DbfField::C("pris", 254)},
        {{kRevShown, "12.00", "30.00", "99.00", "99.00", "0", "0", "Возврат в апреле"},
         {"100 1 01 02010 01 2000 11", "1.00", "1.00", "0", "0", "0", "0", "Не тот код"},
         {"ИТОГО", "13.00", "31.00", "0", "0", "0", "0", "Итог"}});
  // The shorter code stays a row of its own with its own reason. The real one gives 12.00 - 10.00
  // = 2.00 and 30.00 - 10.00 = 20.00, so the saved 99.00 was not used, and the total comes without
  // the text "Итог".
  EXPECT_EQ(receiptTexts(acts::receipts(o, false)),
            (QStringList{"100 1 01 02010 01 2000 11|1.00|1.00|0.00|0.00|1.00|1.00|Не тот код",
                         QString("%1|12.00|30.00|10.00|10.00|2.00|20.00|Возврат в апреле").arg(kRevShown),
                         "ИТОГО|13.00|31.00|10.00|10.00|3.00|21.00|"}));
  // With an import the saved figures give way to the treasury's; the reasons stay.
  treasuryRows(st, {{"100 1 01 02010 01 2000 110", "10.00", "25.00"}, {"18210601030102000110", "0", "0"}});
  // The import replaces the saved 12.00 and 30.00, so the differences become 10.00 - 10.00 = 0.00
  // and 25.00 - 10.00 = 15.00. The shorter code is gone, as it had only saved figures, and the
  // imported code with two zeros gets no row.
  EXPECT_EQ(receiptTexts(acts::receipts(o, true)),
            (QStringList{QString("%1|10.00|25.00|10.00|10.00|0.00|15.00|Возврат в апреле").arg(kRevShown),
                         "ИТОГО|10.00|25.00|10.00|10.00|0.00|15.00|"}));
  // The administrator flag off: saved treasury figures keep coming under "000".
  o.scope.asvadm = false;
  const auto rows = acts::receipts(o, false);
  const auto row = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.bk == u"000 1 01 02010 01 2000 110"; });
  ASSERT_NE(row, rows.end());
  // The saved 30.00 of the code under 100 has moved to the one under 000. A reason is found by the
  // exact code, and the saved act has none under 000, so it stays empty.
  EXPECT_EQ(row->sumgod.toString(2), QStringLiteral("30.00"));
  EXPECT_EQ(row->sumgod1.toString(2), QStringLiteral("10.00"));
  EXPECT_TRUE(row->pris.isEmpty());
}

TEST(ReceiptsAct, StoreRefusedWhileAnotherWorkstationHoldsTheFile) {
  Station st;
  post(st.db, {{"rasdd1", kRev}});
  const QString q07 = st.ws.file("q07.dbf");
  table(q07, {DbfField::C("bk", 29), DbfField::N("summes", 20, 2), DbfField::C("pris", 254)}, {{kRevShown, "5.00", "Причина"}});
  // The first store creates the saved act; its bytes are the state that a refused store has to
  // leave untouched.
  ASSERT_TRUE(acts::storeReceipts(st.db.dir.path(), q07));
  const QString saved = st.db.dir.file("ispol/aktdox.dbf");
  const QByteArray old = readFile(saved);
  // New figures in the work table, so a store that did go through would change the file's bytes.
  table(q07, {DbfField::C("bk", 29), DbfField::N("summes", 20, 2)}, {{kRevShown, "6.00"}});
  {
    // The table is held in a static so that it stays open after the lambda returns. The inner
    // block sets how long the other workstation lasts.
    HeldElsewhere other([&] { static auto t = DbfTable::open(saved, OpenMode::Shared); });
    EXPECT_FALSE(acts::storeReceipts(st.db.dir.path(), q07));
    EXPECT_EQ(st.ui.last().text, acts::busyText(saved));
    // A refusal must change nothing and leave no half-made ".new" file beside the act.
    EXPECT_EQ(readFile(saved), old);
    EXPECT_FALSE(QFile::exists(saved + QStringLiteral(".new")));
  }
  // The same call succeeds once the other holder is gone, which shows that the refusal came from
  // the open file and left nothing in the way.
  EXPECT_TRUE(acts::storeReceipts(st.db.dir.path(), q07));
  EXPECT_NE(readFile(saved), old);
}

// A workstation killed while it stores leaves the old act or the new one, whole.
TEST(ReceiptsAct, AKilledStoreLeavesTheOldOrTheNewAct) {
  Station st;
  const QString q07 = st.ws.file("q07.dbf"), saved = st.db.dir.file("ispol/aktdox.dbf");
  // Fills the work table with `n` codes that all have the same sum. The number of rows and the sum
  // both tell which act is in the saved file.
  auto saveRows = [&](int n, const char* sum) {
    std::vector<QStringList> rows;
    for (int i = 0; i < n; ++i) rows.push_back({QStringLiteral("100 1 01 02010 01 2000 %1").arg(100 + i), QString::fromLatin1(sum)});
    table(q07, {DbfField::C("bk", 29), DbfField::N("summes", 20, 2)}, rows);
  };
  // The old act has 50 rows of 1.00 and the new one 3000 rows of 2.00. The large one takes longer
  // to write, so a kill is more likely to hit a store under way.
  saveRows(50, "1.00");
  ASSERT_TRUE(acts::storeReceipts(st.db.dir.path(), q07));
  saveRows(3000, "2.00");
  QRandomGenerator rng(85);
  for (int round = 0; round < 5; ++round) {
    // The child stores in an endless loop and leaves it only by the kill, so it cannot return into
    // the test framework as a second test run.
    const pid_t pid = fork();
    if (pid == 0) {
      for (;;) acts::storeReceipts(st.db.dir.path(), q07);
    }
    // Between 5 and 44 milliseconds, so the kill meets the store at different points from round to
    // round.
    usleep(1000 * (5 + rng.bounded(40)));
    kill(pid, SIGKILL);
    // Waited for before the file is opened: the child has then ended, and the system has closed
    // its files and released its locks.
    waitpid(pid, nullptr, 0);
    auto t = DbfTable::open(saved, OpenMode::ReadOnly);
    const uint32_t n = t->recordCount();
    // 50 means that no new store was completed yet, 3000 that one was. Any other number would be
    // an act cut short.
    ASSERT_TRUE(n == 50 || n == 3000) << "round " << round << ": " << n;
    // The last record is read because it would be the first to suffer from a file that was not
    // written to its end.
    EXPECT_EQ(t->read(n).get("summes").number().toString(2), n == 50 ? QStringLiteral("1.00") : QStringLiteral("2.00"));
  }
  // A killed store may leave its ".new" file behind. The next store must get past it and leave
  // none.
  EXPECT_TRUE(acts::storeReceipts(st.db.dir.path(), q07));
  EXPECT_FALSE(QFile::exists(saved + QStringLiteral(".new")));
}

// Press and release go straight to the widget's centre by sendEvent(), which returns only when
// they have been handled. The browse that a button opens has thus ended when this function
// returns.
void click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

// The register import as the acts meet it: records the report form it was opened under and
// leaves the rows given (none: an empty table, as a failed read leaves; nullopt: no table).
struct StandInImport {
  QStringList seen;
  std::optional<std::vector<QStringList>> rows;
  QString switchTo;
  // The command keeps references to this object and to the station, so both must outlive its
  // registration and the object must stay where it is.
  StandInImport(const Station& st) {
    shell::Commands::instance().add(QStringLiteral("fot_imp"), [this, &st](const shell::CommandArgs& a) {
      // Noted before `switchTo` takes effect, so the list shows the form under which the import
      // was called, not the one it left behind.
      seen << shell::rbasa.get() + u'/' + a.at(0).text() + u'/' + a.at(1).text();
      if (rows) treasuryRows(st, *rows);
      if (!switchTo.isEmpty()) shell::rbasa = switchTo;
    });
  }
  // Without the removal the command would go on pointing to a destroyed object in the tests that
  // follow.
  ~StandInImport() { shell::Commands::instance().remove(QStringLiteral("fot_imp")); }
};

// The working state of the acts through the window: a base of kind "1", administrators on,
// no transfers, the increase and decrease accounts, budget code 0101, no department folder.
void actsSession() {
  // Goes first, as the settings below are laid over the session that it prepares.
  marchSession();
  statement::asvadm = 1;
  statement::traktd = 0;
  statement::ch510 = QStringLiteral("1 202 01 510");
  statement::ch610 = QStringLiteral("1 202 01 610");
  // The budget code picks the receipts act's report form: with 0101 it is `aktdox`, and with 1032,
  // set in a later test, `aktsve`.
  shell::vvvkrn = QStringLiteral("0101");
  shell::vvvput = QString();
}

// The panel with the acts' buttons on a main window shown active.
ReportsPanel* actsPanel(ui::MainWindow& main) {
  // The main window is the parent and deletes the panel, so callers keep only a plain pointer.
  auto* panel = new ReportsPanel(&main);
  connectActButtons(*panel);
  ui::showActive(main);
  panel->show();
  panel->adjustSize();
  return panel;
}

// While the act is open a field is left only on the user's confirmation: a figure and a reason
// typed to the full width of their fields stay in their editors, in their columns, until Enter.
TEST(ReconciliationActs, AFieldTypedFullIsLeftOnlyOnConfirmation) {
  Station st;
  post(st.db, {{"rasdd1", kRev}});
  actsSession();
  StandInImport import(st);
  auto main = std::make_unique<ui::MainWindow>();
  ReportsPanel* panel = actsPanel(*main);
  // Declines the import question that the button asks first, so that the act opens at once.
  st.ui.answer(ui::Answer::No);
  struct Typed {
    // -1 stands for a column that was not found, which the checks after the click would report.
    int column = -1, after = -1;
    QString text;
  };
  std::vector<Typed> typed;
  QString figure;
  // Called as the browse opens, within the click below. It has to end the browse itself, or the
  // click would not return.
  nextBrowseOpened() = [&](ui::BrowseWindow& w) {
    const struct {
      const char* field;
      // Both values fill their fields: 17 digits, the point and two decimals make the 20
      // characters of the figure, and the reason takes all 254 of its own.
      QString value;
    } fields[] = {{"summes1", QStringLiteral("12345678901234567.89")}, {"pris", QString(254, u'п')}};
    for (const auto& f : fields) {
      Typed t;
      t.column = w.model().columnOfField(QString::fromLatin1(f.field));
      w.setCurrent(0, t.column);
      ui::pressKey(&w.view(), Qt::Key_Return);
      // The focused widget is asked for again at every character. If a full field were left by
      // itself, the next key would go elsewhere, and the column and text noted below would show
      // it.
      for (const QChar c : f.value) ui::typeText(QApplication::focusWidget(), QString(c));
      // Taken before Enter, since leaving the field is allowed only from then on.
      t.after = w.currentColumn();
      auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      // The picture groups the digits with blanks, so these are taken out before comparing. A lost
      // editor gives a text that matches neither value, and the test fails with a clear message.
      t.text = editor ? editor->text().remove(u' ') : QStringLiteral("<no editor>");
      ui::pressKey(QApplication::focusWidget(), Qt::Key_Return);
      typed.push_back(t);
    }
    // Read after both fields were left, so this is the value that the table took over and not just
    // what the editor held.
    figure = w.model().displayText(0, typed.front().column).remove(u' ');
    w.end(ui::key::Esc);
  };
  click(panel->button(5));
  // The hook refers to local variables and must not stay set once they are gone.
  nextBrowseOpened() = nullptr;
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_GE(typed[0].column, 0);
  EXPECT_EQ(typed[0].after, typed[0].column);
  EXPECT_EQ(typed[0].text, QStringLiteral("12345678901234567.89"));
  EXPECT_EQ(figure, QStringLiteral("12345678901234567.89"));
  EXPECT_GE(typed[1].column, 0);
  EXPECT_EQ(typed[1].after, typed[1].column);
  EXPECT_EQ(typed[1].text, QString(254, u'п'));
  shell::WorkAreas::session().closeAll();
}

TEST(ReconciliationActs, ButtonsThroughTheWindow) {
  Station st;
  post(st.db, {{"rasdd1", kRev}});
  post(st.db, {{"nd", "1401200001"}, {"rk", "901"}, {"rasdr", "0102"}, {"cstv", "244"}, {"cst", "1234567890"}, {"sumst", "50.00"}});
  actsSession();
  StandInImport import(st);
  auto main = std::make_unique<ui::MainWindow>();
  ReportsPanel* panel = actsPanel(*main);
  struct Seen {
    QString name, title;
    QStringList headers, rows, members;
    // Both start as the opposite of what the receipts act must show, so the checks fail if the
    // hook did not fill them.
    bool altS = true, altF1 = false;
  } seen;
  // An extra action inside the open browse, run before its rows are noted; empty for the runs that
  // only look.
  std::function<void(ui::BrowseWindow&)> during;
  // show() clears the hook after one browse, so this is called again before each click. It also
  // empties `seen`, so nothing from an earlier browse can satisfy a check.
  auto watch = [&] {
    seen = {};
    nextBrowseOpened() = [&](ui::BrowseWindow& w) {
      seen.name = w.objectName();
      seen.title = w.title();
      for (int c = 0; c < w.model().columnCount(); ++c) seen.headers << w.model().headerOf(c);
      if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) seen.members = bar->visibleMembers();
      seen.altS = w.keys().isBound(QKeySequence(Qt::ALT | Qt::Key_S));
      seen.altF1 = w.keys().isBound(QKeySequence(Qt::ALT | Qt::Key_F1));
      if (during) during(w);
      // The rows are read after `during`, so they contain what was typed there.
      for (int r = 0; r < w.model().rowCount(); ++r) {
        QStringList v;
        for (int c = 0; c < w.model().columnCount(); ++c) v << w.model().displayText(r, c).trimmed();
        seen.rows << v.join(u'|');
      }
      w.end(ui::key::Esc);
    };
  };
  // A q_vipad.dbf of an earlier import is erased before the question; declined, no saved act.
  treasuryRows(st, {{kRev, "99.00", "99.00"}});
  st.ui.answer(ui::Answer::No);
  // The user corrects the month's figure of the code: the difference and the total follow.
  during = [&](ui::BrowseWindow& w) {
    // Column 2 is "За месяц ЗКиРО", the month's bookkeeping figure, counted from 0 for the code.
    w.setCurrent(0, 2);
    ui::pressKey(&w.view(), Qt::Key_Return);
    ui::typeText(QApplication::focusWidget(), QStringLiteral("4"));
    ui::pressKey(QApplication::focusWidget(), Qt::Key_Return);
  };
  watch();
  click(panel->button(5));
  ASSERT_FALSE(st.ui.questions().empty());
  const ui::Shown q = st.ui.questions().front();
  EXPECT_EQ(q.text, QStringLiteral("Выполнить импорт данных из ОФК?"));
  EXPECT_TRUE(q.title.isEmpty());
  EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
  EXPECT_EQ(q.icon, ui::Icon::Question);
  EXPECT_FALSE(QFile::exists(st.ws.file("q_vipad.dbf")));
  EXPECT_TRUE(import.seen.isEmpty());
  EXPECT_EQ(seen.name, QStringLiteral("akt"));
  EXPECT_EQ(seen.title, QStringLiteral("Акт сверки по поступлениям в бюджет  на 05/03/2024 г. "));
  EXPECT_EQ(seen.headers, (QStringList{"Код БК", "За месяц ОФК", "За месяц ЗКиРО", "Разность", "С нач.года ОФК", "С нач.года ЗКиРО",
                                       "Разность", "Причины расхождений"}));
  // Alt+S belongs to the read-only browses. This act can be edited, so the key is unbound here and
  // the save button is hidden too.
  EXPECT_FALSE(seen.altS);
  EXPECT_TRUE(seen.altF1);
  for (const char* hidden : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1", "bcrachbutton1"})
    EXPECT_FALSE(seen.members.contains(QString::fromLatin1(hidden))) << hidden;
  for (const char* shown : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcprintbutton1"})
    EXPECT_TRUE(seen.members.contains(QString::fromLatin1(shown))) << shown;
  // The typed 4 replaces 10.00 in the month only: 0.00 - 4.00 = -4.00, while the year stays at
  // -10.00. The total row follows at once, before the act is closed.
  EXPECT_EQ(seen.rows, (QStringList{QString("%1|0.00|4.00|-4.00|0.00|10.00|-10.00|").arg(kRevShown),
                                    "ИТОГО|0.00|4.00|-4.00|0.00|10.00|-10.00|"}));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("aktdox"));
  EXPECT_TRUE(shell::zagxl.get().isEmpty());
  const QString text = printed(st, QStringLiteral("aktdox"));
  for (const char* want : {kRevShown, "ИТОГО", "-10.00", "Причины расхождений"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << text.toStdString();
  // Stored with the total row and the typed figure.
  auto saved = [&] {
    QStringList out;
    auto t = DbfTable::open(st.db.dir.file("ispol/aktdox.dbf"), OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      out << r.get("bk").text().trimmed() + u'|' + r.get("summes").number().toString(2) + u'|' + r.get("summes1").number().toString(2) +
                 u'|' + r.get("ost").number().toString(2);
      return true;
    });
    return out;
  };
  EXPECT_EQ(saved(), (QStringList{QString("%1|0.00|4.00|-4.00").arg(kRevShown), "ИТОГО|0.00|4.00|-4.00"}));
  during = nullptr;

  // Import answered Yes, the budget code 1032: opened with aktsve; its figures come in.
  shell::vvvkrn = QStringLiteral("1032");
  import.rows = std::vector<QStringList>{{"100 1 01 02010 01 2000 110", "12.00", "30.00"}};
  // Old questions and answers are dropped, so the checks below see this run alone.
  st.ui.clear();
  st.ui.answer(ui::Answer::Yes);
  watch();
  click(panel->button(5));
  EXPECT_EQ(import.seen, QStringList{"aktsve/path_vip/q_vip"});
  // The 4.00 typed earlier is gone: bookkeeping figures are computed from the postings each time,
  // here 10.00. With the imported 12.00 and 30.00 the differences are 2.00 and 20.00.
  EXPECT_EQ(seen.rows.first(), QString("%1|12.00|10.00|2.00|30.00|10.00|20.00|").arg(kRevShown));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("aktsve"));
  EXPECT_TRUE(printed(st, QStringLiteral("aktsve")).contains(QStringLiteral("30.00")));
  // Yes, but the form left without reading (an empty table): said, and the saved figures stay.
  shell::vvvkrn = QStringLiteral("0101");
  import.rows = std::vector<QStringList>{};
  import.seen.clear();
  import.switchTo = QStringLiteral("aktsve");  // a layout "Справка о поступлениях" chosen
  st.ui.clear();
  // Two answers are queued, Yes for the import question and Ok for the message that nothing was
  // imported.
  st.ui.answer(ui::Answer::Yes).answer(ui::Answer::Ok);
  watch();
  click(panel->button(5));
  // The import was opened under `aktdox`, yet `rbasa` is `aktsve` when the act is shown, so a form
  // chosen during the import stays chosen.
  EXPECT_EQ(import.seen, QStringList{"aktdox/path_vip/q_vip"});
  EXPECT_TRUE(st.ui.texts().contains(QString::fromUtf8(acts::kNotImported)));
  // The empty import did not wipe the treasury's figures: 12.00 and 30.00 come from the act stored
  // by the run before.
  EXPECT_EQ(seen.rows.first(), QString("%1|12.00|10.00|2.00|30.00|10.00|20.00|").arg(kRevShown));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("aktsve"));
  EXPECT_EQ(saved().first(), QString("%1|12.00|10.00|2.00").arg(kRevShown));
  import.switchTo.clear();

  // Expenses: the question, aktras, the columns, read-only; then the same empty import.
  import.rows = std::vector<QStringList>{{"901 0102 1234567890 244", "45.00", "45.00"}};
  import.seen.clear();
  st.ui.clear();
  st.ui.answer(ui::Answer::Yes);
  watch();
  click(panel->button(6));
  EXPECT_EQ(st.ui.questions().front().text, QStringLiteral("Выполнить импорт данных?"));
  // For the expenses the import gets the same two arguments, but is opened under the form
  // `aktras`.
  EXPECT_EQ(import.seen, QStringList{"aktras/path_vip/q_vip"});
  EXPECT_EQ(seen.title, QStringLiteral("Акт сверки по выбытиям из бюджета  на 05/03/2024 г. "));
  EXPECT_EQ(seen.headers, (QStringList{"Код БК", "За месяц ОФК", "За мес.касс. ЗКиРО", "За мес.фин. ЗКиРО", "Разность касс.",
                                       "Разность фин.", "С нач.года ОФК", "С нач.года касс. ЗКиРО", "С нач.года фин. ЗКиРО",
                                       "Разность касс.", "Разность фин."}));
  // The cash differences are 45.00 - 50.00 = -5.00. There is no department folder, so the
  // financing is zero and its differences equal the treasury's 45.00.
  EXPECT_EQ(seen.rows, (QStringList{"90101021234567890244|45.00|50.00|0.00|-5.00|45.00|45.00|50.00|0.00|-5.00|45.00",
                                    "ИТОГО|45.00|50.00|0.00|-5.00|45.00|45.00|50.00|0.00|-5.00|45.00"}));
  EXPECT_EQ(statement::svf.get(), QStringLiteral("999 999 999 999.99"));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("aktras"));
  const QString ras = printed(st, QStringLiteral("aktras"));
  for (const char* want : {"90101021234567890244", "ИТОГО", "-5.00"}) EXPECT_TRUE(ras.contains(QString::fromUtf8(want))) << want;
  import.rows = std::vector<QStringList>{};
  st.ui.clear();
  st.ui.answer(ui::Answer::Yes).answer(ui::Answer::Ok);
  watch();
  click(panel->button(6));
  EXPECT_TRUE(st.ui.texts().contains(QString::fromUtf8(acts::kNotImported)));
  // As with the receipts, an empty import leaves the figures of the stored act in place.
  EXPECT_EQ(seen.rows.first(), QStringLiteral("90101021234567890244|45.00|50.00|0.00|-5.00|45.00|45.00|50.00|0.00|-5.00|45.00"));
  // One code and no total: the expenses act is stored without its total row, unlike the receipts
  // act above, which keeps "ИТОГО".
  EXPECT_EQ(DbfTable::open(st.db.dir.file("ispol/aktras.dbf"), OpenMode::ReadOnly)->recordCount(), 1u);
  EXPECT_EQ(st.ui.unscripted(), 0);
  // Cleared before `seen` and `during` go out of scope, as the hook refers to them.
  nextBrowseOpened() = nullptr;
  shell::WorkAreas::session().closeAll();
}

}  // namespace
}  // namespace orve::docreports::test
