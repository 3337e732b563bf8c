// The statement editor's frame: date, order number and closed-date rules, the journal, the
// account, the options file and the start and close of the form's working state.
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/mprbrw.h"
#include "shell/areas.h"
#include "shell/protbuch.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/posting.h"
#include "statement/tests/fixture.h"
#include "tools/demo/demo.h"

namespace orve::statement {
namespace {

// Checks the pure date rules first, on fixed tables of inputs, and then the start, the journal and
// the form against a demo database on disk. The database tests share global state: the shell's
// variables, the variable store and the session's work areas. A test that reopens a table
// therefore closes its alias first, and one that changes a setting does so before calling start().
// Tests of the form also call start() first, because the form shows the values that call leaves
// behind. The journal is rewritten row by row where a test depends on its contents.
QDate d(int y, int m, int dd) { return QDate(y, m, dd); }

TEST(EditorRules, DefaultStatementDate) {
  struct Case {
    QDate rdv, today, expected;
  };
  // The working year is 2015 and the working month March. Only a date outside that year is
  // replaced: with 1 June 2014 and today 17 May 2015 the year of today fits but its month does
  // not, so the first of March results. When today lies outside the year, the working month plays
  // no part and the nearer end of the year is taken.
  const Case cases[] = {
      {d(2015, 2, 10), d(2016, 1, 5), d(2015, 2, 10)},  // in the working year: kept
      {d(2014, 6, 1), d(2015, 3, 17), d(2015, 3, 17)},  // today in the working month
      {d(2014, 6, 1), d(2015, 5, 17), d(2015, 3, 1)},   // today in another month of the year
      {QDate(), d(2014, 12, 1), d(2015, 1, 1)},         // today before the year
      {d(2016, 1, 1), d(2016, 2, 1), d(2015, 12, 31)},  // today after it
  };
  for (const Case& c : cases) EXPECT_EQ(defaultDate(c.rdv, 2015, 3, c.today), c.expected) << c.rdv.toString().toStdString();
  // Both calls have a today beyond the working year. A stored date of 2014 gives the last day of
  // 2015, whereas a stored date inside 2015 gives today itself, although that falls in 2016.
  EXPECT_EQ(defaultRdvis(d(2014, 6, 1), 2015, d(2016, 2, 1)), d(2015, 12, 31));
  EXPECT_EQ(defaultRdvis(d(2015, 6, 1), 2015, d(2016, 2, 1)), d(2016, 2, 1));
}

TEST(EditorRules, DateEntry) {
  EXPECT_EQ(checkDateEntry(d(2014, 3, 1), 2015, 3, false), DateEntry::WrongYear);
  // The last argument switches the month check on: the same February date is refused with true and
  // accepted with false. The year is checked either way, as the 2014 date refused with false
  // shows.
  EXPECT_EQ(checkDateEntry(d(2015, 2, 1), 2015, 3, true), DateEntry::NotCurrentMonth);
  EXPECT_EQ(checkDateEntry(d(2015, 2, 1), 2015, 3, false), DateEntry::Accepted);
  // An empty date has year 0 and month 0 in Qt, so it has to be let through before either
  // comparison, even with the month check on.
  EXPECT_EQ(checkDateEntry(QDate(), 2015, 3, true), DateEntry::Accepted);
}

TEST(EditorRules, DateFieldEntryAndOpenOptions) {
  // Entering the field takes the calendar's date when the calendar has one.
  EXPECT_EQ(dateOnEntry(d(2016, 3, 17), d(2016, 3, 2)), d(2016, 3, 2));
  EXPECT_EQ(dateOnEntry(d(2016, 3, 17), QDate()), d(2016, 3, 17));
  EXPECT_EQ(dateOnEntry(QDate(), QDate()), QDate());
  EXPECT_EQ(weekdayName(d(2016, 3, 17)), QStringLiteral("Четверг"));
  EXPECT_EQ(weekdayName(d(2016, 3, 20)), QStringLiteral("Воскресенье"));
  EXPECT_EQ(weekdayName(QDate()), QString());
  // The third option depends on the same kind of budget that the form reads from shell::vidbud;
  // "2" and "3" have it, "1" does not.
  EXPECT_EQ(openOptions(QStringLiteral("1")), (QStringList{"Обработка выписки", "Архив данных"}));
  EXPECT_EQ(openOptions(QStringLiteral("2")), (QStringList{"Обработка выписки", "Архив данных", "Перенос ПостВыб"}));
  EXPECT_EQ(openOptions(QStringLiteral("3")).size(), 3);
  EXPECT_TRUE(archiveTip(QStringLiteral("1")).isEmpty());
  EXPECT_EQ(archiveTip(QStringLiteral("2")), QStringLiteral("ПрКнМыши -просмотр поступлений и выбытий"));
}

TEST(EditorRules, ClosedDates) {
  const QDate t = d(2015, 3, 17);
  // With both day counts at zero the limit is today itself: yesterday is closed, today is still
  // open.
  EXPECT_TRUE(isClosed(t.addDays(-1), 3, "1", 0, 0, t));
  EXPECT_FALSE(isClosed(t, 3, "1", 0, 0, t));
  EXPECT_FALSE(isClosed(t.addDays(-1), 3, "2", 0, 0, t));  // not the organising body
  // The two day counts add up. With 3 and 2 the limit is 17 March less 5 days, so 12 March is
  // still open and 11 March is closed.
  EXPECT_FALSE(isClosed(t.addDays(-5), 3, "1", 3, 2, t));
  EXPECT_TRUE(isClosed(t.addDays(-6), 3, "1", 3, 2, t));
  // A month before the working month is closed whatever the kind and the day counts, so neither
  // "2" nor 730 days keeps 28 February open.
  EXPECT_TRUE(isClosed(d(2015, 2, 28), 3, "2", 730, 0, t));  // an earlier month
  EXPECT_TRUE(isClosed(QDate(), 1, "2", 730, 0, t));         // empty date: month 0
  // Month 0 of the empty date is not earlier than working month 0, and the day limit does not
  // close an empty date either, even for kind "1" with no days allowed.
  EXPECT_FALSE(isClosed(QDate(), 0, "1", 0, 0, t));
  // A zero switch gives 730 days and ignores the configured 15; a switch of 1 uses the 15.
  EXPECT_EQ(closingDays(0, 15), 730);
  EXPECT_EQ(closingDays(1, 15), 15);
  for (const char* f : {"rk", "RK1", "pri", "nd0", "dd0", "ndog", "ddog"}) EXPECT_TRUE(editableWhenClosed(f)) << f;
  for (const char* f : {"sumst", "nd", "rasd", "cst"}) EXPECT_FALSE(editableWhenClosed(f)) << f;
}

// The demo session of the fixture, with the journal written as a test needs it.
class Editor : public DemoSession {
 protected:
  QString db() const { return l.databaseFolder; }
  QString journal() const { return db() + QStringLiteral("/protbuch.dbf"); }
  // Each tuple holds klient, dv, chet, timk and nord in that order; td is always 17 March 2016 and
  // the other fields stay blank. The old file is removed first, so a caller that has the journal
  // open as a work area must close it before calling again. The table is released on return,
  // before any cursor opens the file.
  void journalRows(const std::vector<std::tuple<QString, QDate, QString, QString, QString>>& rows) {
    QFile::remove(journal());
    auto t = DbfTable::create(journal(), editorJournalFields());
    for (const auto& [klient, dv, chet, timk, nord] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("klient"), Value(klient));
      r.set(QStringLiteral("td"), Value(d(2016, 3, 17)));
      r.set(QStringLiteral("dv"), Value(dv));
      r.set(QStringLiteral("chet"), Value(chet));
      r.set(QStringLiteral("timk"), Value(timk));
      r.set(QStringLiteral("nord"), Value(nord));
      t->append(r);
    }
  }
};

TEST_F(Editor, AMissingJournalIsCreatedInItsLayout) {
  QFile::remove(journal());
  // True means the file was created by this call and false that it was already there.
  EXPECT_TRUE(ensureJournal(db()));
  EXPECT_FALSE(ensureJournal(db()));
  // The layout is read back with Python's dbfread and not with DbfTable, so an error shared by the
  // program's own writer and reader cannot hide itself.
  const auto r = orve::test::runPython(QStringLiteral(R"(
import json, sys
from dbfread import DBF
t = DBF(sys.argv[1], encoding='cp1251')
print(json.dumps([[f.name.lower(), f.type, f.length, f.decimal_count] for f in t.fields]))
)"),
                                       {journal()});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.trimmed(),
            QStringLiteral(R"([["klient", "C", 45, 0], ["td", "D", 8, 0], ["dv", "D", 8, 0], ["tim", "C", 16, 0], )"
                           R"(["chet", "C", 20, 0], ["nbank", "C", 3, 0], ["ks", "N", 16, 2], ["kc", "N", 4, 0], )"
                           R"(["ksz", "N", 16, 2], ["kcz", "N", 4, 0], ["pri", "C", 20, 0], ["vr", "C", 1, 0], )"
                           R"(["timk", "C", 16, 0], ["nord", "C", 2, 0]])"));
  // A folder that does not exist throws instead of returning false, which would read as a journal
  // already present.
  EXPECT_THROW(ensureJournal(db() + QStringLiteral("/none")), Error);
}

