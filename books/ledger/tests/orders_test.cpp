// The memorial orders of the record tool bar and the stores of its save button.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QRandomGenerator>
#include <QTimer>

#include "books/ledger/ledger.h"
#include "books/ledger/orderbar.h"
#include "books/ledger/orders.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/state.h"
#include "statement/posting.h"
#include "statement/store.h"
#include "workstation/parent.h"

namespace orve::books::orders {
namespace {

using closing::markKey;
using closing::Marks;

// Amounts are given as whole hundredths: kop(12345) is 123.45 and kop(-500) is -5.00. cents()
// turns a Decimal back into text with two places, so expectations compare exact strings instead of
// rounded numbers.
Decimal kop(int64_t k) { return Decimal::fromInt(k, 2); }
QString cents(const Decimal& d) { return d.toString(2); }

// Fills a new table by field position, not by name, so the values of each row must stand in the
// order of `fields`. A row with fewer values than fields leaves the remaining ones as blank() made
// them. Missing folders on the way to `path` are created first.
void makeTable(const QString& path, const std::vector<DbfField>& fields, const std::vector<std::vector<Value>>& rows) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  auto t = DbfTable::create(path, fields);
  for (const auto& row : rows) {
    DbfRecord r = t->blank();
    for (size_t i = 0; i < row.size(); ++i) r.set(static_cast<int>(i), row[i]);
    t->append(r);
  }
}

// Reads the chosen fields of a table as text, in record order, so a whole file can be compared
// with a literal. Numeric fields come out with two decimals and the others trimmed, which lets "A"
// match a padded 20-character field.
std::vector<std::vector<QString>> textRows(const QString& path, const std::vector<const char*>& fields) {
  std::vector<std::vector<QString>> out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    // Returning true lets the scan go on. Records marked as deleted are passed over here, so a row
    // that was replaced by marking it would not show up in the expectations.
    if (r.deleted()) return true;
    std::vector<QString> row;
    for (const char* f : fields) {
      const Value v = r.get(QLatin1String(f));
      row.push_back(t->field(t->requireField(QLatin1String(f))).type == 'N' ? v.number().toString(2) : v.text().trimmed());
    }
    out.push_back(row);
    return true;
  });
  return out;
}

// An installation root with the database folder F2024 (`puth`) and the workstation folder WS.
struct Place {
  // The order of these members matters: `scope` is built from `ui`, so `ui` has to be declared
  // before it and is destroyed after it. `dir` comes first and so outlives both.
  test::TempDir dir;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  Place() {
    // The store is global to the process, so values set by an earlier test would still be there.
    // It is emptied before the shell values below are assigned.
    VarStore::global().clear();
    paths::setInstallRoot(dir.path());
    for (const char* d : {"F2024/ispol", "WS"}) QDir(dir.path()).mkpath(QString::fromLatin1(d));
    shell::puth = QStringLiteral("C:\\F2024\\");
    shell::dfoxus = dir.file("WS");
    paths::allowFolder(dir.file("WS"));
    shell::grgod = QStringLiteral("2024");
  }
  // The root is global too. It is reset in the destructor body, which runs before the member `dir`
  // is destroyed, so the next test does not start with a root in a folder that is gone.
  ~Place() { paths::setInstallRoot(QString()); }
  QString db(const QString& name) const { return dir.file("F2024/" + name); }
  QString ws(const QString& name) const { return dir.file("WS/" + name); }
  // Looks for a message equal to `text` as a whole, not for a part of one, among those collected
  // since the last clear of `ui`.
  bool shown(const QString& text) const { return ui.texts().contains(text); }
};

std::vector<DbfField> q18Fields() {
  return {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("priz", 1)};
}

// ---- Closing by operations ----

std::vector<DbfField> q36Fields() {
  return {DbfField::C("kod", 30), DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("nd", 10), DbfField::C("nk", 10),
          DbfField::C("prd", 1),  DbfField::C("prk", 1),  DbfField::N("sumd", 16, 2), DbfField::N("sumk", 16, 2)};
}

// An entry reaches the order when its kind and its account together form a marked key. Of the
// seven entries two fail that check and one is zero. The other four make three lines, since two
// share a group, and the total is the fourth.
TEST(OperationsOrder, EntriesOnMarkedAccountsAreClosedAgainst140130000) {
  // The keys are built from the spaced form of an account, while the entries hold it without
  // spaces: "1 302 11 000" has to match "130211000". The kind is part of the key, so an entry of
  // kind 1 on the same account stays out.
  const Marks marks{markKey("2", "1 302 11 000"), markKey("2", "1 401 20 211")};
  const std::vector<OpPosting> q36{
      {"K1", "40101", "001", "130211000", "", "2", "", kop(1000), {}},  // debit entry
      {"K1", "40101", "001", "130211000", "", "2", "", kop(500), {}},   // same group
      {"K1", "40101", "001", "", "130211000", "", "2", {}, kop(300)},   // credit (an opening balance)
      {"K2", "40102", "002", "140120211", "", "2", "", kop(700), {}},
      {"K1", "40101", "001", "130299000", "", "2", "", kop(900), {}},   // account not marked
      {"K1", "40101", "001", "130211000", "", "1", "", kop(900), {}},   // kind not marked
      {"K3", "40103", "003", "140120211", "", "2", "", {}, {}},         // zero: no line
  };
  const auto q23 = operationsOrder(q36, marks);
  ASSERT_EQ(q23.size(), 4u);
  // The credit entry first: a debit of the account.
  EXPECT_EQ(q23[0].nd, "130211000");
  EXPECT_EQ(q23[0].nk, "140130000");
  EXPECT_EQ(cents(q23[0].ost0), "3.00");
  EXPECT_EQ(q23[0].bk1, "K1");
  // Debit entries: credits of the account, per counterparty, account and code.
  EXPECT_EQ(q23[1].nd, "140130000");
  EXPECT_EQ(q23[1].nk, "130211000");
  // Two entries agree in code, counterparty and account and are added up: 10.00 + 5.00 = 15.00.
  EXPECT_EQ(cents(q23[1].ost0), "15.00");
  EXPECT_EQ(q23[2].nrs, "40102");
  EXPECT_EQ(q23[2].nk, "140120211");
  EXPECT_TRUE(q23[3].total());
  // The total adds the lines of both directions without a sign: 3.00 + 15.00 + 7.00 = 25.00.
  EXPECT_EQ(cents(q23[3].ost0), "25.00");
  EXPECT_EQ(operationsTitle("ООО Юстиция"), "Мемориальный ордер по закрытию счетов по операциям ООО Юстиция");
}

