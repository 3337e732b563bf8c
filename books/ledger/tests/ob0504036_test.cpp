// The turnover statement 0504036: the layout of q48, the months up to the report date, the
// opening balances apart by sign, the running totals, the merged analytic accounts, the
// administrator of a side, the totals per account with the line numbers, and a tie-out over a
// generated year.
#include <QRandomGenerator>
#include <map>

#include "books/ledger/statforms_page.h"
#include "books/ledger/tests/statforms_fixture.h"

namespace orve::books {
namespace {

using namespace stattest;

// Twenty digits: the first three, 182, are the administrator, and the other seventeen are the code
// the statement shows in kod.
const char* const kRev = "18210102010011000110";

// Finds a row by account, administrator and code. The pointer leads into s.rows, so it is good
// only while that statement lives; a null result means there is no such row.
const f036::Row* find(const f036::Statement& s, const char* chet, const char* adm, const char* kod) {
  for (const f036::Row& r : s.rows)
    if (r.chet == QLatin1String(chet) && r.adm == QLatin1String(adm) && r.kod == QString::fromUtf8(kod)) return &r;
  return nullptr;
}

// Creates ved00.dbf anew with the given opening balances, so all of a test's balances go into one
// call. The sign of ost0 decides the side: a negative amount opens on the credit side.
void balance(const QString& folder, std::initializer_list<std::tuple<const char*, const char*, const char*, const char*, const char*>> rows) {
  auto t = DbfTable::create(folder + QStringLiteral("/ispol/ved00.dbf"), ::orve::ledger::vedLayout());
  for (const auto& [ndnk, ved, bk, dkd, ost0] : rows)
    appendRow(*t, {{"vo", "1"}, {"ndnk", ndnk}, {"ved", ved}, {"bk", bk}, {"dkd", dkd}, {"ost0", money(ost0)},
                   {"nrs", "40204810000000000001"}, {"nomb", "001"}});
}

TEST(Turnover0504036, MonthsBalancesRunningTotalsAndAccounts) {
  Station s;
  s.post({{"dv", QDate(2024, 1, 10)}, {"nd", "1205110001"}, {"nk", "1210020001"}, {"rasdd", kRev}, {"rasdd1", kRev},
          {"sumst", money("50.00")}});
  s.post({{"dv", QDate(2024, 2, 10)}, {"nd", "1210020001"}, {"nk", "1205110001"}, {"rasdd", kRev}, {"rasdd1", kRev},
          {"sumst", money("20.00")}});
  // The amount counts as sumst × edizm, here 5.00 × 2 = 10.00, and it falls on the last day of the
  // report.
  s.post({{"dv", QDate(2024, 3, 15)}, {"nd", "1205110001"}, {"nk", "1210020001"}, {"rasdd", kRev}, {"rasdd1", kRev},
          {"sumst", money("5.00")}, {"edizm", 2}});
  // One day after kdr. If it were counted, the March debit would be 1009.00 instead of 10.00.
  s.post({{"dv", QDate(2024, 3, 16)}, {"nd", "1205110001"}, {"nk", "1210020001"}, {"rasdd", kRev}, {"rasdd1", kRev},
          {"sumst", money("999.00")}});
  // "73" in characters 7-8: counted under "00"; the additional classification names another administrator.
  s.post({{"dv", QDate(2024, 2, 1)}, {"nd", "1302117300"}, {"nk", "1205110001"}, {"rasdd", kRev}, {"rasdd1", kRev},
          {"dkd1", "100123"}, {"sumst", money("7.00")}});
  // The posting table is closed before the statement is calculated from the files.
  s.db.close();
  // Two balances of opposite sign on the same account and code: they must show as 100.00 debit and
  // 30.00 credit, not as a net 70.00.
  balance(s.db.dir.path(), {{"1 205 11 000 1", "182", "1 01 02010 01 1000 110", "", "100.00"},
                            {"1 205 11 000 1", "182", "1 01 02010 01 1000 110", "", "-30.00"}});
  classifier(s.file("tsp11.dbf"), "tsp11", {{{"ved", "182"}, {"im", "ФНС"}}, {{"ved", "100"}, {"im", "Казначейство"}}});
  kdr = QDate(2024, 3, 15);
  // ndr appears in the heading, but the months start with January all the same: the January
  // turnover of 50.00 is expected below.
  ndr = QDate(2024, 2, 1);
  bool seen = false;
  QStringList shown;
  // The handler has to be in place before the click that opens the browse. The flag seen proves
  // that it ran; without it, an empty list of headings would be hard to explain.
  inBrowse(QStringLiteral("v_503036"), [&](shell::Browse& b) { shown = headers(b); }, &seen);
  const f036::Statement st = turnoverClick();
  ASSERT_TRUE(seen);
  EXPECT_EQ(st.zag, "Оборотная ведомость  за период с 01/02/2024 по 15/03/2024");
  EXPECT_EQ(shell::rbasa.get(), "f0504036.xlt");
  EXPECT_EQ(shell::basa.get(), "q33.dbf");
  // Seven leading columns, then debit and credit turnover and balance for each of the three months
  // up to March.
  EXPECT_EQ(shown.size(), 7 + 3 * 4);
  EXPECT_EQ(shown.mid(0, 8), QStringList({"Код строки", "Код ГРБС", "Наименование ГРБС", "Код БК", "Код счета",
                                          "Остаток на 01.01, дебет", "Остаток на 01.01, кредит", "Оборот за январь, Д-т"}));
  EXPECT_EQ(shown.last(), "Остаток на 01/04, К-т");
  EXPECT_EQ(f036::header(QStringLiteral("dsum4")), "Оборот за апрель,Д-т");
  EXPECT_EQ(f036::header(QStringLiteral("ksum4")), "Оборот за апрель, К-т");
  // The balance after December carries the date of the next 1 January, just as the one after March
  // reads 01/04.
  EXPECT_EQ(f036::header(QStringLiteral("dost12")), "Остаток на 01/01,Д-т");
  EXPECT_EQ(f036::header(QStringLiteral("ksum12")), "Оборот за декабрь,К-т");

  const f036::Row* rev = find(st, "1205110001", "182", "10102010011000110");
  ASSERT_NE(rev, nullptr);
  EXPECT_EQ(rev->dost0.toString(), "100.00");
  EXPECT_EQ(rev->kost0.toString(), "30.00");
  EXPECT_EQ(rev->dsum[0].toString(), "50.00");
  // Debit and credit run separately: the opening 100.00 plus 50.00 gives 150.00.
  EXPECT_EQ(rev->dost[0].toString(), "150.00");  // credits do not touch it
  EXPECT_EQ(rev->ksum[1].toString(), "20.00");
  // On the credit side, 30.00 opening plus 20.00 in February.
  EXPECT_EQ(rev->kost[1].toString(), "50.00");
  EXPECT_EQ(rev->dsum[2].toString(), "10.00");   // up to the 15th, sumst × edizm
  // February adds no debit for this administrator, so 150.00 carries over and March brings 160.00.
  EXPECT_EQ(rev->dost[2].toString(), "160.00");
  // Months after the report date stay at zero and do not repeat the last balance.
  EXPECT_TRUE(rev->dost[3].isZero());
  EXPECT_EQ(rev->im, "ФНС");
  // Account 1302117300 appears as 1302110000, with its analytic part zeroed, and the unmerged
  // number must have no row of its own.
  const f036::Row* merged = find(st, "1302110000", "182", "10102010011000110");
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->dsum[1].toString(), "7.00");
  EXPECT_EQ(find(st, "1302117300", "182", "10102010011000110"), nullptr);
  // The credit side of that posting goes to the administrator of its additional classification.
  const f036::Row* other = find(st, "1205110001", "100", "10102010011000110");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->ksum[1].toString(), "7.00");
  EXPECT_EQ(other->im, "Казначейство");
  // Each account ends with its total; line numbers run through the statement.
  for (size_t i = 0; i < st.rows.size(); ++i) EXPECT_EQ(st.rows[i].npp, int(i) + 1);
  const f036::Row& last = st.rows.back();
  EXPECT_TRUE(last.total());
  EXPECT_EQ(last.adm, "");
  int totals = 0;
  for (size_t i = 0; i < st.rows.size(); ++i)
    if (st.rows[i].total()) {
      ++totals;
      // A total must close its account: either the statement ends there or the next row has
      // another account.
      EXPECT_TRUE(i + 1 == st.rows.size() || st.rows[i + 1].chet != st.rows[i].chet);
    }
  // The accounts are 1205110001, 1210020001 and the merged 1302110000. The two administrators of
  // the first share one total.
  EXPECT_EQ(totals, 3);