TEST_F(Editor, StartDeletesOnlyThisStationsOpenRowsAndFreeRows) {
  // One row for each case: 01 has no owner and goes, 02 is this station's with an empty timk and
  // goes, 03 is this station's but has timk filled and stays, 04 belongs to another station and
  // stays. Hence the count of 2.
  journalRows({{"", d(2016, 3, 2), "A", "", "01"},
               {"HOST#ivanov", d(2016, 3, 3), "A", "", "02"},
               {"HOST#ivanov", d(2016, 3, 4), "A", "12:00", "03"},
               {"HOST#petrov", d(2016, 3, 5), "A", "", "04"}});
  engine::Cursor& j = shell::WorkAreas::session().open(QStringLiteral("protbuch"), journal());
  EXPECT_EQ(clearStaleLocks(j, QStringLiteral("HOST#ivanov")), 2);
  QStringList left;
  for (j.goTop(); !j.eof(); j.skip()) left << j.get(QStringLiteral("nord")).text();
  EXPECT_EQ(left, (QStringList{"03", "04"}));
}

// Another workstation holding a row keeps it from the clean-up; once that workstation is
// killed its lock is gone and the next start removes the row.
TEST_F(Editor, ARowHeldByAnotherProcessIsLeftUntilThatProcessDies) {
  // Both rows qualify for removal, the first for its empty owner and the second as this station's
  // open row, so only the lock can make a difference between them.
  journalRows({{"", d(2016, 3, 2), "A", "", "01"}, {"HOST#ivanov", d(2016, 3, 3), "A", "", "02"}});
  // The pipe makes the parent wait until the child has tried the lock; without it the clean-up
  // could run before the row is held.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    ::close(ready[0]);
    // An exception must not escape in the child, which would otherwise carry on as a second copy
    // of the test program. Its exits use _exit, so the parent's buffers and static objects are not
    // flushed or destroyed twice.
    try {
      auto c = engine::Cursor::open(journal());
      c->go(1);
      const char ok = c->rlock() ? '1' : '0';
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      // The child stays alive with its cursor open, because the lock lasts only as long as the
      // process holds the file.
      for (;;) pause();
    } catch (...) {
    }
    _exit(1);
  }
  ::close(ready[1]);
  char ok = 0;
  // The parent has closed its own write end, so a child that dies without writing makes this read
  // return 0 and the assertion fail, where it would otherwise block for ever.
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, '1');
  {
    engine::Cursor& j = shell::WorkAreas::session().open(QStringLiteral("protbuch"), journal());
    EXPECT_EQ(clearStaleLocks(j, QStringLiteral("HOST#ivanov")), 1);
    shell::WorkAreas::session().close(QStringLiteral("protbuch"));
  }
  // SIGKILL cannot be caught, so the child runs no unlock code and the system drops the lock as
  // the process ends. Waiting for the child guarantees that this has happened before the journal
  // is opened again.
  kill(child, SIGKILL);
  int st = 0;
  waitpid(child, &st, 0);
  auto t = DbfTable::open(journal());
  EXPECT_FALSE(t->read(1).deleted());
  EXPECT_TRUE(t->read(2).deleted());
  t.reset();
  engine::Cursor& j = shell::WorkAreas::session().open(QStringLiteral("protbuch"), journal());
  // Row 2 is already marked deleted and is not counted a second time; the 1 is the row the child
  // had held.
  EXPECT_EQ(clearStaleLocks(j, QStringLiteral("HOST#ivanov")), 1);
}

