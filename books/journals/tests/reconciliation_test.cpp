// Journal 8, the act of reconciliation with the budget department: the gates and titles, the
// sums against generated postings and payments counted in integer kopecks, the department's
// folder left as it was, and the act and its details on the choice button.
#include "books/journals/reconciliation.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <random>

#include "books/journals/frame.h"
#include "books/journals/tests/fixture.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/commands.h"
#include "shell/layouts.h"
#include "shell/brwtoolbar.h"
#include "statement/editor.h"

namespace orve::books::journals {
namespace {

// The order matters: organisations() gives the entry at index 2 the "-" mark, generate() leaves
// that entry out of the expected sums, and payments are drawn from the first two only.
const char* const kOrgs[] = {"40204810000000000001", "40204810000000000002", "40204810000000000009"};  // the last: justice
const char* const kTransfer = "00020202999050000151";

// Lays out two folders, the program's own and the department's, and records in `want` what the act
// should show. A test calls generate() once, then computeAct(), and reads the result back through
// act(). Nothing clears `want`, so a fixture serves a single generate() call.
struct ActFixture : test::PageFixture {
  orve::test::TempDir dep;
  // The fixed seed and plain remainders, instead of the library's distributions, give the same
  // rows on every run and platform. Adding or moving a draw changes all the rows after it.
  std::mt19937 rng{7};
  // Expected sums in kopecks per account, expense code and transfer code.
  struct Sums {
    // The names without a digit hold the bookkeeping side, from postings, and those ending in 1
    // the department's side, from payments. `god` covers everything up to kdr, `mes` only March,
    // the month of kdr.
    int64_t god = 0, god1 = 0, mes = 0, mes1 = 0;
  };
  // A key appears as soon as either side has a counted row, so the map's size is also the number
  // of code rows the act must have.
  std::map<std::tuple<QString, QString, QString>, Sums> want;

