// The year closing: its gates, the accounts to close, and the carry-over of the balances into
// the next year's database.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <map>
#include <tuple>

#include "books/ledger/carryover.h"
#include "books/ledger/closing.h"
#include "books/ledger/formot1.h"
#include "books/ledger/orderbar.h"
#include "books/ledger/orders.h"
#include "books/ledger/ostatki.h"
#include "books/ledger/tests/page1_fixture.h"
#include "books/ledger/vedost.h"
#include "books/ledger/yearclose.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/classifiers.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "statement/posting.h"

namespace orve::books::yearclose {
namespace {

using orve::ledger::VedRow;

// Both accounts are entered in bsporg1 by the fixture with an empty department code rk. The court
// differs from the school by the "-" in korg1, and the tests of left-out and kept justice rows
// rest on that difference.
const char* const kSchool = "40204810000000000001";
const char* const kCourt = "40204810000000000666";  // an organisation of the justice group

// Test amounts are whole kopecks held as integers, so sums and comparisons are exact. kop(2550) is
// the decimal 25.50, and kopecks() turns 25.50 back into 2550.
Decimal kop(int64_t k) { return Decimal::fromInt(k, 2); }
int64_t kopecks(const Decimal& d) { return (d * Decimal::fromInt(100)).toInt64(); }

// A fixed day keeps the results independent of the clock. It lies in 2024, so a test of another
// year has to set Year::day before it posts.
QDate today() { return QDate(2024, 6, 1); }

// A database of `year` in a folder whose path holds the year twice, the next year's folder beside
// it (its year folder named for the next year),
// an empty workstation folder, and the shared state of an open books form in December.
struct Year {
  // Members are destroyed in reverse order, so td closes its file before root removes the folder.
  // For the same reason ui stands before the scope that refers to it.
  test::TempDir root, station;
  QString db, next;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  ui::MainWindow main;
  std::unique_ptr<DbfTable> td;
  QWidget host;
  Frame frame;

  // Builds the whole starting state: the folders, the classifier tables, then the shared shell
  // variables. With nextYear false the path in next is still set, but nothing exists at it.
  explicit Year(const char* vidbud = "2", int year = 2024, bool nextYear = true) {
    const QString y = QString::number(year), n = QString::number(year + 1);
    db = root.file(y + "/b" + y);
    next = root.file(y + "/b" + n);  // the year folder's name moves on; the folder above stays
    QDir().mkpath(db + "/ispol");
    if (nextYear) {
      QDir().mkpath(next + "/ispol");
      DbfTable::create(next + "/ispol/f50.dbf", {DbfField::C("kod", 1)});
    }
    // The posting table stays open in td so that post() can append to it. A test calls close()
    // before running the closing, so that the fixture itself does not hold the file.
    td = DbfTable::create(db + "/td01.dbf", statement::td01Fields());
    auto org = DbfTable::create(db + "/bsporg1.dbf", refdata::findClassifier(QStringLiteral("bsporg1"))->fields);
    addOrg(*org, kSchool, "Школа", "", "");
    addOrg(*org, kCourt, "Суд", "-", "");
    auto pbch = DbfTable::create(db + "/pbch.dbf", refdata::findClassifier(QStringLiteral("pbch"))->fields);
    // Each chart row is a nine-digit account and its closing mark. 130405000 is present without a
    // mark, and accounts such as 1 209 99 have no row, which gives the list of accounts all three
    // cases.
    for (const auto& [bch, zak] : {std::pair{"140120211", "*"}, {"130405000", ""}, {"150113000", "*"}, {"150211000", "*"}}) {
      DbfRecord r = pbch->blank();
      r.set("bch", QString::fromLatin1(bch));
      r.set("rasdel", QStringLiteral("1"));
      r.set("zak", QString::fromLatin1(zak));
      pbch->append(r);
    }
    // Both classifiers start empty. A test that depends on their contents adds a row to tsp11 or
    // creates tsp2n anew with an extra column.
    for (const char* t : {"tsp11", "tsp2n"}) DbfTable::create(db + "/" + t + ".dbf", refdata::findClassifier(QString::fromLatin1(t))->fields);
    // These variables are shared by the whole process, so every Year sets them again and a test
    // does not inherit the folder, month, role or unit of the one before. Both paths end with a
    // slash because file names are joined straight onto them.
    shell::puth = db + QLatin1Char('/');
    shell::dfoxus = station.path() + QLatin1Char('/');
    shell::grgod = y;
    shell::grmes = QStringLiteral("12");
    shell::vidbud = QString::fromLatin1(vidbud);
    shell::grparol = QString();
    shell::vvvkrn = QString();
    shell::kolscst = 10;
    shell::rub = 1;
    formDefaults();
    kdr = QDate(year, 12, 31);
    frame.optiongroup5 = ui::optionGroup(&host, QStringLiteral("Optiongroup5"), {"До закрытия", "После закрытия"});
  }
  // Only the name of the last browse is cleared here. The other shared variables keep their values
  // until the next Year is constructed.
  ~Year() { shell::mgrbrw = QString(); }