TEST_F(Editor, TheShellsIntegerCountsReadAlike) {
  QFile::remove(journal());
  {
    // The journal is laid out here by the shell's field list and not by the editor's, and both the
    // order number and the clean-up have to work on it. The row numbered 05 on 5 March gives 06
    // for the next day.
    auto t = DbfTable::create(journal(), shell::journalFields());
    DbfRecord r = t->blank();
    r.set(QStringLiteral("klient"), Value("HOST#ivanov"));
    r.set(QStringLiteral("dv"), Value(d(2016, 3, 5)));
    r.set(QStringLiteral("kc"), Value(7));
    r.set(QStringLiteral("nord"), Value("05"));
    t->append(r);
  }
  engine::Cursor& j = shell::WorkAreas::session().open(QStringLiteral("protbuch"), journal());
  EXPECT_EQ(orderNumber(j, d(2016, 3, 6)), QStringLiteral("06"));
  EXPECT_EQ(clearStaleLocks(j, QStringLiteral("HOST#ivanov")), 1);
}

TEST_F(Editor, MemorialOrderNumber) {
  struct Case {
    std::vector<std::tuple<QString, QDate, QString, QString, QString>> rows;
    QDate rdv;
    QString expected;
  };
  // The number already used on the asked date is taken again, so 04 wins over a higher 09 of an
  // earlier day. Otherwise it is the highest of the month plus one, 03 and 09 giving 10, and rows
  // of February do not count. After 99 the two-character field has no room, so the result is
  // empty; a blank number counts as none.
  const Case cases[] = {
      {{}, d(2016, 3, 5), "01"},
      {{{"X", d(2016, 2, 5), "A", "1", "07"}}, d(2016, 3, 5), "01"},
      {{{"X", d(2016, 3, 2), "A", "1", "03"}, {"X", d(2016, 3, 3), "A", "1", "09"}}, d(2016, 3, 5), "10"},
      {{{"X", d(2016, 3, 3), "A", "1", "09"}, {"X", d(2016, 3, 5), "B", "1", "04"}}, d(2016, 3, 5), "04"},
      {{{"X", d(2016, 3, 3), "A", "1", "99"}}, d(2016, 3, 5), ""},
      {{{"X", d(2016, 3, 3), "A", "1", "  "}}, d(2016, 3, 5), "01"},
  };
  for (const Case& c : cases) {
    journalRows(c.rows);
    engine::Cursor& j = shell::WorkAreas::session().open(QStringLiteral("protbuch"), journal());
    EXPECT_EQ(orderNumber(j, c.rdv), c.expected);
    // The next case deletes and recreates the file, so the alias must not keep the old one open.
    shell::WorkAreas::session().close(QStringLiteral("protbuch"));
  }
}