  // Most of these settings are program-wide variables, not members, so they are set afresh here
  // before each scenario. generate() reads kdr for its cut-off, so a test that moves the period
  // must do so before calling it.
  ActFixture() {
    shell::vvvput = dep.path();
    statement::st_ = 3;
    p_st_ = QStringLiteral(" ");
    ndr = QDate(2024, 1, 1);
    kdr = QDate(2024, 3, 31);
    shell::vvvkar = 0;
    shell::vvvobf = 0;
    shell::chet_akk = QStringLiteral("140201900");
    organisations(db.file("bsporg1.dbf"), {"Школа", "Больница", "Суд"});
    // The same accounts under other names: an act that took its names from the department's folder
    // would show these and fail the check of `pbs`.
    organisations(dep.file("bsporg1.dbf"), {"ЧУЖАЯ1", "ЧУЖАЯ2", "ЧУЖАЯ3"});
    writeFile(dep.file("bchet.dbf"), {DbfField::C("chet", 20)}, 1);
  }
  static void writeFile(const QString& path, std::vector<DbfField> f, int rows) {
    auto t = DbfTable::create(path, std::move(f));
    for (int i = 0; i < rows; ++i) t->appendBlank();
  }
  // `names` must hold three entries in the order of kOrgs, since the loop indexes it without a
  // check.
  static void organisations(const QString& path, std::vector<const char*> names) {
    auto t = DbfTable::create(path, {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("korg1", 10)});
    for (int i = 0; i < 3; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("nrs"), QString::fromLatin1(kOrgs[i]));
      r.set(QStringLiteral("nomb"), QStringLiteral("001"));
      r.set(QStringLiteral("korg"), QString::fromUtf8(names[size_t(i)]));
      r.set(QStringLiteral("korg1"), i == 2 ? QStringLiteral("-") : QString());
      t->append(r);
    }
  }
  // Account and bank number are joined without a separator, so ls(0) is "40204810000000000001001".
  // The act's column is compared with it untrimmed.
  static QString ls(int org) { return QString::fromLatin1(kOrgs[org]) + QStringLiteral("001"); }
  // The blank after "801" is part of the key, while the generated rows hold "801" and "0801" in
  // separate fields. Only `cst` varies, so each organisation has at most two expense codes.
  static QString kbk(const QString& cst) { return QStringLiteral("801 0801") + cst + QStringLiteral("244226"); }
  // kTransfer already fills its 20 characters; the padding keeps "001" in place should a shorter
  // code be used.
  static QString kod() { return QString::fromLatin1(kTransfer).leftJustified(20) + QStringLiteral("001"); }
  // Offsets run from 0 to 119, that is to 29 April 2024. Offsets 60 to 90 fall in March and 91
  // onwards after kdr, so every date filter has rows on both sides.
  QDate day() { return QDate(2024, 1, 1).addDays(int(rng() % 120)); }  // some after kdr
  // The sign is written apart because integer division loses it for small amounts: -5 / 100 is 0,
  // yet the text must be "-0.05". The remainder is padded to two digits, so 123405 gives
  // "1234.05".
  static QString money(int64_t k) {
    return (k < 0 ? QStringLiteral("-") : QString()) + QString::number(std::abs(k) / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(std::abs(k) % 100, 2, 10, QLatin1Char('0'));
  }

  // `sign` turns only the postings' expected sums; payments keep theirs. SumsAndTotals passes -1
  // for cash mode.
  void generate(int postings, int payments, int sign = 1) {
    auto td = DbfTable::create(db.file("td01.dbf"), statement::td01Fields());
    for (int i = 0; i < postings; ++i) {
      const int org = int(rng() % 3);
      const bool credit = rng() % 3 == 0;
      const QString cst = rng() % 2 ? QStringLiteral("0110011111") : QStringLiteral("0220022222");
      const QDate dv = day();
      const int64_t k = int64_t(rng() % 1000000) + 1;
      DbfRecord r = td->blank();
      // The suffix picks the credit-side fields (`rk1`, `cst1` and so on) and leaves the debit
      // ones blank, so the act has to find the code on the side that carries it.
      const QString sfx = credit ? QStringLiteral("1") : QString();
      r.set(QStringLiteral("dv"), dv);
      r.set(QStringLiteral("nrs"), QString::fromLatin1(kOrgs[org]));
      r.set(QStringLiteral("nomb"), QStringLiteral("001"));
      r.set(QStringLiteral("chet"), QStringLiteral("40201810000000000000"));
      r.set(QStringLiteral("nbank"), QStringLiteral("001"));
      r.set(QStringLiteral("nd"), QStringLiteral("130211211"));
      r.set(QStringLiteral("nk"), QStringLiteral("140201900"));
      r.set(QStringLiteral("rk") + sfx, QStringLiteral("801"));
      r.set(QStringLiteral("rasdr") + sfx, QStringLiteral("0801"));
      r.set(QStringLiteral("cst") + sfx, cst);
      r.set(QStringLiteral("cstv") + sfx, QStringLiteral("244"));
      r.set(QStringLiteral("st") + sfx, QStringLiteral("226"));
      r.set(QStringLiteral("rasddr") + sfx, QString::fromLatin1(kTransfer));
      r.set(QStringLiteral("dkdr") + sfx, QStringLiteral("001"));
      r.set(QStringLiteral("sumst"), *Decimal::parse(money(k)));
      td->append(r);
      // The row is already in the table and is only left out of `want`: the act must drop the
      // third organisation and the late dates by itself.
      if (org == 2 || dv > kdr.get()) continue;
      Sums& s = want[{ls(org), kbk(cst), kod()}];
      // A credit posting takes money back: 1500 kopecks count as -1500, and as +1500 when `sign`
      // is -1.
      const int64_t v = (credit ? -k : k) * sign;
      s.god += v;
      // Testing the month alone is enough, as later dates were skipped above and all dates lie in
      // one year.
      if (dv.month() == 3) s.mes += v;
    }
    auto bd = DbfTable::create(dep.file("bd11.dbf"),
                               {DbfField::D("dv"), DbfField::C("lich", 20), DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                                DbfField::C("rk", 3), DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3),
                                DbfField::C("pvid", 5), DbfField::C("st", 5), DbfField::C("ist", 20), DbfField::C("rasdd", 20),
                                DbfField::C("dkd", 50), DbfField::C("chet", 20), DbfField::C("nbank", 3), DbfField::C("nd", 10),
                                DbfField::C("nd0", 15), DbfField::D("dd0"), DbfField::C("vo", 3), DbfField::N("sum1", 15, 2),
                                DbfField::N("sum2", 15, 2), DbfField::N("sum3", 15, 2), DbfField::N("sum4", 15, 2),
                                DbfField::N("edizm", 10)});
    for (int i = 0; i < payments; ++i) {
      const int org = int(rng() % 2);
      // About one payment in five goes to administrator 181. These stay out of `want`, which
      // describes the setting vvvobf = 0, and give the branch check its rows.
      const bool branch = rng() % 5 == 0;
      const QString cst = rng() % 2 ? QStringLiteral("0110011111") : QStringLiteral("0220022222");
      const QDate dv = day();
      // Either part may be zero. Both `sum1` and `sum3` enter the expected payment, so 1200 and
      // 345 kopecks make 15.45.
      const int64_t a = int64_t(rng() % 100000), b = int64_t(rng() % 100000);
      DbfRecord r = bd->blank();
      r.set(QStringLiteral("dv"), dv);
      r.set(QStringLiteral("nrs"), QString::fromLatin1(kOrgs[org]));
      r.set(QStringLiteral("nomb"), QStringLiteral("001"));
      r.set(QStringLiteral("rk"), branch ? QStringLiteral("181") : QStringLiteral("801"));
      r.set(QStringLiteral("rasd"), QStringLiteral("0801"));
      r.set(QStringLiteral("cst"), cst);
      r.set(QStringLiteral("cstv"), QStringLiteral("244"));
      r.set(QStringLiteral("st"), QStringLiteral("22600"));  // a longer KOSGU than the postings'
      r.set(QStringLiteral("rasdd"), QString::fromLatin1(kTransfer));
      r.set(QStringLiteral("dkd"), QStringLiteral("001"));
      r.set(QStringLiteral("nd0"), QStringLiteral("12-3"));
      r.set(QStringLiteral("sum1"), *Decimal::parse(money(a)));
      r.set(QStringLiteral("sum3"), *Decimal::parse(money(b)));
      r.set(QStringLiteral("edizm"), Decimal::fromInt(1));
      bd->append(r);
      if (branch || dv > kdr.get()) continue;
      Sums& s = want[{ls(org), kbk(cst), kod()}];
      s.god1 += a + b;
      if (dv.month() == 3) s.mes1 += a + b;
    }
  }

