// Storing a statement: the classifier sync, the checks of the entries, the write into td01
// under its file lock (two processes, a killed one, a failure injected), the temporary file,
// the ledger after year closing and the import periods.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/checks.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "shell/formclasses.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "statement/opening.h"
#include "statement/posting.h"
#include "statement/store.h"
#include "statement/tests/fixture.h"
#include "statement/zapkl.h"
#include "tools/demo/demo.h"

#include <map>

namespace orve::statement {
namespace {

using ui::Answer;

class Store : public StartedSession {
 protected:
  QString st() const { return l.root + QStringLiteral("/ST"); }
  // The first posting's date: a statement with rows.
  QDate busyDay() {
    auto t = DbfTable::open(td01());
    QDate dv;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      dv = r.get(QStringLiteral("dv")).date();
      return false;
    });
    return dv;
  }
  void open(const QDate& dv) {
    shell::rdv = dv;
    ASSERT_EQ(obrvyp().result, Opened::Opened) << talk.texts().join('|').toStdString();
    talk.clear();
  }
  engine::Cursor& opinf() { return *shell::WorkAreas::session().find(QStringLiteral("opinf")); }
};

const QString kExpense = QStringLiteral("8010104011010019012900000213");  // 801 0104 0110100190 129 00000 213

QByteArray bytes(const QString& path) { return orve::test::readFile(path); }

// The records of a table, raw, in record order.
std::vector<QByteArray> records(const QString& path) {
  std::vector<QByteArray> out;
  auto t = DbfTable::open(path);
  t->scan([&](const DbfRecord& r) {
    out.push_back(r.raw());
    return true;
  });
  return out;
}

class Stored : public Store {
 protected:
  // Field values of the working copy's row `recno`.
  void set(uint32_t recno, std::initializer_list<std::pair<const char*, Value>> values) {
    engine::Cursor& o = opinf();
    o.setShowDeleted(true);
    o.go(recno);
    for (const auto& [f, v] : values) o.replace(QString::fromLatin1(f), v);
  }
  // The live postings of a day of the account, by n_zap.
  std::map<int, DbfRecord> postings(const QDate& dv) {
    std::map<int, DbfRecord> out;
    kept.push_back(DbfTable::open(td01()));  // the records point at their table
    kept.back()->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.get(QStringLiteral("dv")).date() == dv && r.get(QStringLiteral("chet")).text().trimmed() == l.account.trimmed())
        out[static_cast<int>(r.get(QStringLiteral("n_zap")).number().toInt64())] = r;
      return true;
    });
    return out;
  }
  // Copies of the first posting of the demo under `dv`, numbered 1 to n.
  void cloneDay(const QDate& dv, int n) { statement::cloneDay(td01(), dv, n); }
  StoreResult store(std::initializer_list<Answer> answers = {Answer::Yes}) {
    talk.clear();
    for (Answer a : answers) talk.answer(a);
    return zapis();
  }
  // The message boxes shown, "title|text".
  QStringList boxes() const {
    QStringList out;
    for (const ui::Shown& s : talk.questions()) out << s.title + QLatin1Char('|') + s.text;
    return out;
  }
  QStringList waits() const {
    QStringList out;
    for (const ui::Shown& s : talk.shown())
      if (s.kind == ui::Shown::Wait) out << s.text;
    return out;
  }
  std::vector<std::unique_ptr<DbfTable>> kept;
};

// Each case changes the first row of a revenue statement; the first failing check speaks, with
// the row's number in the title, and td01 stays as it was.
TEST_F(Stored, EachCheckStopsAtItsRow) {
  const QDate day = busyDay();
  open(day);
  engine::Cursor& o = opinf();
  o.go(1);
  const DbfRecord original = o.current();
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, Value>> values;
    QString year, klassv, vvvkrn;
    QString message;  // empty: stored
  };
  const Value empty{QString()};
  auto expense = [&](const QString& rasd) {
    return std::vector<std::pair<const char*, Value>>{
        {"nd", Value("130405000")}, {"prd", Value("2")}, {"nk", Value("120211610")}, {"prk", Value("2")}, {"rasdd", empty},
        {"rasdd1", empty},          {"rasd", Value(rasd)}, {"rasd1", Value(kExpense)}};
  };
  auto with = [](std::vector<std::pair<const char*, Value>> v, const char* f, const Value& x) {
    v.emplace_back(f, x);
    return v;
  };
  const std::vector<Case> cases = {
      {"unknown organisation", {{"nrs", Value("99999999999999999999")}}, "2016", ".f.", "",
       QStringLiteral("Ошибка данных. Нет в классификаторе или не выбрана организация.")},
      {"no correspondence", {{"prk", Value("9")}}, "2016", ".f.", "", QStringLiteral("Ошибка данных. В классификаторе нет корреспонденции.")},
      {"revenue kind without revenue code: 8 before 12", {{"rasdd", empty}}, "2016", ".f.", "",
       QStringLiteral("Ошибка данных. Проводка в части дебета не соответствует классификации.")},
      {"dkd beside an expense code", with(expense(kExpense), "dkd", Value("1")), "2016", ".f.", "",
       QStringLiteral("Ошибка данных. Избыточно указаны бюджетные коды по дебету.")},
      {"an expense statement is stored", expense(kExpense), "2016", ".f.", "", QString()},
      {"KOSGU missing up to 2015", expense(kExpense.left(25) + QStringLiteral("999")), "2015", ".f.", "",
       QStringLiteral("Ошибка данных.  Нет в классификаторе или не указан КОСГУ по дебету.")},
      {"KOSGU not checked from 2016", expense(kExpense.left(25) + QStringLiteral("999")), "2016", ".f.", "", QString()},
      {"three-character accounts need no codes",
       {{"nd", Value("101")}, {"prd", empty}, {"nk", Value("202")}, {"prk", empty}, {"rasdd", empty}, {"rasdd1", empty}},
       "2016", ".f.", "", QString()},
      {"revenue code missing, free entry", {{"rasdd", Value("18299999999999999999")}}, "2016", ".f.", "",
       QStringLiteral("Ошибка данных. Нет в классификаторе или не указан код доходов по дебету.")},
      {"revenue code missing, templates and classifiers only", {{"rasdd", Value("18299999999999999999")}, {"rasdd1", Value("18299999999999999999")}},
       "2016", ".t.", "", QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o.table().write(original);
    for (const auto& [f, v] : c.values) set(1, {{f, v}});
    shell::grgod = c.year;
    klassv = c.klassv;
    shell::vvvkrn = c.vvvkrn;
    const QByteArray before = bytes(td01());
    const StoreResult r = store();
    if (c.message.isEmpty()) {
      EXPECT_EQ(r.outcome, StoreResult::Stored) << boxes().join(u'\n').toStdString();
      continue;
    }
    EXPECT_EQ(r.outcome, StoreResult::CheckFailed);
    EXPECT_EQ(r.recno, 1u);
    ASSERT_EQ(boxes().size(), 2) << boxes().join(u'\n').toStdString();
    EXPECT_EQ(boxes().back(), QStringLiteral("См.1 запись.|") + c.message);
    EXPECT_EQ(talk.questions().back().icon, ui::Icon::Warning);
    EXPECT_EQ(o.recno(), 1u);
    EXPECT_EQ(bytes(td01()), before);
  }
  shell::grgod = QStringLiteral("2016");
  klassv = QStringLiteral(".f.");

  // With the budget code 1032 an unknown organisation is reported and the statement stored.
  o.table().write(original);
  set(1, {{"nrs", Value("99999999999999999999")}});
  shell::vvvkrn = QStringLiteral("1032");
  EXPECT_EQ(store().outcome, StoreResult::Stored);
  EXPECT_TRUE(boxes().contains(QStringLiteral("См.1 запись.|Ошибка данных. Нет в классификаторе или не выбрана организация.")));
  shell::vvvkrn = QString();
}