  // The name is the one Cyrillic argument and is read as UTF-8; the others are plain ASCII. Every
  // organisation gets the unit number 001, the same as the postings and statement rows made here.
  static void addOrg(DbfTable& t, const char* nrs, const char* korg, const char* korg1, const char* rk) {
    DbfRecord r = t.blank();
    r.set("nrs", QString::fromLatin1(nrs));
    r.set("nomb", QStringLiteral("001"));
    r.set("korg", QString::fromUtf8(korg));
    r.set("korg1", QString::fromLatin1(korg1));
    r.set("rk", QString::fromLatin1(rk));
    t.append(r);
  }
  // A posting of `kop` kopecks from `nd` to `nk` with the fields given.
  void post(const char* nd, const char* nk, int64_t k, std::initializer_list<std::pair<const char*, const char*>> fields = {},
            const char* nrs = kSchool) {
    // Must run before close(), which releases the table written to here. The pairs in fields are
    // set last, so they can add classification codes or override a default set above.
    DbfRecord r = td->blank();
    r.set("dv", day.isValid() ? day : today());
    r.set("nd", QString::fromLatin1(nd));
    r.set("nk", QString::fromLatin1(nk));
    r.set("sumst", kop(k));
    r.set("nrs", QString::fromLatin1(nrs));
    r.set("nomb", QStringLiteral("001"));
    for (const auto& [f, v] : fields) r.set(QString::fromLatin1(f), QString::fromUtf8(v));
    td->append(r);
  }
  QDate day;  // the date of the postings made by post() (default: today())
  // One opening balance row. The bank and account default to empty because only rows of account
  // 202 are expected to keep them in the next year.
  struct K {
    const char *vo, *ved, *bk, *ndnk;
    int64_t kop;
    const char* nbank = "";
    const char* chet = "";
  };
  // Writes this year's opening balances, with the same amount in ost0 and ost1. The table is
  // closed when the function returns, so the file is free for the code under test.
  void kg00(std::initializer_list<K> rows) {
    auto t = DbfTable::create(db + "/ispol/kg00.dbf", ledger::openingFields());
    for (const K& k : rows) {
      DbfRecord r = t->blank();
      r.set("vo", QString::fromLatin1(k.vo));
      r.set("ved", QString::fromLatin1(k.ved));
      r.set("bk", QString::fromUtf8(k.bk));
      r.set("ndnk", QString::fromLatin1(k.ndnk));
      r.set("ost0", kop(k.kop));
      r.set("ost1", kop(k.kop));
      r.set("nbank", QString::fromLatin1(k.nbank));
      r.set("chet", QString::fromLatin1(k.chet));
      t->append(r);
    }
  }
  // The ledger after closing, one coded row with a balance per account.
  void kg13(const QStringList& accounts) {
    // Each account gets 0.01 on an all-zero code. Tests that start at carryOver() use this to have
    // a ledger after closing on disk, without running the order that makes it.
    std::vector<ledger::Row> rows;
    for (const QString& a : accounts) {
      ledger::Row r;
      r.vo = "3"; r.bk = "00 00 00 00 00 0000 000"; r.ndnk = a; r.ost2 = kop(1);
      rows.push_back(r);
    }
    closing::writeClosedLedger(db + "/ispol/kg13.dbf", rows);
  }
  void close() { td.reset(); }
  // The December ledger computed from the year's tables and stored, and the ledger after
  // closing made from it by an order that closes nothing.
  void closeWithoutOrder(const char* vidbud, int year) {
    // The December ledger is stored and then read back before the empty order is applied, so kg13
    // is derived from the file, as the closing would find it, and not from the rows in memory.
    ledger::Params p;
    p.folder = db;
    p.m2 = p.grmes = QStringLiteral("12");
    p.year = year;
    p.vidbud = QString::fromLatin1(vidbud);
    const auto kg12 = ledger::compute(p);
    ledger::writeLedgerFile(ledger::ledgerPath(db, "12"), kg12.full);
    closing::writeClosedLedger(db + "/ispol/kg13.dbf", closing::closedLedger({}, closing::readLedger(ledger::ledgerPath(db, "12"))));
  }
  QString nextKg00() const { return next + "/ispol/kg00.dbf"; }
  QString nextVed00() const { return next + "/ispol/ved00.dbf"; }
  // Compares whole messages: a text that only contains the wanted words does not count.
  bool said(const QString& text) const { return ui.texts().contains(text); }
};

// The organisation name is the school's even when another account is passed in nrs. What tells a
// justice row from others in these tests is therefore the account number.
VedRow ved(const char* vo, const char* ndnk, const char* bk, int64_t k, const char* nrs = kSchool) {
  VedRow r;
  r.vo = vo; r.ndnk = ndnk; r.bk = QString::fromUtf8(bk); r.ved = "802"; r.nrs = nrs; r.nomb = "001"; r.ost0 = kop(k);
  r.korg = "Школа";
  return r;
}

// A row of the next year's ledger reduced to what the tests compare, with trimmed text and both
// balances in whole kopecks.
struct NextRow {
  QString vo, ved, bk, ndnk, nbank, chet;
  int64_t ost0 = 0, ost1 = 0;
};
// Opens the file read-only and copies the rows out, so the table is closed again on return and
// later steps can replace the file.
std::vector<NextRow> readNextKg00(const QString& path) {
  std::vector<NextRow> out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    out.push_back({r.get("vo").text(), r.get("ved").text().trimmed(), r.get("bk").text().trimmed(), r.get("ndnk").text().trimmed(),
                   r.get("nbank").text().trimmed(), r.get("chet").text().trimmed(), kopecks(r.get("ost0").number()),
                   kopecks(r.get("ost1").number())});
    return true;
  });
  return out;
}
// Returns the first match, or null when there is none, so callers assert on it before use. An
// empty code matches any row of the account. The pointer refers into the vector passed in, which
// has to outlive it.
const NextRow* findRow(const std::vector<NextRow>& rows, const QString& ndnk, const QString& bk = QString()) {
  for (const NextRow& r : rows)
    if (r.ndnk == ndnk && (bk.isEmpty() || r.bk == bk)) return &r;
  return nullptr;
}

// In a browse that is about to open: `act` runs once it shows, then the browse ends.
void inBrowse(const QString& name, const std::function<void(shell::Browse&)>& act, bool* seen) {
  // The closing blocks in the browse's own event loop, so the action has to be queued before
  // closeYear() or carryOver() is called; a zero timer fires once that loop runs. If no browse of
  // that name is open by then, nothing is done, seen stays false and the caller's check fails.
  QTimer::singleShot(0, [=] {
    shell::Browse* b = shell::browseNamed(name);
    if (!b) return;
    *seen = true;
    act(*b);
    // Without this the browse would keep its event loop running and the closing under test would
    // not return.
    b->window()->end(ui::key::Esc);
  });
}

// ---- Gates ----

TEST(YearClosing, TheButtonFollowsDecemberAndTheRole) {
  // Just one of the three cases enables the button: December without the observer role. The other
  // two each break a single condition, so a failure points to the month or to the role.
  for (const auto& [month, observer, enabled] : {std::tuple{"12", false, true}, {"11", false, false}, {"12", true, false}}) {
    test1::Page1 p(month, false);
    shell::grparol = observer ? shell::roles::observer() : QString();
    p.open();
    EXPECT_EQ(p.f.closing->isEnabled(), enabled) << month << observer;
    EXPECT_EQ(p.f.closing->text(), QString::fromUtf8(kButtonCaption));
    if (!enabled) {
      // Calls the closing directly, past the disabled button, so the gate has to hold in
      // closeYear() itself and not only in the form.
      EXPECT_EQ(closeYear(&p.f), Outcome::Refused);
    }
    // The role is a shared variable and would outlast the page built for this pass.
    shell::grparol = QString();
  }
}

// Three separate years, each stopped by a different cause. In each the absence of q18.dbf in the
// workstation folder shows that the list of accounts was not built.
TEST(YearClosing, StageOneStopsBeforeAnyBrowse) {
  // The December ledger held by another workstation: its own message, no list of accounts.
  {
    Year y;
    y.post("1401202110", "1304050000", 10000, {{"rasdr", "0104"}, {"cst", "0110100010"}, {"cstv", "244"}, {"st", "211"}, {"rk", "802"}});
    y.close();
    const QString kg12 = y.db + "/ispol/kg12.dbf";
    // The ledger file has to exist first so that there is something for the other side to hold
    // open.
    DbfTable::create(kg12, ledger::ledgerFields());
    {
      // The static keeps the table open after the lambda returns. The surrounding braces limit the
      // hold to the one closeYear() call.
      test::HeldElsewhere other([kg12] { static auto t = DbfTable::open(kg12); });
      EXPECT_EQ(closeYear(&y.frame), Outcome::LedgerStopped);
    }
    // The exact count matters: a second window would mean that the closing added its own message
    // to the one the ledger had already shown. It also guards the index used next.
    ASSERT_EQ(y.ui.shown().size(), 1u);  // the ledger's own wait window, nothing else
    EXPECT_EQ(y.ui.shown()[0].text, "Файл занят. Повторите запись книги главной.");
    EXPECT_FALSE(QFile::exists(y.station.file("q18.dbf")));
    EXPECT_NE(shell::mgrbrw.get(), "kgzak");
  }
  // A run in thousands does not store the ledger: the closing says so and stops.
  {
    Year y;
    y.post("1401202110", "1304050000", 10000, {{"rasdr", "0104"}, {"rk", "802"}});
    y.close();
    // Set after the constructor, which puts the unit back to 1. The run is refused for the unit
    // alone, since the postings and the chart are the usual ones.
    shell::rub = 1000;
    EXPECT_EQ(closeYear(&y.frame), Outcome::LedgerStopped);
    EXPECT_EQ(y.ui.texts(), QStringList{QString::fromUtf8(kNotStored)});
    EXPECT_FALSE(QFile::exists(y.station.file("q18.dbf")));
    shell::rub = 1;
  }
  // A chart of accounts without closing marks.
  {
    Year y;
    y.post("1401202110", "1304050000", 10000, {{"rasdr", "0104"}, {"rk", "802"}});
    y.close();
    auto pbch = DbfTable::open(y.db + "/pbch.dbf");
    // Record numbers start at 1 and run to recordCount() inclusive. A blank in zak counts as no
    // mark, so after this loop no chart row offers an account for closing.
    for (uint32_t i = 1; i <= pbch->recordCount(); ++i) {
      DbfRecord r = pbch->read(i);
      r.set("zak", QStringLiteral(" "));
      pbch->write(r);
    }
    // Releases the chart before the closing needs it.
    pbch.reset();
    EXPECT_EQ(closeYear(&y.frame), Outcome::NoMarks);
    // This refusal is recorded among the questions, with its own title, whereas the refusal for
    // thousands is checked through texts().
    ASSERT_EQ(y.ui.questions().size(), 1u);
    EXPECT_EQ(y.ui.questions()[0].text, QString::fromUtf8(kNoMarks));
    EXPECT_EQ(y.ui.questions()[0].title, "Возврат");
    EXPECT_FALSE(QFile::exists(y.station.file("q18.dbf")));
  }
}