  struct ActRow {
    QString pbs, ls, kod, kbk;
    Decimal god, god1, ost, mes, mes1, ostm;
  };
  // Fields are read by position, so the order here must follow the columns of q24. `ls` and `kbk`
  // stay untrimmed because the tests recognise total rows by the leading blank of `kbk`.
  std::vector<ActRow> act() {
    std::vector<ActRow> out;
    auto t = DbfTable::open(station.file("q24.dbf"), OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      out.push_back({r.text(0).trimmed(), r.text(1), r.text(2).trimmed(), r.text(3), r.number(4), r.number(5), r.number(6),
                     r.number(7), r.number(8), r.number(9)});
      return true;
    });
    return out;
  }
  // Names are hashed along with contents, in name order, so an added, removed, renamed or altered
  // file changes the result. Time stamps and subfolders do not count.
  QByteArray folderHash(const QString& dir) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString& f : QDir(dir).entryList(QDir::Files, QDir::Name)) {
      QFile file(dir + QLatin1Char('/') + f);
      file.open(QIODevice::ReadOnly);
      h.addData(f.toUtf8());
      h.addData(file.readAll());
    }
    return h.result();
  }
};

// The second argument is the number of decimals: kop(12345) is 123.45. No floating point enters
// the comparison.
Decimal kop(int64_t k) { return Decimal::fromInt(k, 2); }