// Rows of amount 0 and rows marked deleted are never reported; of several offending rows
// only the first is; a register copy's sub-kind without a transfer code asks first.
TEST_F(Stored, WhichRowsTheChecksReport) {
  const QDate day = busyDay();
  cloneDay(day.addDays(1), 3);
  open(day.addDays(1));
  set(1, {{"nrs", Value("99999999999999999999")}, {"sumst", Value(0)}});
  set(2, {{"nrs", Value("99999999999999999999")}});
  opinf().go(2);
  opinf().remove();
  EXPECT_EQ(store().outcome, StoreResult::Stored) << boxes().join(u'\n').toStdString();

  set(2, {{"nrs", Value("99999999999999999999")}});
  opinf().go(2);
  opinf().recall();
  set(3, {{"nrs", Value("99999999999999999999")}});
  const StoreResult r = store();
  EXPECT_EQ(r.outcome, StoreResult::CheckFailed);
  EXPECT_EQ(r.recno, 2u);
  EXPECT_EQ(boxes().size(), 2);

  // A register copy: the question, and No ends before the destination.
  set(2, {{"nrs", Value(l.databaseFolder.isEmpty() ? QString() : QStringLiteral("03100643000000016600"))}});
  set(3, {{"period_z", Value("2016")}, {"pvid", Value("00000")}, {"rasddr", Value(QString())}});
  EXPECT_EQ(store({Answer::No}).outcome, StoreResult::Ended);
  ASSERT_EQ(boxes().size(), 1);
  EXPECT_EQ(boxes().front(), QStringLiteral("См.3 запись.|Нет кода МБТ для подвида.\nПродолжить запись в архив?"));
  EXPECT_EQ(talk.questions().front().preselected, Answer::No);
}

// The server store: the live rows replace the statement with the header, the stamp and new
// numbers; a second store reuses the rows the first marked deleted; a statement of zero rows
// leaves td01.
TEST_F(Stored, TheServerStoreReplacesTheStatement) {
  const QDate day = busyDay().addDays(2);
  cloneDay(day, 3);
  open(day);
  rnord = QStringLiteral("07");
  set(2, {{"n_zap", Value(0)}, {"krn", Value("A15")}, {"edizm", Value(0)}, {"kold", Value(4)}});
  const uint32_t added = appendStatementRow(opinf(), QDate(), QString(), QString(), QString());
  engine::Cursor& o = opinf();
  o.go(1);
  const DbfRecord first = o.current();
  o.go(added);
  for (const char* f : {"nd", "prd", "nk", "prk", "nrs", "nomb", "rasdd", "rasdd1"})
    o.replace(QString::fromLatin1(f), first.get(QString::fromLatin1(f)));
  o.replace(QStringLiteral("sumst"), Value(*Decimal::parse(QStringLiteral("7.00"))));
  const int counter = nzap.get();
  ASSERT_EQ(store().outcome, StoreResult::Stored) << boxes().join(u'\n').toStdString();
  EXPECT_EQ(waits(), (QStringList{QStringLiteral("Выполняется запись документа."), QStringLiteral("Данные записаны на сервер.")}));
  const std::map<int, DbfRecord> p = postings(day);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p.count(counter + 1), 1u);  // row 2, then the new row
  EXPECT_EQ(p.count(counter + 2), 1u);
  EXPECT_EQ(p.at(counter + 1).get(QStringLiteral("krn")).text().trimmed(), QStringLiteral("A15"));
  EXPECT_EQ(p.at(counter + 2).get(QStringLiteral("sumst")).number(), *Decimal::parse(QStringLiteral("7")));
  for (const auto& [n, r] : p) {
    EXPECT_EQ(r.get(QStringLiteral("kold")).number().toInt64(), 1);
    EXPECT_EQ(r.get(QStringLiteral("edizm")).number().toInt64(), 1);
    EXPECT_EQ(r.get(QStringLiteral("nord")).text().trimmed(), QStringLiteral("07"));
    EXPECT_EQ(r.get(QStringLiteral("nbank")).text().trimmed(), l.bank.trimmed());
    EXPECT_TRUE(r.get(QStringLiteral("klient")).text().startsWith(QStringLiteral("HOST#ivanov17/03/")));
  }
  // The journal row of this station has the stored sums; the baseline follows.
  ControlSums s;
  for (const auto& [n, r] : p) addRow(s, r);
  EXPECT_TRUE(keptSums().sameContent(s));
  {
    auto j = DbfTable::open(journal());
    bool found = false;
    j->scan([&](const DbfRecord& r) {
      if (r.deleted() || r.get(QStringLiteral("dv")).date() != day) return true;
      found = true;
      EXPECT_EQ(r.get(QStringLiteral("ksz")).number(), s.ks6);
      EXPECT_EQ(r.get(QStringLiteral("kcz")).number().toInt64(), 4);
      return true;
    });
    EXPECT_TRUE(found);
  }

  // Storing again: the same postings on the same records.
  const uint32_t count = DbfTable::open(td01())->recordCount();
  ASSERT_EQ(store().outcome, StoreResult::Stored);
  EXPECT_EQ(DbfTable::open(td01())->recordCount(), count);
  const std::map<int, DbfRecord> again = postings(day);
  ASSERT_EQ(again.size(), p.size());
  for (const auto& [n, r] : p)
    for (const char* f : {"sumst", "nd", "rasdd", "krn", "nrs"})
      EXPECT_EQ(again.at(n).get(QString::fromLatin1(f)).text(), r.get(QString::fromLatin1(f)).text());

  // Only rows of amount 0: the statement leaves td01.
  for (o.goTop(); !o.eof(); o.skip()) o.replace(QStringLiteral("sumst"), Value(0));
  ASSERT_EQ(store().outcome, StoreResult::Stored);
  EXPECT_TRUE(postings(day).empty());
}