// ---- The accounts to close ----

TEST(YearClosing, AccountsAreOfferedWithTheChartsMarksAndMarkedByTheRightMouse) {
  // The three postings touch five accounts. The only row of kind 2 is 1 401 20 211 0, whose
  // posting carries expense codes; the sides without codes come as kind 3, sorted by account.
  Year y;
  y.post("1401202110", "1304050000", 10000, {{"rasdr", "0104"}, {"cst", "0110100010"}, {"cstv", "244"}, {"st", "211"}, {"rk", "802"}});
  y.post("1501130000", "1502110000", 500);   // section 5, marked in the chart
  y.post("1209990000", "1304050000", 700);   // no chart row
  y.close();
  bool seen = false;
  inBrowse("kgzak", [&](shell::Browse& b) {
    ui::BrowseWindow& w = *b.window();
    EXPECT_EQ(w.title(), QString::fromUtf8(kMarksTitle));
    QStringList headers;
    for (int c = 0; c < w.model().columnCount(); ++c) headers << w.model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, QStringList({"ВО", "Счет", "Признак"}));
    QStringList rows;
    for (int r = 0; r < w.model().rowCount(); ++r)
      rows << w.model().displayText(r, 0) + "|" + w.model().displayText(r, 1).trimmed() + "|" + w.model().displayText(r, 2).trimmed();
    // Only 1 401 20 211 0 arrives marked. 1 501 13 and 1 502 11 have "*" in the chart, yet they
    // are offered without it because they belong to section 5, and 1 209 99 is listed although the
    // chart lacks it.
    EXPECT_EQ(rows, QStringList({"2|1 401 20 211 0|*", "3|1 209 99 000 0|", "3|1 304 05 000 0|", "3|1 501 13 000 0|",
                                 "3|1 502 11 000 0|"}));
    shell::bcbrwtoolbar* bar = shell::brotlbBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->button("bcmemordbutton1")->toolTip(), "Мемориальный ордер по 26 разрядам. Закрытие главной книги.");
    EXPECT_EQ(bar->button("bcmemord1button1")->toolTip(), "Мемориальный ордер по 9 разрядам");
    for (const char* n : {"bcmemordbutton1", "bcmemord1button1", "bcexibutton1", "bcfilterbutton1", "bcaltsbutton1"})
      EXPECT_TRUE(bar->isShown(n)) << n;
    for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcprintbutton1", "bcsavebutton1"})
      EXPECT_FALSE(bar->isShown(n)) << n;
    EXPECT_EQ(shell::mgrbrw.get(), "kgzak");
    EXPECT_EQ(fkg12.get(), y.db + "/ispol/kg12.dbf");
    // The closing account is held without its first digit. These 13 characters after one leading
    // digit fill the 14-character account field, so the same text serves accounts with different
    // first digits.
    EXPECT_EQ(chetzak.get(), " 401 30 000  ");
    // The right mouse: the mark "*" becomes a blank, a blank becomes "»"; the cursor moves down.
    w.spec().onRightClick(w, 0);
    w.spec().onRightClick(w, 1);
    EXPECT_EQ(w.currentRow(), 2);
  }, &seen);
  // After the browse ends the closing goes on to the carry-over, which finds no ledger after
  // closing. It stops there without a message, and the before/after option stays disabled.
  EXPECT_EQ(closeYear(&y.frame), Outcome::NoClosedLedger);  // no order was saved
  EXPECT_TRUE(seen);
  EXPECT_TRUE(y.ui.texts().isEmpty());
  EXPECT_FALSE(y.frame.optiongroup5->isEnabled());
  // The table is read as raw bytes to check the stored code page. A DBF header holds its own
  // length in bytes 8 and 9 and the record length in bytes 10 and 11, low byte first.
  const QByteArray q18 = test::readFile(y.station.file("q18.dbf"));
  const int header = static_cast<uchar>(q18[8]) | static_cast<uchar>(q18[9]) << 8;
  const int length = static_cast<uchar>(q18[10]) | static_cast<uchar>(q18[11]) << 8;
  // One byte of deletion flag, one of kind, fourteen of account and one of mark. The mark is thus
  // the last byte of a record, and record n ends at header + n * length - 1, which the two checks
  // below use.
  ASSERT_EQ(length, 1 + 1 + 14 + 1);
  EXPECT_EQ(q18[header + length - 1], ' ');                         // row 1: unmarked
  EXPECT_EQ(static_cast<uchar>(q18[header + 2 * length - 1]), 0xBB);  // row 2: "»" in code page 1251
  EXPECT_EQ(shell::mgrbrw.get(), "kgzak");
}

TEST(YearClosing, TheOrderAndTheLedgerAfterClosingMadeInTheBrowseAreCarried) {
  Year y("2");
  y.main.show();  // the order browses announce themselves once shown
  // Installs the order commands in a registry shared by the process, which is why the test removes
  // them again after the closing.
  orders::registerOrders();
  y.post("1401202110", "1304050000", 100000,
         {{"rasdr", "0104"}, {"cst", "0110100010"}, {"cstv", "244"}, {"st", "211"}, {"rk", "802"},
          {"ist1", "80201050201050000510"}});
  // The same account and source as above under another department. The two postings of 1000.00 and
  // 25.50 make the 102550 kopecks expected below.
  y.post("1401202110", "1304050000", 2550,
         {{"rasdr", "0104"}, {"cst", "0110100010"}, {"cstv", "244"}, {"st", "211"}, {"rk", "803"},
          {"ist1", "80201050201050000510"}});
  y.close();
  QStringList opened;
  // Runs for each order browse that opens. It queues the next keystroke instead of acting at once,
  // so the browse is already in its loop when the button is pressed or the window ended. The order
  // shares the name kgzak with the list of accounts; here it is saved, and the ledger after
  // closing is only looked at.
  orders::orderOpened() = [&](ui::BrowseWindow& w) {
    opened << w.spec().name + ": " + w.title();
    if (w.spec().name == u"kgzak") {
      QTimer::singleShot(0, [] { shell::brotlbBar()->press("bcsavebutton1"); });  // "ЗАПИСЬ" in the order
    } else {
      QTimer::singleShot(0, [&w] { w.end(ui::key::Esc); });
    }
  };
  bool seen = false;
  inBrowse("kgzak", [&](shell::Browse&) { shell::brotlbBar()->press("bcmemordbutton1"); }, &seen);
  // Answers are queued ahead, since closeYear() does not return until the question has been
  // answered. This one is for the carry-over question.
  y.ui.answer(ui::Answer::Yes);
  EXPECT_EQ(closeYear(&y.frame), Outcome::Carried);
  // The hook refers to the local list of opened windows, so it must be gone before the test ends.
  orders::orderOpened() = nullptr;
  for (const char* c : {"bcmemordbutton", "bcmemordbuttonRight", "bcmemord1button", "bcsavebutton"})
    shell::Commands::instance().remove(QString::fromLatin1(c));
  EXPECT_TRUE(seen);
  EXPECT_EQ(opened, QStringList({"kgzak: Мемориальный ордер по закрытию счетов бюджетного учета",
                                 "kgzak1: Главная книга после закрытия на 01.01.2025"}));
  EXPECT_TRUE(QFile::exists(closing::memordPath(y.db)));
  // In kopecks: the marked account closed, the closing account took its balance, the total kept.
  auto sums = [](const QString& path) {
    // Sums the closing balance per account and skips total rows, which would count the same money
    // twice.
    std::map<QString, int64_t> bal;
    for (const ledger::Row& r : closing::readLedger(path))
      if (!r.total()) bal[r.ndnk.trimmed()] += kopecks(r.ost2);
    return bal;
  };
  const auto before = sums(y.db + "/ispol/kg12.dbf"), after = sums(y.db + "/ispol/kg13.dbf");
  EXPECT_EQ(before.at("1 401 20 211 0"), 102550);
  // at() also requires the account to be present: a closed account stays in the ledger with a zero
  // balance, it does not disappear.
  EXPECT_EQ(after.at("1 401 20 211 0"), 0);
  EXPECT_EQ(after.at("1 401 30 000"), 102550);
  int64_t total = 0;
  for (const auto& [a, k] : after) total += k;
  // Debits are positive and credits negative, so a ledger in balance sums to zero. The order moves
  // money between accounts and must not change that.
  EXPECT_EQ(total, 0);
  EXPECT_EQ(after.at("1 304 05 000 0"), before.at("1 304 05 000 0"));
  // The next year opens with the source balance of 304 05, balanced on the closing account.
  const auto next = readNextKg00(y.nextKg00());
  // Two rows only: the closed account has nothing to carry, and the rows of departments 802 and
  // 803 fall together because a source row is kept without its department.
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(findRow(next, "1 304 05 000 0")->ost0, -102550);
  // The posting held 80201050201050000510. Its first three digits are the department, and the
  // remaining 01050201050000510 is laid out as 01 05 02 01 05 0000 510.
  EXPECT_EQ(findRow(next, "1 304 05 000 0")->bk, "01 05 02 01 05 0000 510");
  EXPECT_EQ(findRow(next, "1 401 30 000")->ost0, 102550);
}