// The department's folder unset, then the titles of both settings and the branch's payments.
TEST(ReconciliationAct, GatesTitlesAndTheDepartmentsPart) {
  ActFixture x;
  x.generate(10, 10);
  Act act;
  shell::vvvput = QString();
  EXPECT_FALSE(computeAct(act, false));
  ASSERT_EQ(x.ui.questions().size(), 1u);
  EXPECT_EQ(x.ui.last().text, "Проверьте путь к базе данных бюджетного отдела");
  EXPECT_EQ(x.ui.last().title, "");
  // The refusal comes before any result is written, so no act table may appear.
  EXPECT_FALSE(QFile::exists(x.station.file("q24.dbf")));

  shell::vvvput = x.dep.path();
  for (int kaz : {0, 1}) {
    shell::vvvkaz = kaz;
    ASSERT_TRUE(computeAct(act, false));
    EXPECT_EQ(act.title, QStringLiteral("Акт сверки по выбытиям из бюджета за счёт трансфертов c ") +
                             (kaz ? QStringLiteral("казначейским") : QStringLiteral("бюджетным")) +
                             QStringLiteral(" отделом. на 31/03/2024 г. "));
  }
  EXPECT_EQ(shell::rdv.get(), QDate(2024, 3, 31));
  EXPECT_TRUE(act.payments);
  EXPECT_TRUE(QFile::exists(x.station.file(QString::fromLatin1(kActPayments))));

  // A branch takes only administrator 181's payments, which here are other amounts.
  const Decimal all = x.act().front().god1;
  shell::vvvobf = 2;
  ASSERT_TRUE(computeAct(act, false));
  EXPECT_NE(x.act().front().god1, all);
  shell::vvvobf = 0;

  // Without bd11: the bookkeeping side alone, no payments kept, no writer.
  QFile::remove(x.dep.file("bd11.dbf"));
  // The act still succeeds without bd11. The earlier runs left a payments table in the station
  // folder, so the check below also shows that a stale one is removed.
  ASSERT_TRUE(computeAct(act, false));
  EXPECT_FALSE(act.payments);
  EXPECT_FALSE(QFile::exists(x.station.file(QString::fromLatin1(kActPayments))));
  EXPECT_TRUE(x.act().front().god1.isZero());
  EXPECT_FALSE(writerAllowed(act.payments, true, false));
}