TEST(OperationsOrder, StoringReplacesTheOrganisationsRowsAndKeepsTheOthers) {
  Place p;
  const QString path = memord1Path(p.db(""));
  // Missing file: created from the order alone, without "Итого".
  const std::vector<OpLine> a1{{"A", "001", "140130000", "130211000", "K1", kop(100)},
                               {"A", "001", "140130000", "130211000", "K1", kop(50)},
                               {"", "", "", "", "Итого", kop(150)}};
  // The two A lines agree in all their key fields and are stored as one row: 1.00 + 0.50 = 1.50.
  // The total line is recognised and left out of the file.
  ASSERT_TRUE(saveOperationsOrder(p.db(""), a1));
  EXPECT_TRUE(p.shown("Выполена запись ордера"));
  using R = std::vector<std::vector<QString>>;
  const std::vector<const char*> f{"nrs", "nomb", "nd", "nk", "bk1", "ost0"};
  EXPECT_EQ(textRows(path, f), (R{{"A", "001", "140130000", "130211000", "K1", "1.50"}}));
  const std::vector<OpLine> b{{"B", "002", "130211000", "140130000", "K2", kop(70)}, {"", "", "", "", "Итого", kop(70)}};
  ASSERT_TRUE(saveOperationsOrder(p.db(""), b));
  // A again: its rows replaced, new rows first, B's kept.
  const std::vector<OpLine> a2{{"A", "001", "130299000", "140130000", "K9", kop(900)}, {"", "", "", "", "Итого", kop(900)}};
  ASSERT_TRUE(saveOperationsOrder(p.db(""), a2));
  EXPECT_EQ(textRows(path, f), (R{{"A", "001", "130299000", "140130000", "K9", "9.00"}, {"B", "002", "130211000", "140130000", "K2", "0.70"}}));
  // Held by another workstation: refused, nothing written.
  const QByteArray before = test::readFile(path);
  p.ui.clear();
  {
    // release() keeps the table open after the lambda returns. Without it the owning pointer would
    // close the file at once and there would be no hold for the store to run into.
    test::HeldElsewhere holder([&] { DbfTable::open(path, OpenMode::Shared).release(); });
    EXPECT_FALSE(saveOperationsOrder(p.db(""), a1));
  }
  EXPECT_EQ(p.ui.texts(), QStringList{"Файл занят. Повторите попытку."});
  EXPECT_EQ(test::readFile(path), before);
  // A failed write keeps the old file.
  fileops::failAt(fileops::Op::Rename, 1);
  // The operation made to fail is a rename, not a write of data. The store has to report it by
  // returning false, and the file under the real name must still have its old bytes.
  EXPECT_FALSE(saveOperationsOrder(p.db(""), a1));
  // The injected failure is global state, so it is cleared before any further file work.
  fileops::clearFaults();
  EXPECT_EQ(test::readFile(path), before);
}

TEST(OperationsOrder, TwoStationsStoringAtOnceKeepBothOrganisations) {
  Place p;
  const QString path = memord1Path(p.db(""));
  // Each station stores its own organisation many times; none may lose the other's rows.
  ASSERT_TRUE(test::inProcesses(2, [&] {
    // The process id serves as the organisation, so the two processes store under different names
    // and neither replaces the other's row.
    const QString me = QString::number(getpid());
    const std::vector<OpLine> order{{me, "001", "140130000", "130211000", "K1", kop(100)}};
    // The counter moves on only after a store that went through. FileInUse is expected while the
    // other process holds the file and simply leads to another attempt, so each process ends with
    // 20 finished stores.
    for (int i = 0; i < 20;) {
      try {
        storeOperationsOrder(path, order);
        ++i;
      } catch (const FileInUse&) {
      } catch (const Error& e) {
        fprintf(stderr, "%s\n", qPrintable(e.message()));
        throw;
      }
    }
  }));
  // Every store replaces the rows of its own organisation, so 40 stores leave two rows. One row
  // would mean that a process wrote back a state read before the other one's store.
  EXPECT_EQ(textRows(path, {"nrs"}).size(), 2u);
}

TEST(OperationsOrder, AStoreKilledMidWayLeavesTheOldFile) {
  Place p;
  const QString path = memord1Path(p.db(""));
  storeOperationsOrder(path, {{"B", "002", "130211000", "140130000", "K2", kop(70)}});
  const QByteArray before = test::readFile(path);
  std::vector<OpLine> many;
  // Every line has its own organisation, so none are merged and the new file takes long enough to
  // write for the kill to land in the middle.
  for (int i = 0; i < 200000; ++i) many.push_back({"A" + QString::number(i), "001", "140130000", "130211000", "K1", kop(i)});
  const pid_t child = fork();
  if (child == 0) {
    try {
      storeOperationsOrder(path, many);
    } catch (...) {
    }
    // _exit ends the child without running destructors or exit handlers. A normal return would let
    // the copied Place clean up the temporary directory that the parent is still using.
    _exit(0);
  }
  ASSERT_GT(child, 0);
  // The file with the suffix .nw$ shows that the store has begun to write. The wait is limited to
  // 2000 steps of 2 ms, about four seconds, so the test cannot hang if the file does not appear.
  for (int i = 0; i < 2000 && !QFile::exists(path + ".nw$"); ++i) QThread::msleep(2);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // If the child had ended by itself, the comparison below would say nothing about an interrupted
  // store, so that case is reported with its own message.
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
  EXPECT_EQ(test::readFile(path), before);
  storeOperationsOrder(path, {{"A", "001", "140130000", "130211000", "K1", kop(1)}});  // its hold went with it
  // B comes from the old file and A from the store just made. None of the 200000 rows of the
  // killed writer may be among them.
  EXPECT_EQ(textRows(path, {"nrs"}), (std::vector<std::vector<QString>>{{"A"}, {"B"}}));
}

// ---- Carry-over of account 19 ----

TEST(CarryOver, NextYearsFolderAndTheFileOfTheCarriedBalances) {
  // The year is advanced in the folder F2024 and not wherever its digits occur: "budget2024" in
  // the same path stays as it is.
  EXPECT_EQ(nextYearFolder("C:\\budget2024\\F2024\\3_MR\\", "2024"), "C:\\budget2024\\F2025\\3_MR\\");
  EXPECT_EQ(nextYearFolder("C:\\F2024\\", "2024"), "C:\\F2025\\");
  // A path without a folder for the year gives an empty string, not the unchanged path, which
  // would point back at the current year's database.
  EXPECT_EQ(nextYearFolder("C:\\BASE\\", "2024"), "");

  Place p;
  const std::vector<CarryRow> q11{{"40201810", "001", "2023", "10011", kop(12345)},
                                  {"40201810", "001", "2022", "10012", {}},
                                  {"40201810", "002", "2024", "10013", kop(-500)},
                                  {"ИТОГО", "", "", "", kop(11845)}};
  const auto q48 = carryOver(q11);
  // Four rows go in and three come out: the one with a zero balance is dropped, while the negative
  // one is kept. The total row is carried along as the last row.
  ASSERT_EQ(q48.size(), 3u);
  EXPECT_EQ(q48[2].chet, "ИТОГО");
  EXPECT_EQ(cents(q48[2].ost), "118.45");
  // Without next year's database: the message, nothing written.
  const QString next = nextYearFolder(shell::puth.get(), "2024");
  // The folder is passed in two forms, as the program writes it and as it is on this machine. The
  // messages checked below show the second one.
  EXPECT_FALSE(storeCarryOver(next, paths::resolve(next), q48));
  ASSERT_EQ(p.ui.questions().size(), 1u);
  EXPECT_EQ(p.ui.last().text, "Выполните создание базы данныx на следующий год и повторите операцию");
  EXPECT_EQ(p.ui.last().title, "Не создана база данныx " + p.dir.path() + "/F2025/");
  // A refused carry-over must not create the folder of the next year, because its existence is
  // what tells the store that the database has been made.
  EXPECT_FALSE(QFileInfo::exists(p.dir.file("F2025")));
  // With it: nev00.dbf in its ispol folder.
  QDir(p.dir.path()).mkpath("F2025");
  p.ui.clear();
  // Just F2025 itself was created above, so the store has to make the ispol folder inside it
  // before it can write the file.
  ASSERT_TRUE(storeCarryOver(next, paths::resolve(next), q48));
  // The folder as it is on this machine.
  EXPECT_EQ(p.ui.last().text, "Выполнен перенос остатков по счету 19 в базу данныx " + p.dir.path() + "/F2025/");
  const QString nev00 = p.dir.file("F2025/ispol/nev00.dbf");
  auto t = DbfTable::open(nev00, OpenMode::ReadOnly);
  std::vector<std::pair<QString, int>> layout;
  for (const DbfField& f : t->fields()) layout.push_back({f.name.toLower(), f.width});
  // Names are compared in lower case, so the case used in the file's header does not matter. The
  // order of the fields and their widths do.
  EXPECT_EQ(layout, (std::vector<std::pair<QString, int>>{{"chet", 20}, {"nomb", 3}, {"god", 5}, {"kod", 30}, {"ost_nv", 16}}));
  using R = std::vector<std::vector<QString>>;
  EXPECT_EQ(textRows(nev00, {"chet", "god", "ost_nv"}),
            (R{{"40201810", "2023", "123.45"}, {"40201810", "2024", "-5.00"}, {"ИТОГО", "", "118.45"}}));
}