// ---- The carry-over ----

// The year closing and the carry-over of account 19 write into one next year's folder: the year
// folder (the nearest folder upward ending with the year) named for the next year, and none
// for a year that is not four digits.
TEST(YearClosing, OneNextYearsFolderForTheClosingAndTheOrderBar) {
  struct Case {
    const char* puth;
    const char* grgod;
    const char* next;  // empty: none, and the closing does not carry
  };
  // The nearest folder ending with the year is renamed and everything below it kept, so F2024\3_MR
  // becomes F2025\3_MR while budget2024 above stays. Blanks around the year are ignored. 9999
  // gives none because the following year has five digits, and a path without the year gives none
  // either.
  const Case cases[] = {
      {"C:\\2024\\F2024\\", "2024", "C:\\2024\\F2025\\"},
      {"C:\\FIN\\2024\\B2024\\", "2024", "C:\\FIN\\2024\\B2025\\"},
      {"C:\\budget2024\\F2024\\3_MR\\", " 2024 ", "C:\\budget2024\\F2025\\3_MR\\"},
      {"C:\\F2024\\", "24", ""},
      {"C:\\F2024\\", "02024", ""},
      {"C:\\F2024\\", "", ""},
      {"C:\\F9999\\", "9999", ""},
      {"C:\\FIN\\BASE\\", "2024", ""},
      {"/data/2099/", "2099", "/data/2100/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orders::nextYearFolder(QString::fromLatin1(c.puth), QString::fromLatin1(c.grgod)), QString::fromLatin1(c.next))
        << c.puth << " " << c.grgod;
  }
  // Both stores of the closing land in that folder, the one the carry-over of the order bar
  // writes into.
  for (const char* year : {"2024", "24"}) {
    SCOPED_TRACE(year);
    Year y("1", 2024, true);
    y.kg00({{"1", "182", "1 01 02010 01 1000 110", "1 205 11 000 1", 100000}});
    y.kg13({"1 205 11 000 1"});
    // Replaces the year set by the constructor while the folders stay as built, so with "24" only
    // the form of the year is at fault.
    shell::grgod = QString::fromLatin1(year);
    y.close();
    y.ui.answer(ui::Answer::Yes);
    const bool fourDigits = QByteArray(year).size() == 4;
    EXPECT_EQ(carryOver(&y.frame), fourDigits ? Outcome::Carried : Outcome::NoNextYear);
    EXPECT_EQ(QFile::exists(y.root.file("2024/b2025/ispol/kg00.dbf")), fourDigits);
    // The parent folder also ends with 2024. A folder 2025 beside it would mean that the wrong
    // level had been renamed.
    EXPECT_FALSE(QFileInfo::exists(y.root.file("2025")));
    if (fourDigits) {
      EXPECT_EQ(orders::nextYearFolder(shell::puth.get(), shell::grgod.get()), y.root.file("2024/b2025/"));
    }
  }
}

TEST(YearClosing, CarryOverPreconditions) {
  struct Case {
    // sameYear makes the shared year one that the path does not contain. asked tells whether the
    // carry-over question may appear at all, so a refusal before it can be told from an answer of
    // No.
    const char* name;
    bool kg13, nextYear, sameYear;
    ui::Answer answer;
    Outcome outcome;
    bool asked;
  };
  // Each case but the last breaks one condition. The first three stop before the question, so
  // their queued Yes must stay unused, and only the last may write files.
  const Case cases[] = {
      {"no ledger after closing", false, true, false, ui::Answer::Yes, Outcome::NoClosedLedger, false},
      {"no next year's database", true, false, false, ui::Answer::Yes, Outcome::NoNextYear, false},
      {"next year's folder is this one", true, true, true, ui::Answer::Yes, Outcome::NoNextYear, false},
      {"No to the question", true, true, false, ui::Answer::No, Outcome::Declined, true},
      {"Yes", true, true, false, ui::Answer::Yes, Outcome::Carried, true},
  };
  for (const Case& c : cases) {
    Year y("1", 2024, c.nextYear);
    y.kg00({{"1", "182", "1 01 02010 01 1000 110", "1 205 11 000 1", 100000}});
    if (c.kg13) y.kg13({"1 205 11 000 1"});
    if (c.sameYear) {
      shell::grgod = QStringLiteral("2031");  // a folder without the year: the next year's is this one
      // Gives this folder the same f50.dbf that the constructor puts into the next year's, so a
      // refusal cannot be put down to the missing file.
      DbfTable::create(y.db + "/ispol/f50.dbf", {DbfField::C("kod", 1)});
    }
    y.close();
    y.ui.answer(c.answer);
    EXPECT_EQ(carryOver(&y.frame), c.outcome) << c.name;
    // The option follows the presence of the ledger after closing and not the outcome: it is
    // enabled even when the carry-over is then refused or declined.
    EXPECT_EQ(y.frame.optiongroup5->isEnabled(), c.kg13) << c.name;
    EXPECT_EQ(y.frame.optiongroup5->option(2)->isEnabled(), c.kg13) << c.name;
    const auto q = y.ui.questions();
    if (!c.asked) {
      EXPECT_TRUE(q.empty()) << c.name;
    } else {
      ASSERT_FALSE(q.empty()) << c.name;
      EXPECT_EQ(q[0].text, QString::fromUtf8(kCarryQuestion));
      EXPECT_EQ(q[0].title, "Главная книга");
      EXPECT_EQ(q[0].buttons, ui::Buttons::YesNo);
      // No is preselected, so confirming by habit does not overwrite the next year's balances.
      EXPECT_EQ(q[0].preselected, ui::Answer::No);
    }
    const bool carried = c.outcome == Outcome::Carried;
    // Neither file may appear unless the carry-over went through, including after the No.
    EXPECT_EQ(QFile::exists(y.nextKg00()), carried) << c.name;
    EXPECT_EQ(QFile::exists(y.nextVed00()), carried) << c.name;
    if (carried) {
      EXPECT_EQ(y.ui.texts().last(), "Сформированы остатки по книге главной и по ведомости. Остатки перенесены в базу данных " +
                                         orders::nextYearFolder(shell::puth.get(), "2024"));
    }
  }
}

TEST(YearClosing, ChiefAdministratorsOrganisationsAreCheckedFirst) {
  Year y("2");
  {
    // The row is matched to the organisation by name: "Школа" gives the school the code 805. No
    // row bears the court's name, so its code stays empty.
    auto t11 = DbfTable::open(y.db + "/tsp11.dbf");
    DbfRecord r = t11->blank();
    r.set("ved", QStringLiteral("805"));
    r.set("im", QStringLiteral("Школа"));
    t11->append(r);
  }
  y.post("2055156000", "4011015000", 100, {{"dkd1", "807"}});  // department 807: no organisation carries it
  y.kg00({{"1", "182", "1 01 02010 01 1000 110", "1 205 11 000 1", 100000}});
  y.kg13({"1 205 11 000 1"});
  y.close();
  // No to the departments' question: nothing written, the codes given stay.
  y.ui.answer(ui::Answer::Yes).answer(ui::Answer::No);
  EXPECT_EQ(carryOver(&y.frame), Outcome::Declined);
  const auto q = y.ui.questions();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].text, "По ведомствам 807 не совпадают / не найдены наименования министерств с классификатором министерств и ведомств");
  EXPECT_EQ(q[1].title, "Продолжить перенос остатков?");
  EXPECT_FALSE(QFile::exists(y.nextKg00()));
  std::map<QString, QString> rk;
  // Codes are filled in before the departments' question, so they are read back here after a
  // declined run: the school has 805 although nothing was carried.
  auto org = DbfTable::open(y.db + "/bsporg1.dbf", OpenMode::ReadOnly);
  org->scan([&](const DbfRecord& r) {
    rk[r.get("nrs").text().trimmed()] = r.get("rk").text().trimmed();
    return true;
  });
  EXPECT_EQ(rk[kSchool], "805");
  EXPECT_EQ(rk[kCourt], "");
  // Yes to it, No to the organisations without a department code that hold transfer balances.
  orve::ledger::writeVed(y.db + "/ispol/ved00.dbf", {ved("1", "1 205 51 560 0", "1 01 02010 01 1000 110", 100, kCourt)});
  // The departments' question comes again because 807 still has no organisation. The third
  // question names the court alone, since the school received its code in the first run.
  y.ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes).answer(ui::Answer::No);
  EXPECT_EQ(carryOver(&y.frame), Outcome::Declined);
  EXPECT_EQ(y.ui.questions().back().text,
            QString("В классификаторе организаций не проставлен код ведомства по организациям: ") + kCourt + " 001 Суд");
  EXPECT_EQ(y.ui.questions().back().title, "Продолжить перенос остатков?");
  EXPECT_FALSE(QFile::exists(y.nextKg00()));
}