// A td01 held by another workstation, and a failure in the middle of the write: td01 stays
// byte for byte, the baseline sums stay.
TEST_F(Stored, ARefusedLockOrAFailedWriteLeavesTd01AsItWas) {
  const QDate day = busyDay().addDays(3);
  cloneDay(day, 3);
  open(day);
  set(1, {{"sumst", Value(*Decimal::parse(QStringLiteral("99.99")))}});
  const ControlSums baseline = keptSums();
  const QByteArray before = bytes(td01());
  {
    const QString path = td01();
    orve::test::HeldElsewhere other([path] {
      static auto c = engine::Cursor::open(path);
      c->flock();
    });
    EXPECT_EQ(store().outcome, StoreResult::Failed);
    EXPECT_EQ(waits(), QStringList{QStringLiteral("База данных не доступна для записи. Повторите запись на сервер.")});
    EXPECT_TRUE(boxes().size() == 1);  // the destination only
  }
  EXPECT_EQ(bytes(td01()), before);
  EXPECT_TRUE(keptSums() == baseline);

  for (int n : {1, 2, 4}) {
    SCOPED_TRACE(n);
    setRowWrittenHook([n](int row) {
      if (row == 1) fileops::failAt(fileops::Op::Write, n);
    });
    EXPECT_EQ(store().outcome, StoreResult::Failed);
    setRowWrittenHook({});
    fileops::clearFaults();
    EXPECT_EQ(boxes().back(), QStringLiteral("Запись|База данных недоступна для записи. Повторите запись на сервер."));
    EXPECT_EQ(waits(), (QStringList{QStringLiteral("Выполняется запись документа."),
                                    QStringLiteral("База данных недоступна для записи. Повторите запись на сервер.")}));
    EXPECT_EQ(bytes(td01()), before);
    EXPECT_TRUE(keptSums() == baseline);
  }
  // Once the table is free the store goes through.
  EXPECT_EQ(store().outcome, StoreResult::Stored);
  EXPECT_EQ(postings(day).begin()->second.get(QStringLiteral("sumst")).number(), *Decimal::parse(QStringLiteral("99.99")));
}

// Two workstations storing two statements of one td01 at once, each repeating after a refusal:
// both statements complete, nothing else changed.
TEST_F(Stored, TwoProcessesStoringAtOnce) {
  const QDate a = busyDay().addDays(4), b = busyDay().addDays(5);
  cloneDay(a, 6);
  cloneDay(b, 6);
  const std::vector<QByteArray> before = records(td01());
  QDir(l.root).mkdir(QStringLiteral("ST1"));
  QDir(l.root).mkdir(QStringLiteral("ST2"));
  // Each opens its statement in a workstation folder of its own and stores it, repeating
  // after a refusal.
  const std::vector<int> codes = runTogether(2, [&](int k) {
    shell::dfoxus = k == 0 ? QStringLiteral("C:\\ST1\\") : QStringLiteral("C:\\ST2\\");
    shell::rdv = k == 0 ? a : b;
    if (obrvyp().result != Opened::Opened) return 8;
    engine::Cursor& o = opinf();
    for (o.goTop(); !o.eof(); o.skip()) o.replace(QStringLiteral("pri"), Value(k == 0 ? QStringLiteral("A") : QStringLiteral("B")));
    for (int attempt = 0; attempt < 1500; ++attempt) {
      talk.answer(Answer::Yes);
      if (zapis().outcome == StoreResult::Stored) return 0;
      usleep(20000);
    }
    return 1;
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  for (const auto& [day, mark] : {std::pair{a, QStringLiteral("A")}, std::pair{b, QStringLiteral("B")}}) {
    const std::map<int, DbfRecord> p = postings(day);
    ASSERT_EQ(p.size(), 6u);
    for (const auto& [n, r] : p) EXPECT_EQ(r.get(QStringLiteral("pri")).text().trimmed(), mark);
  }
  // Every other posting is as it was.
  const std::vector<QByteArray> after = records(td01());
  auto t = DbfTable::open(td01());
  for (size_t i = 0; i < before.size(); ++i) {
    const DbfRecord r = t->read(static_cast<uint32_t>(i + 1));
    const QDate dv = r.get(QStringLiteral("dv")).date();
    if (dv != a && dv != b) {
      EXPECT_EQ(after[i], before[i]) << i + 1;
    }
  }
}

// A workstation killed between the deletion and the last row: td01, opened again, holds the
// rows, values and deletion marks it had.
TEST_F(Stored, AKilledStoreLeavesTd01AsItWas) {
  const QDate day = busyDay().addDays(6);
  cloneDay(day, 4);
  open(day);
  set(1, {{"sumst", Value(5)}});
  const std::vector<QByteArray> before = records(td01());
  const pid_t kid = fork();
  if (kid == 0) {
    setRowWrittenHook([](int row) {
      if (row == 3) raise(SIGKILL);
    });
    talk.answer(Answer::Yes);
    zapis();
    _exit(3);
  }
  int st = 0;
  waitpid(kid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st));
  const std::vector<QByteArray> after = records(td01());
  ASSERT_GE(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << i + 1;
  for (size_t i = before.size(); i < after.size(); ++i) EXPECT_EQ(after[i].at(0), '*') << i + 1;
}

namespace {

// The live rows of a date of the account in td01, counted through a consistent view.
int liveRows(DbfTable& td, const QDate& dv, const QString& account) {
  int n = 0;
  const int fdv = td.requireField(QStringLiteral("dv")), fch = td.requireField(QStringLiteral("chet"));
  td.scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.date(fdv) == dv && r.text(fch).trimmed() == account) ++n;
    return true;
  });
  return n;
}