// ---- The register's order ----

TEST(RegisterOrder, LinesPerCorrespondenceWithTheirNamesAndTheTotal) {
  Place p;
  makeTable(p.ws("q01.dbf"), {DbfField::C("nd", 10), DbfField::C("nk", 10), DbfField::N("sumst", 16, 2)},
            {{"140110", "130211", kop(100)}, {"130211", "140110", kop(7)}, {"140110", "130211", kop(250)}});
  auto q01 = DbfTable::open(p.ws("q01.dbf"));
  // The names are looked up by "nd|nk", and the direction counts: "130211|140110" is not in the
  // map, so that line gets an empty name. The lines come sorted by account, not in the order of
  // the records.
  const auto lines = registerOrder(*q01, {{"140110|130211", "Перечисление"}});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].nd, "130211");
  EXPECT_EQ(lines[0].im, "");
  EXPECT_EQ(lines[1].im, "Перечисление");
  EXPECT_EQ(cents(lines[1].sumst), "3.50");
  EXPECT_EQ(lines[2].im, "ИТОГО ПО ОРДЕРУ ");
  // The total covers both correspondences: 1.00 + 2.50 + 0.07 = 3.57.
  EXPECT_EQ(cents(lines[2].sumst), "3.57");
}

// ---- Information transfer ----

struct Transfer : Place {
  // The initialiser uses `dir` of the base, which is already built at this point. The parent's
  // database is a subfolder of the own one, with its own td01 and tsp4.
  QString parent = dir.file("F2024/2_GRBS");
  Transfer() {
    QDir().mkpath(parent);
    const std::vector<DbfField> tsp4{DbfField::C("nd", 10), DbfField::C("prd", 1), DbfField::C("nk", 10), DbfField::C("prk", 1),
                                     DbfField::C("nd1", 10), DbfField::C("nk1", 10), DbfField::C("im", 60)};
    // The parent's 510/140 maps onto the own 130/140; its 220 has no mapping.
    makeTable(parent + "/tsp4.dbf", tsp4,
              {{"510", "1", "140", "1", "130", "140", ""}, {"511", "1", "141", "1", "131", "141", ""}, {"220", "1", "510", "1", "", "", ""}});
    // The second row names 900/901 as the target of a mapping in the own chart. Postings on that
    // pair are left out of the own side even when they are marked as transferred.
    makeTable(db("tsp4.dbf"), tsp4, {{"130", "1", "140", "1", "", "", ""}, {"150", "1", "160", "1", "900", "901", ""}});
    makeTable(parent + "/td01.dbf", statement::td01Fields(), {});
    makeTable(db("td01.dbf"), statement::td01Fields(), {});
  }
  // Appends one posting and closes the table again, so a later transferRows() finds it in the
  // file. The kinds prd and prk are set to "1" as in the rows of tsp4. With the default blank `zv`
  // a posting on the own side counts as not transferred.
  void post(const QString& td, const QDate& dv, const char* nd, const char* nk, int64_t k, const char* zv = "",
            const char* nrs = "", const char* rk = "") {
    auto t = DbfTable::open(td);
    DbfRecord r = t->blank();
    r.set("dv", dv); r.set("chet", "40201"); r.set("nbank", "001"); r.set("nd", nd); r.set("nk", nk);
    r.set("prd", "1"); r.set("prk", "1"); r.set("sumst", kop(k)); r.set("z_v", zv); r.set("nrs", nrs); r.set("rk", rk);
    t->append(r);
  }
  // Sets only the four paths. Exclusions, administrator, transfers, filter text and the classifier
  // keep their defaults, and a test switches on those it needs.
  TransferInput input() const {
    TransferInput in;
    in.parentTd01 = parent + "/td01.dbf"; in.parentTsp4 = parent + "/tsp4.dbf";
    in.ownTd01 = db("td01.dbf"); in.ownTsp4 = db("tsp4.dbf");
    return in;
  }
};

TEST(TransferOrder, PairsOfEitherSideShowWithTheirDifference) {
  Transfer x;
  const QDate d1(2024, 3, 1), d2(2024, 3, 2);
  x.post(x.parent + "/td01.dbf", d1, "510", "140", 10000);    // mapped to 130/140
  x.post(x.parent + "/td01.dbf", d2, "510", "140", 500);
  x.post(x.parent + "/td01.dbf", d1, "511", "141", 300);      // only in the parent
  x.post(x.parent + "/td01.dbf", d1, "220", "510", 999);      // no mapping
  x.post(x.db("td01.dbf"), d1, "130", "140", 9000, "1");
  x.post(x.db("td01.dbf"), d1, "170", "180", 200, "1");       // only in the own database
  x.post(x.db("td01.dbf"), d1, "130", "140", 777, "");        // not transferred
  x.post(x.db("td01.dbf"), d1, "900", "901", 55, "1");        // a target pair of the own chart
  const auto rows = transferRows(x.input());
  // The order: one line per nd, nk, dated rdv.
  const QDate rdv(2024, 3, 31);
  const auto order = transferOrder(rows, false, rdv);
  // Three pairs and the total. The parent's 220/510 drops out because its mapping is empty. On the
  // own side the posting with a blank z_v and the one on 900/901 drop out.
  ASSERT_EQ(order.size(), 4u);
  auto expectLine = [](const TransferRow& r, const char* nd, const char* nk, const char* own, const char* par, const char* diff,
                       const char* ndu) {
    EXPECT_EQ(r.nd, nd);
    EXPECT_EQ(r.nk, nk);
    EXPECT_EQ(cents(r.sumst), own) << nd;
    EXPECT_EQ(cents(r.sumstu), par) << nd;
    EXPECT_EQ(cents(r.ost), diff) << nd;
    EXPECT_EQ(r.ndu, ndu) << nd;
  };
  // The parent's 510/140 is shown under the own pair 130/140, and ndu keeps the parent's account.
  // Both dates are added: 100.00 + 5.00 = 105.00, and the difference is own minus parent, 90.00 -
  // 105.00 = -15.00.
  expectLine(order[0], "130", "140", "90.00", "105.00", "-15.00", "510");
  expectLine(order[1], "131", "141", "0.00", "3.00", "-3.00", "511");  // only in the parent
  expectLine(order[2], "170", "180", "2.00", "0.00", "2.00", "");      // only in the own database
  EXPECT_EQ(order[0].dv, rdv);
  // A line of the order adds up postings of several dates and accounts, so it carries the closing
  // date and no account.
  EXPECT_TRUE(order[0].chet.isEmpty());
  EXPECT_TRUE(order[3].total);
  EXPECT_EQ(cents(order[3].sumst), "92.00");
  EXPECT_EQ(cents(order[3].sumstu), "108.00");
  // The statement: one line per date, account, nd, nk.
  const auto st = transferOrder(rows, true, rdv);
  // Split by date, the pair 130/140 gives two lines. With 131/141 and 170/180 on the first date
  // and the total at the end that makes five.
  ASSERT_EQ(st.size(), 5u);
  EXPECT_EQ(st[0].dv, d1);
  EXPECT_EQ(st[0].chet, "40201");
  EXPECT_EQ(cents(st[0].sumstu), "100.00");
  EXPECT_EQ(st[3].dv, d2);
  // On the second date there is only the parent's 5.00 and nothing on the own side, so the
  // difference is 0.00 - 5.00.
  EXPECT_EQ(cents(st[3].ost), "-5.00");
}