TEST(YearClosing, NextYearsLedgerBalancesOnTheClosingAccountAndRecodes) {
  Year y("1", 2018);
  // Each row aims at one recoding rule, and the amounts differ so that a lost or doubled row shows
  // in the balancing total. The last row repeats the 4000 of 1 206 26 as a total and must not be
  // added.
  y.kg00({
      {"1", "182", "1 01 02010 01 1000 151", "1 205 11 000 1", 10000},                          // 2018: 151 -> 150
      {"3", "", "01 05 02 01 05 0610 610", "1 201 11 000 0", 20000},                            // source 610 -> 510
      {"2", "802", "0104 0110100010 244", "1 202 11 000 0", 30000, "001", "03231643706100006600"},  // keeps its bank
      {"2", "802", "0104 0110100010 244", "1 206 26 000 0", 4000, "001", "03231643706100006600"},   // loses it
      {"1", "182", "1 01 02010 01 1000 110", "1 205 81 560 1", 500},                            // 205 81 -> 000
      {"3", "", "01 05 02 01 05 0000 510", "1 401 10 610 0", -7000},                            // analytic 610 -> 000
      {"2", "802", "Всего", "1 206 26 000 0", 4000},                                             // a total row
  });
  // Without this the posting would be dated 2024, outside the year being carried.
  y.day = QDate(2018, 6, 1);
  y.post("1205110001", "1210020001", 5000, {{"rasdd", "18210102010011000151"}});
  y.close();
  y.closeWithoutOrder("1", 2018);
  // The ledger is computed and written directly, without browse or questions. The empty list
  // passed to the writer is the statement.
  const auto rows = carryover::nextLedger({y.db, "1", 2018, ""});
  carryover::writeNextYear(y.next, y.db, rows, {});
  const auto next = readNextKg00(y.nextKg00());
  int64_t total = 0;
  for (const NextRow& r : next) {
    total += r.ost0;
    EXPECT_EQ(r.ost1, r.ost0);
    // Characters 3 to 5 of the account, taken by mid(2, 3), are its synthetic code. A bank or
    // account number has to be present on rows of 202 and absent from all others.
    EXPECT_EQ(!r.nbank.isEmpty() || !r.chet.isEmpty(), r.ndnk.mid(2, 3) == "202") << r.ndnk.toStdString();
  }
  EXPECT_EQ(total, 0);
  const NextRow* revenue = findRow(next, "1 205 11 000 1");
  ASSERT_NE(revenue, nullptr);
  EXPECT_EQ(revenue->bk, "1 01 02010 01 1000 150");
  EXPECT_EQ(revenue->ost0, 15000);  // the opening balance and the debit of the year
  ASSERT_NE(findRow(next, "1 201 11 000 0"), nullptr);
  EXPECT_EQ(findRow(next, "1 201 11 000 0")->bk, "01 05 02 01 05 0610 510");  // an earlier 0610 stays
  // An empty department is written as three zeros.
  EXPECT_EQ(findRow(next, "1 201 11 000 0")->ved, "000");
  EXPECT_EQ(findRow(next, "1 202 11 000 0")->chet, "03231643706100006600");
  // Still 4000 and not 8000, which shows that the total row was skipped.
  EXPECT_EQ(findRow(next, "1 206 26 000 0")->ost0, 4000);
  ASSERT_NE(findRow(next, "1 205 81 000 1"), nullptr);
  ASSERT_NE(findRow(next, "1 401 10 000 0"), nullptr);
  // With budget kind "1" the difference goes to 402 30; the tests with kind "2" find it on 401 30.
  const NextRow* balancing = findRow(next, "1 402 30 000");
  ASSERT_NE(balancing, nullptr);
  EXPECT_EQ(balancing->vo, "3");
  // The credit of the posting without a code is carried too, as the ledger counted it.
  ASSERT_NE(findRow(next, "1 210 02 000 1"), nullptr);
  EXPECT_EQ(findRow(next, "1 210 02 000 1")->ost0, -5000);
  // The other rows sum to 69500 - 7000 - 5000 = 57500, so the balancing row is -57500 and the file
  // sums to zero.
  EXPECT_EQ(balancing->ost0, -(15000 + 20000 + 30000 + 4000 + 500 - 7000 - 5000));
  // The file as another program reads it, and as the opening-balances browse takes it.
  const auto r = test::runPython(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251')
print(','.join('%s:%s%d' % (f.name.lower(), f.type, f.length) for f in t.fields))
print(','.join(str(x['NPP']) for x in t))
)", {y.nextKg00()});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.section('\n', 0, 0), "npp:N4,vo:C1,ved:C3,bk:C30,ndnk:C14,nbank:C14,chet:C20,ost1:N16,ost0:N16");
  QStringList numbers;
  // Row numbers run from 1 without gaps in the order of the file.
  for (size_t i = 1; i <= next.size(); ++i) numbers << QString::number(i);
  EXPECT_EQ(r.out.section('\n', 1, 1), numbers.join(','));
  auto s = ledger::OpeningSession::open(y.next, {});
  ASSERT_NE(s, nullptr);
  int balances = 0;
  // The session's list may contain total rows, so only true balances are counted against the file.
  for (const ledger::OpeningRow& o : s->rows())
    if (!o.total()) ++balances;
  EXPECT_EQ(balances, static_cast<int>(next.size()));
}