// Every row against kopeck sums; the totals are the sums of their rows; names are the own
// organisations'; the department's folder stays byte for byte and is let go; cash mode flips
// the bookkeeping side.
TEST(ReconciliationAct, SumsAndTotals) {
  for (int cash : {0, 1}) {
    SCOPED_TRACE(cash);
    ActFixture x;
    shell::vvvkar = cash;
    x.generate(600, 300, cash ? -1 : 1);
    const QByteArray depBefore = x.folderHash(x.dep.path());
    Act act;
    ASSERT_TRUE(computeAct(act, false));
    EXPECT_EQ(x.folderHash(x.dep.path()), depBefore);
    // An exclusive open throws while another handle holds the table, so this proves that
    // computeAct closed it.
    EXPECT_NO_THROW(DbfTable::open(x.dep.file("bd11.dbf"), OpenMode::Exclusive));

    const std::vector<ActFixture::ActRow> rows = x.act();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().ls.trimmed(), "Всего");  // a blank name sorts first
    EXPECT_TRUE(rows.front().kbk.startsWith(QStringLiteral(" по бюджету ")));
    Decimal god, god1, mes, mes1;
    std::map<QString, std::array<Decimal, 4>> byOrg;
    size_t codeRows = 0;
    for (const auto& r : rows) {
      if (r.ls.trimmed() == QStringLiteral("Всего")) continue;
      EXPECT_EQ(r.pbs, r.ls.startsWith(QLatin1String(kOrgs[0])) ? QStringLiteral("Школа") : QStringLiteral("Больница"));
      // Both differences are payments less bookkeeping: 100.00 paid against 130.00 posted gives
      // -30.00. Organisation totals must satisfy this too, so it stands before they are skipped.
      EXPECT_TRUE(r.ost == r.god1 - r.god && r.ostm == r.mes1 - r.mes);
      if (r.kbk.startsWith(QStringLiteral(" Итого по ПБС"))) continue;
      ++codeRows;
      // The lookup catches a row the act should not have; the comparison of counts after the loop
      // catches one it lacks. ASSERT is needed because the next lines dereference the iterator.
      const auto it = x.want.find({r.ls, r.kbk.trimmed(), r.kod});
      ASSERT_NE(it, x.want.end()) << r.ls.toStdString() << "|" << r.kbk.toStdString() << "|" << r.kod.toStdString();
      EXPECT_TRUE(r.god == kop(it->second.god) && r.god1 == kop(it->second.god1) && r.mes == kop(it->second.mes) &&
                  r.mes1 == kop(it->second.mes1))
          << r.kbk.toStdString();
      auto& o = byOrg[r.ls];
      o[0] += r.god, o[1] += r.god1, o[2] += r.mes, o[3] += r.mes1;
      god += r.god, god1 += r.god1, mes += r.mes, mes1 += r.mes1;
    }
    EXPECT_EQ(codeRows, x.want.size());
    // A second pass, because an organisation's total may come before the code rows that make it
    // up.
    for (const auto& r : rows) {
      if (!r.kbk.startsWith(QStringLiteral(" Итого по ПБС"))) continue;
      const auto& o = byOrg[r.ls];
      EXPECT_TRUE(r.god == o[0] && r.god1 == o[1] && r.mes == o[2] && r.mes1 == o[3]) << r.ls.toStdString();
    }
    // The sums were gathered from code rows alone; adding the organisations' totals would count
    // each amount twice.
    EXPECT_TRUE(rows.front().god == god && rows.front().god1 == god1 && rows.front().mes == mes && rows.front().mes1 == mes1);
    // Differences on some row: the writer of transfer codes may run.
    EXPECT_TRUE(writerAllowed(act.payments, false, false));
  }
}