TEST(TransferOrder, ExclusionsAndFiltersOfTheParentSide) {
  Transfer x;
  const QDate d(2024, 3, 1);
  // The amounts 1.00, 2.00 and 4.00 give a different sum for each choice of postings, so a sum
  // tells exactly which of them were taken.
  x.post(x.parent + "/td01.dbf", d, "510", "140", 100, "", "", "802");
  x.post(x.parent + "/td01.dbf", d, "510", "140", 200, "", "40102", "802");  // excluded counterparty
  x.post(x.parent + "/td01.dbf", d, "510", "140", 400, "", "", "803");       // another administrator
  TransferInput in = x.input();
  // The lambda holds `in` by reference, so every call reads the files again with the settings as
  // they are at that moment. The settings add up until they are cleared: the exclusion below stays
  // in force to the end.
  auto parentSum = [&] {
    Decimal s;
    for (const TransferRow& r : transferRows(in)) s = s + r.sumstu;
    return cents(s);
  };
  EXPECT_EQ(parentSum(), "7.00");
  // The counterparty is padded to 20 characters, the width of nrs, before it goes into the list.
  // The posting of 2.00 falls out: 7.00 - 2.00 = 5.00.
  in.excluded = commaList(QString("40102").leftJustified(20) + "   *", 0);
  EXPECT_EQ(parentSum(), "5.00");
  in.vvvrkr = "802";
  EXPECT_EQ(parentSum(), "1.00");
  // A transfer correspondence without transfer codes is left out.
  in.vvvrkr.clear();
  // A transfer pair is two accounts padded to 10 characters each, written with the parent's
  // accounts 510 and 140 and not with the own ones they map to.
  in.transfers = commaList("," + QString("510").leftJustified(10) + QString("140").leftJustified(10), 0);
  EXPECT_EQ(parentSum(), "0.00");
  in.transfers.clear();
  // The browse's filter, through the evaluator with the shared values bound.
  in.filterText = "sumst > 2";
  EXPECT_EQ(parentSum(), "4.00");
  // p_nrs is looked up when the filter is evaluated, so setting it after the text is enough. Just
  // the posting with rk 803 fits.
  in.filterText = "nd = '510' .and. rk = p_nrs";
  shell::p_nrs = "803";
  EXPECT_EQ(parentSum(), "4.00");
  // The own side keeps the counterparties of its organisations not marked "-".
  in.filterText.clear();
  for (const char* nrs : {"40101", "40102", "40103"}) x.post(x.db("td01.dbf"), d, "130", "140", 1000, "1", nrs);
  makeTable(x.db("bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg1", 1)},
            {{"40101", "", ""}, {"40102", "", "-"}});
  auto ownSum = [&] {
    Decimal s;
    for (const TransferRow& r : transferRows(in)) s = s + r.sumst;
    return cents(s);
  };
  EXPECT_EQ(ownSum(), "30.00");
  // As long as no classifier is named the own side is not restricted, hence 30.00 above. With it
  // 40102 falls out through its "-" and 40103 because it has no row, which leaves the 10.00 of
  // 40101.
  in.ownBsporg1 = x.db("bsporg1.dbf");
  EXPECT_EQ(ownSum(), "10.00");
}

TEST(TransferOrder, GeneratedPostingsSumExactlyOnBothSides) {
  Transfer x;
  // The fixed seed gives the same postings on every run, so a failure can be repeated.
  QRandomGenerator g(42);
  int64_t parent = 0, own = 0;
  const char* pairs[][2] = {{"510", "140"}, {"511", "141"}, {"220", "510"}};
  for (int i = 0; i < 400; ++i) {
    const auto& pr = pairs[g.bounded(3)];
    const int64_t k = g.bounded(1, 10000000);
    x.post(x.parent + "/td01.dbf", QDate(2024, 3, 1 + g.bounded(28)), pr[0], pr[1], k);
    // The expected sums are kept as plain integers in hundredths, apart from the Decimal
    // arithmetic under test. The pair 220/510 has no mapping and is not counted.
    if (QString(pr[0]) != "220") parent += k;
    const bool moved = g.bounded(2) == 0;
    x.post(x.db("td01.dbf"), QDate(2024, 3, 1 + g.bounded(28)), "130", "140", k, moved ? "1" : "");
    if (moved) own += k;
  }
  // Grouping by date changes the number of lines but must not change the sums. The lines without
  // the total and the total row are checked separately against the same integers.
  for (bool byDate : {false, true}) {
    const auto rows = transferOrder(transferRows(x.input()), byDate, QDate(2024, 3, 31));
    Decimal su, s;
    for (const TransferRow& r : rows)
      if (!r.total) {
        su = su + r.sumstu;
        s = s + r.sumst;
      }
    EXPECT_EQ(cents(su), cents(kop(parent)));
    EXPECT_EQ(cents(s), cents(kop(own)));
    EXPECT_EQ(cents(rows.back().sumstu), cents(kop(parent)));
    EXPECT_EQ(cents(rows.back().ost), cents(kop(own - parent)));
  }
}