// A generated year closed through the browse: the next year opens every account with the
// balance the ledger after closing closed it with, whatever the codes, counterparties and
// opening rows the year held; the account the order closed opens at zero.
TEST(YearClosing, NextYearOpensEveryAccountWithThisYearsClosing) {
  Year y("2", 2024);
  y.main.show();
  orders::registerOrders();
  // The last account is the one of section 5. The generator below refers to it by index 6, so the
  // order of this list matters.
  const QStringList accounts{"1205110001", "1302110000", "1401202110", "1202110000", "1304050000", "1210020001",
                             "1501130000"};
  const char* const unknown = "40204810000000000777";  // a counterparty the classifier lacks
  const char* const counterparties[] = {kSchool, kCourt, unknown};
  // The constant seed repeats the same year on each run, so a failure can be reproduced.
  QRandomGenerator rnd(20241231);
  {
    auto t = DbfTable::create(y.db + "/ispol/kg00.dbf", ledger::openingFields());
    for (const QString& a : accounts) {
      const QString ndnk = carryover::ledgerAccount(a);
      const int64_t k = rnd.bounded(-500000, 500000);
      // A coded balance, its total row, a balance without a code and one without a department.
      for (const auto& [vo, ved, bk, amount] :
           {std::tuple{"1", "182", QString("1 01 02010 01 1000 110"), k}, {"1", "182", QString("Всего"), k},
            {"3", "", QString(), int64_t(777)}, {"2", "", QString("0104 0110100010 244"), int64_t(-300)}}) {
        // A row without a code would keep its balance after the order, and the check that 1 401 20
        // 211 0 is not opened would then fail.
        if (bk.isEmpty() && a == "1401202110") continue;  // the order closes coded rows only
        DbfRecord r = t->blank();
        r.set("vo", QString::fromLatin1(vo)); r.set("ved", QString::fromLatin1(ved)); r.set("bk", bk); r.set("ndnk", ndnk);
        r.set("ost0", kop(amount));
        if (a.mid(1, 3) == "202") { r.set("nbank", QStringLiteral("001")); r.set("chet", QStringLiteral("03231643706100006600")); }
        t->append(r);
      }
    }
  }
  // Debit codes in four forms: revenue, source, expense and none. The credit list below has the
  // same forms in the fields ending in 1. One is drawn from each list independently, so a posting
  // may combine forms that do not belong together.
  const std::vector<std::pair<const char*, const char*>> codes[] = {
      {{"rasdd", "18210102010011000110"}}, {{"ist", "00001050201050000510"}},
      {{"rasdr", "0104"}, {"cst", "0110100010"}, {"cstv", "244"}, {"st", "211"}, {"rk", "802"}}, {}};
  const std::vector<std::pair<const char*, const char*>> credits[] = {
      {{"rasdd1", "18210102010011000110"}}, {{"ist1", "00001050201050000510"}},
      {{"rasdr1", "0104"}, {"cst1", "0110100010"}, {"cstv1", "244"}, {"st1", "211"}, {"rk1", "802"}}, {}};
  const char* const banks[] = {"001", "002"};
  for (int i = 0; i < 400; ++i) {
    // The offset of 1 to 5 modulo 6 makes the credit account differ from the debit one: for d = 5
    // the results are 0 to 4.
    const int d = rnd.bounded(6), c = (d + 1 + rnd.bounded(5)) % 6;  // section 5 only with itself
    const bool five = rnd.bounded(10) == 0;
    DbfRecord r = y.td->blank();
    // About a quarter of the postings fall on 31 December, so the last day of the year has to be
    // counted.
    r.set("dv", rnd.bounded(4) == 0 ? QDate(2024, 12, 31) : today());
    r.set("nd", five ? accounts[6] : accounts[d]);
    r.set("nk", five ? QStringLiteral("1502110000") : accounts[c]);
    r.set("sumst", kop(rnd.bounded(1, 1000000)));
    r.set("nrs", QString::fromLatin1(counterparties[rnd.bounded(3)]));
    r.set("nomb", QStringLiteral("001"));
    r.set("nbank", QString::fromLatin1(banks[rnd.bounded(2)]));
    r.set("chet", QStringLiteral("03231643706100006600"));
    for (const auto& [f, v] : codes[rnd.bounded(4)]) r.set(QString::fromLatin1(f), QString::fromLatin1(v));
    for (const auto& [f, v] : credits[rnd.bounded(4)]) r.set(QString::fromLatin1(f), QString::fromLatin1(v));
    y.td->append(r);
  }
  y.close();
  // The user makes the order in the browse of accounts and saves the ledger after closing.
  orders::orderOpened() = [](ui::BrowseWindow& w) {
    if (w.spec().name == u"kgzak") QTimer::singleShot(0, [] { shell::brotlbBar()->press("bcsavebutton1"); });
    else QTimer::singleShot(0, [&w] { w.end(ui::key::Esc); });
  };
  bool seen = false;
  inBrowse("kgzak", [&](shell::Browse&) { shell::brotlbBar()->press("bcmemordbutton1"); }, &seen);
  y.ui.answer(ui::Answer::Yes);
  EXPECT_EQ(closeYear(&y.frame), Outcome::Carried);
  orders::orderOpened() = nullptr;
  for (const char* c : {"bcmemordbutton", "bcmemordbuttonRight", "bcmemord1button", "bcsavebutton"})
    shell::Commands::instance().remove(QString::fromLatin1(c));
  // An assertion leaves the test at once, so it stands after the hook and the commands have been
  // removed.
  ASSERT_TRUE(seen);

  // Both maps are keyed by the account without blanks, as 1205110001, because the closing account
  // is written shorter than the others. Its key has nine digits, 140130000.
  std::map<QString, int64_t> closed, opened;
  for (const ledger::Row& r : closing::readLedger(y.db + "/ispol/kg13.dbf"))
    if (!r.total() && !r.bk.contains("Всего")) closed[QString(r.ndnk).remove(' ')] += kopecks(r.ost2);
  const auto next = readNextKg00(y.nextKg00());
  for (const NextRow& r : next) opened[QString(r.ndnk).remove(' ')] += r.ost0;
  EXPECT_EQ(closed.at("1401202110"), 0);  // closed by the order
  EXPECT_EQ(opened.count("1401202110"), 0u);
  int64_t openedTotal = 0, sectionFive = 0;
  for (const auto& [a, k] : opened) openedTotal += k;
  EXPECT_EQ(openedTotal, 0);
  for (const auto& [a, k] : closed) {
    if (a.mid(1, 1) == "5") {
      sectionFive += k;
      EXPECT_EQ(opened.count(a), 0u) << a.toStdString();
    } else if (a != "140130000") {
      // An account missing from the next year reads as 0 here, so a zero closing balance needs no
      // row.
      EXPECT_EQ(opened[a], k) << a.toStdString();
    }
  }
  // The balancing account takes what section 5 and the unbalanced opening rows leave.
  int64_t closedTotal = 0;
  for (const auto& [a, k] : closed) closedTotal += k;
  // The opened rows sum to zero, so the closing account is minus the sum of the other carried
  // accounts. With a total of 30, 5 in section 5 and 12 on the closing account, the others hold 13
  // and the result is 12 + 5 - 30 = -13.
  EXPECT_EQ(opened["140130000"], closed["140130000"] + sectionFive - closedTotal);
  // The cash account keeps its banks; its rows sum to the account's closing.
  int64_t cash = 0;
  for (const NextRow& r : next)
    if (r.ndnk.mid(2, 3) == "202") {
      cash += r.ost0;
      // Opening rows of 202 include ones without a department or code, so a row without a bank is
      // allowed. Where a bank is given, the account number has to come with it.
      if (!r.nbank.isEmpty()) {
        EXPECT_EQ(r.chet, "03231643706100006600");
      }
    } else {
      EXPECT_TRUE(r.nbank.isEmpty() && r.chet.isEmpty()) << r.ndnk.toStdString();
    }
  EXPECT_EQ(cash, closed.at("1202110000"));
  // The statement's lock file of the next year is gone once the files are in place.
  EXPECT_FALSE(QFile::exists(y.next + "/ispol/ved00.lck"));
}

