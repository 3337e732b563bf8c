// The bulk conversions of postings: each rule on small postings, a repeated press, the question,
// the refusals (observer, a table held by another workstation), a failure half-way and a
// workstation killed in the middle, which leave td01 and tsp4 as they were.
#include "books/journals/conversions.h"

#include <QFile>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/fileops.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "statement/posting.h"

namespace orve::books::journals {
namespace {

using ui::Answer;

// Rows are filled by position, so a field added in the middle would shift the values in the lists
// of rows below. Fields left out keep their defaults: {"221002151", "220511560", "1.00", fed} sets
// rasdd and leaves rasdd1, the flags and the ordinary nrs as declared.
struct Row {
  const char* nd;
  const char* nk;
  const char* sumst = "100.00";
  const char* rasdd = "";
  const char* rasdd1 = "";
  const char* nrs = "40101810000000000001";  // an ordinary organisation unless told
  const char* prd = "";
  const char* prk = "";
  const char* dkd = "";
  const char* dkd1 = "";
};

struct Account {
  QString nd, nk, sumst;
  bool deleted;
  bool operator==(const Account&) const = default;
};
void PrintTo(const Account& a, std::ostream* os) {
  *os << a.nd.toStdString() << "/" << a.nk.toStdString() << " " << a.sumst.toStdString() << (a.deleted ? " *" : "");
}

class Conversions : public ::testing::Test {
 protected:
  test::TempDir db;
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope{talk};

  void SetUp() override {
    // These shell variables are outside the fixture and outlive a test, so each one is set again
    // here; a test that moves vidbud to "1" or grgod to "2018" then leaves nothing for the next.
    shell::puth = db.path();
    shell::grgod = QStringLiteral("2024");
    shell::vidbud = QStringLiteral("2");
    shell::grparol = QString();
    auto org = DbfTable::create(path("bsporg1"), {DbfField::C("nrs", 20), DbfField::C("nomb", 40), DbfField::C("korg", 20),
                                                   DbfField::C("korg1", 10)});
    for (const char* nrs : {"40101810000000000001", "40101810000000000002"}) {
      DbfRecord r = org->blank();
      r.set(QStringLiteral("nrs"), QString::fromLatin1(nrs));
      r.set(QStringLiteral("nomb"), QStringLiteral("001"));
      // nrs[19] is the last of the twenty characters: the account ending in 2 gets "-" in korg1,
      // and its postings are the ones the conversions must pass over; the one ending in 1 gets an
      // empty korg1.
      r.set(QStringLiteral("korg1"), QString::fromLatin1(nrs[19] == '2' ? "-" : ""));
      org->append(r);
    }
    DbfTable::create(path("tsp4"), {DbfField::C("nd", 20), DbfField::C("prd", 1), DbfField::C("nk", 20), DbfField::C("prk", 1)});
    postings({});
  }
  // TearDown runs even when an ASSERT has left the test early, so an injected write fault does not
  // reach the next test.
  void TearDown() override { fileops::clearFaults(); }

  QString path(const char* t) const { return db.file(QString::fromLatin1(t) + QStringLiteral(".dbf")); }