// The archive view's "МО": Click gives the order, RightClick the statement, each in "meord";
// afterwards the view's name is back.
TEST(TransferOrder, TheArchiveViewsButtonShowsTheOrderAndTheStatement) {
  Transfer x;
  ui::MainWindow main;
  main.show();
  registerOrders();
  shell::puth01 = QStringLiteral("C:\\F2024\\2_GRBS\\");
  shell::rdv = QDate(2024, 3, 31);
  x.post(x.parent + "/td01.dbf", QDate(2024, 3, 1), "510", "140", 100);
  x.post(x.parent + "/td01.dbf", QDate(2024, 3, 2), "510", "140", 200);
  QStringList seen;
  auto t = DbfTable::open(x.db("td01.dbf"));
  ui::BrowseSpec spec;
  spec.name = "pros0";
  ui::BrowseWindow w(*t, spec);
  auto* bar = new shell::bcbrwtoolbar(&main);
  bar->show("bcmemordbutton1");
  shell::mgrbrw = "pros0";
  // This hook is called for every order browse that opens. The zero timer puts the work off until
  // the browse runs its event loop, so its model and the shared values are in place when they are
  // read.
  orderOpened() = [&](ui::BrowseWindow& o) {
    QTimer::singleShot(0, &o, [&] {
      seen << o.spec().name + " " + shell::mgrbrw.get() + " " + QString::number(o.model().rowCount()) + " " + shell::zagxl.get();
      o.end(ui::key::Esc);
    });
  };
  QTimer::singleShot(0, &w, [&] {
    // The press returns once the order it opened has been closed. The entries of `seen` therefore
    // come in a fixed order: order, statement, then the state of the view.
    bar->press("bcmemordbutton1");
    bar->button("bcmemordbutton1")->rightPress();
    seen << shell::mgrbrw.get() + " " + shell::zagxl.get();
    // The buttons as the view had them: "МО" back, the choice it hid still hidden.
    EXPECT_TRUE(bar->isShown("bcmemordbutton1"));
    EXPECT_FALSE(bar->isShown("bcctrlwbutton1"));
    w.end(ui::key::Esc);
  });
  shell::armBrowse(w, bar);
  ui::runBrowse(main, w);
  // The hook holds references to locals of this test and is global, so it is taken away before
  // they go out of scope.
  orderOpened() = nullptr;
  for (const char* c : {"bcmemordbutton", "bcmemordbuttonRight", "bcmemord1button", "bcsavebutton"})
    shell::Commands::instance().remove(QString::fromLatin1(c));
  // The order has two rows, one line for the pair and the total. The statement has three, because
  // the postings lie on two dates. Afterwards mgrbrw is pros0 again and zagxl is empty.
  EXPECT_EQ(seen, (QStringList{"meord meord 2 Мемориальный ордер ", "meord meord 3 Мемориальный ордер ", "pros0 "}));
}

// ---- A lower budget's register into td01 ----

struct Register : Place {
  RegisterSettings s;
  Register() {
    makeTable(db("td01.dbf"), statement::td01Fields(), {});
    makeTable(db("bsporg1.dbf"),
              {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("krn", 8), DbfField::C("nrs1", 20), DbfField::C("korg", 40)},
              {{"03011", "", "03011", "03011", "Поселение 1"}});
    // The first record belongs to an organisation that is in the classifier, while its nrs here is
    // blank. The second one, 03012, is missing there, so writing the register has to add it.
    makeTable(ws("q03.dbf"),
              {DbfField::C("krn", 8), DbfField::C("nrs", 20), DbfField::C("korg", 40), DbfField::C("nd", 10), DbfField::C("nk", 10),
               DbfField::C("bk", 30), DbfField::C("bk1", 30), DbfField::C("rk", 3), DbfField::C("rk1", 3),
               DbfField::N("sumst", 16, 2)},
              {{"03011", "", "Поселение 1", "130", "140", "2 0104 99000001100 244 225 ", "", "", "802", kop(100)},
               {"03012", "", "Поселение 2", "130", "140", "1 10102010010000 110 ", "3 0105020110 0000 510 ", "182", "802", kop(250)}});
    s.rdv = QDate(2024, 3, 5);
    s.vvvrcht = "40201";
    s.vvvnomb = "001";
    s.vvvrkr = "802";
    s.rkrn = "0301";
    s.stamp = "HOST#ivanov05/03/10:00";
    s.grgod = 2024;
  }
  // Opens the table anew on each call. A forked writer thus works with its own handle instead of
  // one shared with the parent process.
  std::unique_ptr<DbfTable> q03() const { return DbfTable::open(ws("q03.dbf")); }
};

TEST(RegisterWrite, CodePartsTakeTheirPositionsByYearAndKind) {
  Register x;
  auto td = DbfTable::open(x.db("td01.dbf"));
  auto q03 = x.q03();
  struct Case {
    int year;
    const char *code, *rasdr, *cst, *cstv, *st;
  } cases[] = {{2016, "2 0104 9900000110 244 225 ", "0104", "9900000110", "244", "225"},
               {2015, "2 0104 9900000 110 244 ", "0104", "9900000", "110", "244"}};
  for (const Case& c : cases) {
    // The same record is rewritten for each case, so only the year and the code differ. From 2016
    // the third part is read with ten characters, in 2015 with seven, and the parts after it shift
    // accordingly.
    x.s.grgod = c.year;
    DbfRecord first = q03->read(1);
    first.set("bk", c.code);
    q03->write(first);
    const auto p = registerPostings(*q03, *td, x.s);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].text(td->requireField("rasdr")).trimmed(), c.rasdr) << c.year;
    EXPECT_EQ(p[0].text(td->requireField("cst")).trimmed(), c.cst) << c.year;
    EXPECT_EQ(p[0].text(td->requireField("cstv")).trimmed(), c.cstv) << c.year;
    EXPECT_EQ(p[0].text(td->requireField("st")).trimmed(), c.st) << c.year;
    EXPECT_EQ(p[0].text(td->requireField("rk")).trimmed(), "802");
    // A code of kind 2 is spread over rasdr, cst, cstv and st, and rasdd stays blank. In the
    // second record, of kind 1, it is rasdd that is filled.
    EXPECT_TRUE(p[0].text(td->requireField("rasdd")).trimmed().isEmpty());
    EXPECT_EQ(p[0].text(td->requireField("nrs")).trimmed(), "03011");
    EXPECT_EQ(p[0].text(td->requireField("krn")).trimmed(), "0301");
    EXPECT_EQ(p[0].number(td->requireField("edizm")).toString(0), "1");
    // Kind 1: rk + characters 3-24; kind 3 on the credit side: rk1 + characters 3-25.
    EXPECT_EQ(p[1].text(td->requireField("rasdd")).trimmed(), "18210102010010000 11");
    // For this kind rk has already gone into the front of rasdd, so the field rk itself is left
    // blank.
    EXPECT_TRUE(p[1].text(td->requireField("rk")).trimmed().isEmpty());
    EXPECT_EQ(p[1].text(td->requireField("ist1")).trimmed(), "8020105020110 0000 5");
  }
}

TEST(RegisterWrite, WritingTwiceLeavesOneSetAndAddsACodeOnce) {
  Register x;
  // A posting of another budget code on the same account and date stays.
  {
    auto td = DbfTable::open(x.db("td01.dbf"));
    DbfRecord r = td->blank();
    // Date, account and bank are those of the register and just krn differs. The row survives only
    // if the replacement compares the budget code as well.
    r.set("dv", x.s.rdv); r.set("chet", "40201"); r.set("nbank", "001"); r.set("krn", "0302"); r.set("sumst", kop(1));
    td->append(r);
  }
  x.ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  // Each save asks once and uses up one of the two answers. The second save removes the rows
  // written by the first, so two register rows remain and not four.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(saveRegister(*x.q03(), x.db("td01.dbf"), x.db("bsporg1.dbf"), x.s));
  const auto ask = x.ui.questions().front();
  EXPECT_EQ(ask.text, "Выполнить запись реестра в областную базу данных на счет 40201?");
  EXPECT_EQ(ask.title, "Запись за дату 05/03/2024");
  // No is preselected, so confirming the question without choosing does not write anything.
  EXPECT_EQ(ask.preselected, ui::Answer::No);
  EXPECT_EQ(x.ui.last().text, "Запись выполнена.");
  using R = std::vector<std::vector<QString>>;
  EXPECT_EQ(textRows(x.db("td01.dbf"), {"krn", "nrs", "sumst"}), (R{{"0302", "", "0.01"}, {"0301", "03011", "1.00"}, {"0301", "03012", "2.50"}}));
  // The missing organisation 03012 is added with its code in nrs, krn and nrs1. The second save
  // finds it there and does not add it again.
  EXPECT_EQ(textRows(x.db("bsporg1.dbf"), {"nrs", "krn", "nrs1", "korg"}),
            (R{{"03011", "03011", "03011", "Поселение 1"}, {"03012", "03012", "03012", "Поселение 2"}}));
  // No: nothing.
  x.ui.clear();
  const QByteArray before = test::readFile(x.db("td01.dbf"));
  x.ui.answer(ui::Answer::No);
  EXPECT_FALSE(saveRegister(*x.q03(), x.db("td01.dbf"), x.db("bsporg1.dbf"), x.s));
  EXPECT_EQ(test::readFile(x.db("td01.dbf")), before);
}