TEST(YearClosing, NextYearsStatementFollowsTheSignsAndKeepsJusticeRows) {
  Year y("1", 2024);
  // The sign of the balance picks the digit at character 10. Receivables get 5 when positive and 6
  // when negative, so 1 205 51 060 0 with 100.00 becomes 1 205 51 560 0. Liabilities get 7 when
  // negative and 8 when positive.
  orve::ledger::writeVed(y.db + "/ispol/ved00.dbf",
                   {ved("1", "1 205 51 060 0", "1 01 02010 01 1000 110", 10000),   // positive receivable: 5 as character 10
                    ved("1", "1 205 61 560 0", "1 01 02010 01 1000 120", -3000),   // negative: 6, and reported
                    ved("2", "1 302 11 000 0", "0104 0110100010 244", -5000),      // negative liability: 7
                    ved("2", "1 302 21 000 0", "0104 0110100010 244", 2000),       // positive: 8
                    ved("3", "1 202 11 000 0", "00 00 00 00 00 0000 000", 900),    // 202: left out
                    ved("3", "1 502 11 000 0", "00 00 00 00 00 0000 000", 800),    // section 5: left out
                    ved("1", "1 205 81 560 0", "1 01 02010 01 1000 130", 700),     // 205 81: 000
                    ved("1", "1 205 51 560 0", "1 01 02010 01 1000 110", 600, kCourt)});  // justice: left out
  // Next year's statement already holds a justice carry-over and an earlier carry-over.
  orve::ledger::writeVed(y.nextVed00(), {ved("1", "1 205 51 560 0", "1 01 02010 01 1000 110", 4400, kCourt),
                                   ved("1", "1 205 51 560 0", "1 01 02010 01 1000 110", 99)});
  y.kg13({"1 205 51 560 0"});
  // A revenue posting of another organisation whose additional classification is headed by the
  // school's department code is carried as the school's.
  {
    auto org = DbfTable::open(y.db + "/bsporg1.dbf");
    Year::addOrg(*org, "40204810000000000002", "Район", "", "");
    // Record 1 is the school, the first organisation the fixture adds. Its code 805 is what the
    // posting below refers to with the first three digits of 80500000.
    DbfRecord school = org->read(1);
    school.set("rk", QStringLiteral("805"));
    org->write(school);
  }
  y.post("1205515600", "1401101000", 5000, {{"rasdd", "18210102010011000110"}, {"dkd", "80500000"}}, "40204810000000000002");
  y.close();
  bool seen = false;
  inBrowse("kgzakved", [&](shell::Browse& b) {
    ui::BrowseModel& m = b.window()->model();
    // One row and its total. The negative liability on 302 11 is not reported, because the report
    // covers only accounts 205 51 and 205 61.
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.displayText(0, 0).trimmed(), "1 01 02010 01 1000 120");
    EXPECT_EQ(m.displayText(1, 4).trimmed(), "Итого");
    EXPECT_EQ(b.table().read(2).number(b.table().fieldIndex("ost0")).toString(2), "-30.00");
  }, &seen);
  // A single answer is enough: the report of negative balances is a message and does not ask
  // whether to go on.
  y.ui.answer(ui::Answer::Yes);
  EXPECT_EQ(carryOver(&y.frame), Outcome::Carried);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(y.said(carryover::negativesMessage()));
  EXPECT_EQ(carryover::negativesMessage(),
            "Обнаружены отрицательные остатки по коду счета 20551, 20561 по следуюшим кодам БК и организациям.\n"
            " Проверьте классификатор организаций на наличие двойныx ведомств и журнал трансфертов по соответствующим ведомствам");
  // Sums by account and organisation, so the result does not depend on the order or splitting of
  // rows.
  std::map<QString, int64_t> got;
  for (const VedRow& r : orve::ledger::readVed(y.nextVed00())) got[r.ndnk.trimmed() + "|" + r.nrs.trimmed()] += kopecks(r.ost0);
  const std::map<QString, int64_t> want{{QString("1 205 51 560 0|") + kSchool, 10000 + 5000},
                                        {QString("1 205 61 660 0|") + kSchool, -3000},
                                        {QString("1 302 11 700 0|") + kSchool, -5000},
                                        {QString("1 302 21 800 0|") + kSchool, 2000},
                                        {QString("1 205 81 000 0|") + kSchool, 700},
                                        {QString("1 205 51 560 0|") + kCourt, 4400}};
  // Comparing whole maps also catches rows that should be absent: accounts 202 and 502, the
  // court's 600 of this year and the old 99.
  EXPECT_EQ(got, want);
  const auto r = test::runPython(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251')
print(','.join('%s:%s%d' % (f.name.lower(), f.type, f.length) for f in t.fields))
)", {y.nextVed00()});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The width of the name column is taken from the classifier, so the check follows a change of
  // that field.
  const int korg = refdata::findClassifier("bsporg1")->fields[2].width;
  EXPECT_EQ(r.out.trimmed(), QString("vo:C1,ndnk:C14,ved:C3,bk:C30,dkd:C50,kim:C30,nrs:C20,nomb:C3,ndog:C14,ddog:D8,korg:C%1,"
                                     "ost0:N16,pri:C100,dv:D8").arg(korg));
}

TEST(YearClosing, Budget1032CarriesRevenuesExcludedFrom30305WithoutCounterparty) {
  for (const char* krn : {"1032", "1033"}) {
    Year y("1", 2024);
    // The exclusion column is appended to the classifier's own fields, and the table the fixture
    // left empty is created again with it.
    std::vector<DbfField> fields = refdata::findClassifier("tsp2n")->fields;
    fields.push_back(DbfField::C("iskl_30305", 1));
    {
      auto t = DbfTable::create(y.db + "/tsp2n.dbf", fields);
      DbfRecord r = t->blank();
      r.set("rasd", QStringLiteral("18210102010011000110"));
      r.set("iskl_30305", QStringLiteral("-"));
      t->append(r);
    }
    y.kg13({"1 205 11 000 1"});
    y.post("1205110001", "1401101000", 2500, {{"rasdd", "18210102010011000110"}});
    y.close();
    const auto st = carryover::nextStatement({y.db, "1", 2024, krn});
    ASSERT_EQ(st.rows.size(), 1u) << krn;
    // The data is the same in both passes and only the budget code differs. For 1032 the "-" in
    // iskl_30305 moves the claim off the counterparty, whose account and name become "-"; for 1033
    // the school stays.
    const bool moved = QString(krn) == "1032";
    EXPECT_EQ(st.rows[0].nrs.trimmed(), moved ? QString("-") : QString(kSchool)) << krn;
    EXPECT_EQ(st.rows[0].korg.trimmed(), moved ? QString("-") : QString("Школа")) << krn;
    EXPECT_EQ(st.rows[0].ndnk, "1 205 11 500 1") << krn;  // a positive claim: 5 as character 10
  }
}