  void postings(const std::vector<Row>& rows) {
    auto td = DbfTable::create(path("td01"), statement::td01Fields());
    for (const Row& x : rows) {
      DbfRecord r = td->blank();
      const auto put = [&](const char* f, const char* v) { r.set(QString::fromLatin1(f), QString::fromLatin1(v)); };
      put("nd", x.nd);
      put("nk", x.nk);
      put("rasdd", x.rasdd);
      put("rasdd1", x.rasdd1);
      put("dkd", x.dkd);
      put("dkd1", x.dkd1);
      put("prd", x.prd);
      put("prk", x.prk);
      put("nrs", x.nrs);
      r.set(QStringLiteral("nomb"), QStringLiteral("001"));
      r.set(QStringLiteral("sumst"), *Decimal::parse(QString::fromLatin1(x.sumst)));
      td->append(r);
    }
  }
  // Serves td01 and tsp4 alike: the amount is read only where a sumst field exists, so the pairs
  // of tsp4 come out with an empty sumst. Records come in file order, deleted ones included, which
  // lets the expected lists check both position and mark.
  std::vector<Account> accounts(const char* table = "td01") {
    std::vector<Account> out;
    auto t = DbfTable::open(path(table), OpenMode::ReadOnly);
    const bool td = t->fieldIndex(QStringLiteral("sumst")) >= 0;
    t->scan([&](const DbfRecord& r) {
      out.push_back({r.text(t->fieldIndex(QStringLiteral("nd"))).trimmed(), r.text(t->fieldIndex(QStringLiteral("nk"))).trimmed(),
                     td ? r.number(t->fieldIndex(QStringLiteral("sumst"))).toString(2) : QString(), r.deleted()});
      return true;
    });
    return out;
  }
  QByteArray bytes(const char* t) {
    QFile f(path(t));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  // Gives the wait messages since the last call and then clears the whole log, questions included.
  // A test that wants to look at a question must read talk.shown() before it calls this.
  QStringList waits() {
    QStringList out;
    for (const ui::Shown& s : talk.shown())
      if (s.kind == ui::Shown::Wait) out << s.text;
    talk.clear();
    return out;
  }
  // KOSGU rows appended to tsp14 (made when missing), the file closed again.
  void kosgu(const char* st, const char* imdop, const char* document) {
    if (!QFile::exists(path("tsp14")))
      DbfTable::create(path("tsp14"), {DbfField::C("st", 3), DbfField::C("imdop", 1), DbfField::C("document", 60)});
    if (!*st) return;
    auto k = DbfTable::open(path("tsp14"), OpenMode::Shared);
    DbfRecord s = k->blank();
    s.set(QStringLiteral("st"), QString::fromLatin1(st));
    s.set(QStringLiteral("imdop"), QString::fromLatin1(imdop));
    s.set(QStringLiteral("document"), QString::fromUtf8(document));
    k->append(s);
  }
  void classifiers(bool withKosgu = true) {
    std::vector<DbfField> f{DbfField::C("rasd", 20), DbfField::C("dkd", 10)};
    if (withKosgu) f.push_back(DbfField::C("kosgu", 3));
    auto t = DbfTable::create(path("tsp2n"), f);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("rasd"), QStringLiteral("00011105010050000120"));
    if (withKosgu) r.set(QStringLiteral("kosgu"), QStringLiteral("181"));
    t->append(r);
    // kosgu() appends to a table it finds, so without this removal a second call would leave the
    // row of 181 in tsp14 twice.
    QFile::remove(path("tsp14"));
    kosgu("181", "+", "Приказ 255н");
  }
};

// Negative postings clearing unidentified receipts turn positive with their own accounts swapped;
// a justice organisation's posting and a positive one stay; a second press changes nothing.
TEST_F(Conversions, UnidentifiedReceipts) {
  // First row: the amount turns from -100.00 to 100.00, the sides change places, and 120581660
  // arrives on the debit side as 120581560, its 660 now 560. The second row repeats this with
  // accounts that begin with 2.
  postings({{"121002181", "120581660", "-100.00"},
            {"221002181", "220581660", "-100.00"},
            {"121002181", "120581660", "-5.00", "", "", "40101810000000000002"},
            {"121002181", "120581660", "7.00"}});
  EXPECT_TRUE(convertUnidentified());
  const std::vector<Account> want{{"120581560", "121002181", "100.00", false},
                                  {"220581560", "221002181", "100.00", false},
                                  {"121002181", "120581660", "-5.00", false},
                                  {"121002181", "120581660", "7.00", false}};
  EXPECT_EQ(accounts(), want);
  EXPECT_EQ(waits(), QStringList{"Операция закончена"});
  // A second swap would put the accounts back or turn the sign again; unchanged bytes show that
  // converted rows no longer meet the rule, though the closing message is the same.
  const QByteArray after = bytes("td01");
  EXPECT_TRUE(convertUnidentified());
  EXPECT_EQ(bytes("td01"), after);
  EXPECT_EQ(waits(), QStringList{"Операция закончена"});
}

// The federal element: set A gets copies crediting 1 401 10, set B copies debiting it, both and
// the accruals are deleted, tsp4 learns the new pairs; a second run only fills tsp4's gaps.
TEST_F(Conversions, RevenuesOfAnElement) {
  const char* fed = "00010102010010000110";  // positions 12 and 13: "01"
  const char* reg = "00010102010020000110";
  // Row by row: a posting for set A, one for set B, the federal accrual, a regional posting
  // (positions 12 and 13 are "02") and a federal one of the organisation marked "-". With the
  // federal box alone only the first three are touched.
  postings({{"221002151", "220511560", "100.00", fed, "", "40101810000000000001", "1", ""},
            {"220511560", "121002151", "30.00", "", fed},
            {"220511560", "140110151", "100.00", fed},
            {"221002151", "220511560", "9.00", reg},
            {"221002151", "220511560", "8.00", fed, "", "40101810000000000002"}});
  EXPECT_TRUE(convertElements(true, false));
  EXPECT_EQ(waits(), QStringList{"Операция по федеральным средствам закончена"});
  // Sources keep their places with a deletion mark and the copies follow at the end in source
  // order: five rows become seven. The copy of 221002151/220511560 takes 140110151 as its credit,
  // that of 220511560/121002151 takes it as its debit.
  const std::vector<Account> want{{"221002151", "220511560", "100.00", true},
                                  {"220511560", "121002151", "30.00", true},
                                  {"220511560", "140110151", "100.00", true},
                                  {"221002151", "220511560", "9.00", false},
                                  {"221002151", "220511560", "8.00", false},
                                  {"221002151", "140110151", "100.00", false},
                                  {"140110151", "121002151", "30.00", false}};
  EXPECT_EQ(accounts(), want);
  const std::vector<Account> pairs{{"221002151", "140110151", "", false}, {"140110151", "121002151", "", false}};
  EXPECT_EQ(accounts("tsp4"), pairs);

  EXPECT_TRUE(convertElements(true, false));
  EXPECT_EQ(waits(), QStringList{"Не обнаружено корреспонденций для преобразования по федеральным средствам"});
  EXPECT_EQ(accounts("td01"), want);
  EXPECT_EQ(accounts("tsp4"), pairs);  // the live federal debit pair is there already

  // Both boxes: the federal part, then the regional one, each with its message.
  EXPECT_TRUE(convertElements(true, true));
  EXPECT_EQ(waits(), (QStringList{"Не обнаружено корреспонденций для преобразования по федеральным средствам",
                                  "Операция по областным средствам закончена"}));
  EXPECT_EQ(accounts()[3].deleted, true);
  EXPECT_EQ(accounts().back(), (Account{"221002151", "140110151", "9.00", false}));
  EXPECT_TRUE(convertElements(false, false));
  EXPECT_TRUE(waits().isEmpty());
}

// Orders 255н and 65н in a chief administrator's database: the question first, then the KOSGU of
// the code and the group of account 205.
TEST_F(Conversions, ByOrdersChiefAdministrator) {
  classifiers(false);
  postings({{"120511560", "140110180", "50.00", "", "00011105010050000120", "40101810000000000001", "", "1"}});
  EXPECT_FALSE(convertByOrders());
  EXPECT_EQ(waits(), QStringList{"Выполните в Сервисе Корректировку структуры БД"});

  classifiers();
  postings({{"120511560", "140110180", "50.00", "", "00011105010050000120", "40101810000000000001", "", "1"},
            {"120581660", "120581660", "1.00", "", "00011105010050000120", "40101810000000000001", "", "1"}});
  const QByteArray before = bytes("td01");
  talk.answer(Answer::No);
  EXPECT_FALSE(convertByOrders());
  EXPECT_EQ(bytes("td01"), before);
  EXPECT_TRUE(waits().isEmpty());

  talk.answer(Answer::Yes);
  EXPECT_TRUE(convertByOrders());
  const ui::Shown q = talk.shown().front();
  EXPECT_EQ(q.text, QStringLiteral("Перед выполнением преобразований сделайте копию базы данныx"));
  EXPECT_EQ(q.title, QStringLiteral("Продолжить?"));
  EXPECT_EQ(waits(), (QStringList{"Произведена замена КОСГУ по доxодам в 1 записяx",
                                  "Произведена замена аналитической группы кода счета 205 в 1 записяx"}));
  // The code 00011105010050000120 leads through tsp2n to 181, so credit 140110180 becomes
  // 140110181, and the debit 120511560 gets 81 in place of 11 after 205. The 1.00 posting has
  // 120581660 on both sides and stays as it was.
  const std::vector<Account> want{{"120581560", "140110181", "50.00", false}, {"120581660", "120581660", "1.00", false}};
  EXPECT_EQ(accounts(), want);
}

// A body organising budget execution: accounts of 1 402 10 missing from the chart lose their
// last character; before 2019 "150" goes back to "151".
TEST_F(Conversions, ByOrdersExecutionBody) {
  shell::vidbud = QStringLiteral("1");
  kosgu("", "", "");
  auto pbch = DbfTable::create(path("pbch"), {DbfField::C("bch", 20), DbfField::C("rasdel", 1)});
  DbfRecord a = pbch->blank();
  // The chart writes its accounts with spaces: "1 402 10 172" must be found for the posting's
  // 140210172, which therefore stays in both years.
  a.set(QStringLiteral("bch"), QStringLiteral("1 402 10 172"));
  a.set(QStringLiteral("rasdel"), QStringLiteral("1"));
  pbch->append(a);
  pbch.reset();
  const std::vector<Row> rows{{"120111510", "140210151", "10.00", "", "", "40101810000000000001", "", "1"},
                              {"120111510", "140210172", "10.00", "", "", "40101810000000000001", "", "1"}};
  struct Case {
    const char* year;
    const char* first;
    const char* message;
  };
  // In 2020, 140210151 is not in the chart and ends as 140210150. In 2018 it ends as 140210151,
  // the value it began with, yet the message still counts one record.
  for (const Case& c : {Case{"2020", "140210150", "Восстановлены коды счетов по доxодам в 1 записяx"},
                        Case{"2018", "140210151", "Восстановлены коды счетов по доxодам в 1 записяx"}}) {
    SCOPED_TRACE(c.year);
    shell::grgod = QString::fromLatin1(c.year);
    // The row for 172 stays in tsp14 for the rest of the test, so the 2020 case has to come first
    // to run with the empty classifier.
    if (QString::fromLatin1(c.year) == QStringLiteral("2018")) kosgu("172", "", "255н");
    // Laid again for each year, or 2018 would begin with the 140210150 that 2020 left.
    postings(rows);
    EXPECT_TRUE(convertByOrders());
    EXPECT_EQ(accounts()[0].nk, QString::fromLatin1(c.first));
    EXPECT_EQ(accounts()[1].nk, QStringLiteral("140210172"));
    EXPECT_EQ(waits(), QStringList{QString::fromUtf8(c.message)});
  }
  // A KOSGU classifier that still has "181" stops it.
  kosgu("181", "", "");
  EXPECT_FALSE(convertByOrders());
  EXPECT_EQ(waits(), QStringList{"Выполните обновление классификатора КОСГУ расxодов, затем проверку таблиц БД "});
}

// The observer, td01 held by another workstation, a write failing half-way: nothing changes.
TEST_F(Conversions, RefusalsAndFailuresChangeNothing) {
  classifiers();
  const char* fed = "00010102010010000110";
  std::vector<Row> rows;
  // Forty federal postings give convertElements enough writes for the faults below to strike
  // inside it; the row added after them is there for convertUnidentified.
  for (int i = 0; i < 40; ++i) rows.push_back({"221002151", "220511560", "1.00", fed});
  rows.push_back({"121002181", "120581660", "-100.00"});
  postings(rows);
  const QByteArray td = bytes("td01"), t4 = bytes("tsp4");
  const auto same = [&] {
    EXPECT_EQ(bytes("td01"), td);
    EXPECT_EQ(bytes("tsp4"), t4);
  };

  shell::grparol = shell::roles::observer();
  EXPECT_FALSE(convertUnidentified());
  EXPECT_FALSE(convertElements(true, true));
  EXPECT_FALSE(convertByOrders());
  same();
  EXPECT_EQ(waits().size(), 3);
  shell::grparol = QString();

  {
    const QString p = path("td01");
    test::HeldElsewhere other([p] {
      // static keeps the cursor and its lock alive in the other process after the lambda returns;
      // a plain local would release td01 before the conversions try it.
      static auto c = engine::Cursor::open(p);
      c->flock();
    });
    talk.answer(Answer::Yes);
    EXPECT_FALSE(convertUnidentified());
    EXPECT_FALSE(convertElements(true, false));
    EXPECT_FALSE(convertByOrders());
    EXPECT_EQ(waits(), (QStringList(3, "База данных занята для корректировки")));
    same();
  }

  // The fault strikes early, in the middle and late. Each number must lie within the writes the
  // conversion makes, or it would succeed and the expectation of false would fail.
  for (int n : {3, 25, 60}) {
    SCOPED_TRACE(n);
    fileops::failAt(fileops::Op::Write, n);
    EXPECT_FALSE(convertElements(true, false));
    fileops::clearFaults();
    const QStringList w = waits();
    ASSERT_EQ(w.size(), 1);
    EXPECT_TRUE(w[0].startsWith(QStringLiteral("Преобразование не выполнено, база данных не изменена"))) << w[0].toStdString();
    same();
  }
  EXPECT_TRUE(convertElements(true, false));
  EXPECT_EQ(waits(), QStringList{"Операция по федеральным средствам закончена"});
}

// A workstation killed in the middle of a conversion: the next one to open the folder rolls it
// back, so either every posting of the set is converted or none is.
TEST_F(Conversions, KilledWorkstationLeavesAllOrNothing) {
  const char* fed = "00010102010010000110";
  std::vector<Row> rows(3000, Row{"221002151", "220511560", "1.00", fed});
  postings(rows);
  const QByteArray before = bytes("td01");
  int recovered = 0, killed = 0;
  for (int round = 0; round < 4; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      convertElements(true, false);
      // _exit ends the child without running destructors or TearDown, so it does not remove the
      // temporary folder that the parent goes on to check.
      _exit(0);
    }
    if (test::killInsideTransaction(pid, db.path(), round)) ++killed;
    // Recovery has to come before td01 is read, or the check would see a half-done set; the sum
    // tells at the end whether anything was rolled back.
    recovered += Transactions::recoverFolder(db.path());
    const std::vector<Account> now = accounts();
    // The row count tells the two permitted outcomes apart. 3000 rows: nothing was converted, the
    // bytes must match, and another round is tried. Otherwise there must be 6000, the first half
    // deleted and the second live, and the loop ends as the postings are used up.
    if (now.size() == rows.size()) {
      EXPECT_EQ(bytes("td01"), before) << "round " << round;
      continue;
    }
    ASSERT_EQ(now.size(), 2 * rows.size());
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_TRUE(now[i].deleted && !now[rows.size() + i].deleted);
    break;
  }
  if (killed) {
    EXPECT_GT(recovered, 0);
  }
}

}  // namespace
}  // namespace orve::books::journals