// The act under the choice button: an organisation's total opens every row of it, a code row
// those of its code; closing a detail brings the act back; the grand total ends the act.
TEST(ReconciliationAct, ActAndDetails) {
  ActFixture x;
  ui::MainWindow main;
  x.generate(60, 30);
  x.open();
  x.page2();
  x.p->check(QStringLiteral("Cd1"))->setChecked(false);
  // What a window showed when it was first met, copied because the windows are gone by the time
  // the checks run.
  struct Seen {
    QString name, title;
    int rows = 0;
    QString uslExl;
    int width0 = 0;
  };
  std::vector<Seen> seen;
  int step = 0;
  ui::BrowseWindow* last = nullptr;
  QTimer poll;
  // The command below returns only when the act ends, so the windows are driven from this timer.
  // Even steps find the act and odd ones a detail, which Esc closes.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    shell::Browse* b = shell::currentBrowse();
    // Each window is handled once per appearance. Comparing with the last one is enough, since a
    // detail always comes between two showings of the act.
    if (!b || b->window() == last || b->window()->ended()) return;
    last = b->window();
    ui::BrowseWindow& w = *b->window();
    seen.push_back({w.spec().name, w.title(), b->model().rowCount(), shell::usl_exl.get(), w.view().columnWidth(0)});
    const auto pick = [&](const std::function<bool(const DbfRecord&)>& m) { w.setCurrent(b->model().findRow(m)); };
    const auto field = [](const DbfRecord& r, const char* n) { return r.text(r.table()->fieldIndex(QString::fromUtf8(n))); };
    switch (step++) {
      case 0: {  // the right mouse button on a code row's month column: the archive extract
        pick([&](const DbfRecord& r) { return field(r, "КБК").startsWith(QStringLiteral("801")) && field(r, "ЛС") == ActFixture::ls(0); });
        w.setCurrent(w.currentRow(), 7);  // МЕС_БУХ
        w.view().setColumnWidth(0, 211);  // kept when the act closes, given back when it shows again
        // Deferred so that this slot returns before the handler opens the extract, which the next
        // tick must find.
        QTimer::singleShot(0, &w, [&w] { w.spec().onRightClick(w, w.currentRow()); });
        break;
      }
      case 2:  // the first organisation's total
        pick([&](const DbfRecord& r) { return field(r, "КБК").contains(QStringLiteral("Итого")) && field(r, "ЛС") == ActFixture::ls(0); });
        // This step chooses through the tool bar's button, the later ones by ending the window
        // with Ctrl+W, so both ways are covered.
        shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1"));
        break;
      case 4:  // a code row of the second organisation
        pick([&](const DbfRecord& r) { return field(r, "КБК").startsWith(QStringLiteral("801")) && field(r, "ЛС") == ActFixture::ls(1); });
        w.end(ui::key::CtrlW);
        break;
      case 6:  // the grand total: the act ends
        pick([&](const DbfRecord& r) { return field(r, "ЛС").trimmed() == QStringLiteral("Всего"); });
        w.end(ui::key::CtrlW);
        break;
      default:
        w.end(ui::key::Esc);
    }
  });
  poll.start(5);
  shell::Commands::instance().run(QStringLiteral("journal.Command14"));
  poll.stop();
  // Four showings of the act and three details. The fixed indexes below rely on this count, hence
  // ASSERT.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0].name, "kgb");
  EXPECT_EQ(seen[1].name, "vis_ar");
  EXPECT_GT(seen[1].rows, 0);
  // From here the indexes shift by two: 0, 2 and 4 are the act, 1 is the detail of the first
  // organisation's total and 3 that of the second organisation's code row.
  seen.erase(seen.begin(), seen.begin() + 2);
  EXPECT_EQ(seen[0].title, QStringLiteral("ПрКнМыши-все данные бухгалтерии. Акт сверки по выбытиям из бюджета за счёт трансфертов "
                                          "c бюджетным отделом. на 31/03/2024 г. "));
  EXPECT_EQ(seen[1].name, "visar");
  EXPECT_EQ(seen[1].title, "Школа");
  EXPECT_EQ(seen[3].title, "Больница");
  // The filter was recorded while the detail was open; after the command it must be empty again,
  // as checked further down.
  EXPECT_TRUE(seen[1].uslExl.contains(ActFixture::ls(0)));
  // The detail of a total holds every row of the organisation, that of a code fewer.
  int org0 = 0, code1 = 0;
  {
    auto q45 = DbfTable::open(x.station.file("q45.dbf"), OpenMode::ReadOnly);
    q45->scan([&](const DbfRecord& r) {
      const QString l = r.text(q45->fieldIndex(QStringLiteral("ЛС")));
      if (l == ActFixture::ls(0)) ++org0;
      return true;
    });
    code1 = seen[3].rows;
  }
  EXPECT_EQ(seen[1].rows, org0);
  EXPECT_GT(code1, 0);
  EXPECT_EQ(seen[2].name, "kgb");
  EXPECT_EQ(seen[4].name, "kgb");
  // The width was set at the first showing and read at the last, so it has survived the extract
  // and both details.
  EXPECT_EQ(seen[4].width0, 211);
  EXPECT_EQ(shell::storedLayout(QStringLiteral("akt_kgb"))[QStringLiteral("ПБС")], 211);
  EXPECT_FALSE(shell::storedLayout(QStringLiteral("akt_visar")).empty());
  EXPECT_EQ(shell::usl_exl.get(), "");
  EXPECT_EQ(pr24.get(), 0);
  EXPECT_EQ(shell::rdv.get(), kdr.get());
  EXPECT_TRUE(x.p->button(QStringLiteral("Command13"))->isEnabled());  // the act has differences
}

}  // namespace
}  // namespace orve::books::journals