TEST(RegisterWrite, ALockedOrFailingTd01StaysAsItWas) {
  Register x;
  const QByteArray td = test::readFile(x.db("td01.dbf")), org = test::readFile(x.db("bsporg1.dbf"));
  {
    const QString path = x.db("td01.dbf");
    test::HeldElsewhere holder([path] {
      // `static` keeps the cursor, and the lock taken on it, alive after the lambda has returned.
      // A local one would be closed at that point.
      static auto c = engine::Cursor::open(path);
      c->flock();
    });
    x.ui.answer(ui::Answer::Yes);
    EXPECT_FALSE(saveRegister(*x.q03(), x.db("td01.dbf"), x.db("bsporg1.dbf"), x.s));
  }
  EXPECT_EQ(x.ui.last().text, QString::fromUtf8(statement::kLockRefused));
  EXPECT_FALSE(x.shown("Запись выполнена."));
  EXPECT_EQ(test::readFile(x.db("td01.dbf")), td);
  EXPECT_EQ(test::readFile(x.db("bsporg1.dbf")), org);
  // Failing at the third write lets the first two through, so the tables may already be touched
  // when the error comes. The counts below show that this has been taken back in both files.
  fileops::failAt(fileops::Op::Write, 3);
  x.ui.answer(ui::Answer::Yes);
  EXPECT_FALSE(saveRegister(*x.q03(), x.db("td01.dbf"), x.db("bsporg1.dbf"), x.s));
  fileops::clearFaults();
  // The message is compared by its beginning because more text can follow the fixed part.
  EXPECT_TRUE(x.ui.last().text.startsWith(QString::fromUtf8(statement::kWriteFailed)));
  EXPECT_FALSE(x.shown("Запись выполнена."));
  EXPECT_EQ(DbfTable::open(x.db("td01.dbf"))->recordCount(), 0u);
  EXPECT_EQ(DbfTable::open(x.db("bsporg1.dbf"))->recordCount(), 1u);
}

TEST(RegisterWrite, AWriterKilledInItsTransactionIsUndoneByTheNextOpener) {
  Register x;
  {
    auto q03 = x.q03();
    DbfRecord r = q03->read(1);
    // With 3000 further records the writer stays in its transaction long enough for the kill to
    // reach it there.
    for (int i = 0; i < 3000; ++i) q03->append(r);
  }
  QByteArray td = test::readFile(x.db("td01.dbf")), org = test::readFile(x.db("bsporg1.dbf"));
  int undone = 0;
  for (int round = 0; round < 4 && undone == 0; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The child calls the writing step directly and not saveRegister(), so no question has to be
      // answered in it.
      writeRegister(*x.q03(), x.db("td01.dbf"), x.db("bsporg1.dbf"), x.s);
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    if (!test::killInsideTransaction(pid, x.db(""), round)) continue;
    // Returns how many transactions were undone. A count above zero proves that the writer was
    // caught in the middle and ends the rounds. Both tables must then have the bytes they had
    // before that writer.
    undone = Transactions::recoverFolder(x.db(""));
    if (undone == 0) {
      // On a slow machine the writer may commit before the kill reaches it: its rows stand,
      // and the next round starts from them.
      td = test::readFile(x.db("td01.dbf"));
      org = test::readFile(x.db("bsporg1.dbf"));
      continue;
    }
    EXPECT_EQ(test::readFile(x.db("td01.dbf")), td) << round;
    EXPECT_EQ(test::readFile(x.db("bsporg1.dbf")), org) << round;
  }
  EXPECT_GT(undone, 0) << "no writer was caught inside its transaction";
}

// ---- The parent's attributes ----

