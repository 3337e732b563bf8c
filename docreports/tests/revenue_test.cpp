// The revenue statements of the reports panel: the certificate of revenues and the control
// statement, the revenue card, the register of payment orders and the accounting certificate,
// over small fixtures and tied to td01; their clicks through the window and their report forms.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMouseEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <map>

#include "books/ledger/formvars.h"
#include "docreports/f833.h"
#include "docreports/kartdox.h"
#include "docreports/panel.h"
#include "docreports/reepp.h"
#include "docreports/revenue.h"
#include "docreports/sprdox.h"
#include "docreports/statbrowse.h"
#include "docreports/tests/fixture.h"
#include "platform/testsupport/testsupport.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/expcodes.h"
#include "statement/editor.h"
#include "statement/settings.h"

namespace orve::docreports::test {
namespace {

using Fields = std::initializer_list<std::pair<const char*, const char*>>;

// A posting of 03231643706100006600 / 001 with the given fields (numbers and dates parsed).
void post(const QString& folder, Fields values) {
  // Opens td01 exclusively, appends one record and closes it on return, so the caller must not
  // hold the table open. The defaults are written first and the given fields after them, so a test
  // may replace any default, such as the counterparty kBeta or the unit of 1.
  auto td = DbfTable::open(QDir(folder).filePath(QStringLiteral("td01.dbf")), OpenMode::Exclusive);
  DbfRecord r = td->blank();
  r.set("nomb", QStringLiteral("001"));
  r.set("chet", QStringLiteral("03231643706100006600"));
  r.set("nbank", QStringLiteral("001"));
  r.set("nrs", QString::fromLatin1(kBeta));
  r.set("edizm", Decimal::fromInt(1));
  for (const auto& [n, v] : values) {
    const QString name = QString::fromLatin1(n), text = QString::fromUtf8(v);
    // The name decides the type: two dates in ISO form, three numbers, the rest text. "deleted" is
    // no field but a switch that marks the record whatever its value. The result of parse() is
    // dereferenced directly, so the text of an amount must be a valid number.
    if (name == u"dv" || name == u"dd0") r.set(name, QDate::fromString(text, QStringLiteral("yyyy-MM-dd")));
    else if (name == u"sumst" || name == u"edizm" || name == u"kold") r.set(name, *Decimal::parse(text));
    else if (name == u"deleted") r.setDeleted(true);
    else r.set(name, text);
  }
  td->append(r);
}

// tsp2n rows: code (20), classification, kind of funds, name.
void classifier(const QString& folder, std::initializer_list<std::array<const char*, 4>> rows) {
  // Builds tsp2n from the field list of the classifier itself, so the fixture follows its
  // structure. Rows are written in the order given, which one test uses to show that a choice is
  // made by key and not by position in the file.
  auto t = DbfTable::create(QDir(folder).filePath(QStringLiteral("tsp2n.dbf")), refdata::findClassifier(QStringLiteral("tsp2n"))->fields);
  for (const auto& x : rows) {
    DbfRecord r = t->blank();
    r.set("rasd", QString::fromLatin1(x[0]));
    r.set("dkd", QString::fromLatin1(x[1]));
    r.set("kim", QString::fromLatin1(x[2]));
    r.set("im", QString::fromUtf8(x[3]));
    t->append(r);
  }
}

// Puts each row on one line as code, administrator, classification, name, amount and count, so
// that a whole statement is compared at once, order of rows included. An empty code marks a total.
QStringList certText(const std::vector<sprdox::Row>& rows) {
  QStringList out;
  for (const auto& r : rows)
    out << (r.rasd + u'|' + r.rk + u'|' + r.dkd.trimmed() + u'|' + r.im + u'|' + r.doxod.toString(2) + u'|' + r.kl.toString());
  return out;
}

struct RevenueStation : Station {
  RevenueStation() {
    // The mask groups the seventeen digits that follow the three of the administrator:
    // 18210102010011000110 shows as 1 01 02010 01 1000 110.
    shell::ff_rasdd = QStringLiteral("9 99 99999 99 9999 999");
    // kCode1 is listed twice, without a classification and with 07, so that the choice of the name
    // can be seen; kCode3 is left out.
    classifier(db.dir.path(), {{kCode1, "", "1", "НДФЛ"}, {kCode1, "07", "1", "НДФЛ доп. 07"}, {kCode2, "", "1", "НДФЛ 2"}});
  }
  QString folder() const { return db.dir.path(); }
};

TEST(Certificate, ReceiptsRefundsTotalsAndOrders) {
  RevenueStation st;
  const QString f = st.folder();
  // rasdd1 makes a posting a receipt and rasdd a refund. The first three are receipts, the fourth
  // a refund, and the last three each break one condition with an amount of 99.00 that would stand
  // out in any total.
  post(f, {{"dv", "2024-03-05"}, {"nd", "1202115100"}, {"nk", "1100000000"}, {"sumst", "10.00"}, {"rasdd1", kCode1}, {"dkd1", "07"}, {"kold", "0"}});
  post(f, {{"dv", "2024-03-05"}, {"nd", "2202115100"}, {"nk", "1100000000"}, {"sumst", "2.50"}, {"edizm", "2"}, {"rasdd1", kCode1}, {"kold", "3"}});
  post(f, {{"dv", "2024-03-05"}, {"nd", "1502115100"}, {"nk", "1100000000"}, {"sumst", "1.00"}, {"rasdd1", kCode2}});
  post(f, {{"dv", "2024-03-05"}, {"nd", "2100000000"}, {"nk", "1202115100"}, {"sumst", "4.00"}, {"rasdd", kCode1}});
  post(f, {{"dv", "2024-03-05"}, {"sumst", "99.00"}, {"rasdd1", kCode1}, {"nrs", kMinus}});      // counterparty marked "-"
  post(f, {{"dv", "2024-03-05"}, {"sumst", "99.00"}, {"rasdd1", kCode1}, {"deleted", "*"}});     // deleted
  post(f, {{"dv", "2024-03-06"}, {"sumst", "99.00"}, {"rasdd1", kCode1}});                        // another day
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  s.asvadm = false;
  // Without the additional classification: one receipt group per code, names from tsp2n, kold 0
  // counting as 1; the kind spinner leaves out the receipt of kind 2 but no refund.
  EXPECT_EQ(certText(sprdox::certificate(s, false)),
            (QStringList{"1 01 02010 01 1000 110|182||НДФЛ|15.00|4", "1 01 02010 01 2000 110|182||НДФЛ 2|1.00|1",
                         "||" "|И Т О Г О  ПОСТУПИЛО|16.00|5", "1 01 02010 01 1000 110|182||НДФЛ|4.00|1",
                         "|||И Т О Г О  ВОЗВРАТ|4.00|1", "|||В С Е Г О  Д О Х О Д О В|12.00|6"}));
  s.kind = 1;
  s.section5 = 2;  // "Искл. 5 разд." changes nothing here
  // The receipt whose debit account starts with 2 drops out, which leaves 10.00 + 1.00 = 11.00.
  // The refund has such a debit account too and stays, so the result is 11.00 − 4.00 = 7.00 and
  // the count 2 + 1 = 3.
  EXPECT_EQ(certText(sprdox::certificate(s, false)),
            (QStringList{"1 01 02010 01 1000 110|182||НДФЛ|10.00|1", "1 01 02010 01 2000 110|182||НДФЛ 2|1.00|1",
                         "|||И Т О Г О  ПОСТУПИЛО|11.00|2", "1 01 02010 01 1000 110|182||НДФЛ|4.00|1",
                         "|||И Т О Г О  ВОЗВРАТ|4.00|1", "|||В С Е Г О  Д О Х О Д О В|7.00|3"}));
  // With the classification and the administrator flag: grouped by dkd1, shown code with its
  // administrator, named from the row of that classification.
  s.kind = 0;
  s.asvadm = true;
  const auto withDkd = sprdox::certificate(s, true);
  ASSERT_GE(withDkd.size(), 2u);
  EXPECT_EQ(withDkd[0].rasd, QStringLiteral("182 1 01 02010 01 1000 110"));
  EXPECT_EQ(withDkd[0].rasd1, QStringLiteral("1 01 02010 01 1000 110"));
  EXPECT_EQ(withDkd[0].im, QStringLiteral("НДФЛ"));  // dkd blank: the row of a blank classification
  EXPECT_EQ(withDkd[1].dkd, QStringLiteral("07"));
  EXPECT_EQ(withDkd[1].im, QStringLiteral("НДФЛ доп. 07"));
  // The three field orders.
  auto names = [](const std::vector<DbfField>& fs) {
    QStringList out;
    for (const auto& x : fs) out << x.name;
    return out.join(u',');
  };
  // The first flag puts rasd1 in front and moves rasd behind rk. Without it the second flag
  // decides the place of dkd: right after rk when it is set, at the end when it is not.
  EXPECT_EQ(names(sprdox::certificateFields(true, false)), QStringLiteral("rasd1,rk,rasd,dkd,im,doxod,kl"));
  EXPECT_EQ(names(sprdox::certificateFields(false, true)), QStringLiteral("rasd,rk,dkd,im,doxod,kl"));
  EXPECT_EQ(names(sprdox::certificateFields(false, false)), QStringLiteral("rasd,rk,im,doxod,kl,dkd"));
  EXPECT_EQ(sprdox::certificateTitle(s), QStringLiteral("Справка о доходах за 05.03.2024 г."));
}

// A part with no postings gets no subtotal. The closing total appears only when there are refunds,
// even without receipts: 0 − 5.00 = −5.00. With receipts alone their subtotal is the last total,
// and a day with no postings gives no totals at all.
TEST(Certificate, OnlyRefundsOrOnlyReceipts) {
  struct Case {
    const char* what;
    bool receipt, refund;
    QStringList totals;
  } cases[] = {
      {"refunds only", false, true, {"И Т О Г О  ВОЗВРАТ=5.00", "В С Е Г О  Д О Х О Д О В=-5.00"}},
      {"receipts only", true, false, {"И Т О Г О  ПОСТУПИЛО=7.00"}},
      {"none", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RevenueStation st;
    if (c.receipt) post(st.folder(), {{"dv", "2024-03-05"}, {"sumst", "7.00"}, {"rasdd1", kCode1}});
    if (c.refund) post(st.folder(), {{"dv", "2024-03-05"}, {"sumst", "5.00"}, {"rasdd", kCode1}});
    Scope s = st.base();
    s.rdv = QDate(2024, 3, 5);
    QStringList totals;
    for (const auto& r : sprdox::certificate(s, false))
      if (r.rasd.isEmpty()) totals << r.im + u'=' + r.doxod.toString(2);
    EXPECT_EQ(totals, c.totals);
  }
}

TEST(ControlStatement, SetsThisDatabaseAgainstTheFinanceBody) {
  struct Folder {
    const char *puth, *expected;
  } folders[] = {{"C:\\FIN\\B2024\\", "C:\\FIN\\F2024\\"}, {"/srv/fin/B2024/", "/srv/fin/F2024/"}, {"C:\\FIN\\B2024", "C:\\FIN\\F2024\\"}};
  // The last folder changes its letter B to F and keeps the year, and the separator at the end
  // follows the style of the path. The third row shows that it is added where the path has none.
  for (const Folder& f : folders) EXPECT_EQ(sprdox::financeFolder(QString::fromLatin1(f.puth), 2024), QString::fromLatin1(f.expected));

  RevenueStation st;
  Db other;
  const QString here = st.folder(), there = other.dir.path();
  // Identical in both; only here; a payer with a consolidated account; a refund; after today.
  for (const QString& f : {here, there}) post(f, {{"dv", "2024-03-02"}, {"sumst", "10.00"}, {"rasdd1", kCode1}});
  // The postings from here on each test one rule. kAlpha has a consolidated account, so its
  // amounts appear under kSuperior. The finance body's 8.00 of 5 March is later than 4 March, the
  // last date here up to today, and is left out; the 50.00 of 20 March does not move that limit,
  // since it is after today.
  post(here, {{"dv", "2024-03-03"}, {"sumst", "3.00"}, {"rasdd1", kCode1}, {"nrs", kGamma}});
  post(here, {{"dv", "2024-03-03"}, {"sumst", "4.00"}, {"rasdd1", kCode2}, {"nrs", kAlpha}});
  post(here, {{"dv", "2024-03-04"}, {"sumst", "1.00"}, {"rasdd", kCode2}, {"nrs", kAlpha}});
  post(here, {{"dv", "2024-03-20"}, {"sumst", "50.00"}, {"rasdd1", kCode1}});  // after today
  post(there, {{"dv", "2024-03-04"}, {"sumst", "2.00"}, {"rasdd", kCode2}, {"nrs", kAlpha}});
  post(there, {{"dv", "2024-03-05"}, {"sumst", "8.00"}, {"rasdd1", kCode1}});  // after the latest date here
  post(there, {{"dv", "2024-03-01"}, {"sumst", "6.00"}, {"rasdd1", kCode3}});  // a code only there
  const QByteArray before = QCryptographicHash::hash(
      [&] { QFile x(other.dir.file("td01.dbf")); x.open(QIODevice::ReadOnly); return x.readAll(); }(), QCryptographicHash::Sha1);
  Scope s = st.base();
  const auto rows = sprdox::control(s, there, QDate(2024, 3, 10));
  QStringList text;
  for (const auto& r : rows)
    text << QStringList{r.rasd, r.nrs.trimmed(), r.im, r.deb.toString(2), r.debuf.toString(2), r.kre.toString(2),
                        r.kreuf.toString(2)}.join(u'|');
  // The amounts are receipts here, receipts there, refunds here, refunds there. By code: 10.00 +
  // 3.00 = 13.00 against 10.00, and 4.00 against nothing with refunds of 1.00 against 2.00. All
  // together 13.00 + 4.00 = 17.00. kCode3, found only in the other database, gets no row.
  EXPECT_EQ(text, (QStringList{
                      QStringLiteral("%1|%2|Бета|10.00|10.00|0.00|0.00").arg(kCode1, kBeta),
                      QStringLiteral("%1|%2|Гамма|3.00|0.00|0.00|0.00").arg(kCode1, kGamma),
                      QStringLiteral("%1|%2|ГРБС полное|4.00|0.00|1.00|2.00").arg(kCode2, kSuperior),
                      QStringLiteral("%1|Итого|НДФЛ|13.00|10.00|0.00|0.00").arg(kCode1),
                      QStringLiteral("%1|Итого|НДФЛ 2|4.00|0.00|1.00|2.00").arg(kCode2),
                      QStringLiteral("|Всего||17.00|10.00|1.00|2.00"),
                  }));
  const QByteArray after = QCryptographicHash::hash(
      [&] { QFile x(other.dir.file("td01.dbf")); x.open(QIODevice::ReadOnly); return x.readAll(); }(), QCryptographicHash::Sha1);
  EXPECT_EQ(before, after);
  // No other database: the finance-body columns stay 0; one code gives no "Всего ".
  s.rdv = QDate(2024, 3, 2);
  // The chosen day, 2 March, leaves one posting of 10.00 and so one code, which is why its
  // subtotal is the last row.
  const auto alone = sprdox::control(s, QString(), QDate(2024, 3, 10));
  ASSERT_FALSE(alone.empty());
  EXPECT_EQ(alone.back().nrs, QStringLiteral("Итого "));
  for (const auto& r : alone) EXPECT_TRUE(r.debuf.isZero() && r.kreuf.isZero());
  EXPECT_EQ(sprdox::controlTitle(s), QStringLiteral("Контрольная ведомость за 02.03.2024 г."));
}

TEST(RevenueCard, LevelTotalsSidesAndNet) {
  // Each letter zeroes other digits of 1 01 02010 01 1000 110. A keeps 1 01 02 and the last 110, B
  // keeps the 01 in the middle as well, C keeps 1 01 and 110, D only 1 01, and E only the first
  // digit.
  EXPECT_EQ(kartdox::levelCode(QStringLiteral("10102010011000110"), 'A'), QStringLiteral("10102000000000110"));
  EXPECT_EQ(kartdox::levelCode(QStringLiteral("10102010011000110"), 'B'), QStringLiteral("10102000010000110"));
  EXPECT_EQ(kartdox::levelCode(QStringLiteral("10102010011000110"), 'C'), QStringLiteral("10100000000000110"));
  EXPECT_EQ(kartdox::levelCode(QStringLiteral("10102010011000110"), 'D'), QStringLiteral("10100000000000000"));
  EXPECT_EQ(kartdox::levelCode(QStringLiteral("10102010011000110"), 'E'), QStringLiteral("10000000000000000"));
  // Runs the same postings twice. Without the row for level A in tsp2n the card falls back to
  // level C, so just one of the two appears; B, D and E come out both times.
  for (bool aMissing : {false, true}) {
    SCOPED_TRACE(aMissing ? "an A code missing from tsp2n" : "every A code listed");
    Station st;
    shell::ff_rasdd = QStringLiteral("9 99 99999 99 9999 999");
    const QString f = st.db.dir.path();
    if (aMissing)
      classifier(f, {{"18210102010011000110", "", "1", "НДФЛ"}, {"00010102000010000110", "", "1", "B"},
                     {"00010100000000000000", "", "1", "D"}, {"00010000000000000000", "", "1", "E"},
                     {"00010100000000000110", "", "1", "C"}});
    else
      classifier(f, {{"18210102010011000110", "", "1", "НДФЛ"}, {"00010102000000000110", "", "1", "A"},
                     {"00010102000010000110", "", "1", "B"}, {"00010100000000000000", "", "1", "D"},
                     {"00010000000000000000", "", "1", "E"}, {"00010100000000000110", "", "1", "C"}});
    // Credits of 40 (receipt), a debit of 40 (refund), a posting between two 40 accounts, and
    // earlier months; a code missing from tsp2n counts in "Всего" only.
    post(f, {{"dv", "2024-03-05"}, {"nd", "1202115100"}, {"nk", "1401100000"}, {"sumst", "10.00"}, {"rasdd1", kCode1}});
    // The refund is dated the day before the chosen one, so it counts in the month but not in the
    // day.
    post(f, {{"dv", "2024-03-04"}, {"nd", "1401100000"}, {"nk", "1202115100"}, {"sumst", "3.00"}, {"rasdd", kCode1}});
    // Both accounts are 40, so this one posting adds 1.00 to the debits and 1.00 to the credits.
    post(f, {{"dv", "2024-03-05"}, {"nd", "1401100000"}, {"nk", "1402100000"}, {"sumst", "1.00"}, {"rasdd1", kCode1}});
    // Of the month before: it enters the credits of the year and the opening balance, 0 − 20.00 =
    // −20.00, but not the month.
    post(f, {{"dv", "2024-02-01"}, {"nd", "1202115100"}, {"nk", "1401100000"}, {"sumst", "20.00"}, {"rasdd1", kCode1}});
    post(f, {{"dv", "2024-03-06"}, {"nd", "1202115100"}, {"nk", "1401100000"}, {"sumst", "500.00"}, {"rasdd1", kCode1}});  // after the date
    post(f, {{"dv", "2024-03-05"}, {"nd", "1202115100"}, {"nk", "1401100000"}, {"sumst", "7.00"}, {"rasdd1", kCode2}});
    post(f, {{"dv", "2024-03-05"}, {"nd", "1202115100"}, {"nk", "1101100000"}, {"sumst", "9.00"}, {"rasdd1", kCode1}});  // no 40
    Scope s = st.base();
    s.rdv = QDate(2024, 3, 5);
    const auto rows = kartdox::compute(s, false);
    // Code 1: debits 3 + 1 = 4 (month 4, day 1), credits 10 + 1 + 20 = 31 (month 11, day 11).
    const QString detail = QStringLiteral("4.00|31.00|-20.00|4.00|11.00|1.00|11.00|-27.00");
    // The closing balance is the opening balance plus the month's debits less its credits: −20.00
    // + 4.00 − 11.00 = −27.00 for the code. The 7.00 of the unlisted code joins only here: 31.00 +
    // 7.00 = 38.00 for the year, 11.00 + 7.00 = 18.00 for the month and the day, and −27.00 − 7.00
    // = −34.00 at the end.
    const QString all = QStringLiteral("4.00|38.00|-20.00|4.00|18.00|1.00|18.00|-34.00");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().bk, QStringLiteral("Всего"));
    EXPECT_EQ(rows.back().rk, QStringLiteral("000"));
    EXPECT_EQ(QStringList({rows.back().debg.toString(2), rows.back().kreg.toString(2), rows.back().ost1.toString(2),
                           rows.back().debm.toString(2), rows.back().krem.toString(2), rows.back().debd.toString(2),
                           rows.back().kred.toString(2), rows.back().ost2.toString(2)})
                  .join(u'|'),
              all);
    // Keyed by name, which works because the fixture gives every level its own letter as a name;
    // rows with equal names would overwrite each other.
    std::map<QString, QString> byName;
    for (const auto& r : rows) byName[r.im] = r.rk + u'|' + r.bk + u'|' + r.debg.toString(2) + u'|' + r.kreg.toString(2) + u'|' +
                                              r.ost1.toString(2) + u'|' + r.debm.toString(2) + u'|' + r.krem.toString(2) + u'|' +
                                              r.debd.toString(2) + u'|' + r.kred.toString(2) + u'|' + r.ost2.toString(2);
    EXPECT_EQ(byName[QStringLiteral("НДФЛ")], QStringLiteral("182|1 01 02010 01 1000 110|") + detail);
    EXPECT_EQ(byName.count(QStringLiteral("A")), aMissing ? 0u : 1u);
    EXPECT_EQ(byName.count(QStringLiteral("C")), aMissing ? 1u : 0u);
    for (const char* level : {"B", "D", "E"}) EXPECT_EQ(byName.count(QString::fromLatin1(level)), 1u) << level;
  }
}

TEST(RevenueCard, NamesClassificationAndPeriodWithoutDate) {
  Station st;
  shell::ff_rasdd = QStringLiteral("9 99 99999 99 9999 999");
  const QString f = st.db.dir.path();
  // Code 1 on two rows of different kinds of funds; code 2 has no row of its own administrator
  // but a row "000"; under "000" code 1 has no row and takes the first of its five positions.
  classifier(f, {{"18210102010011000110", "07", "2", "НДФЛ вид 2"}, {"18210102010011000110", "07", "1", "НДФЛ вид 1"},
                 {"18210102010011000110", "", "1", "НДФЛ"}, {"00010102010012000110", "", "1", "НДФЛ 2 общий"},
                 {"18210102010012000110", "05", "1", ""}, {"00010102000000000110", "", "1", "Доходы A"}});
  post(f, {{"dv", "2024-03-05"}, {"nd", "1202115100"}, {"nk", "1401100000"}, {"sumst", "10.00"}, {"rasdd1", kCode1}, {"dkd1", "07"}});
  post(f, {{"dv", "2024-02-05"}, {"nd", "1202115100"}, {"nk", "1401100000"}, {"sumst", "4.00"}, {"rasdd1", kCode2}});
  // A listed code whose postings touch no "40" account: all its amounts zero, no row.
  post(f, {{"dv", "2024-03-05"}, {"nd", "1202115100"}, {"nk", "1101100000"}, {"sumst", "8.00"}, {"rasdd1", kCode3}});
  {
    // Appended in a block of its own, so that the exclusively opened table is closed before
    // compute() reads it. The row lists kCode3, whose only posting touches no account 40: a listed
    // code with zero amounts must still give no row.
    auto t = DbfTable::open(QDir(f).filePath(QStringLiteral("tsp2n.dbf")), OpenMode::Exclusive);
    DbfRecord r = t->blank();
    r.set("rasd", QString::fromLatin1(kCode3));
    r.set("im", QStringLiteral("Без оборотов"));
    t->append(r);
  }
  Scope s = st.base();
  s.asvadm = true;
  // dopd 1: one row of code 1 with classification 07 named from the first key ("1" before "2"),
  // and the code's total over classified rows.
  auto rows = kartdox::compute(s, true);
  int code1 = 0;
  for (const auto& r : rows) {
    if (r.bk != QStringLiteral("1 01 02010 01 1000 110")) continue;
    ++code1;
    if (r.dkd == u"07") {
      // In the fixture the row of kind 2 stands before that of kind 1, so this name shows that the
      // key decides and not the position in the file.
      EXPECT_EQ(r.im, QStringLiteral("НДФЛ вид 1"));
      EXPECT_EQ(r.rk, QStringLiteral("182"));
      EXPECT_TRUE(r.bk1.isEmpty());
    } else {
      EXPECT_EQ(r.bk1, QStringLiteral("Всего"));
      EXPECT_TRUE(r.rk.isEmpty());
      EXPECT_EQ(r.kreg.toString(2), QStringLiteral("10.00"));
    }
    // Without a date the day columns are zero.
    EXPECT_TRUE(r.kred.isZero());
    // Without a date the month is still March, as the title below shows, so the month column holds
    // the 10.00 although the day columns are zero.
    EXPECT_EQ(r.krem.toString(2), QStringLiteral("10.00"));
  }
  EXPECT_EQ(code1, 2);
  for (const auto& r : rows) EXPECT_NE(r.im, QStringLiteral("Без оборотов"));
  // dopd 0 and no administrator flag: everything under "000" (shown blank), the rows named from
  // the "000" row or the first row of the same five positions.
  s.asvadm = false;
  rows = kartdox::compute(s, false);
  std::map<QString, QString> names;
  for (const auto& r : rows) {
    EXPECT_TRUE(r.dkd.isEmpty());
    names[r.bk + u'|' + r.rk] = r.im;
  }
  EXPECT_EQ(names[QStringLiteral("1 01 02010 01 2000 110|")], QStringLiteral("НДФЛ 2 общий"));
  EXPECT_EQ(names[QStringLiteral("1 01 02000 00 0000 110|")], QStringLiteral("Доходы A"));
  // Code 1 has rows only under 182, so under 000 its name comes from the first row that shares
  // 10102: 00010102000000000110, "Доходы A", sorts before 00010102010012000110.
  EXPECT_EQ(names[QStringLiteral("1 01 02010 01 1000 110|")], QStringLiteral("Доходы A"));
  EXPECT_EQ(kartdox::title(s), QStringLiteral("Карточка доходов бюджета  с начала года по МАРТ месяц"));
  s.rdv = QDate(2024, 3, 5);
  EXPECT_EQ(kartdox::title(s), QStringLiteral("Карточка доходов бюджета  на 05.03.2024 г."));
}

TEST(PaymentOrders, RefundsFirstNumberedAndTotalled) {
  RevenueStation st;
  const QString f = st.folder();
  const char* payer = "40702810000000000123ООО Плательщик";
  post(f, {{"dv", "2024-03-05"}, {"sumst", "10.00"}, {"rasdd1", kCode1}, {"nd0", "12"}, {"dd0", "2024-03-04"}, {"pri_plat", payer}, {"pri", "налог"}});
  post(f, {{"dv", "2024-03-05"}, {"sumst", "10.00"}, {"rasdd", kCode2}, {"nd0", "12"}, {"nrs", kGamma}});
  // Holds a code on both sides and so gives two rows, −3.00 as a refund and 3.00 as a receipt.
  post(f, {{"dv", "2024-03-05"}, {"sumst", "3.00"}, {"rasdd", kCode2}, {"rasdd1", kCode1}, {"nd0", "13"}});
  post(f, {{"dv", "2024-03-05"}, {"sumst", "50.00"}, {"rasdd1", kCode1}, {"nrs", kMissing}});  // not in bsporg1
  post(f, {{"dv", "2024-03-05"}, {"sumst", "0.50"}, {"rasdd1", kCode1}, {"nrs", kSuperior}, {"nd0", "14"}});
  post(f, {{"dv", "2024-03-05"}, {"sumst", "50.00"}, {"rasdd1", kCode1}, {"chet", "03231643706100009999"}});
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  s.rnbank = QStringLiteral("001");  // a bank alone lists every account
  // Refunds come first with a minus sign, then receipts, numbered through from 1 to 6; the closing
  // row has number 0. The sum is −10.00 − 3.00 + 10.00 + 3.00 + 0.50 + 50.00 = 50.50. The 50.00 of
  // the counterparty not found in bsporg1 is left out; the 50.00 that counts is booked on another
  // account.
  auto rows = reepp::compute(s);
  QStringList text;
  for (const auto& r : rows)
    text << QStringList{QString::number(r.npp), r.nd0, r.sumst.toString(2), r.kbk, r.rasch, r.pri_plat, r.org}.join(u'|');
  EXPECT_EQ(text, (QStringList{QStringLiteral("1|12|-10.00|%1|||").arg(kCode2), QStringLiteral("2|13|-3.00|%1|||").arg(kCode2),
                               QStringLiteral("3|12|10.00|%1|40702810000000000123|ООО Плательщик|").arg(kCode1),
                               QStringLiteral("4|13|3.00|%1|||").arg(kCode1),
                               QStringLiteral("5|14|0.50|%1|||ГРБС полное").arg(kCode1),
                               QStringLiteral("6||50.00|%1|||").arg(kCode1), QStringLiteral("0|Всего |50.50||||")}));
  EXPECT_EQ(rows[2].dd0, QStringLiteral("04/03/2024"));
  // q49 as an independent reader sees it: the payer's account and name, the purpose and the
  // date as the rows hold them, the total numbered 0.
  reepp::writeRegister(st.ws.file("q49.dbf"), rows);
  // dbfread is a separate DBF reader, so an error that the program's own writer and reader shared
  // would show here. Strict decoding turns a wrong byte in a cp1251 text into a failure. Amounts
  // come back as Python numbers, which is why 10.00 is printed as 10.0.
  const auto back = orve::test::runPython(
      QStringLiteral("import sys, dbfread\n"
                     "for r in dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict'):\n"
                     "  print('|'.join(str(r[f]).strip() for f in ('NPP','ND0','DD0','SUMST','RASCH','PRI_PLAT','ORG','NRS','KBK','PRI')))\n"),
      {st.ws.file("q49.dbf")});
  ASSERT_EQ(back.exitCode, 0) << back.err.toStdString();
  const QStringList q49 = back.out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(q49.size(), 7);
  EXPECT_EQ(q49[2], QStringLiteral("3|12|04/03/2024|10.0|40702810000000000123|ООО Плательщик||%1|%2|налог").arg(kBeta, kCode1));
  EXPECT_EQ(q49[4], QStringLiteral("5|14||0.5|||ГРБС полное|%1|%2|").arg(kSuperior, kCode1));
  EXPECT_EQ(q49[6], QStringLiteral("0|Всего||50.5||||||"));
  // With an account chosen the posting of 50.00 on 03231643706100009999 falls away: 50.50 − 50.00
  // = 0.50.
  s.rchet = QStringLiteral("03231643706100006600");
  rows = reepp::compute(s);
  EXPECT_EQ(rows.back().sumst.toString(2), QStringLiteral("0.50"));
  EXPECT_EQ(reepp::accountPart(s), QStringLiteral(" по счету 03231643706100006600001"));
  EXPECT_EQ(reepp::periodPart(s), QStringLiteral(" за 05.03.2024 г."));
  s.rdv = QDate();
  EXPECT_EQ(reepp::periodPart(s), QStringLiteral(" с начала года по МАРТ месяц"));
}

TEST(AccountingCertificate, JusticeNonCashAndDateWords) {
  RevenueStation st;
  const QString f = st.folder();
  post(f, {{"dv", "2024-03-05"}, {"nd", "1401100000"}, {"nk", "1202115100"}, {"sumst", "1.00"}, {"nd0", "1"}});
  post(f, {{"dv", "2024-03-05"}, {"nd", "1202110000"}, {"nk", "1401100000"}, {"sumst", "2.00"}, {"nd0", "2"}});   // cash 20211
  post(f, {{"dv", "2024-03-05"}, {"nd", "1202119000"}, {"nk", "1401100000"}, {"sumst", "3.00"}, {"nd0", "3"}});   // 20211 too
  post(f, {{"dv", "2024-03-05"}, {"nd", "1202100000"}, {"nk", "1401100000"}, {"sumst", "4.00"}, {"nd0", "4"}});   // 20210: not listed
  post(f, {{"dv", "2024-03-05"}, {"nd", "1401100000"}, {"nk", "1202115100"}, {"sumst", "5.00"}, {"nd0", "5"}, {"nrs", kMissing}});
  post(f, {{"dv", "2024-03-05"}, {"nd", "1401100000"}, {"nk", "1202115100"}, {"sumst", "6.00"}, {"nd0", "6"}, {"nrs", kMinus}});
  post(f, {{"dv", "2024-03-06"}, {"nd", "1401100000"}, {"nk", "1202115100"}, {"sumst", "7.00"}, {"nd0", "7"}});
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  auto numbers = [](const std::vector<f833::Row>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.nd0.trimmed();
    return out.join(u',');
  };
  // The first flag chooses the justice institutions, here the posting with kMinus, and without it
  // that posting is left out. The second keeps only postings that touch no cash account: the other
  // four each have 20211 on one side. A counterparty not found in bsporg1 stays listed, unlike in
  // the register of payment orders.
  EXPECT_EQ(numbers(f833::compute(s, false, false)), QStringLiteral("1,2,3,4,5"));
  EXPECT_EQ(numbers(f833::compute(s, false, true)), QStringLiteral("4"));  // the others touch 20211
  EXPECT_EQ(numbers(f833::compute(s, true, false)), QStringLiteral("6"));
  s.rdv = QDate();
  EXPECT_EQ(numbers(f833::compute(s, false, false)), QStringLiteral("1,2,3,4,5,7"));
  EXPECT_EQ(f833::dateWords(QDate(2024, 3, 5), 2024), QStringLiteral(" 5 марта 2024 г."));
  // The day takes two places, so a single digit gets a blank in front: " 5" but "15".
  EXPECT_EQ(f833::dateWords(QDate(2024, 3, 15), 2024), QStringLiteral("15 марта 2024 г."));
  EXPECT_TRUE(f833::dateWords(QDate(), 2024).isEmpty());
  for (const char* a : {"1202110000", "1202120000", "1210020000", "1304050000", "1201110000", "1201350000"})
    EXPECT_TRUE(f833::cashAccount(QString::fromLatin1(a))) << a;
  // The five digits after the first one decide: 1202110000 gives 20211, a cash account, 1202100000
  // gives 20210, which is not. In 2021100000 the digits 20211 stand one place too early, and an
  // empty account is not cash either.
  for (const char* a : {"1202100000", "1202130000", "2021100000", ""}) EXPECT_FALSE(f833::cashAccount(QString::fromLatin1(a))) << a;
}

// The statements tied to td01 over 20,000 generated postings (kopeck amounts, units 1 and 2,
// deleted ones, counterparties not counted), the expectations in integer kopecks.
TEST(RevenueStatements, TieOutWithTheirPostings) {
  Station st;
  shell::ff_rasdd = QStringLiteral("9 99 99999 99 9999 999");
  const QString f = st.db.dir.path();
  const char* const codes[] = {kCode1, kCode2, kCode3};
  classifier(f, {{kCode1, "", "1", "1"}, {kCode2, "", "1", "2"}});  // kCode3 missing
  const char* const orgs[] = {kAlpha, kBeta, kGamma, kMinus, kMissing};
  std::map<QString, int64_t> receipts, refunds;  // certificate by code (× edizm)
  int64_t register_ = 0, debg = 0, kreg = 0, debm = 0, krem = 0, debd = 0, kred = 0;
  // A fixed seed gives the same postings on each run, so a failure can be repeated. Adding or
  // moving a draw changes the postings after it, but the checks still hold, since the expectations
  // are summed from the same draws.
  QRandomGenerator rng(20240305);
  {
    auto td = st.db.openPostings();
    for (int i = 0; i < 20000; ++i) {
      DbfRecord r = td->blank();
      // Days stop at 28 so that every month has them. Postings of April are meant to be left out,
      // as the statements run up to March.
      const QDate dv(2024, 1 + int(rng.bounded(4)), 1 + int(rng.bounded(28)));
      const int side = int(rng.bounded(3));  // 0 credit code, 1 debit code, 2 both
      const QString code = QString::fromLatin1(codes[rng.bounded(3)]);
      const char* org = orgs[rng.bounded(5)];
      const bool deleted = rng.bounded(20) == 0;
      const int edizm = 1 + int(rng.bounded(2));
      // From −4000.00 to 15999.99 in kopecks, so negative amounts are summed too. Integers keep
      // the expectation free of rounding and independent of the arithmetic of Decimal.
      const int64_t kop = int64_t(rng.bounded(2000000)) - 400000;
      const bool nd40 = rng.bounded(2) == 0, nk40 = rng.bounded(2) == 0;
      r.set("dv", dv);
      r.set("nd", QString::fromLatin1(nd40 ? "1401100000" : "1202115100"));
      r.set("nk", QString::fromLatin1(nk40 ? "1402100000" : "1101100000"));
      r.set("nrs", QString::fromLatin1(org));
      r.set("nomb", QStringLiteral("001"));
      r.set("chet", QStringLiteral("03231643706100006600"));
      r.set("nbank", QStringLiteral("001"));
      r.set("edizm", Decimal::fromInt(edizm));
      r.set("sumst", Decimal::fromInt(kop, 2));
      if (side != 1) r.set("rasdd1", code);
      if (side != 0) r.set("rasdd", code);
      if (deleted) r.setDeleted(true);
      td->append(r);
      const bool counted = !deleted && org != kMinus && org != kMissing && dv.month() <= 3;
      if (!counted) continue;
      const QString shown = shownRevenue(code.mid(3));
      // A posting with a code on both sides enters the card once for each of them, so its amount
      // counts twice there.
      const int takes = side == 2 ? 2 : 1;
      // The three statements weigh a posting differently: the certificate multiplies by the units,
      // so 2.50 in units of 2 counts 5.00; the register takes the bare amount and subtracts
      // refunds, so a posting with both codes adds nothing to it; the card, below, uses the bare
      // amount too.
      if (side != 1) receipts[shown] += kop * edizm, register_ += kop;
      if (side != 0) refunds[shown] += kop * edizm, register_ -= kop;
      const int64_t k = kop * takes;
      if (nd40) debg += k, debm += dv.month() == 3 ? k : 0;
      if (nk40) kreg += k, krem += dv.month() == 3 ? k : 0;
      Q_UNUSED(debd);
      Q_UNUSED(kred);
    }
  }
  Scope s = st.base();
  s.asvadm = false;
  const auto cert = sprdox::certificate(s, false);
  bool refundPart = false;
  int checked = 0;
  for (const auto& r : cert) {
    // The rows come as receipts, their subtotal, then refunds. Passing the subtotal switches the
    // comparison from one map to the other. The totals have an empty code and are skipped.
    if (r.im == QStringLiteral("И Т О Г О  ПОСТУПИЛО")) refundPart = true;
    if (r.rasd.isEmpty()) continue;
    EXPECT_EQ(r.doxod, Decimal::fromInt((refundPart ? refunds : receipts)[r.rasd], 2)) << r.rasd.toStdString();
    ++checked;
  }
  // Three codes in two parts. That includes kCode3, which tsp2n does not list: the certificate
  // still shows it. The count also proves that the loop compared something.
  EXPECT_EQ(checked, 6);
  EXPECT_EQ(reepp::compute(s).back().sumst, Decimal::fromInt(register_, 2));
  const auto card = kartdox::compute(s, false);
  const auto& all = card.back();
  EXPECT_EQ(all.bk, QStringLiteral("Всего"));
  EXPECT_EQ(all.debg, Decimal::fromInt(debg, 2));
  EXPECT_EQ(all.kreg, Decimal::fromInt(kreg, 2));
  EXPECT_EQ(all.debm, Decimal::fromInt(debm, 2));
  EXPECT_EQ(all.krem, Decimal::fromInt(krem, 2));
  EXPECT_TRUE(all.debd.isZero() && all.kred.isZero());
}

// Both halves of a click at the centre of the widget, for the left or the right button. They are
// delivered directly, without the event queue, so the checks may follow the call.
void click(QWidget* w, Qt::MouseButton button) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

TEST(RevenueStatements, ButtonsOpenTheirBrowsesAndForms) {
  RevenueStation st;
  const QString f = st.folder();
  // Three postings that the statements tell apart: 77 is a receipt with 1202115100, 78 a refund
  // with kMinus, 79 a refund with no cash account. The certificate counts 77 and 79, hence 1234.56
  // − 4.00 = 1230.56 in print; the justice list takes 78 alone.
  post(f, {{"dv", "2024-03-05"}, {"nd", "1202115100"}, {"nk", "1401100000"}, {"sumst", "1234.56"}, {"rasdd1", kCode1}, {"dkd1", "07"},
           {"nd0", "77"}, {"pri_plat", "40702810000000000123ООО Плательщик"}});
  post(f, {{"dv", "2024-03-05"}, {"nd", "1401100000"}, {"nk", "1202115100"}, {"sumst", "34.56"}, {"rasdd", kCode1}, {"nd0", "78"},
           {"nrs", kMinus}});
  post(f, {{"dv", "2024-03-05"}, {"nd", "1401100000"}, {"nk", "1205110000"}, {"sumst", "4.00"}, {"rasdd", kCode2}, {"nd0", "79"}});
  auto main = std::make_unique<ui::MainWindow>();
  marchSession();
  statement::asvadm = 0;
  statement::dopd = 0;
  // Fixes the day taken as today. The source is global, so it is taken back at the end of the
  // test.
  statement::setTodaySource([] { return QDate(2024, 3, 10); });
  auto* panel = new ReportsPanel(main.get());
  connectRevenueButtons(*panel);
  main->show();
  panel->show();
  panel->adjustSize();
  struct Seen {
    QString name, title;
    QStringList members, rows, headers;
    bool pressed = false;
  } seen;
  auto watch = [&] {
    seen = {};
    nextBrowseOpened() = [&](ui::BrowseWindow& w) {
      seen.name = w.objectName();
      for (int c = 0; c < w.model().columnCount(); ++c) seen.headers << w.model().headerOf(c);
      seen.title = w.title();
      if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) seen.members = bar->visibleMembers();
      for (int r = 0; r < w.model().rowCount(); ++r) seen.rows << w.model().displayText(r, 0).trimmed();
      seen.pressed = panel->value() != 0;
      w.end(ui::key::Esc);
    };
  };
  // Button 1 without contracts: the certificate, either click.
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
    watch();
    click(panel->button(1), b);
    EXPECT_EQ(seen.name, QStringLiteral("sprdox"));
    EXPECT_TRUE(seen.pressed);
    EXPECT_EQ(panel->value(), 0);
  }
  EXPECT_EQ(seen.title, QStringLiteral("Справка о доходах за 05.03.2024 г."));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("spravka"));
  EXPECT_EQ(shell::basa.get(), QStringLiteral("q23.dbf"));
  QString text = printed(st, QStringLiteral("spravka"));
  for (const char* want : {"1 234.56", "ПОСТУПИЛО", "ДОХОДОВ", "1 230.56", "1 01 02010 01 2000 110"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << text.toStdString();
  // With the classification: spravka1.
  statement::dopd = 1;
  watch();
  click(panel->button(1), Qt::LeftButton);
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("spravka1"));
  EXPECT_TRUE(printed(st, QStringLiteral("spravka1")).contains(QStringLiteral("07")));
  // With contracts: the control statement; the missing finance-body folder opens the chooser,
  // cancelled; the print button hidden; dopd on afterwards.
  shell::rodiplata = 1;
  statement::dopd = 0;
  panel->refresh();
  EXPECT_EQ(panel->button(1)->text(), QStringLiteral("Контрольная ведомость"));
  st.ui.cancel();
  watch();
  click(panel->button(1), Qt::LeftButton);
  EXPECT_EQ(seen.name, QStringLiteral("sprpla"));
  EXPECT_FALSE(seen.members.contains(QStringLiteral("bcprintbutton1")));
  EXPECT_EQ(statement::dopd.get(), 1);
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("sprplat"));
  bool chooser = false;
  for (const auto& x : st.ui.shown())
    if (x.title == u"Выбрать") chooser = true;
  EXPECT_TRUE(chooser);
  EXPECT_EQ(st.rows(QStringLiteral("q21"), {"nrs", "deb", "debuf"}).first(), QStringLiteral("%1|1234.56|0.00").arg(kBeta));
  text = printed(st, QStringLiteral("sprplat"));
  EXPECT_TRUE(text.contains(QStringLiteral("Итого"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("1 234.56"))) << text.toStdString();
  // Button 4: the card, following dopd, in the editable browse.
  watch();
  // dopd is 1 here without being set just before: the control statement left it on. That is why
  // the form is dkniga1; with dopd at 0 further down it is dkniga2.
  click(panel->button(4), Qt::LeftButton);
  EXPECT_EQ(seen.name, QStringLiteral("kd"));
  // Headed in words, the day's turnovers too, whatever the caption dictionary lacks.
  for (const char* w : {"Дебет за день", "Кредит за день", "Дебет за месяц", "Остаток на дату"})
    EXPECT_TRUE(seen.headers.contains(QString::fromUtf8(w))) << w << " " << seen.headers.join(u'|').toStdString();
  for (const char* raw : {"debd", "kred", "debg", "rk", "bk", "im"})
    EXPECT_FALSE(seen.headers.contains(QString::fromLatin1(raw), Qt::CaseInsensitive)) << raw;
  EXPECT_EQ(seen.title, QStringLiteral("Карточка доходов бюджета  на 05.03.2024 г."));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("dkniga1"));
  EXPECT_EQ(shell::basa.get(), QStringLiteral("q03.dbf"));
  EXPECT_EQ(books::kdr.get(), QDate(2024, 3, 5));
  EXPECT_EQ(shell::expcodes::itt.get(), QStringLiteral("Всего"));
  EXPECT_EQ(Var<QString>("itt1").get(), QStringLiteral("000"));
  EXPECT_EQ(books::m2.get(), QStringLiteral("МАРТ"));
  EXPECT_FALSE(seen.members.contains(QStringLiteral("bcsavebutton1")));
  text = printed(st, QStringLiteral("dkniga1"));
  EXPECT_TRUE(text.contains(QStringLiteral("Всего"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("1 234.56"))) << text.toStdString();
  // No F1 in the card: a choice left by an earlier browse, F1 on a code and on an amount open
  // nothing and say nothing; the card stays open with its rows.
  {
    shell::otkrdoku = QStringLiteral("F1");
    // A value of −1 shows a hook that never ran. Equal depths would pass then, but the check that
    // rowsBefore is above 0 would not.
    int depthBefore = -1, depthAfter = -1, rowsBefore = -1, rowsAfter = -1;
    bool endedByF1 = false;
    QString otkrdokuOpen;
    st.ui.clear();
    nextBrowseOpened() = [&](ui::BrowseWindow& w) {
      QObject::connect(&w, &ui::BrowseWindow::finished, &w, [&endedByF1] { endedByF1 = true; });
      otkrdokuOpen = shell::otkrdoku.get();
      depthBefore = main->workingAreaDepth();
      rowsBefore = w.model().rowCount();
      for (const char* field : {"bk", "debd"}) {
        w.setCurrent(0, w.model().columnOfField(QString::fromLatin1(field)));
        ui::pressKey(&w.view(), Qt::Key_F1);
      }
      depthAfter = main->workingAreaDepth();
      rowsAfter = w.model().rowCount();
      // Taken before end(), which itself makes the browse finish and would set endedByF1.
      // Restoring it afterwards leaves only what F1 did.
      const bool ended = endedByF1;
      w.end(ui::key::Esc);
      endedByF1 = ended;
    };
    click(panel->button(4), Qt::LeftButton);
    EXPECT_EQ(depthAfter, depthBefore);
    EXPECT_GT(rowsBefore, 0);
    EXPECT_EQ(rowsAfter, rowsBefore);
    EXPECT_FALSE(endedByF1);
    EXPECT_TRUE(otkrdokuOpen.isEmpty()) << otkrdokuOpen.toStdString();
    EXPECT_TRUE(st.ui.texts().isEmpty()) << st.ui.texts().join(u'|').toStdString();
  }
  statement::dopd = 0;
  watch();
  click(panel->button(4), Qt::LeftButton);
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("dkniga2"));
  EXPECT_TRUE(printed(st, QStringLiteral("dkniga2")).contains(QStringLiteral("1 01 02010 01 1000 110")));
  // Button 10: the register, refunds first.
  watch();
  click(panel->button(10), Qt::LeftButton);
  EXPECT_EQ(seen.name, QStringLiteral("reepp"));
  // Two numbered rows and the total with 0: the refund 79, then the receipt 77. The posting with
  // kMinus is not listed.
  EXPECT_EQ(seen.rows, (QStringList{"1", "2", "0"}));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("reepp6.xlt"));
  EXPECT_EQ(seen.title, QStringLiteral("Реестр платежных поручений  за 05.03.2024 г."));
  EXPECT_EQ(books::m3.get(), QStringLiteral(" за 05.03.2024 г."));
  EXPECT_EQ(panel->value(), 0);
  // Button 11: a right click lists the justice institutions only; "НДН" is read at the click.
  watch();
  click(panel->button(11), Qt::RightButton);
  EXPECT_EQ(seen.name, QStringLiteral("i833"));
  EXPECT_EQ(seen.title, QStringLiteral("за  5 марта 2024 г."));
  EXPECT_FALSE(seen.members.contains(QStringLiteral("bcexlbutton1")));
  EXPECT_EQ(st.rows(QStringLiteral("q19"), {"nd0"}), QStringList{"78"});
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("f0504833.xlt"));
  EXPECT_EQ(f833::zagp0.get(), QStringLiteral(" 5 марта 2024 г."));
  EXPECT_EQ(books::m3.get(), QStringLiteral("марта"));
  panel->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(true);
  watch();
  click(panel->button(11), Qt::LeftButton);
  // Of the two that are not for justice, 77 touches 20211 and drops out with the check box on, so
  // 79 is left.
  EXPECT_EQ(st.rows(QStringLiteral("q19"), {"nd0"}), QStringList{"79"});
  // The today source and the hook are global, and the hook refers to local variables, so both are
  // put back before the test ends.
  statement::setTodaySource(nullptr);
  nextBrowseOpened() = nullptr;
  shell::WorkAreas::session().closeAll();
}