// A process counting the statement in a loop until `stop` is readable; exit 0 when every count
// was one of `allowed`, 1 (with the count on stderr) otherwise.
pid_t countInLoop(const QString& td01, const QDate& dv, const QString& account, int stop[2], std::set<int> allowed) {
  const pid_t p = fork();
  if (p != 0) return p;
  ::close(stop[1]);
  auto td = DbfTable::open(td01, OpenMode::ReadOnly);
  int bad = -1, counts = 0;
  for (;;) {
    pollfd w{stop[0], POLLIN, 0};
    if (poll(&w, 1, 0) > 0) break;
    const int n = liveRows(*td, dv, account);
    ++counts;
    if (!allowed.count(n)) bad = n;
  }
  if (bad >= 0) fprintf(stderr, "counted %d rows\n", bad);
  _exit(bad < 0 && counts > 0 ? 0 : 1);
}

}  // namespace

// A reader counting the statement while another workstation stores it over and over, into a
// td01 of 100,000 postings, sees the old statement or the new one and never a part; after the
// storer is killed at a random point, every count is still the old or the new one.
TEST_F(Stored, ReadersSeeTheWholeStoreOrNone) {
  const QDate day = busyDay().addDays(7);
  for (int k = 1; k <= 10; ++k) statement::cloneDay(td01(), day.addDays(k), 10000);  // 100,000 postings
  cloneDay(day, 15);
  open(day);
  // Stores alternate between 15 rows and 16 (a row of amount 0 is not stored).
  const uint32_t extra = appendStatementRow(opinf(), QDate(), QString(), QString(), QString());
  engine::Cursor& o = opinf();
  o.go(1);
  const DbfRecord first = o.current();
  o.go(extra);
  for (const char* f : {"nd", "prd", "nk", "prk", "nrs", "nomb", "rasdd", "rasdd1"})
    o.replace(QString::fromLatin1(f), first.get(QString::fromLatin1(f)));
  const QString account = l.account.trimmed();
  auto toggle = [&](int k) {
    o.go(extra);
    o.replace(QStringLiteral("sumst"), Value(k % 2 ? 7 : 0));
  };
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  const pid_t reader = countInLoop(td01(), day, account, stop, {15, 16});
  for (int k = 1; k <= 6; ++k) {
    toggle(k);
    ASSERT_EQ(store().outcome, StoreResult::Stored) << boxes().join(u'\n').toStdString();
  }
  // A storer killed at a random moment of its stores.
  std::srand(static_cast<unsigned>(::getpid()));
  const pid_t storer = fork();
  if (storer == 0) {
    for (int k = 0;; ++k) {
      toggle(k);
      talk.answer(Answer::Yes);
      zapis();
    }
  }
  usleep(static_cast<useconds_t>(200000 + std::rand() % 400000));
  kill(storer, SIGKILL);
  waitpid(storer, nullptr, 0);
  usleep(100000);
  ::close(stop[1]);
  int st = 0;
  waitpid(reader, &st, 0);
  ::close(stop[0]);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  auto td = DbfTable::open(td01(), OpenMode::ReadOnly);
  const int after = liveRows(*td, day, account);
  EXPECT_TRUE(after == 15 || after == 16) << after;
}

// Two copies of the program under one machine and user, each in a workstation folder of its
// own, open one statement at once: the second is refused at the claim. A copy let in
// regardless (here a process that inherited the claim) stores first; the store of the copy
// opened before that is refused, and td01 holds the first copy's postings.
TEST_F(Stored, TwoCopiesOfOneWorkstation) {
  const QDate day = busyDay().addDays(8);
  cloneDay(day, 3);
  QDir(l.root).mkdir(QStringLiteral("ST1"));
  QDir(l.root).mkdir(QStringLiteral("ST2"));
  std::vector<int> codes = runTogether(2, [&](int k) {
    shell::dfoxus = k == 0 ? QStringLiteral("C:\\ST1\\") : QStringLiteral("C:\\ST2\\");
    shell::rdv = day;
    const Opened r = obrvyp().result;
    if (r == Opened::Opened) {
      usleep(1500000);  // still running while the other copy tries
      return 0;
    }
    const bool said = talk.texts().isEmpty() &&
                      !waits().filter(QStringLiteral("Выписка вводится c другой локальной станции.")).isEmpty();
    return r == Opened::Refused && said ? 2 : 1;
  });
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int>{0, 2}));

  open(day);
  set(1, {{"pri", Value(QStringLiteral("B"))}});
  const pid_t first = fork();
  if (first == 0) {
    set(1, {{"pri", Value(QStringLiteral("A"))}});
    _exit(store().outcome == StoreResult::Stored ? 0 : 1);
  }
  int st = 0;
  waitpid(first, &st, 0);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  const std::vector<QByteArray> stored = records(td01());
  EXPECT_EQ(store().outcome, StoreResult::Failed);
  EXPECT_EQ(boxes().back(), QStringLiteral("Запись|") + QString::fromUtf8(kChangedOnDisk));
  EXPECT_EQ(records(td01()), stored);
  const std::map<int, DbfRecord> p = postings(day);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p.begin()->second.get(QStringLiteral("pri")).text().trimmed(), QStringLiteral("A"));
}