TEST_F(Editor, StartSetsTheWorkingStateAndClosingRestoresIt) {
  // A date outside the working year forces start() to choose a new one; ch26 likewise begins at a
  // value other than the one expected afterwards.
  shell::rdv = d(2014, 6, 1);
  ch26 = 1;
  shell::vvvdat = 0;
  journalRows({{"HOST#ivanov", d(2016, 3, 10), "A", "", "05"}, {"HOST#petrov", d(2016, 3, 11), "A", "", "06"}});
  const StartResult r = start();
  EXPECT_FALSE(r.quit);
  EXPECT_TRUE(r.journalOk);
  EXPECT_TRUE(r.failed.isEmpty()) << r.failed.join(',').toStdString();
  EXPECT_EQ(caption(), QStringLiteral("ОПЕРАТИВНЫЕ ДОКУМЕНТЫ. ОТЧЕТНЫЙ МЕСЯЦ МАРТ  2016г. Единица измерения:(В руб.)"));
  EXPECT_EQ(shell::blokirovka.get(), 1);
  EXPECT_EQ(shell::rdv.get(), d(2016, 3, 17));
  // The row of 10 March is this station's and open, so start() removes it. The other station's 06
  // of 11 March remains the highest of the month, and no row is dated 17 March, which gives 07.
  EXPECT_EQ(rnord.get(), QStringLiteral("07"));
  EXPECT_EQ(ch26.get(), 2);
  EXPECT_EQ(sp1_.get(), 730);
  EXPECT_EQ(sp2_.get(), 0);
  EXPECT_EQ(shell::rfbd.get(), QStringLiteral("td01"));
  EXPECT_EQ(shell::rchet.get().trimmed(), l.account.trimmed());
  EXPECT_EQ(rnbank.get(), l.bank);
  EXPECT_TRUE(rimba.get().startsWith(l.bank));
  EXPECT_EQ(shell::rodiplata.get(), 0);
  {
    auto j = DbfTable::open(journal());
    // Two records are still in the file: the clean-up only marks rows as deleted, and start() adds
    // none of its own.
    ASSERT_EQ(j->recordCount(), 2u);
    EXPECT_TRUE(j->read(1).deleted());
    EXPECT_FALSE(j->read(2).deleted());
  }
  // The options file of the database folder.
  const QString mem = optionsFile(shell::puth.get());
  EXPECT_EQ(mem, QStringLiteral("C:\\F2016\\F2016.mem"));
  // These two variables are dropped from memory so that their presence after the restore can only
  // come from the file.
  VarStore::global().remove(QStringLiteral("mtusdopd"));
  VarStore::global().remove(QStringLiteral("mtuspokr"));
  ASSERT_TRUE(restoreMem(mem, QStringLiteral("mtus*")));
  EXPECT_EQ(VarStore::global().get(QStringLiteral("mtusdopd")).number().toInt64(), 1);
  EXPECT_EQ(VarStore::global().get(QStringLiteral("mtustraktd")).number().toInt64(), 0);
  EXPECT_EQ(VarStore::global().get(QStringLiteral("mtusnpos")).number().toInt64(), 1);
  EXPECT_EQ(VarStore::global().get(QStringLiteral("mtusadm")).number().toInt64(), 1);
  EXPECT_TRUE(VarStore::global().has(QStringLiteral("mtuspokr")));

  // close() brings vidbud back to its value from before the change, while the account chosen in
  // the form and the statement date outlive it.
  shell::vidbud = QStringLiteral("3");  // a handler changed it
  shell::rchet = QStringLiteral("40204810000000000002");
  close();
  EXPECT_EQ(shell::vidbud.get(), QStringLiteral("1"));
  EXPECT_EQ(shell::blokirovka.get(), 0);
  EXPECT_EQ(shell::rchet.get(), QStringLiteral("40204810000000000002"));
  EXPECT_EQ(shell::rdv.get(), d(2016, 3, 17));
  EXPECT_TRUE(shell::WorkAreas::session().aliases().isEmpty());
}