TEST(YearClosing, ABusyNextYearFileChangesNeither) {
  Year y("1", 2024);
  y.kg00({{"1", "182", "1 01 02010 01 1000 110", "1 205 11 000 1", 100000}});
  y.kg13({"1 205 11 000 1"});
  y.close();
  // The next year's files exist beforehand with known bytes, so that any change by the blocked run
  // can be seen.
  DbfTable::create(y.nextKg00(), ledger::openingFields());
  orve::ledger::writeVed(y.nextVed00(), {ved("1", "1 205 51 560 0", "1 01 02010 01 1000 110", 99)});
  const QByteArray kg = test::readFile(y.nextKg00()), vd = test::readFile(y.nextVed00());
  {
    const QString path = y.nextKg00();
    // Only the ledger file is held, but the statement must stay untouched as well: the two are
    // replaced together or not at all.
    test::HeldElsewhere other([path] { static auto t = DbfTable::open(path); });
    y.ui.answer(ui::Answer::Yes);
    EXPECT_EQ(carryOver(&y.frame), Outcome::Busy);
  }
  EXPECT_EQ(y.ui.questions().back().text, QString::fromUtf8(kBusy));
  EXPECT_EQ(y.ui.questions().back().title, "Возврат");
  EXPECT_EQ(test::readFile(y.nextKg00()), kg);
  EXPECT_EQ(test::readFile(y.nextVed00()), vd);
  // No half-made replacement file may remain beside the ledger after the refusal.
  EXPECT_FALSE(QFile::exists(y.nextKg00() + ".new$"));
  // Once free, the same closing carries.
  y.ui.answer(ui::Answer::Yes);
  EXPECT_EQ(carryOver(&y.frame), Outcome::Carried);
  EXPECT_NE(test::readFile(y.nextKg00()), kg);
}

TEST(YearClosing, AKilledCarryOverLeavesTheOldFilesOrTheNewOnes) {
  Year y("1", 2024);
  y.kg00({{"1", "182", "1 01 02010 01 1000 110", "1 205 11 000 1", 100000}});
  y.close();
  DbfTable::create(y.nextKg00(), ledger::openingFields());
  orve::ledger::writeVed(y.nextVed00(), {});
  const QByteArray oldKg = test::readFile(y.nextKg00()), oldVed = test::readFile(y.nextVed00());
  // The ledger rows are prepared once in the parent, so the child's whole run is the writing that
  // is to be interrupted.
  const auto kg00 = carryover::nextLedger({y.db, "1", 2024, ""});
  std::vector<VedRow> many;
  // Each row has its own code, so none can merge with another and the row count shows whether the
  // statement is complete. Their number also lengthens the write the kill has to hit.
  for (int i = 0; i < 3000; ++i) many.push_back(ved("1", "1 205 51 560 5", QString::number(i).toUtf8().constData(), 100 + i));
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The child shares the temporary folder with the parent. It leaves through _exit(), which
    // skips destructors and exit handlers, so it does not delete the folder or run the rest of the
    // tests.
    const pid_t pid = fork();
    if (pid == 0) {
      try {
        carryover::writeNextYear(y.next, y.db, kg00, many);
      } catch (...) {
      }
      _exit(0);
    }
    // Delays of 2, 7, 12 and 17 ms strike at different stages of the write.
    QThread::msleep(static_cast<unsigned long>(2 + attempt * 5));
    kill(pid, SIGKILL);
    // Waits until the child is really gone, so the files are read in their final state. A child
    // that had already finished is only collected here.
    waitpid(pid, nullptr, 0);
    const QByteArray kg = test::readFile(y.nextKg00()), vd = test::readFile(y.nextVed00());
    // The old files are not restored between attempts. Once an attempt has put the new ledger in
    // place, the later ones go through the other branch.
    const bool oldKgFile = kg == oldKg;
    if (oldKgFile) {
      EXPECT_EQ(vd, oldVed) << attempt;  // the ledger goes in first: an old one means an old statement
    } else {
      EXPECT_EQ(readNextKg00(y.nextKg00()).size(), kg00.size()) << attempt;
    }
    const auto rows = orve::ledger::readVed(y.nextVed00());
    // Either the old empty statement or all 3000 rows. A new ledger beside an old statement is
    // allowed, a partly written statement is not.
    EXPECT_TRUE(rows.empty() || rows.size() == many.size()) << attempt;
  }
}

// A year on two budget accounts of two banks: every next-year row of account 202 of kinds 1 and
// 2 sits on one of them and holds the sum of that account's postings with its kind and code.
TEST(YearClosing, NextYearsCashRowsAreSplitByBudgetAccount) {
  Year y("1", 2024);
  struct Account {
    const char *nbank, *chet;
  };
  const Account accounts[] = {{"001", "03231643706100006600"}, {"002", "03231643706100006700"}};
  y.kg00({{"1", "182", "1 01 02010 01 1000 110", "1 202 11 000 0", 70000, "001", "03231643706100006600"}});
  std::map<QString, int64_t> expected;  // kind|code|bank|account
  // The opening 700.00 lies on the first bank account only. Receipts with the same kind, code and
  // account are added to it below.
  expected["1|1 01 02010 01 1000 110|001|03231643706100006600"] = 70000;
  QRandomGenerator rnd(202);
  for (int i = 0; i < 60; ++i) {
    const Account& a = accounts[rnd.bounded(2)];
    const int64_t k = rnd.bounded(1, 500000);
    const bool revenue = rnd.bounded(2) == 0;
    DbfRecord r = y.td->blank();
    r.set("dv", QDate(2024, 1 + rnd.bounded(12), 10));
    r.set("nbank", QString::fromLatin1(a.nbank));
    r.set("chet", QString::fromLatin1(a.chet));
    r.set("sumst", kop(k));
    r.set("nrs", QString::fromLatin1(kSchool));
    r.set("nomb", QStringLiteral("001"));
    QString kind, code;
    if (revenue) {  // a receipt: 202 debited with the revenue code
      r.set("nd", QStringLiteral("1202110000"));
      // In both branches the codes go into the fields of the side where 202 stands: rasdd for the
      // debit of a receipt, the fields ending in 1 for the credit of a payment.
      r.set("nk", QStringLiteral("1210020001"));
      r.set("rasdd", QStringLiteral("18210102010011000110"));
      kind = "1";
      code = "1 01 02010 01 1000 110";
      expected[kind + "|" + code + "|" + a.nbank + "|" + a.chet] += k;
    } else {  // a payment: 202 credited with the expense code
      r.set("nd", QStringLiteral("1302110000"));
      r.set("nk", QStringLiteral("1202110000"));
      r.set("rasdr1", QStringLiteral("0104"));
      r.set("cst1", QStringLiteral("0110100010"));
      r.set("cstv1", QStringLiteral("244"));
      r.set("st1", QStringLiteral("211"));
      r.set("rk1", QStringLiteral("802"));
      kind = "2";
      code = "0104 0110100010 244  211";  // the ledger's layout of the expense code with its KOSGU
      // A payment credits the cash account, so it lowers the balance and the expense rows come out
      // negative.
      expected[kind + "|" + code + "|" + a.nbank + "|" + a.chet] -= k;
    }
    y.td->append(r);
  }
  y.close();
  y.closeWithoutOrder("1", 2024);
  const auto rows = carryover::nextLedger({y.db, "1", 2024, ""});
  std::map<QString, int64_t> got;
  for (const auto& r : rows) {
    if (r.ndnk.mid(2, 3) != "202") continue;
    EXPECT_EQ(r.ndnk, "1 202 11 000 0");
    got[r.vo + "|" + r.bk + "|" + r.nbank + "|" + r.chet] += kopecks(r.ost0);
  }
  EXPECT_EQ(got, expected);
  // The file written keeps the split.
  carryover::writeNextYear(y.next, y.db, rows, {});
  int cash = 0;
  for (const NextRow& r : readNextKg00(y.nextKg00()))
    if (r.ndnk.mid(2, 3) == "202") {
      ++cash;
      // at() throws for a key that was not expected, so a row on the wrong bank account fails the
      // test as surely as a wrong amount.
      EXPECT_EQ(expected.at(r.vo + "|" + r.bk + "|" + r.nbank + "|" + r.chet), r.ost0);
    }
  // Two kinds on two bank accounts. The count shows that no expected row was dropped in writing,
  // which the loop above could not notice.
  EXPECT_EQ(cash, 4);
}

}  // namespace
}  // namespace orve::books::yearclose