TEST(ParentAttributes, YesCopiesIntoTheRowAndQ20NoOrAnUnknownKeyChangesNothing) {
  Place p;
  const std::vector<DbfField> org{DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("org", 100),
                                  DbfField::C("inn", 12), DbfField::C("inn1", 12)};
  makeTable(p.db("bsporg1.dbf"), org, {{"40101", "001", "Старое", "Старое полное", "111", "222"}, {"40102", "002", "Другое", "", "", ""}});
  // q20 has the own attributes first and the parent's behind them: korg5, org5, inn5 and inn6 are
  // the sources for korg, org, inn and inn1.
  std::vector<DbfField> q20f = org;
  for (const char* f : {"korg5", "org5", "inn5", "inn6"}) q20f.push_back(DbfField::C(f, 40));
  makeTable(p.ws("q20.dbf"), q20f,
            {{"40101", "001", "Старое", "Старое полное", "111", "222", "Новое", "Новое полное", "333", "444"},
             {"40109", "009", "", "", "", "", "Нет", "Нет", "1", "2"}});
  auto q20 = DbfTable::open(p.ws("q20.dbf"));
  auto bsporg1 = engine::Cursor::open(p.db("bsporg1.dbf"));
  const QByteArray before = test::readFile(p.db("bsporg1.dbf"));
  p.ui.answer(ui::Answer::No);
  EXPECT_FALSE(replaceOrganisation(*q20, 1, *bsporg1));
  EXPECT_EQ(p.ui.last().title, "Выполнить замену в классификаторе организаций?");
  EXPECT_EQ(p.ui.last().text, " по расчетному счету " + QString("40101").leftJustified(20) + " 001");
  EXPECT_EQ(p.ui.last().preselected, ui::Answer::Yes);
  p.ui.answer(ui::Answer::Yes);
  // The answer is Yes, but 40109 with 009 has no row in bsporg1. The call returns false, and the
  // byte comparison below covers this case together with the No before it.
  EXPECT_FALSE(replaceOrganisation(*q20, 2, *bsporg1));  // not in the classifier
  EXPECT_EQ(test::readFile(p.db("bsporg1.dbf")), before);
  p.ui.answer(ui::Answer::Yes);
  EXPECT_TRUE(replaceOrganisation(*q20, 1, *bsporg1));
  using R = std::vector<std::vector<QString>>;
  EXPECT_EQ(textRows(p.db("bsporg1.dbf"), {"korg", "org", "inn", "inn1"}), (R{{"Новое", "Новое полное", "333", "444"}, {"Другое", "", "", ""}}));
  // The row of q20 is updated too, so the browse shows the same values as the classifier after the
  // replacement.
  EXPECT_EQ(textRows(p.ws("q20.dbf"), {"korg", "org", "inn", "inn1"}).front(), (std::vector<QString>{"Новое", "Новое полное", "333", "444"}));

  // Contracts: matched by kind, section, subsection, creditor, number and the date text.
  const std::vector<DbfField> dog{DbfField::C("vo", 1),      DbfField::C("rasd", 28),  DbfField::C("podrasd", 3), DbfField::C("korg", 40),
                                  DbfField::C("ndog", 20),   DbfField::D("ddog"),      DbfField::N("sumdog", 16, 2), DbfField::D("dv"),
                                  DbfField::D("dgash"),      DbfField::C("pri", 50),   DbfField::C("foo", 10)};
  // The two contracts differ just in the date, 1 and 2 February. If the date were not compared,
  // the first row would be changed in place of the second.
  makeTable(p.db("ispol/dogovor.dbf"), dog,
            {{"2", "R", "01", "ООО Ромашка", "15", QDate(2024, 2, 1), kop(100), QDate(), QDate(), "", ""},
             {"2", "R", "01", "ООО Ромашка", "15", QDate(2024, 2, 2), kop(100), QDate(), QDate(), "", ""}});
  std::vector<DbfField> q20d = dog;
  q20d.push_back(DbfField::N("sumdog1", 16, 2)); q20d.push_back(DbfField::D("dv1")); q20d.push_back(DbfField::D("dgash1"));
  q20d.push_back(DbfField::C("pri1", 50)); q20d.push_back(DbfField::C("foo1", 10));
  makeTable(p.ws("q20d.dbf"), q20d,
            {{"2", "R", "01", "ООО Ромашка", "15", QDate(2024, 2, 2), kop(100), QDate(), QDate(), "", "", kop(999), QDate(2024, 3, 1),
              QDate(2024, 12, 31), "изм", "F"}});
  auto q20c = DbfTable::open(p.ws("q20d.dbf"));
  auto dogovor = engine::Cursor::open(p.db("ispol/dogovor.dbf"));
  p.ui.answer(ui::Answer::Yes);
  EXPECT_TRUE(replaceContract(*q20c, 1, *dogovor));
  EXPECT_EQ(p.ui.last().text, " по кредитору ООО Ромашка № 15 от 02.02.2024");
  // The new values come from the fields ending in 1: sumdog1, pri1 and foo1. The contract of 1
  // February keeps its 1.00 and its blank texts.
  EXPECT_EQ(textRows(p.db("ispol/dogovor.dbf"), {"sumdog", "pri", "foo"}), (R{{"1.00", "", ""}, {"9.99", "изм", "F"}}));
  EXPECT_EQ(textRows(p.ws("q20d.dbf"), {"sumdog", "pri"}).front(), (std::vector<QString>{"9.99", "изм"}));
}

// ---- The tool bar's presses in their browses ----

// A browse of the owner under `name` with the record tool bar, "МО" and "мо9" shown; `act` runs
// once it shows, and the order browses opened meanwhile are handed to `inOrder`.
void ownerBrowse(const QString& table, const QString& name, const std::function<void(shell::bcbrwtoolbar*)>& act,
                 const std::function<void(ui::BrowseWindow&)>& inOrder) {
  auto t = DbfTable::open(table);
  ui::BrowseSpec spec;
  spec.name = name;
  spec.readOnly = true;
  ui::BrowseWindow w(*t, spec);
  // The program window becomes the parent of the bar. A ui::MainWindow has to exist before this
  // function is called; the Closing fixture provides it.
  auto* bar = new shell::bcbrwtoolbar(ui::programWindow());
  bar->show("bcmemordbutton1");
  bar->show("bcmemord1button1");
  // The commands behind the buttons choose their branch by mgrbrw, so it is set to the same name
  // as the browse.
  shell::mgrbrw = name;
  orderOpened() = [inOrder](ui::BrowseWindow& o) { QTimer::singleShot(0, &o, [&o, inOrder] { inOrder(o); }); };
  QTimer::singleShot(0, &w, [&] {
    act(bar);
    // `act` may have ended the browse itself through the save button, so it is closed here only if
    // it is still open. Without this line a browse left open would keep runBrowse() from
    // returning.
    if (!w.ended()) w.end(ui::key::Esc);
  });
  shell::armBrowse(w, bar);
  ui::runBrowse(*ui::programWindow(), w);
  orderOpened() = nullptr;
}

struct Closing : Place {
  ui::MainWindow main;
  Closing() {
    main.show();  // the browses announce themselves once shown
    registerOrders();
    shell::vidbud = QStringLiteral("1");
    const std::vector<ledger::Row> kg12{[] {
                                          ledger::Row r;
                                          r.vo = "2"; r.ved = "802"; r.bk = "80201040000000000211"; r.ndnk = "1 401 20 211 0";
                                          // Only this account has a balance, -500.00. The second
                                          // one stays at zero although it is marked, which is why
                                          // the order has a single entry besides its total.
                                          r.ost0 = r.ost2 = kop(-50000);
                                          return r;
                                        }(),
                                        [] {
                                          ledger::Row r;
                                          r.vo = "2"; r.ved = "802"; r.bk = "80201040000000000225"; r.ndnk = "1 401 20 225 0";
                                          return r;
                                        }()};
    ledger::writeWorkTable(ledger::ledgerPath(db(""), "12"), kg12);
    // "*" in priz marks both accounts for closing. The keys repeat the vo and ndnk of the ledger
    // rows above, spaces included.
    makeTable(ws("q18.dbf"), q18Fields(), {{"2", "1 401 20 211 0", "*"}, {"2", "1 401 20 225 0", "*"}});
  }
  ~Closing() {
    // The commands are registered in a global table by registerOrders(), so they are removed again
    // and the next test registers its own.
    for (const char* c : {"bcmemordbutton", "bcmemordbuttonRight", "bcmemord1button", "bcsavebutton"})
      shell::Commands::instance().remove(QString::fromLatin1(c));
  }
};