  // q48 as another program reads it.
  const auto r = test::runPython(QStringLiteral(
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
      "f = t.fields\n"
      "print(len(f), ' '.join('%s:%s%d.%d' % (x.name.lower(), x.type, x.length, x.decimal_count) for x in f[:9]), f[-1].name.lower())\n"
      "print(sum(1 for x in f[3:] if (x.type, x.length, x.decimal_count) == ('N', 20, 2)))\n"),
      {s.work("q48.dbf")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The 53 fields are three text keys and fifty amounts: two opening balances and four amounts for
  // each of twelve months. The table has all twelve months even though the report stops in March.
  EXPECT_EQ(r.out, "53 adm:C4.0 kod:C18.0 chet:C11.0 dost0:N20.2 kost0:N20.2 dsum1:N20.2 ksum1:N20.2 dost1:N20.2 "
                   "kost1:N20.2 kost12\n50\n");
  const auto q33 = rowsOf(s.work("q33.dbf"));
  // q33 holds the total rows as well, so its count equals that of the statement.
  ASSERT_EQ(q33.size(), st.rows.size());
  EXPECT_EQ(q33.back().at("kod"), "ИТОГО");
  EXPECT_EQ(q33.back().at("adm"), "");
}

// Shows where a side takes its administrator from. The additional classification, dkd1 or dkdr1,
// comes first; without it, a revenue code or a source gives its own first three digits, and an
// expense uses rk1.
TEST(Turnover0504036, SideKeysByTheCodesTheSideHas) {
  test::TempDir dir;
  auto t = DbfTable::create(dir.file("x.dbf"), statement::td01Fields());
  struct Case {
    std::vector<std::pair<const char*, Value>> fields;
    const char* adm;
    const char* kod;
  };
  const std::vector<Case> cases = {
      {{{"rasdd1", kRev}, {"dkd1", "100"}}, "100", "10102010011000110"},
      {{{"rasdd1", kRev}}, "182", "10102010011000110"},
      {{{"rasdr1", "0104"}, {"cst1", "0110100010"}, {"cstv1", "244"}, {"dkdr1", "905"}, {"rk1", "802"}}, "905", "01040110100010244"},
      {{{"rasdr1", "0104"}, {"cst1", "0110100010"}, {"cstv1", "244"}, {"rk1", "802"}}, "802", "01040110100010244"},
      {{{"ist1", "09201050201050000510"}}, "092", "01050201050000510"},
  };
  for (const Case& c : cases) {
    DbfRecord r = t->blank();
    for (const auto& [n, v] : c.fields) r.set(QLatin1String(n), v);
    // The "1" is the suffix of the field names, so the key is built from rasdd1, dkd1 and the
    // like. An expense code is joined from three parts: 0104, 0110100010 and 244.
    const auto [adm, kod] = f036::sideKey(*t, r, QStringLiteral("1"));
    EXPECT_EQ(adm, c.adm);
    EXPECT_EQ(kod, c.kod);
  }
}

// Over a generated year: per administrator, account and code, each month's debit turnover is
// the sum of its debit sides' sumst × edizm, and the December running total is the opening
// balance plus all of them, in integer kopecks.
// A large td01 shows how far the reading is; a cancel there stops the statement with the
// query's message and leaves q48 as the last statement wrote it.
TEST(Turnover0504036, LargeReadingShowsProgressAndACancelKeepsTheSides) {
  Station s;
  std::vector<DbfRecord> rows;
  for (int i = 0; i < 20000; ++i) {
    DbfRecord r = s.db.td->blank();
    // Sixty days from 1 January 2024 end on 29 February, so all postings lie within the report.
    r.set(QStringLiteral("dv"), QDate(2024, 1, 1).addDays(i % 60));
    r.set(QStringLiteral("nd"), QStringLiteral("1205110001"));
    r.set(QStringLiteral("nk"), QStringLiteral("1210020001"));
    r.set(QStringLiteral("rasdd"), QString::fromLatin1(kRev));
    r.set(QStringLiteral("sumst"), Decimal::fromInt(i, 2));
    r.set(QStringLiteral("nrs"), QStringLiteral("40204810000000000001"));
    r.set(QStringLiteral("nomb"), QStringLiteral("001"));
    rows.push_back(r);
  }
  // The records are collected and appended in one call rather than one by one.
  s.db.td->append(rows);
  s.db.close();
  kdr = QDate(2024, 3, 15);
  ndr = QDate(2024, 1, 1);
  bool seen = false;
  inBrowse(QStringLiteral("v_503036"), [](shell::Browse&) {}, &seen);
  turnoverClick();
  ASSERT_TRUE(seen);
  int steps = 0, ends = 0;
  for (const ui::Shown& w : s.db.ui.shown()) {
    if (w.kind == ui::Shown::ProgressStart) {
      EXPECT_EQ(w.title, "Оборотная ведомость по месяцам");
    }
    steps += w.kind == ui::Shown::ProgressStep;
    ends += w.kind == ui::Shown::ProgressEnd;
  }
  EXPECT_GT(steps, 50);
  // A progress window that is opened must also be closed, once for the whole reading.
  EXPECT_EQ(ends, 1);
  const QByteArray q48 = ledger::bytes(s.work("q48.dbf"));
  // Each of the 20000 postings yields a debit side and a credit side.
  EXPECT_EQ(DbfTable::open(s.work("q48.dbf"))->recordCount(), 40000u);

  // The second run starts from a finished q48 whose bytes were saved above, so a partial rewrite
  // would show in the comparison at the end.
  s.db.ui.cancelProgressAtStep(10);
  try {
    turnoverClick();
    // Reached only if the cancel was ignored; without this line the test would pass with no error
    // thrown.
    ADD_FAILURE() << "not stopped";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Запрос прерван пользователем.");
  }
  EXPECT_EQ(ledger::bytes(s.work("q48.dbf")), q48);
}

TEST(Turnover0504036, TiesOutOverAGeneratedYear) {
  Station s;
  // The fixed seed gives the same postings on each run, so a failure can be repeated.
  QRandomGenerator rng(36);
  const char* accounts[] = {"1205110001", "1210020001", "1401100001"};
  const char* codes[] = {kRev, "18210102020011000110", "10010102010011000110"};
  // Expected debits in whole kopecks, which avoids rounding. Index 0 is the opening balance and 1
  // to 12 are the months; a new key starts with zeros.
  std::map<std::tuple<QString, QString, QString>, std::array<int64_t, 13>> want;  // [0] opening debit
  for (int i = 0; i < 600; ++i) {
    const QString nd = QString::fromLatin1(accounts[rng.bounded(3)]);
    const QString code = QString::fromLatin1(codes[rng.bounded(3)]);
    const int64_t kop = 1 + rng.bounded(1000000);
    const int edizm = int(rng.bounded(3));
    const int month = 1 + int(rng.bounded(12));
    // Days stop at 28 so that the date is valid in any month. The credit account lies outside the
    // three tested ones, so it adds nothing to the sums compared.
    s.post({{"dv", QDate(2024, month, 1 + int(rng.bounded(28)))}, {"nd", nd}, {"nk", "1304050001"}, {"rasdd", code},
            {"sumst", Decimal::fromInt(kop, 2)}, {"edizm", edizm}});
    // An edizm of 0 counts as 1, so such a posting keeps its amount instead of vanishing.
    want[{code.left(3), nd, code.mid(3)}][size_t(month)] += kop * std::max(edizm, 1);
  }
  s.db.close();
  balance(s.db.dir.path(), {{"1 205 11 000 1", "182", "1 01 02010 01 1000 110", "", "12.34"}});
  // The spaced account and code of the balance must land on the same key as the packed ones from
  // the postings; 12.34 is 1234 kopecks.
  want[{"182", "1205110001", "10102010011000110"}][0] += 1234;
  f036::Params p;
  p.folder = s.db.dir.path();
  p.kdr = QDate(2024, 12, 31);
  // The statement is calculated directly, without the page, so nothing is browsed and the
  // parameters are given here.
  const f036::Statement st = f036::compute(p);
  for (const auto& [key, months] : want) {
    const auto& [adm, chet, kod] = key;
    const f036::Row* r = nullptr;
    for (const f036::Row& x : st.rows)
      if (x.adm == adm && x.chet == chet && x.kod == kod) r = &x;
    ASSERT_NE(r, nullptr) << adm.toStdString() << chet.toStdString();
    int64_t running = months[0];
    EXPECT_EQ(r->dost0, Decimal::fromInt(months[0], 2));
    // dsum counts months from zero while months keeps the opening balance at 0, hence m - 1 on one
    // side and m on the other.
    for (size_t m = 1; m <= 12; ++m) {
      EXPECT_EQ(r->dsum[m - 1], Decimal::fromInt(months[m], 2));
      running += months[m];
    }
    // The December balance is the opening debit plus twelve turnovers, so a month lost anywhere in
    // the running total shows up here.
    EXPECT_EQ(r->dost[11], Decimal::fromInt(running, 2));
  }
}

// More rows than four digits can number are written with their line numbers, named or not.
TEST(Turnover0504036, TenThousandRowsAndMore) {
  test::TempDir dir;
  // One row more than 10000, so that the last line numbers need five digits.
  std::vector<f036::Row> rows(10001);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].adm = QStringLiteral("182");
    rows[i].kod = QStringLiteral("%1").arg(i, 17, 10, QLatin1Char('0'));
    rows[i].chet = QStringLiteral("1205110001");
    rows[i].im = QStringLiteral("УФНС");
    rows[i].dsum[0] = Decimal::fromInt(int64_t(i) + 1, 2);
    // The rows go straight to writeRows, so the number is set by hand. Row i also holds i + 1
    // kopecks, which lets the amount confirm that the right record is read back.
    rows[i].npp = int(i) + 1;
  }
  // Both layouts are tried: q33 with names and q47 without.
  for (const bool named : {false, true}) {
    const QString path = dir.path() + (named ? QStringLiteral("/q33.dbf") : QStringLiteral("/q47.dbf"));
    f036::writeRows(path, rows, true, named);
    auto t = DbfTable::open(path, OpenMode::ReadOnly);
    ASSERT_EQ(t->recordCount(), 10001u) << named;
    const DbfRecord last = t->read(10001);
    EXPECT_EQ(last.get(QStringLiteral("npp")).number(), Decimal::fromInt(10001, 0)) << named;
    // The last row has index 10000, so its amount is 10001 kopecks, or 100.01.
    EXPECT_EQ(last.get(QStringLiteral("dsum1")).number(), Decimal::fromInt(10001, 2)) << named;
  }
}

}  // namespace
}  // namespace orve::books