// ---- zap_kl and the start-up sync ----

class ZapKl : public ::testing::Test {
 protected:
  QString table(const QString& name, const std::vector<std::pair<QString, bool>>& codes, bool withIm = true) {
    const QString path = tmp.file(name + QStringLiteral(".dbf"));
    std::vector<DbfField> f{DbfField::C(QStringLiteral("rasd"), 4)};
    if (withIm)
      for (const char* n : {"im", "klient", "iskl"}) f.push_back(DbfField::C(QString::fromLatin1(n), n[0] == 'i' && n[1] == 's' ? 1 : 20));
    auto t = DbfTable::create(path, f);
    for (const auto& [code, deleted] : codes) {
      DbfRecord r = t->blank();
      r.set(0, Value(code));
      if (withIm) r.set(1, Value(QStringLiteral("имя ") + code));
      r.setDeleted(deleted);
      t->append(r);
    }
    return path;
  }
  std::vector<std::pair<QString, bool>> rows(const QString& path) {
    std::vector<std::pair<QString, bool>> out;
    auto t = DbfTable::open(path);
    t->scan([&](const DbfRecord& r) {
      out.emplace_back(r.text(0).trimmed() + QLatin1Char('|') + r.get(QStringLiteral("im")).text().trimmed() +
                           QLatin1Char('|') + r.get(QStringLiteral("klient")).text().trimmed() + QLatin1Char('|') +
                           r.get(QStringLiteral("iskl")).text().trimmed(),
                       r.deleted());
      return true;
    });
    return out;
  }
  orve::test::TempDir tmp;
};

TEST_F(ZapKl, AppendsTheMissingKeysOnly) {
  const QString cls = table(QStringLiteral("tsp1n"), {{"0104", false}, {"0113", true}});
  const QString src = table(QStringLiteral("q24"), {{"0104", false}, {"0113", false}, {"0409", false}, {" 050", true}});
  auto c = engine::Cursor::open(cls);
  EXPECT_EQ(zapKl(c->table(), QStringLiteral("alltrim(rasd)"), QStringLiteral("rasd"), tmp.file(QStringLiteral("none.dbf"))), 0);
  EXPECT_EQ(zapKl(c->table(), QStringLiteral("alltrim(rasd)"), QStringLiteral("rasd"), src), 2);
  c.reset();
  const std::vector<std::pair<QString, bool>> expected = {{"0104|имя 0104||", false},
                                                          {"0113|имя 0113||", true},  // held deleted: not recalled
                                                          {"0409|||", false},          // the key only
                                                          {"050|||", false}};          // a deleted source row too
  EXPECT_EQ(rows(cls), expected);

  // The form's method: deleted rows hidden in the classifier's area on return.
  shell::WorkAreas::session().closeAll();
  engine::Cursor& area = shell::WorkAreas::session().open(QStringLiteral("tsp1n"), cls);
  area.setShowDeleted(true);
  EXPECT_EQ(zap_kl(QStringLiteral("rasd"), QStringLiteral("rasd"), QStringLiteral("tsp1n"), src), 0);
  EXPECT_FALSE(area.showDeleted());
  shell::WorkAreas::session().closeAll();
}

// Two workstations syncing one missing code at once leave one row.
TEST_F(ZapKl, TwoProcessesSyncingOneCode) {
  for (int round = 0; round < 3; ++round) {
    const QString cls = table(QStringLiteral("tsp1n"), {{"0104", false}});
    const QString src = table(QStringLiteral("q24"), {{"0709", false}});
    const std::vector<int> codes = runTogether(2, [&](int) {
      for (int attempt = 0; attempt < 1500; ++attempt) {
        try {
          auto t = DbfTable::open(cls);
          zapKl(*t, QStringLiteral("alltrim(rasd)"), QStringLiteral("rasd"), src);
          return 0;
        } catch (const FileInUse&) {
          usleep(20000);
        }
      }
      return 1;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    EXPECT_EQ(rows(cls).size(), 2u) << "round " << round;
  }
}

TEST_F(Store, TheFormsStartAddsTheAdministratorsOfTheCodeGrid) {
  shell::WorkAreas::session().closeAll();
  {
    auto b = DbfTable::open(l.databaseFolder + QStringLiteral("/borgkod.dbf"));
    DbfRecord r = b->blank();
    r.set(QStringLiteral("rk"), Value("777"));
    b->append(r);
  }
  auto count777 = [&] {
    int n = 0;
    auto t = DbfTable::open(l.databaseFolder + QStringLiteral("/bsprk.dbf"));
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.get(QStringLiteral("rk")).text().trimmed() == QLatin1String("777")) ++n;
      return true;
    });
    return n;
  };
  EXPECT_EQ(count777(), 0);
  ASSERT_FALSE(start().quit);
  EXPECT_EQ(count777(), 1);
  ASSERT_FALSE(start().quit);
  EXPECT_EQ(count777(), 1);
}