TEST(ControlStatement, FindsTheFinanceBodyBesideTheDatabaseAndReadsItUnchanged) {
  RevenueStation st;
  Db otherDb;
  // The folder names are what the search goes by: B2024 becomes F2024 in the same parent folder,
  // so both have to lie side by side.
  TempDir root;
  // The database "B2024" and the finance body's "F2024" beside it.
  for (const char* sub : {"B2024", "F2024"}) QDir(root.path()).mkpath(QString::fromLatin1(sub));
  for (const char* t : {"td01.dbf", "bsporg1.dbf", "tsp2n.dbf"})
    QFile::copy(st.db.dir.file(t), root.path() + QStringLiteral("/B2024/") + QString::fromLatin1(t));
  QFile::copy(otherDb.dir.file("td01.dbf"), root.file("F2024/td01.dbf"));
  QFile::copy(otherDb.dir.file("bsporg1.dbf"), root.file("F2024/bsporg1.dbf"));
  const QString here = root.file("B2024"), there = root.file("F2024");
  post(here, {{"dv", "2024-03-05"}, {"sumst", "10.00"}, {"rasdd1", kCode1}});
  post(here, {{"dv", "2024-03-05"}, {"sumst", "5.00"}, {"rasdd1", kCode1}, {"nrs", kGamma}});
  post(there, {{"dv", "2024-03-05"}, {"sumst", "10.00"}, {"rasdd1", kCode1}});
  // Reads a whole file of the finance body's folder; taken before the click and again after it, to
  // compare byte for byte.
  auto bytes = [&](const char* t) {
    QFile x(QDir(there).filePath(QString::fromLatin1(t)));
    x.open(QIODevice::ReadOnly);
    return x.readAll();
  };
  const QByteArray td01 = bytes("td01.dbf"), orgs = bytes("bsporg1.dbf");
  shell::puth = here + QLatin1Char('/');
  marchSession();
  shell::rodiplata = 1;
  statement::dopd = 0;
  auto main = std::make_unique<ui::MainWindow>();
  auto* panel = new ReportsPanel(main.get());
  connectRevenueButtons(*panel);
  main->show();
  QStringList controls;
  nextBrowseOpened() = [&](ui::BrowseWindow& w) {
    for (int r = 0; r < w.model().rowCount(); ++r) controls << w.model().displayText(r, 6).trimmed();
    w.end(ui::key::Esc);
  };
  // Opened before the click so that there is a current work area which the statement could
  // displace; the last check looks for it by name.
  shell::WorkAreas::session().open(QStringLiteral("bsporg1"), here + QStringLiteral("/bsporg1.dbf"), OpenMode::Shared);
  click(panel->button(1), Qt::LeftButton);
  // No chooser: the sibling folder is read; the identical receipt controls to 0, the other to its amount.
  EXPECT_EQ(st.ui.unscripted(), 0);
  // First row 10.00 − 10.00 = 0.00, second 5.00 − 0 = 5.00, subtotal 15.00 − 10.00 = 5.00. There
  // is one code, so no closing total follows.
  EXPECT_EQ(controls, (QStringList{"0.00", "5.00", "5.00"}));
  EXPECT_EQ(st.rows(QStringLiteral("q21"), {"nrs", "debuf"}).first(), QStringLiteral("%1|10.00").arg(kBeta));
  EXPECT_EQ(bytes("td01.dbf"), td01);
  EXPECT_EQ(bytes("bsporg1.dbf"), orgs);
  // The work area current before the click is current again.
  EXPECT_EQ(shell::WorkAreas::session().selected(), QStringLiteral("bsporg1"));
  nextBrowseOpened() = nullptr;
  shell::WorkAreas::session().closeAll();
  // rodiplata is global too; left at 1 it would keep button 1 on the control statement for
  // whatever runs next.
  shell::rodiplata = 0;
}

}  // namespace
}  // namespace orve::docreports::test