TEST_F(Editor, AccountFieldAndItsBank) {
  start();
  engine::Cursor* bchet = shell::WorkAreas::session().find(QStringLiteral("bchet"));
  ASSERT_NE(bchet, nullptr);
  // The bank cursor may be null, and an unknown account gives an empty result, not an error.
  EXPECT_FALSE(findAccount(*bchet, nullptr, QStringLiteral("00000000000000000000")).has_value());
  auto a = findAccount(*bchet, shell::WorkAreas::session().find(QStringLiteral("bspbank")), l.account);
  ASSERT_TRUE(a.has_value());
  applyAccount(*a);
  EXPECT_EQ(rimba.get(), a->nomb + a->im);
  EXPECT_EQ(rcmfo.get(), a->mfo);
  EXPECT_FALSE(a->mfo.isEmpty());
  clearAccount();
  EXPECT_TRUE(shell::rchet.get().isEmpty());
  EXPECT_TRUE(rcmfo.get().isEmpty());
  EXPECT_EQ(sp2_.get(), 0);

  // The organisation's account missing from bchet (a database without its options file, which
  // would name the account the last start had).
  close();
  // The options file goes by a DOS-style name, which paths::resolve turns into the real path that
  // QFile needs.
  QFile::remove(paths::resolve(optionsFile(shell::puth.get())));
  shell::grnrs = QStringLiteral("00000000000000000000");
  // A leftover value is planted so that the empty field checked below proves that start() cleared
  // it.
  rcmfo = QStringLiteral("x");
  start();
  EXPECT_TRUE(shell::rchet.get().isEmpty());
  EXPECT_TRUE(rcmfo.get().isEmpty());
  EXPECT_EQ(sp2_.get(), 0);
}