// The store adds the statement's debit-side expense codes to their classifiers.
TEST_F(Stored, TheStoreAddsTheDebitExpenseCodes) {
  const QDate day = busyDay();
  open(day);
  const QString code = QStringLiteral("8770777011010019012900000213");  // a new administrator 877, section 0777
  set(1, {{"nd", Value("130405000")}, {"prd", Value("2")}, {"nk", Value("120211610")}, {"prk", Value("2")},
          {"rasdd", Value(QString())}, {"rasdd1", Value(QString())}, {"rasd", Value(code)}, {"rasd1", Value(kExpense)}});
  // The parts as the grid splits a typed code.
  set(1, {{"rk", Value("877")}, {"rasdr", Value("0777")}, {"cst", Value("0110100190")}, {"cstv", Value("129")}, {"pvid", Value("00000")}});
  EXPECT_EQ(store().outcome, StoreResult::Stored) << boxes().join(u'\n').toStdString();
  auto has = [&](const char* table, const char* field, const QString& value) {
    bool found = false;
    auto t = DbfTable::open(l.databaseFolder + QLatin1Char('/') + QString::fromLatin1(table) + QStringLiteral(".dbf"));
    t->scan([&](const DbfRecord& r) {
      found = !r.deleted() && r.get(QString::fromLatin1(field)).text().trimmed() == value;
      return !found;
    });
    return found;
  };
  EXPECT_TRUE(has("bsprk", "rk", QStringLiteral("877")));
  EXPECT_TRUE(has("tsp1n", "rasd", QStringLiteral("0777")));
  EXPECT_TRUE(has("borgkod", "rasd", QStringLiteral("0777")));
}

// ---- Destination, temporary file, ledger, import periods ----

TEST(StoreTexts, TitlesAndFileNames) {
  EXPECT_EQ(destinationTitle(false, QDate(2016, 3, 7), QStringLiteral(" 5 "), QStringLiteral("40204")),
            QStringLiteral("Док.№ 5 от 07/03/2016Бюджетный счёт 40204"));
  EXPECT_EQ(destinationTitle(true, QDate(2016, 3, 7), QStringLiteral("05"), QStringLiteral("40204")),
            QStringLiteral("Документы за  3 мес. Бюджетный счёт 40204"));
  EXPECT_EQ(tempFileName(QStringLiteral("001"), QDate(2016, 3, 7)), QStringLiteral("d001.7.dbf"));
  EXPECT_EQ(tempFileName(QStringLiteral("001"), QDate(2016, 3, 17)), QStringLiteral("d001.17.dbf"));
  EXPECT_EQ(tempFileName(QStringLiteral("..\\1"), QDate(2016, 3, 7)), QString());
  EXPECT_EQ(rowStamp(QStringLiteral("H#u"), QDateTime(QDate(2016, 3, 7), QTime(9, 5))), QStringLiteral("H#u07/03/09:05"));
}

TEST_F(Stored, NoWritesTheTemporaryFileAndCancelNothing) {
  const QDate day(2016, 3, 7);
  cloneDay(day, 2);
  open(day);
  set(2, {{"sumst", Value(0)}});
  const QByteArray td = bytes(td01()), jr = bytes(journal());
  EXPECT_EQ(store({Answer::Cancel}).outcome, StoreResult::Ended);
  EXPECT_EQ(boxes().size(), 1);
  EXPECT_EQ(talk.questions().front().buttons, ui::Buttons::YesNoCancel);
  EXPECT_FALSE(QFileInfo::exists(st() + QStringLiteral("/d001.7.dbf")));

  QFile::remove(st() + QStringLiteral("/d001.7.dbf"));
  orve::test::writeFile(st() + QStringLiteral("/d001.7.dbf"), "old");
  EXPECT_EQ(store({Answer::No}).outcome, StoreResult::TempFile);
  EXPECT_EQ(waits(), QStringList{QStringLiteral("Данные записаны во временный файл.")});
  EXPECT_EQ(opz.get(), 1);
  uint32_t live = 0;
  opinf().table().scan([&](const DbfRecord& r) {
    if (!r.deleted() && !r.get(QStringLiteral("sumst")).number().isZero()) ++live;
    return true;
  });
  auto t = DbfTable::open(st() + QStringLiteral("/d001.7.dbf"));
  EXPECT_EQ(t->recordCount(), live);  // the live rows with an amount
  EXPECT_LT(live, opinf().table().recordCount());
  EXPECT_GE(t->fieldIndex(QStringLiteral("rasd")), 0);
  EXPECT_EQ(bytes(td01()), td);
  EXPECT_EQ(bytes(journal()), jr);
}