TEST(ToolBarOrders, YearClosingShowsTheOrderStoresMemordAndSavesTheClosedLedger) {
  Closing c;
  QStringList seen;
  int q39Rows = 0;
  ownerBrowse(
      c.ws("q18.dbf"), "kgzak",
      [&](shell::bcbrwtoolbar* bar) {
        // The handler below runs inside this press. Its save press opens the browse on kg13, which
        // goes through the same handler again. The next line is reached after both have closed.
        bar->press("bcmemordbutton1");  // the order, saved from inside (below)
        seen << "after МО " + shell::mgrbrw.get();
        // The file as the first button left it. The order of "мо9" is shown from q29 and must not
        // write to memord.
        const QByteArray memord = test::readFile(closing::memordPath(c.db("")));
        bar->press("bcmemord1button1");
        seen << "after мо9 " + shell::mgrbrw.get();
        EXPECT_EQ(test::readFile(closing::memordPath(c.db(""))), memord);
        EXPECT_EQ(bar->button("bcmemordbutton1")->toolTip(), "Мемориальный ордер по 26 разрядам");
        EXPECT_FALSE(bar->isShown("bcsavebutton1"));
      },
      [&](ui::BrowseWindow& o) {
        // The name of the table under the browse tells the three cases apart: q39 is the order,
        // kg13 the closed ledger and q29 the order of "мо9".
        const QString table = QFileInfo(o.model().table().path()).completeBaseName();
        seen << o.spec().name + " " + table + " " + shell::mgrbrw.get();
        shell::bcbrwtoolbar* bar = shell::brotlbBar();
        if (table == "q39") {
          q39Rows = o.model().rowCount();
          EXPECT_EQ(shell::zag.get(), "Мемориальный ордер по закрытию счетов бюджетного учета");
          EXPECT_EQ(shell::rbasa.get(), "memeord");
          EXPECT_FALSE(bar->isShown("bcmemordbutton1"));
          EXPECT_TRUE(bar->isShown("bcsavebutton1"));
          EXPECT_EQ(bar->button("bcsavebutton1")->toolTip(), "Запись в главную книгу");
          // Set to 0 first, so the 1 checked below can come only from the save button.
          shell::vixod = 0;
          bar->press("bcsavebutton1");  // kg13 written and shown, then the order accepted
          EXPECT_TRUE(o.ended());
          EXPECT_EQ(shell::vixod.get(), 1);
        } else {
          if (table == "kg13") {
            EXPECT_EQ(o.spec().title, "Главная книга после закрытия на 01.01.2025");
          }
          o.end(ui::key::Esc);
        }
      });
  // Each order browse has its own name, kgzak, kgzak1 or kgzak2, and mgrbrw follows it. After each
  // press it must be kgzak again, otherwise the next button would take the wrong branch.
  EXPECT_EQ(seen, (QStringList{"kgzak q39 kgzak", "kgzak1 kg13 kgzak1", "after МО kgzak", "kgzak2 q29 kgzak2", "after мо9 kgzak"}));
  EXPECT_EQ(q39Rows, 2);  // the entry and "Итого"
  using R = std::vector<std::vector<QString>>;
  EXPECT_EQ(textRows(closing::memordPath(c.db("")), {"ndnk1", "ndnk2", "ost2"}), (R{{"1 401 20 211 0", "1 402 30 000", "500.00"}}));
  // Starts as false, so the test fails as well when the account is missing from the closed ledger,
  // and not just when its balance is other than zero.
  bool zeroed = false;
  for (const auto& r : textRows(closing::closedLedgerPath(c.db("")), {"bk", "ndnk", "ost2"}))
    if (r[0] == "80201040000000000211") zeroed = r[2] == "0.00";
  EXPECT_TRUE(zeroed);
}

TEST(ToolBarOrders, ClosedLedgerHeldElsewhereKeepsTheOrderOpen) {
  Closing c;
  // The file has to exist before it can be held, so an empty closed ledger is written first.
  ledger::writeWorkTable(closing::closedLedgerPath(c.db("")), {});
  const QString kg13 = closing::closedLedgerPath(c.db(""));
  const QByteArray before = test::readFile(kg13);
  test::HeldElsewhere holder([kg13] { DbfTable::open(kg13, OpenMode::Shared).release(); });
  bool open = false;
  ownerBrowse(
      c.ws("q18.dbf"), "kgzak", [&](shell::bcbrwtoolbar* bar) { bar->press("bcmemordbutton1"); },
      [&](ui::BrowseWindow& o) {
        // Drops what was shown while the order opened, so the list checked at the end holds the
        // message of the save alone.
        c.ui.clear();
        shell::brotlbBar()->press("bcsavebutton1");
        open = !o.ended();
        // A refused save leaves the order open, so it is closed by hand. Its state was noted in
        // the line before.
        o.end(ui::key::Esc);
      });
  EXPECT_TRUE(open);
  EXPECT_EQ(c.ui.texts(), QStringList{"Файл занят. Повторите попытку."});
  EXPECT_EQ(test::readFile(kg13), before);
}

TEST(ToolBarOrders, OperationsCarryOverAndTheOtherSaveBranches) {
  Closing c;
  makeTable(c.ws("q36.dbf"), q36Fields(), {{"K1", "40101", "001", "1401202110", "", "2", "", kop(1000), {}}});
  makeTable(c.ws("q18.dbf"), q18Fields(), {{"2", "1 401 20 211 0", "*"}});
  // The title of the order ends with this name, which the command takes from the shared values.
  VarStore::global().set("zzko", Value(QStringLiteral("ООО Юстиция")));
  QStringList seen;
  ownerBrowse(
      c.ws("q18.dbf"), "kgzaku", [&](shell::bcbrwtoolbar* bar) { bar->press("bcmemordbutton1"); },
      [&](ui::BrowseWindow& o) {
        seen << o.spec().name << shell::zag.get();
        shell::brotlbBar()->press("bcsavebutton1");
        seen << (o.ended() ? "accepted" : "open");
      });
  EXPECT_EQ(seen, (QStringList{"kgzaku", "Мемориальный ордер по закрытию счетов по операциям ООО Юстиция", "accepted"}));
  EXPECT_TRUE(c.shown("Выполена запись ордера"));
  // The entry is a debit of the marked account, so the account stands on the credit side against
  // 140130000, with its ten digits as they are in q36.
  EXPECT_EQ(textRows(memord1Path(c.db("")), {"nd", "nk"}).front(), (std::vector<QString>{"140130000", "1401202110"}));

  // Account 19: the list, then the refusal without next year's database.
  makeTable(c.ws("q11.dbf"), {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::C("god", 5), DbfField::C("kod", 30), DbfField::N("ost1", 16, 2)},
            {{"40201", "001", "2023", "100", kop(100)}, {"ИТОГО", "", "", "", kop(100)}});
  c.ui.clear();
  seen.clear();
  ownerBrowse(
      c.ws("q11.dbf"), "zhu19", [&](shell::bcbrwtoolbar* bar) { bar->press("bcmemordbutton1"); },
      [&](ui::BrowseWindow& o) {
        // The number of questions is still 0 while the list is open. The message about the missing
        // database comes after it has been closed.
        seen << o.spec().title << QString::number(o.model().rowCount()) << QString::number(c.ui.questions().size());
        o.end(ui::key::Esc);
      });
  EXPECT_EQ(seen, (QStringList{"Невыясненные поступления на 1.01.2025", "2", "0"}));
  EXPECT_EQ(c.ui.last().text, "Выполните создание базы данныx на следующий год и повторите операцию");

  // Any other name accepts; kont_BO closes and keeps vixod; "МО" elsewhere does nothing.
  for (const char* name : {"klasap", "kont_dog", "kont_BO"}) {
    bool ended = false;
    shell::vixod = 0;
    ownerBrowse(
        c.ws("q18.dbf"), name,
        [&](shell::bcbrwtoolbar* bar) {
          bar->press("bcmemordbutton1");
          bar->button("bcmemordbutton1")->rightPress();
          bar->press("bcsavebutton1");
          // The save button must have ended the owner's browse: either none is current any more or
          // the current one is marked as ended.
          ended = shell::currentBrowse() == nullptr || shell::currentBrowse()->window()->ended();
        },
        [&](ui::BrowseWindow& o) { seen << "unexpected " + o.spec().name; });
    EXPECT_TRUE(ended) << name;
    EXPECT_EQ(shell::vixod.get(), QString(name) == "kont_BO" ? 0 : 1) << name;
  }
  // Still the three entries of the account 19 list. An order opened by one of the names in the
  // loop would have added an "unexpected" one.
  EXPECT_EQ(seen.size(), 3);
}

}  // namespace
}  // namespace orve::books::orders