TEST_F(Editor, ExcludedAccountsOfAChiefAdministrator) {
  shell::vidbud = QStringLiteral("2");
  start();
  engine::Cursor* org = shell::WorkAreas::session().find(QStringLiteral("bsporg1"));
  ASSERT_NE(org, nullptr);
  org->setOrder(QString());
  org->goTop();
  const QString nrs = org->get(QStringLiteral("nrs")).text(), nomb = org->get(QStringLiteral("nomb")).text();
  // A minus in iskl excludes the account. The list in p_nrs is put together by start(), so the
  // change shows only after closing and starting again.
  org->replace(QStringLiteral("iskl"), Value("-"));
  close();
  start();
  EXPECT_EQ(shell::p_nrs.get(), nrs + nomb + QStringLiteral("*"));
}

TEST_F(Editor, LinkedAccountsOfTheMunicipalTreasury) {
  start();
  engine::Cursor* org = shell::WorkAreas::session().find(QStringLiteral("bsporg1"));
  ASSERT_NE(org, nullptr);
  const QString out = tmp.file(QStringLiteral("q.dbf"));
  EXPECT_FALSE(linkedAccounts(*org, out));  // no row names a linked account
  org->setOrder(QString());
  org->go(1);
  const QString nrs = org->get(QStringLiteral("nrs")).text(), nomb = org->get(QStringLiteral("nomb")).text();
  org->go(2);
  // Row 2 now names row 1 as its linked account, and the result holds one record with the nrs of
  // row 1.
  org->replace(QStringLiteral("nrs1"), Value(nrs));
  org->replace(QStringLiteral("nomb1"), Value(nomb));
  ASSERT_TRUE(linkedAccounts(*org, out));
  auto q = DbfTable::open(out);
  ASSERT_EQ(q->recordCount(), 1u);
  EXPECT_EQ(q->read(1).get(QStringLiteral("nrs")).text(), nrs);
}

TEST_F(Editor, AnEmptyContractsFileIsClosedAtOnce) {
  // The table has a field but no rows; reset() releases the file before start() opens it.
  DbfTable::create(db() + QStringLiteral("/dog_rp.dbf"), {DbfField::C("nrs", 20)}).reset();
  start();
  EXPECT_EQ(shell::rodiplata.get(), 0);
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("dog_rp")));
}