TEST_F(Stored, TheLedgerAfterYearClosingGoesWithTheServerStore) {
  const QDate day = busyDay().addDays(7);
  cloneDay(day, 2);
  open(day);
  const QString ispol = l.databaseFolder + QStringLiteral("/ispol");
  QDir().mkpath(ispol);
  const QString kg13 = ispol + QStringLiteral("/kg13.dbf"), memord = ispol + QStringLiteral("/memord.dbf");
  auto lay = [&] {
    for (const QString& f : {kg13, memord})
      if (!QFileInfo::exists(f)) DbfTable::create(f, {DbfField::C(QStringLiteral("x"), 1)});
  };
  lay();
  const QByteArray td = bytes(td01());
  EXPECT_EQ(store({Answer::No}).outcome, StoreResult::Ended);
  ASSERT_EQ(boxes().size(), 1);
  EXPECT_EQ(boxes().front(), QStringLiteral("Выполнить запись?|Внимание! При записи документов будет удалена книга главная после закрытия."));
  EXPECT_EQ(talk.questions().front().preselected, Answer::No);
  EXPECT_EQ(bytes(td01()), td);

  // Yes, then Cancel, a failed check or the temporary file: the ledger stays.
  EXPECT_EQ(store({Answer::Yes, Answer::Cancel}).outcome, StoreResult::Ended);
  EXPECT_TRUE(QFileInfo::exists(kg13) && QFileInfo::exists(memord));
  set(1, {{"prk", Value("9")}});
  EXPECT_EQ(store({Answer::Yes, Answer::Yes}).outcome, StoreResult::CheckFailed);
  EXPECT_TRUE(QFileInfo::exists(kg13) && QFileInfo::exists(memord));
  set(1, {{"prk", Value("1")}});
  EXPECT_EQ(store({Answer::Yes, Answer::No}).outcome, StoreResult::TempFile);
  EXPECT_TRUE(QFileInfo::exists(kg13) && QFileInfo::exists(memord));

  // Held by another workstation: nothing stored.
  {
    orve::test::HeldElsewhere other([memord] { static auto t = DbfTable::open(memord); });
    EXPECT_EQ(store({Answer::Yes}).outcome, StoreResult::Ended);
    EXPECT_EQ(boxes().back(), QStringLiteral("Возврат|Книга главная занята. Закройте главную книгу и повторите попытку записи."));
    EXPECT_EQ(bytes(td01()), td);
  }
  // A refused td01 puts the ledger back; the server store erases both.
  {
    const QString path = td01();
    orve::test::HeldElsewhere other([path] {
      static auto c = engine::Cursor::open(path);
      c->flock();
    });
    EXPECT_EQ(store({Answer::Yes, Answer::Yes}).outcome, StoreResult::Failed);
    EXPECT_TRUE(QFileInfo::exists(kg13) && QFileInfo::exists(memord));
  }
  EXPECT_EQ(store({Answer::Yes, Answer::Yes}).outcome, StoreResult::Stored) << boxes().join(u'\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(kg13));
  EXPECT_FALSE(QFileInfo::exists(memord));
}

// A register import's copy: the question about earlier imported postings; No deletes nothing,
// Yes removes the account's "G" and "К" postings up to the statement date with those heads.
// A pending deletion runs inside the store and is forgotten once it is committed.
TEST_F(Stored, ImportPeriodsAndThePendingDeletion) {
  const QDate day = busyDay().addDays(8);
  cloneDay(day, 2);
  cloneDay(day.addDays(-3), 2);  // earlier imported register rows
  cloneDay(day.addDays(-2), 1);  // a limit posting of the assignments page
  {
    auto t = DbfTable::open(td01());
    t->scan([&](const DbfRecord& r0) {
      DbfRecord r = r0;
      const QDate dv = r.get(QStringLiteral("dv")).date();
      if (dv == day.addDays(-3)) r.set(QStringLiteral("z_v"), Value(r.get(QStringLiteral("n_zap")).number().toInt64() == 1 ? QStringLiteral("G") : QStringLiteral("К")));
      else if (dv == day.addDays(-2)) r.set(QStringLiteral("z_v"), Value(QStringLiteral("Л")));
      else return true;
      t->write(r);
      return true;
    });
  }
  open(day);
  set(1, {{"z_v", Value("G")}, {"period_z", Value("2016")}});
  const QByteArray td = bytes(td01());
  PendingDeletion pending;
  pending.marks = {QStringLiteral("Л")};
  pending.chet = pending.statementChet = l.account;
  pending.nbank = pending.statementBank = l.bank;
  pending.dv = day;
  uzap_rasd5 = pending;
  EXPECT_EQ(store({Answer::Yes, Answer::No}).outcome, StoreResult::Ended);
  EXPECT_EQ(boxes().back(), QStringLiteral("Продолжить?|Будет удалена информация с начала года \nпо текущую дату, записанная в результате импорта "));
  EXPECT_EQ(bytes(td01()), td);
  EXPECT_TRUE(uzap_rasd5.has_value());

  EXPECT_EQ(store({Answer::Yes, Answer::Yes}).outcome, StoreResult::Stored) << boxes().join(u'\n').toStdString();
  EXPECT_TRUE(postings(day.addDays(-3)).empty());
  EXPECT_TRUE(postings(day.addDays(-2)).empty());
  EXPECT_EQ(postings(day).size(), 2u);
  EXPECT_FALSE(uzap_rasd5.has_value());
}

// A pending deletion of earlier assignments goes with the store of the statement it belongs to
// only: the account's "К" postings and its "П" postings on assignment accounts, of every date of
// the year; other accounts, other marks and other years stay.
TEST_F(Stored, PendingDeletionOfAssignments) {
  const QDate day = busyDay().addDays(8);
  const QDate earlier = day.addDays(-5), other = day.addDays(-4), lastYear(day.year() - 1, 12, 30);
  cloneDay(day, 2);
  cloneDay(earlier, 3);
  cloneDay(other, 2);
  cloneDay(lastYear, 1);
  const QString elsewhere = QStringLiteral("40204810999999999999");
  {
    auto t = DbfTable::open(td01());
    t->scan([&](const DbfRecord& r0) {
      DbfRecord r = r0;
      const QDate dv = r.get(QStringLiteral("dv")).date();
      const int n = static_cast<int>(r.get(QStringLiteral("n_zap")).number().toInt64());
      auto put = [&](const char* f, const QString& v) { r.set(QString::fromLatin1(f), Value(v)); };
      if (dv == earlier) {
        put("z_v", n == 1 ? QStringLiteral("К") : QStringLiteral("П"));
        if (n == 2) put("nd", QStringLiteral("150213000"));  // an assignment account
        if (n == 3) put("nd", QStringLiteral("140120221"));
      } else if (dv == other || dv == lastYear) {
        put("z_v", QStringLiteral("К"));
        if (dv == other && n == 2) put("chet", elsewhere);
      } else {
        return true;
      }
      t->write(r);
      return true;
    });
  }
  open(day);
  PendingDeletion p;
  p.marks = {QStringLiteral("К")};
  p.assignedTransfers = true;
  p.chet = p.statementChet = l.account;
  p.nbank = p.statementBank = l.bank;
  p.from = QDate(day.year(), 1, 1);
  p.to = QDate(day.year(), 12, 31);
  p.dv = day.addDays(1);  // another statement's
  uzap_rasd5 = p;
  ASSERT_EQ(store().outcome, StoreResult::Stored) << boxes().join(u'\n').toStdString();
  EXPECT_EQ(postings(earlier).size(), 3u);
  EXPECT_EQ(postings(other).size(), 1u);
  EXPECT_FALSE(uzap_rasd5.has_value());

  p.dv = day;
  uzap_rasd5 = p;
  ASSERT_EQ(store().outcome, StoreResult::Stored) << boxes().join(u'\n').toStdString();
  const auto left = postings(earlier);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->first, 3);
  EXPECT_TRUE(postings(other).empty());
  EXPECT_EQ(postings(lastYear).size(), 1u);
  EXPECT_EQ(postings(day).size(), 2u);
  int elsewhereLeft = 0;
  auto t = DbfTable::open(td01());
  t->scan([&](const DbfRecord& r) {
    elsewhereLeft += !r.deleted() && r.get(QStringLiteral("chet")).text().trimmed() == elsewhere;
    return true;
  });
  EXPECT_EQ(elsewhereLeft, 1);
}

