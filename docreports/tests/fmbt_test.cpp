// The memorial order of transferred and received funds: the scheme, the recognition of the
// postings, the period, the balances and the totals tied to td01.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <map>

#include "docreports/fmbt.h"
#include "docreports/tests/fixture.h"

namespace orve::docreports::test {
namespace {

using fmbt::OrderRow;

// Checks the calculation behind the order without a window: the scheme of account pairs, the table
// written from it, and the order and detail that compute builds. Fixture starts a station without
// balances, the kg00 helper adds them, and post adds postings; both must be on disk before compute
// is called with a scope and options. The text helper flattens the resulting rows to strings, so
// that whole orders can be compared at once. The last tests generate many postings and tie the
// totals to sums kept alongside, then check how accounts are matched under either chart.
void kg00(Db& db, std::initializer_list<std::tuple<const char*, const char*, const char*>> rows) {
  auto t = DbfTable::create(db.dir.file("ispol/kg00.dbf"),
                            {DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("ndnk", 14),
                             DbfField::N("ost0", 16, 2), DbfField::N("ost1", 16, 2), DbfField::C("chet", 20), DbfField::C("nbank", 3)});
  // Fields not named here stay blank. An account given twice makes two rows, which compute has to
  // bring together.
  for (const auto& [ndnk, bk, ost1] : rows) {
    DbfRecord r = t->blank();
    r.set("ndnk", QString::fromLatin1(ndnk));
    r.set("bk", QString::fromLatin1(bk));
    r.set("ost1", *Decimal::parse(QString::fromLatin1(ost1)));
    t->append(r);
  }
}

// "org|nd|nk|bkd|bkk|sumst|sumst_|ns|pri" of each row, trimmed.
QStringList text(const std::vector<OrderRow>& rows, bool withPri = false) {
  QStringList out;
  for (const OrderRow& r : rows) {
    // The counterparty stands between bkk and the first sum, so a line has nine parts, or ten with
    // pri. An empty part still keeps its bars.
    QString line = r.org.trimmed() + u'|' + r.nd + u'|' + r.nk + u'|' + r.bkd + u'|' + r.bkk + u'|' + r.grbs + u'|' +
                   r.sumst.toString(2) + u'|' + r.sumst_.toString(2) + u'|' + r.ns;
    if (withPri) line += u'|' + r.pri;
    out << line;
  }
  return out;
}

TEST(TransfersScheme, BothChartsMergeAndOrderTheirEntries) {
  for (const bool from2011 : {true, false}) {
    SCOPED_TRACE(from2011);
    const auto rows = fmbt::scheme(from2011);
    // ASSERT, because fixed indexes up to 15 are read below.
    ASSERT_EQ(rows.size(), 32u);
    // 15 rows of one side and 17 of the other make the 32. The side is three characters wide, so
    // the shorter name carries a trailing blank in comparisons.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.org == QStringLiteral("АДМ"); }), 15);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.org == QStringLiteral("ПО "); }), 17);
    for (size_t i = 1; i < rows.size(); ++i) {
      // Padding both accounts to nine characters keeps the parts of the key aligned and puts an
      // empty account first. The strict comparison also proves that no key occurs twice.
      const QString a = rows[i - 1].org + rows[i - 1].nd.leftJustified(9) + rows[i - 1].nk.leftJustified(9);
      const QString b = rows[i].org + rows[i].nd.leftJustified(9) + rows[i].nk.leftJustified(9);
      EXPECT_LT(compareText(a, b), 0) << (a + " / " + b).toStdString();
    }
    // Blanks first: each side opens with its merged heading row.
    EXPECT_EQ(rows[0].org + rows[0].ns + rows[0].pri, QStringLiteral("АДМ6.Бюджетные кредиты и ссуды"));
    EXPECT_TRUE(rows[0].nd.isEmpty() && rows[0].nk.isEmpty());
    // The fifteen rows of the first side fill indexes 0 to 14, so the second side opens at 15.
    EXPECT_EQ(rows[15].org + rows[15].ns + rows[15].pri, QStringLiteral("ПО 6.Бюджетные кредиты и ссуды"));
    // Returns a pointer into rows, or null when the triple is absent; hence the ASSERT_TRUE before
    // a result is dereferenced.
    auto find = [&](const char* org, const char* nd, const char* nk) -> const fmbt::SchemeRow* {
      for (const auto& r : rows)
        if (r.org == QString::fromUtf8(org) && r.nd == QLatin1String(nd) && r.nk == QLatin1String(nk)) return &r;
      return nullptr;
    };
    const char* adm = from2011 ? "120551560" : "120505560";
    ASSERT_TRUE(find("АДМ", adm, "121002151"));
    EXPECT_EQ(find("АДМ", adm, "121002151")->ns, QStringLiteral("3.78"));
    EXPECT_EQ(find("АДМ", adm, "121002151")->kodnd, from2011 ? QStringLiteral("219") : QStringLiteral("119"));
    const char* recv = from2011 ? "120551660" : "120505660";
    ASSERT_TRUE(find("АДМ", "121002151", recv));
    // The same pair of accounts stands on both sides with different line numbers, 1.1 here and
    // 3.78 below, so a pair alone does not settle the side of a posting.
    EXPECT_EQ(find("АДМ", "121002151", recv)->ns, QStringLiteral("1.1"));
    ASSERT_TRUE(find("ПО ", "121002151", recv));
    EXPECT_EQ(find("ПО ", "121002151", recv)->ns, QStringLiteral("3.78"));
    ASSERT_TRUE(find("АДМ", from2011 ? "140110151" : "140101151", recv));
    EXPECT_EQ(find("АДМ", from2011 ? "140110151" : "140101151", recv)->ns, QStringLiteral("3.61"));
    // The asterisks are stored as part of the account in the scheme.
    ASSERT_TRUE(find("АДМ", "110***310", from2011 ? "140110151" : "140101151"));
  }
  // 2011 is the first year of the newer chart, 2010 the last of the older.
  EXPECT_TRUE(fmbt::chartFrom2011(2011));
  EXPECT_FALSE(fmbt::chartFrom2011(2010));
}

TEST(TransfersScheme, WrittenTableHasItsLayout) {
  TempDir ws;
  const QString path = fmbt::writeScheme(ws.path(), fmbt::scheme(true));
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  // Names are compared in lower case, but their order, type and width must match exactly.
  const std::vector<std::pair<const char*, int>> layout = {{"org", 3}, {"nd", 9}, {"nk", 9}, {"kodnd", 20}, {"kodnk", 20}, {"ns", 4}, {"pri", 254}};
  ASSERT_EQ(t->fieldCount(), int(layout.size()));
  for (int i = 0; i < t->fieldCount(); ++i) {
    EXPECT_EQ(t->field(i).name.toLower(), QLatin1String(layout[size_t(i)].first));
    EXPECT_EQ(t->field(i).type, 'C');
    EXPECT_EQ(int(t->field(i).width), layout[size_t(i)].second);
  }
  EXPECT_EQ(t->recordCount(), 32u);
}

// Removes the balance table so that a test has balances only if it calls kg00 itself.
struct Fixture : Station {
  Fixture() { QFile::remove(db.dir.file("ispol/kg00.dbf")); }
  // The station's usual scope with just the year replaced; the tests change month and date on the
  // returned copy.
  Scope scope(int year = 2024) const {
    Scope s = base();
    s.grgod = year;
    return s;
  }
  // Unless told otherwise a posting carries code 202 after the three administrator digits and an
  // organisation that the order accepts.
  void post(const char* dv, const char* nd, const char* nk, const char* sum, const char* rasdd = "00020202000000000151",
            const char* nrs = kAlpha) {
    db.post({{"dv", dv}, {"nd", nd}, {"nk", nk}, {"sumst", sum}, {"rasdd", rasdd}, {"nrs", nrs}});
  }
};

TEST(TransfersOrder, RecognitionBySchemeSidesAndCounterparty) {
  Fixture f;
  f.post("2024-02-01", "121002151", "120551660", "100.00");                           // АДМ 1.1
  f.post("2024-02-02", "121002151", "120551660", "20.00", "00021800000000000151");     // returned remains: ПО 3.78
  f.post("2024-02-03", "121002151", "120551660", "3.00", "21820202000000000151");      // administrator 218: АДМ
  f.post("2024-02-04", "120551660", "121002151", "4.00");                              // reversed: АДМ, no line
  f.post("2024-02-05", "121002151", "140110999", "5.00");                              // same account: "99 "
  f.post("2024-02-06", "121002151", "120551660", "600.00", "00020202000000000151", kMissing);  // not in bsporg1
  f.post("2024-02-07", "121002151", "140110999", "700.00", "00020202000000000151", kMinus);    // marked "-"
  f.post("2024-02-08", "110123310", "140110151", "800.00");                            // digits where *** stand
  fmbt::Options o;
  // With the split off each row has one signed sum and the second stays 0.00.
  o.check2 = false;
  const auto r = fmbt::compute(f.scope(), o);
  // 103.00 is 100.00 + 3.00: an administrator of 218 does not make a returned remainder, whereas
  // code 218 after it does and sends the 20.00 to the other side. The 600.00, 700.00 and 800.00
  // postings are absent.
  EXPECT_EQ(text(r.order), (QStringList{"99|121002151|140110999|202|||5.00|0.00|",
                                        "АДМ|120551660|121002151|202|||4.00|0.00|",
                                        "АДМ|121002151|120551660|202|||103.00|0.00|1.1",
                                        "ПО|121002151|120551660|218|||20.00|0.00|3.78"}));
  // The detail keeps one row for each of the five accepted postings, where the order has merged
  // two of them.
  ASSERT_EQ(r.detail.size(), 5u);
  // The detail holds the full code, the order its first three digits after the administrator.
  EXPECT_EQ(r.detail.front().bkd, QStringLiteral("00020202000000000151"));
  // No kg00: created empty in its layout, no balance rows.
  auto kg = DbfTable::open(f.db.dir.file("ispol/kg00.dbf"), OpenMode::ReadOnly);
  EXPECT_EQ(kg->recordCount(), 0u);
  QStringList fields;
  for (int i = 0; i < kg->fieldCount(); ++i)
    fields << kg->field(i).name.toLower() + kg->field(i).type + QString::number(kg->field(i).width) + u'.' + QString::number(kg->field(i).decimals);
  EXPECT_EQ(fields, (QStringList{"voC1.0", "vedC3.0", "bkC30.0", "ndnkC14.0", "ost0N16.2", "ost1N16.2", "chetC20.0", "nbankC3.0"}));
}

TEST(TransfersOrder, PeriodByDateMonthAndChart) {
  struct Case {
    int year;
    int grmes;
    const char* rdv;
    // The postings are 1.00, 2.00, 8.00 and 100.00, so each total shows which dates were taken.
    // Month 3 gives 1 + 2 + 8 = 11.00; the date 10 March gives 1 + 2 = 3.00, that day included.
    // For 2010 the whole 111.00 is taken whatever the month or date.
    const char* expected;  // the sum taken
  } cases[] = {{2024, 3, "", "11.00"}, {2024, 2, "", "1.00"}, {2024, 3, "2024-03-10", "3.00"}, {2010, 1, "", "111.00"},
               {2010, 1, "2010-01-01", "111.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rdv);
    SCOPED_TRACE(c.year);
    Fixture f;
    const QString y = QString::number(c.year);
    // The account must belong to the year's chart, or the posting would not match the scheme.
    const char* recv = c.year >= 2011 ? "120551660" : "120505660";
    for (const auto& [d, sum] : {std::pair{"-02-20", "1.00"}, {"-03-10", "2.00"}, {"-03-11", "8.00"}, {"-04-01", "100.00"}})
      f.post((y + QString::fromLatin1(d)).toLatin1().constData(), "121002151", recv, sum);
    Scope s = f.scope(c.year);
    s.grmes = c.grmes;
    if (*c.rdv) s.rdv = QDate::fromString(QString::fromLatin1(c.rdv), Qt::ISODate);
    const auto r = fmbt::compute(s, {});
    // The four postings share accounts and code, so they fall into one row; ASSERT guards the
    // index below.
    ASSERT_EQ(r.order.size(), 1u);
    EXPECT_EQ(r.order[0].sumst.toString(2), QLatin1String(c.expected));
    EXPECT_EQ(r.order[0].ns, QStringLiteral("1.1"));
  }
}

TEST(TransfersOrder, NothingOfTheSchemeGivesAnEmptyOrder) {
  Fixture f;
  kg00(f.db, {{"121002151", "", "50.00"}});
  // The account has a balance and the posting shares it, but without a single posting of the
  // scheme neither balance rows nor a "99" row appear.
  f.post("2024-02-01", "121002151", "140110999", "5.00");
  EXPECT_TRUE(fmbt::compute(f.scope(), {}).order.empty());
}

TEST(TransfersOrder, OptionsSplitCodesCounterpartyAndBalances) {
  Fixture f;
  // The spaced account is the same as 120551660. Its negative rows join on the credit side, -30.00
  // - 10.00 = -40.00, while the 5.00 opens on the debit side.
  kg00(f.db, {{"121002151", "", "50.00"}, {"1 205 51 660", "", "-30.00"}, {"120551660", "", "-10.00"}, {"120551660", "", "5.00"}});
  f.db.post({{"dv", "2024-02-01"}, {"nd", "121002151"}, {"nk", "120551660"}, {"sumst", "100.00"},
             {"rasdd", "90520202010000000151"}, {"dkd", "777"}, {"nrs", kAlpha}});
  f.db.post({{"dv", "2024-02-02"}, {"nd", "121002151"}, {"nk", "120551660"}, {"sumst", "-15.00"},
             {"rasdd", "90520202020000000151"}, {"nrs", kAlpha}});
  fmbt::Options o;  // split on, spinner 3, counterparty off
  auto r = fmbt::compute(f.scope(), o);
  const QString y0 = QStringLiteral("Ост. на 01.01.2024"), y1 = QStringLiteral("Ост. на 01.01.2025");
  // The closing balance nets both opening rows with the postings: -40.00 + 5.00 - (100.00 - 15.00)
  // = -120.00 on the credit side. For 121002151 it is 50.00 + 85.00 = 135.00.
  EXPECT_EQ(text(r.order, true),
            (QStringList{"||120551660||||0.00|-40.00||" + y0, "|120551660|||||5.00|0.00||" + y0,
                         "|121002151|||||50.00|0.00||" + y0, "АДМ|121002151|120551660|202|||100.00|-15.00|1.1|" +
                         QStringLiteral("Перечисление сумм межбюджетных трансфертов"),
                         // One closing row for the account whose balance came in two rows.
                         "||120551660||||0.00|-120.00||" + y1, "|121002151|||||135.00|0.00||" + y1}));
  // Spinner 20 keeps the rest of the code, the counterparty from dkd or the code; split off signs one sum.
  o.spinner1 = 20;
  o.check1 = true;
  o.check2 = false;
  r = fmbt::compute(f.scope(), o);
  QStringList rows = text(r.order);
  // After the administrator only 17 digits are left, so 20 takes them all. The 777 given in dkd
  // wins over the 905 of the code; the next posting has no dkd and falls back to 905.
  EXPECT_TRUE(rows.contains(QStringLiteral("АДМ|121002151|120551660|20202010000000151||777|100.00|0.00|1.1"))) << rows.join('\n').toStdString();
  EXPECT_TRUE(rows.contains(QStringLiteral("АДМ|121002151|120551660|20202020000000151||905|-15.00|0.00|1.1")));
  EXPECT_TRUE(rows.contains(QStringLiteral("||120551660||||-120.00|0.00|")));
  // Spinner 0: accounts and counterparties only.
  o.spinner1 = 0;
  o.check1 = false;
  r = fmbt::compute(f.scope(), o);
  // With neither code nor counterparty to separate them the two postings merge: 100.00 - 15.00 =
  // 85.00.
  EXPECT_TRUE(text(r.order).contains(QStringLiteral("АДМ|121002151|120551660||||85.00|0.00|1.1")));
}

// Generated postings over the scheme's accounts: the order's rows sum to the postings it takes,
// and each closing row is its account's balance.
TEST(TransfersOrder, TotalsTieToThePostings) {
  Fixture f;
  const char* accounts[] = {"121002151", "120551660", "120551560", "140110151", "120651560", "130405251", "120551999"};
  // The balances cover a plain account, a group account (120551000) beside one of its
  // sub-accounts, and one account whose balance is split over two codes.
  kg00(f.db, {{"121002151", "", "1000.00"}, {"120551660", "", "-200.00"}, {"120551000", "", "70.00"}, {"140110151", "X", "5.00"},
              {"140110151", "Y", "6.00"}});
  // A fixed seed gives the same postings on every run, so a failure can be repeated.
  QRandomGenerator rng(92);
  int64_t takenKop = 0, positive = 0, negative = 0;
  std::map<QString, int64_t> debit, credit;
  {
    auto td = f.db.openPostings();
    for (int i = 0; i < 20000; ++i) {
      const char* nd = accounts[rng.bounded(7)];
      const char* nk = accounts[rng.bounded(7)];
      // A posting from an account to itself is skipped, so fewer than 20000 are written.
      if (QLatin1String(nd) == QLatin1String(nk)) continue;
      // Runs from -4000.00 to 15999.99, so both signs occur and the split has something to
      // separate.
      const int64_t kop = int64_t(rng.bounded(2000000)) - 400000;
      const bool minus = rng.bounded(20) == 0;
      DbfRecord r = td->blank();
      r.set("nomb", QStringLiteral("001"));
      r.set("nrs", QString::fromLatin1(minus ? kMinus : kAlpha));
      // Days stop at 28, so the date is valid in February too.
      r.set("dv", QDate(2024, 1 + int(rng.bounded(3)), 1 + int(rng.bounded(28))));
      r.set("nd", QString::fromLatin1(nd));
      r.set("nk", QString::fromLatin1(nk));
      r.set("rasdd", QStringLiteral("00020202000000000151"));
      r.set("sumst", Decimal::fromInt(kop, 2));
      td->append(r);
      // The marked postings, about one in twenty, are written to the table but left out of the
      // expected totals, because compute must pass over them.
      if (minus) continue;
      takenKop += kop;
      (kop < 0 ? negative : positive) += kop;
      // Each accepted posting is counted once by its debit and once by its credit account, which
      // is what the closing balances are checked against.
      debit[QString::fromLatin1(nd)] += kop;
      credit[QString::fromLatin1(nk)] += kop;
    }
  }
  // Whole kopecks as an integer, so sums are compared exactly: 1.50 becomes 150.
  auto kop = [](const Decimal& d) { return d.withScale(2).mantissa(); };
  for (const bool split : {true, false}) {
    SCOPED_TRACE(split);
    fmbt::Options o;
    o.check2 = split;
    const auto r = fmbt::compute(f.scope(), o);
    int64_t sum = 0, plus = 0, minus = 0;
    std::map<QString, int64_t> closing;
    for (const OrderRow& row : r.order) {
      // A blank side marks a balance row. It must not enter the sums of the postings, and only the
      // closing one, whose note ends in 2025, is kept.
      if (row.org.trimmed().isEmpty()) {
        // A balance row has its account on one side, so joining both sides yields it wherever it
        // stands. The assignment relies on one closing row per account.
        if (row.pri.endsWith(QLatin1String("2025"))) closing[(row.nd + row.nk).trimmed()] = kop(row.sumst) + kop(row.sumst_);
        continue;
      }
      sum += kop(row.sumst) + kop(row.sumst_);
      plus += kop(row.sumst);
      minus += kop(row.sumst_);
    }
    EXPECT_EQ(sum, takenKop);
    if (split) {
      // With the split on, positive and negative postings gather in separate columns, so each
      // column ties to its own running total.
      EXPECT_EQ(plus, positive);
      EXPECT_EQ(minus, negative);
    } else {
      EXPECT_EQ(minus, 0);
    }
    // Plain accounts: opening + debits - credits, each posting once.
    EXPECT_EQ(closing[QStringLiteral("121002151")], 100000 + debit["121002151"] - credit["121002151"]);
    EXPECT_EQ(closing[QStringLiteral("120551660")], -20000 + debit["120551660"] - credit["120551660"]);
    // 1100 kopecks are the 5.00 and 6.00 of the two codes joined into one opening balance.
    EXPECT_EQ(closing[QStringLiteral("140110151")], 1100 + debit["140110151"] - credit["140110151"]);
    // The group account takes its sub-accounts, their balances included; postings between two
    // of its sub-accounts do not move it.
    int64_t group = 7000 - 20000;
    // A posting between two sub-accounts adds its sum through one and takes it off through the
    // other, so the group is unchanged: 5.00 from 120551660 to 120551560 gives +5.00 - 5.00.
    for (const char* a : {"120551660", "120551560", "120551999"}) group += debit[QString::fromLatin1(a)] - credit[QString::fromLatin1(a)];
    // Postings inside the group went in and out: remove their double effect.
    EXPECT_EQ(closing[QStringLiteral("120551000")], group);
  }
}

}  // namespace
}  // namespace orve::docreports::test

namespace orve::docreports::test {
namespace {

// The other postings of the same accounts: from 2011 the trimmed accounts must be equal; up to
// 2010 the first nine characters found in an account of the list will do.
TEST(TransfersOrder, OtherPostingsOfTheSameAccountsByChart) {
  // The ten-digit 1210021519 begins with the listed 121002151: enough in 2010, not in 2024. The
  // short 121002 is refused in 2010 although the listed account begins with it.
  struct Case {
    int year;
    const char* nd;
    const char* nk;
    bool taken;
  } cases[] = {{2024, "1210021519", "140110999", false}, {2010, "1210021519", "140110999", true},
               {2024, "121002151", "140110999", true},   {2010, "121002151", "140110999", true},
               {2010, "121002", "140110999", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    SCOPED_TRACE(c.nd);
    Fixture f;
    const QString y = QString::number(c.year);
    // A posting of the scheme has to come first: without one the order would be empty and the
    // second posting could not appear in any case.
    f.post((y + "-02-01").toLatin1().constData(), "121002151", c.year >= 2011 ? "120551660" : "120505660", "1.00");
    f.post((y + "-02-02").toLatin1().constData(), c.nd, c.nk, "2.00");
    const auto r = fmbt::compute(f.scope(c.year), {});
    // Rows taken for their account alone carry "99 " as their side, with the trailing blank of the
    // three-character field.
    const bool found = std::any_of(r.order.begin(), r.order.end(), [](const OrderRow& o) { return o.org == QStringLiteral("99 "); });
    EXPECT_EQ(found, c.taken);
  }
}

}  // namespace
}  // namespace orve::docreports::test