TEST_F(Editor, PostingsWithoutDopkodOrRevenueCodesWithoutDkdEndTheApplication) {
  // Revenue codes without their additional classification stop the start as well.
  {
    const QString tsp2n = db() + QStringLiteral("/tsp2n.dbf");
    ASSERT_TRUE(QFileInfo::exists(tsp2n));
    // The original is kept aside and put back, so that the later failure on td01 cannot be due to
    // this table.
    const QString kept = tmp.file(QStringLiteral("tsp2n.kept"));
    ASSERT_TRUE(QFile::copy(tsp2n, kept));
    std::vector<DbfField> f;
    {
      auto t = DbfTable::open(tsp2n);
      // Rebuilds the layout without dkd. Fields of type '0', the hidden null-flags column of
      // Visual FoxPro tables, are left out too.
      for (int i = 0; i < t->fieldCount(); ++i)
        if (t->field(i).name.compare(QLatin1String("dkd"), Qt::CaseInsensitive) != 0 && t->field(i).type != '0')
          f.push_back(t->field(i));
    }
    QFile::remove(tsp2n);
    DbfTable::create(tsp2n, f).reset();
    EXPECT_TRUE(start().quit);
    shell::WorkAreas::session().closeAll();
    QFile::remove(tsp2n);
    ASSERT_TRUE(QFile::copy(kept, tsp2n));
    // With the original table back the start succeeds, which ties the earlier refusal to the
    // missing field.
    EXPECT_FALSE(start().quit);
    shell::WorkAreas::session().closeAll();
  }
  const QString td01 = db() + QStringLiteral("/td01.dbf");
  ASSERT_TRUE(QFileInfo::exists(td01));
  std::vector<DbfField> f = td01Fields();
  std::erase_if(f, [](const DbfField& x) { return x.name == QLatin1String("dopkod"); });
  QFile::remove(td01);
  DbfTable::create(td01, f).reset();
  EXPECT_TRUE(start().quit);
  // The menu's command: the wait window, then the end of the application; no form.
  formad();
  ASSERT_FALSE(talk.shown().empty());
  EXPECT_EQ(talk.shown().back().kind, ui::Shown::Wait);
  EXPECT_EQ(talk.shown().back().text, QStringLiteral("Выполните корректировку структуры базы данных. Задача снимается. "));
  EXPECT_TRUE(shell::quitRequested());
  // The end asked for outside a running main loop would end every later window's loop at
  // once; one turn of the main loop takes it back for the tests that follow.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

TEST_F(Editor, AClassifierThatFailsToOpenIsNamedAndTheStartGoesOn) {
  QFile::remove(db() + QStringLiteral("/tsp16.dbf"));
  QFile::remove(journal());
  // The folder becomes read-only while the journal is absent, so start() cannot create it. Write
  // permission returns straight after the call, since the fixture's files could not be removed
  // without it.
  QFile::setPermissions(db(), QFile::ReadOwner | QFile::ExeOwner);
  const StartResult r = start();
  QFile::setPermissions(db(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_FALSE(r.quit);
  // One deleted file leaves two names in the list, while tsp15 still opens.
  EXPECT_EQ(r.failed, (QStringList{"tsp16", "t16"}));
  EXPECT_TRUE(shell::WorkAreas::session().isOpen(QStringLiteral("tsp15")));
  // Root is not bound by permission bits and could create the journal, so the check is left out
  // for it.
  if (::geteuid() != 0) {
    EXPECT_FALSE(r.journalOk);  // a folder it cannot write to
  }
}

}  // namespace
}  // namespace orve::statement

namespace orve::statement {
namespace {

TEST_F(Editor, TheFormShowsTheHeaderOfTheWorkingState) {
  start();
  Formad f;
  f.fill();
  EXPECT_EQ(f.windowTitle(), caption());
  EXPECT_EQ(f.dateField()->text(), QStringLiteral("17.03.2016"));
  EXPECT_EQ(Formad::dateColor(d(2016, 3, 17)), QColor(255, 255, 255));
  EXPECT_EQ(Formad::dateColor(d(2016, 3, 16)), QColor(128, 255, 255));
  EXPECT_EQ(f.orderField()->text(), rnord.get());
  EXPECT_EQ(f.accountField()->currentData().toString(), shell::rchet.get());
  EXPECT_EQ(f.text1()->text(), rimba.get());

  // A date of another year is refused; one of an earlier month is taken off page 5.
  EXPECT_FALSE(f.leaveDate(d(2015, 3, 1)));
  EXPECT_EQ(shell::rdv.get(), d(2016, 3, 17));
  EXPECT_TRUE(f.leaveDate(d(2016, 3, 20)));
  EXPECT_EQ(shell::rdv.get(), d(2016, 3, 20));
  // Index -1 means no selection and empties the account together with its name line; index 0 picks
  // the first entry of the list.
  f.chooseAccount(-1);
  EXPECT_TRUE(shell::rchet.get().isEmpty());
  EXPECT_TRUE(f.text1()->text().isEmpty());
  f.chooseAccount(0);
  EXPECT_FALSE(shell::rchet.get().isEmpty());
}

TEST_F(Editor, TheDateFieldOnEntryAndOnDoubleClick) {
  start();
  Formad f;
  f.fill();
  EXPECT_EQ(f.dateField()->toolTip(), QStringLiteral("Четверг"));
  // No calendar window open: entering keeps the date.
  f.enterDate();
  EXPECT_EQ(shell::rdv.get(), d(2016, 3, 17));
  EXPECT_EQ(f.dateField()->palette().color(QPalette::Base), QColor(255, 255, 255));
  f.clearDate();
  EXPECT_FALSE(shell::rdv.get().isValid());
  EXPECT_TRUE(f.dateField()->toolTip().isEmpty());
  // The empty date gets the same cyan as a date other than today's.
  EXPECT_EQ(f.dateField()->palette().color(QPalette::Base), QColor(128, 255, 255));
  // An empty date is accepted on leaving, and the field stays cyan.
  EXPECT_TRUE(f.leaveDate(QDate()));
  EXPECT_EQ(f.dateField()->palette().color(QPalette::Base), QColor(128, 255, 255));
}

TEST_F(Editor, OpenOptionsNameLinesAndTheAccountButton) {
  start();
  {
    Formad f;
    f.fill();
    // The form is never shown here, so isVisible() would be false for every child; isVisibleTo()
    // tells whether the child would appear along with the form.
    EXPECT_FALSE(f.openOptionGroup()->option(3)->isVisibleTo(&f));
    EXPECT_TRUE(f.openOptionGroup()->option(2)->toolTip().isEmpty());
    for (const char* n : {"Tex1", "Tex2", "Tex4", "Tex12", "Tex13", "Tex14"}) {
      QLineEdit* t = f.nameBox(QString::fromLatin1(n));
      ASSERT_NE(t, nullptr) << n;
      EXPECT_EQ(t->palette().color(QPalette::Base), f.palette().color(QPalette::Window)) << n;
      EXPECT_FALSE(t->isVisibleTo(&f)) << n;
    }
    EXPECT_EQ(f.accountButton()->text(), QStringLiteral("Бюджетные счёта"));
    EXPECT_EQ(f.accountButton()->toolTip(), QStringLiteral("Классификатор бюджетных счетов"));
  }
  // A new form is built after the change, without another start(), so the options follow the
  // variable's value at the time the form is filled.
  shell::vidbud = QStringLiteral("2");
  Formad f;
  f.fill();
  EXPECT_TRUE(f.openOptionGroup()->option(3)->isVisibleTo(&f));
  EXPECT_EQ(f.openOptionGroup()->option(2)->toolTip(), QStringLiteral("ПрКнМыши -просмотр поступлений и выбытий"));

  // The account button: Esc changes nothing; Ctrl+W on a row makes it the statement's account.
  f.chooseAccount(-1);
  ui::MainWindow main;  // the browser's window stands in the program's
  main.show();
  // The hook ends the browser as soon as it opens; otherwise pickAccount() would wait for a user's
  // key.
  refdata::klassifHooks().opened = [](ui::BrowseWindow& w) { w.end(ui::key::Esc); };
  f.pickAccount();
  EXPECT_TRUE(shell::rchet.get().isEmpty());
  refdata::klassifHooks().opened = [&](ui::BrowseWindow& w) {
    w.setCurrent(0, 0);
    w.end(ui::key::CtrlW);
  };
  f.pickAccount();
  // The hook is global and would act on browsers opened by later tests, so it is emptied once
  // used.
  refdata::klassifHooks().opened = {};
  engine::Cursor* b = shell::WorkAreas::session().find(QStringLiteral("bchet"));
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(shell::rchet.get().isEmpty());
  EXPECT_EQ(f.accountField()->currentData().toString(), shell::rchet.get());
  EXPECT_EQ(f.text1()->text(), rimba.get());
  EXPECT_TRUE(rimba.get().contains(rnbank.get()));
}

}  // namespace
}  // namespace orve::statement