// A chief administrator's base in month mode: the rows keep their dates and replace the
// account's postings of the month; a live row without a date is refused.
TEST_F(Stored, MonthModeOfAChiefAdministrator) {
  const QDate day = busyDay().addDays(9);
  cloneDay(day, 2);
  cloneDay(day.addDays(1), 1);  // another day of the month
  open(day);
  shell::vidbud = QStringLiteral("2");
  zoppv = 1;
  set(2, {{"dv", Value(day.addDays(2))}});
  {
    DbfTable& t = opinf().table();
    DbfRecord r = t.read(1);
    r.set(QStringLiteral("dv"), Value(QDate()));
    r.set(QStringLiteral("n_zap"), Value(0));
    t.append(r);
  }
  const uint32_t last = opinf().table().recordCount();
  const QByteArray td = bytes(td01());
  const StoreResult r = store();
  EXPECT_EQ(r.outcome, StoreResult::CheckFailed) << boxes().join(u'\n').toStdString();
  EXPECT_EQ(boxes().back(), QStringLiteral("См.") + QString::number(last) + QStringLiteral(" запись.|Ошибка данных. Не указана дата документа."));
  EXPECT_EQ(talk.questions().front().title, QStringLiteral("Документы за  ") + QString::number(day.month()) +
                                                 QStringLiteral(" мес. Бюджетный счёт ") + l.account);
  EXPECT_EQ(bytes(td01()), td);

  set(last, {{"sumst", Value(0)}});
  ASSERT_EQ(store().outcome, StoreResult::Stored) << boxes().join(u'\n').toStdString();
  EXPECT_EQ(postings(day).size(), 1u);
  EXPECT_EQ(postings(day.addDays(2)).size(), 1u);
  EXPECT_TRUE(postings(day.addDays(1)).empty());
  shell::vidbud = QStringLiteral("1");
  zoppv = 2;
}

// The store's variant of the revenue KOSGU marks: six pairs of the code list, 2056 exempt.
TEST(StoreMarks, TheStoresRevenueKosguRules) {
  orve::test::TempDir tmp;
  auto t = DbfTable::create(tmp.file(QStringLiteral("opinf.dbf")), opinfFields());
  MarkRules m;
  m.year = 2019;
  m.chief = true;
  m.revenue.push_back({QStringLiteral("00010000000000000130"), QStringLiteral("130"), QStringLiteral("131 141 151 161 171 181")});
  struct Case {
    const char* nd;
    const char* opening;
    const char* store;
  };
  const Case cases[] = {
      {"120581000", "d", ""},  // 81 is the sixth pair: only the store's list has it
      {"120560000", "d", ""},  // 2056 is exempt for the store
      {"120599000", "d", "d"},
  };
  for (const Case& c : cases) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("nd"), Value(QString::fromLatin1(c.nd)));
    r.set(QStringLiteral("rasdd"), Value("00010000000000000130"));
    m.store = false;
    EXPECT_EQ(rowMarks(r, m), QString::fromLatin1(c.opening)) << c.nd;
    m.store = true;
    EXPECT_EQ(rowMarks(r, m), QString::fromLatin1(c.store)) << c.nd;
  }
}

// The form: Command10 stores; a failed check brings back the page "Выписка" with the
// offending row current; the active page's caption is bold.
TEST_F(Stored, TheFormsStoreButton) {
  const QDate day = busyDay().addDays(10);
  cloneDay(day, 3);
  shell::rdv = day;
  Formad f;
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  talk.clear();
  EXPECT_TRUE(ui::pageBold(f.pageFrame(), 0));
  f.pageFrame()->setCurrentIndex(1);
  EXPECT_TRUE(ui::pageBold(f.pageFrame(), 1));
  EXPECT_FALSE(ui::pageBold(f.pageFrame(), 0));
  set(3, {{"nrs", Value("99999999999999999999")}});
  talk.answer(Answer::Yes);
  f.command(10)->click();
  EXPECT_EQ(boxes().back(), QStringLiteral("См.3 запись.|Ошибка данных. Нет в классификаторе или не выбрана организация."));
  EXPECT_EQ(f.pageFrame()->currentIndex(), 0);
  EXPECT_EQ(ipa.get(), 1);
  auto* model = static_cast<ui::BrowseModel*>(f.grid1()->model());
  ASSERT_TRUE(f.grid1()->currentIndex().isValid());
  EXPECT_EQ(model->recnoAt(f.grid1()->currentIndex().row()), 3u);

  set(3, {{"nrs", Value("03100643000000016600")}});
  talk.clear();
  talk.answer(Answer::Yes);
  f.command(10)->click();
  EXPECT_EQ(waits(), (QStringList{QStringLiteral("Выполняется запись документа."), QStringLiteral("Данные записаны на сервер.")}));
  EXPECT_EQ(postings(day).size(), 3u);
}

}  // namespace
}  // namespace orve::statement
