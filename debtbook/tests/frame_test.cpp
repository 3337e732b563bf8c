// The opening's and closing's steps over the tables, read back by an independent reader, with
// other workstations holding the files and one killed half-way.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/tests/fixture.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/tags.h"
#include "refdata/mprdog.h"

namespace orve::debtbook::test {
namespace {

using orve::test::HeldElsewhere;
using orve::test::readFile;

// Starts from the layout refdata gives and pads it with ten-character fields named by their
// one-based place, so index 20 becomes "f21". A layout that already has n fields or more comes
// back whole: nothing is cut off.
std::vector<DbfField> contractFields(int n) {
  std::vector<DbfField> f = refdata::dogovorFields();
  for (int i = static_cast<int>(f.size()); i < n; ++i) f.push_back(DbfField::C(QStringLiteral("f%1").arg(i + 1), 10));
  return f;
}

// Meant to run inside the process that HeldElsewhere forks. release() gives up ownership of the
// open table; otherwise the temporary would close it at the end of the statement and nothing would
// be held.
void holdShared(const QString& path) {
  DbfTable::open(path, OpenMode::Shared).release();  // kept until the forked process is killed
}

TEST(Dates, ReportDateAndCaptionsByTheCalendar) {
  struct Case {
    int year, month;
    QDate dat2dk;
    const char* m3;
  };
  // February covers both leap rules: 2024 divides by 4 and has 29 days, while 2100 divides by 100
  // but not by 400 and has 28. The caption names the day after the report date, so December 2024
  // gives 1 January 2025, with the year moved on too.
  const Case cases[] = {
      {2024, 2, QDate(2024, 2, 29), "На 1 марта 2024 г."},
      {2023, 2, QDate(2023, 2, 28), "На 1 марта 2023 г."},
      {2100, 2, QDate(2100, 2, 28), "На 1 марта 2100 г."},
      {2024, 12, QDate(2024, 12, 31), "На 1 января 2025 г."},
      {2016, 4, QDate(2016, 4, 30), "На 1 мая 2016 г."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year * 100 + c.month);
    EXPECT_EQ(reportDate(c.year, c.month), c.dat2dk);
    // Sets the shared form variables that the checks below read back through get(). They outlive
    // the loop pass, so a variable left unset would still show the previous case's value and fail.
    setReportDate(reportDate(c.year, c.month));
    EXPECT_EQ(dat2dk.get(), c.dat2dk);
    // The month is kept as two digits with a leading zero: February is "02".
    EXPECT_EQ(m2.get(), QStringLiteral("%1").arg(c.month, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(m3.get(), QString::fromUtf8(c.m3));
  }
  // Unlike m3, this heading shows the report date itself, not the following day, and has a blank
  // at both ends.
  setReportDate(QDate(2024, 12, 31));
  EXPECT_EQ(zagv0.get(), QStringLiteral(" На 31/12/2024 г. "));
}

TEST(Dates, TheYear2005RulesOfThe119nViewAndTheCarryOver) {
  struct Case {
    int year, month;
    bool show119, carry;
  };
  // The two rules start a month apart: in May 2005 neither holds, in June the 119n view appears,
  // and from July the carry-over joins it. March 2004 and January 2006 expect both, so an earlier
  // date does not by itself switch them off.
  const Case cases[] = {{2005, 5, false, false}, {2005, 6, true, false}, {2005, 7, true, true}, {2006, 1, true, true}, {2004, 3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year * 100 + c.month);
    EXPECT_EQ(year2005(c.year, c.month).show119, c.show119);
    EXPECT_EQ(year2005(c.year, c.month).carryOver, c.carry);
  }
}

TEST(Settings, AMissingSettingsTableIsCreatedEmptyInItsLayout) {
  Installation inst;
  QFile::remove(inst.ispol(QStringLiteral("ustdolg.dbf")));
  EXPECT_TRUE(ensureUstdolg());
  EXPECT_EQ(dbfFields(inst.ispol(QStringLiteral("ustdolg.dbf"))),
            (QStringList{"ndnk C 14", "prnal C 1", "rasd C 1", "podrasd C 1", "vo C 1", "im C 254"}));
  EXPECT_TRUE(dbfRows(inst.ispol(QStringLiteral("ustdolg.dbf")), QStringLiteral("ndnk")).isEmpty());
  // The result tells whether the table had to be created, so a second call, which finds it in
  // place, returns false.
  EXPECT_FALSE(ensureUstdolg());
}

// Accounts by their first non-empty one: with a blank in its second place every account loses
// its blanks; otherwise the file is not touched, whatever later rows hold.
TEST(Settings, AccountsLoseTheirBlanksOnlyWhenTheFirstAccountHasThem) {
  Installation inst;
  struct Case {
    QStringList accounts;
    QStringList after;  // empty: the file stays byte for byte
  };
  // In the first case the leading empty account is passed over and "1 205 00 000" decides: its
  // second character is a blank, so "1 301 11 710" further down becomes "130111710" as well. In
  // the second, "120500000" decides and the spaced account after it stays. In the third no account
  // is filled in, so there is nothing to decide by.
  const Case cases[] = {
      {{"", "1 205 00 000", "120500111", "1 301 11 710"}, {"", "120500000", "120500111", "130111710"}},
      {{"120500000", "1 205 00 111"}, {}},
      {{"", ""}, {}},
  };
  for (const QString& name : {QStringLiteral("ustdolg.dbf"), QStringLiteral("ustdolg1.dbf")})
    for (const Case& c : cases) {
      SCOPED_TRACE((name + u' ' + c.accounts.join(u',')).toStdString());
      const QString path = inst.ispol(name);
      QFile::remove(path);
      {
        // The table lives in its own block so that it is closed before the bytes are read and
        // before normaliseAccounts opens the same file.
        auto t = DbfTable::create(path, ustdolgFields());
        for (const QString& a : c.accounts) {
          DbfRecord r = t->blank();
          r.set(QStringLiteral("ndnk"), Value(a));
          r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
          t->append(r);
        }
      }
      const QByteArray before = readFile(path);
      normaliseAccounts(path);
      if (c.after.isEmpty()) {
        EXPECT_EQ(readFile(path), before);
      } else {
        // The empty account keeps its row and its place; the list still has four entries.
        EXPECT_EQ(dbfRows(path, QStringLiteral("ndnk")), c.after);
      }
    }
  QFile::remove(inst.ispol(QStringLiteral("ustdolg1.dbf")));
  // A missing table is no error: the count of changed accounts is 0 and the file is not created on
  // the way.
  EXPECT_EQ(normaliseAccounts(inst.ispol(QStringLiteral("ustdolg1.dbf"))), 0);
  EXPECT_FALSE(QFile::exists(inst.ispol(QStringLiteral("ustdolg1.dbf"))));
}

// A workstation killed in the middle of the normalisation leaves every account as it was (or,
// had it finished, every one without blanks); the next opening finishes the job.
TEST(Settings, AKilledNormalisationLeavesAllOrNone) {
  Installation inst;
  const QString path = inst.ispol(QStringLiteral("ustdolg.dbf"));
  QFile::remove(path);
  {
    auto t = DbfTable::create(path, ustdolgFields());
    // The accounts run from "1 301 00000" to "1 301 19999". They all have the blank in the second
    // place, so a finished run has to change all 20000.
    for (int i = 0; i < 20000; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("ndnk"), Value(QStringLiteral("1 301 %1").arg(i, 5, 10, QLatin1Char('0'))));
      t->append(r);
    }
  }
  // Killed as soon as its journal is there; a run that ends first leaves the whole change.
  const pid_t pid = ::fork();
  // The child must not return into the test runner, or the rest of the tests would run twice. An
  // exception is swallowed for that reason, and _exit skips the exit handlers and buffered output
  // inherited from the parent.
  if (pid == 0) {
    try {
      normaliseAccounts(path);
    } catch (...) {
    }
    ::_exit(0);
  }
  // False when the child finished before the signal could land. Then the accounts may already be
  // without blanks, and the checks below ask just for a uniform state.
  const bool killed = orve::test::killInsideTransaction(pid, inst.db + QStringLiteral("/ispol"), 0);
  {
    auto t = DbfTable::open(path, OpenMode::Shared);  // an open finds a dead journal and rolls it back
  }
  const QStringList after = dbfRows(path, QStringLiteral("ndnk"));
  ASSERT_EQ(after.size(), 20000);
  // The first account sets the expectation for the other rows; one that differs from it means a
  // half-applied change.
  const bool spaced = after.front().contains(u' ');
  if (killed) {
    EXPECT_TRUE(spaced);  // killed before its commit: rolled back whole
  }
  for (const QString& a : after) ASSERT_EQ(a.contains(u' '), spaced) << a.toStdString();
  // The count returned shows what was left to do: 20000 after a rollback, 0 when the child had
  // already finished the work.
  EXPECT_EQ(normaliseAccounts(path), spaced ? 20000 : 0);
  EXPECT_FALSE(dbfRows(path, QStringLiteral("ndnk")).back().contains(u' '));
}

TEST(Contracts, AShortClassifierGainsDvstUnlessAnotherWorkstationHoldsIt) {
  Installation inst;
  const QString path = inst.ispol(QStringLiteral("dogovor.dbf"));
  QFile::remove(path);
  DbfTable::create(path, contractFields(21));
  {
    // A shared hold by one other process is enough to make the upgrade give up with Busy. The
    // inner block ends the hold, so the same call can succeed afterwards.
    HeldElsewhere other([&] { holdShared(path); });
    EXPECT_EQ(upgradeContracts(path), ContractsState::Busy);
    EXPECT_EQ(dbfFields(path).size(), 21);
  }
  EXPECT_EQ(upgradeContracts(path), ContractsState::Upgraded);
  const QStringList fields = dbfFields(path);
  ASSERT_EQ(fields.size(), 22);
  // Index 21 is the twenty-second place: the new field goes after the existing ones, whose order
  // stays.
  EXPECT_EQ(fields[21], QStringLiteral("dvst C 100"));
  // The tag on the debt book's key, built when the table has none.
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    engine::TagSet tags(*t);
    ASSERT_NE(tags.find(QStringLiteral("dogovor")), nullptr);
    EXPECT_EQ(tags.find(QStringLiteral("dogovor"))->def().expression, QString::fromLatin1(refdata::kDogovorDebtKey));
  }
  // A table of 22 fields keeps its structure and bytes; a tag built first keeps its key.
  QFile::remove(path);
  // The companion file goes together with the table, so that nothing built in the first half is
  // left beside the new one.
  QFile::remove(inst.ispol(QStringLiteral("dogovor.otx")));
  DbfTable::create(path, contractFields(22));
  // Builds the tag under the other key, kDogovorKey, before the upgrade sees the table. The bytes
  // are read after this step, so a difference later could come from upgradeContracts alone.
  refdata::ensureDogovorTag(path);
  const QByteArray before = readFile(path);
  EXPECT_EQ(upgradeContracts(path), ContractsState::Kept);
  EXPECT_EQ(readFile(path), before);
  auto t = DbfTable::open(path, OpenMode::Shared);
  engine::TagSet tags(*t);
  EXPECT_EQ(tags.find(QStringLiteral("dogovor"))->def().expression, QString::fromLatin1(refdata::kDogovorKey));
}

TEST(Contracts, TwoWorkstationsOpeningAtOnceAddTheFieldOnce) {
  Installation inst;
  const QString path = inst.ispol(QStringLiteral("dogovor.dbf"));
  QFile::remove(path);
  {
    auto t = DbfTable::create(path, contractFields(21));
    for (int i = 0; i < 200; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("ndog"), Value(QString::number(i)));
      t->append(r);
    }
  }
  // Whichever process gets the table first adds the field; the other must then find 22 fields and
  // leave them. Both outcomes differ from Busy and end the loop.
  EXPECT_TRUE(orve::test::inProcesses(2, [&] {
    // The other workstation may hold the table for a while on a loaded machine:
    // wait for it the way a user would try again, not a fixed number of times.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
      if (upgradeContracts(path) != ContractsState::Busy) return;
      QThread::msleep(20);
    }
    // Reached after thirty seconds of nothing but Busy. Throwing keeps a process that never got
    // the table from passing as a success.
    throw Error(QStringLiteral("never had the table"));
  }));
  const QStringList fields = dbfFields(path);
  // A count of 23 would mean that both processes had added the field. The row count below checks
  // that no contract was lost while the structure changed.
  ASSERT_EQ(fields.size(), 22);
  EXPECT_EQ(fields[21], QStringLiteral("dvst C 100"));
  EXPECT_EQ(dbfRows(path, QStringLiteral("ndog")).size(), 200);
}

TEST(Contracts, AMissingClassifierIsReportedAndNotCreated) {
  Installation inst;
  const QString path = inst.ispol(QStringLiteral("dogovor.dbf"));
  QFile::remove(path);
  EXPECT_EQ(upgradeContracts(path), ContractsState::Missing);
  EXPECT_FALSE(QFile::exists(path));
}

TEST(Classifiers, TheFirstMissingOneNamesItself) {
  Installation inst;
  EXPECT_EQ(missingClassifier(), QString());
  struct Case {
    QStringList removed;
    const char* message;
  };
  // The removals add up, because the cases share one installation. A new message each time
  // therefore shows that the file just removed is looked for before those removed earlier:
  // klval.dbf first, then kformo.dbf, kformo1.dbf and kvidbud.dbf. Putting the cases in another
  // order would break the expectations.
  const Case cases[] = {
      {{"kvidbud.dbf"}, "Нет классификатора видов бюджета"},
      {{"kformo1.dbf"}, "Нет классификатора форм иных долговых обязательств"},
      {{"kformo.dbf"}, "Нет классификатора форм бюджетных долговых обязательств "},
      {{"klval.dbf"}, "Нет файла классификатора валют!"},
  };
  for (const Case& c : cases) {
    for (const QString& f : c.removed) QFile::remove(inst.db + u'/' + f);
    EXPECT_EQ(missingClassifier(), QString::fromUtf8(c.message));
  }
}

TEST(Lists, LowerBudgetsByCentreAndBranchWithTheirFileMarks) {
  orve::test::TempDir dir;
  QDir().mkpath(dir.file(QStringLiteral("xls")));
  QDir().mkpath(dir.file(QStringLiteral("arj")));
  // File names are made of DK, the budget's code and the month: DK100103 is budget 1001 in month
  // 03. The small letters and the capital extension here check that case does not matter.
  orve::test::writeFile(dir.file(QStringLiteral("xls/dk100103.XLS")), "x");
  orve::test::writeFile(dir.file(QStringLiteral("xls/DK100203.xls")), "x");
  orve::test::writeFile(dir.file(QStringLiteral("arj/DK100103.arj")), "x");
  orve::test::writeFile(dir.file(QStringLiteral("arj/DK100303.dbf")), "x");
  paths::allowFolder(dir.path());
  // Out of order on purpose of the check: the results must come back sorted by code. The empty
  // code and the three-digit "100" must appear in neither list.
  const std::vector<std::pair<QString, QString>> tsp2 = {
      {"1003", "Третий район"}, {"1000", "Область"}, {"1001", "Первый район"}, {"10010001", "Поселок"},
      {"1002", "Второй район"}, {"", "Пусто"}, {"100", "Короткий"}, {"10020003", "Село"}};
  // The centre gets the four-digit codes except its own, 1000. Budget 1001 has both an Excel file
  // and an archive, and the archive's mark wins. Budget 1003 has just a DBF table, which this list
  // does not mark.
  const auto centre = lowerBudgets(tsp2, true, QStringLiteral("1000"), QStringLiteral("03"), dir.file(QStringLiteral("xls")),
                                   dir.file(QStringLiteral("arj")));
  QStringList got;
  for (const LowerBudget& b : centre) got << b.krn + u'|' + b.korg + u'|' + b.prz1;
  EXPECT_EQ(got, (QStringList{"1001|Первый район|arj", "1002|Второй район|exl", "1003|Третий район|"}));
  // A branch gets the eight-digit codes, shown by their last four digits: 10010001 becomes 0001.
  // With no folders given the marks stay empty.
  const auto branch = lowerBudgets(tsp2, false, QStringLiteral("1000"), QStringLiteral("03"), QString(), QString());
  got.clear();
  for (const LowerBudget& b : branch) got << b.krn + u'|' + b.korg + u'|' + b.prz1;
  EXPECT_EQ(got, (QStringList{"0001|Поселок|", "0003|Село|"}));
  // The report date looks in the DBF folder for the month's table (01 to 09) or archive.
  EXPECT_EQ(fileMarkForDate(QStringLiteral("1003"), QStringLiteral("03"), QString(), dir.file(QStringLiteral("arj"))), QStringLiteral("dbf"));
  // Here the precedence is the reverse of the centre's list: with both folders given, the Excel
  // file of 1001 wins over its archive.
  EXPECT_EQ(fileMarkForDate(QStringLiteral("1001"), QStringLiteral("03"), dir.file(QStringLiteral("xls")), dir.file(QStringLiteral("arj"))),
            QStringLiteral("exl"));
}

// The marks the report date sets again, from the mark the row had.
TEST(Lists, TheReportDateMarksTheMonthsFilesAgain) {
  orve::test::TempDir dir;
  const QString xls = dir.file(QStringLiteral("xls")), arj = dir.file(QStringLiteral("arj"));
  QDir().mkpath(xls);
  QDir().mkpath(arj);
  for (const char* f : {"xls/DK100105.xls", "arj/DK100110.arj", "arj/DK100103.arj", "arj/DK100103.dbf"})
    orve::test::writeFile(dir.file(QString::fromLatin1(f)), "x");
  paths::allowFolder(dir.path());
  struct Case {
    const char* mm;
    QString excel, dbf;
    const char *former, *mark;
  };
  // For month 03 both a table and an archive exist, and the table wins. When nothing is found for
  // month 04, a former "exl" is cleared if the Excel folder was searched, but a former "arj" stays
  // although the archive folder was searched. With no folder given, the former mark stays too.
  const Case cases[] = {
      {"05", xls, QString(), "", "exl"},       {"10", QString(), arj, "", "arj"},
      {"03", QString(), arj, "exl", "dbf"},    {"04", xls, QString(), "exl", ""},  // no file for the new month
      {"04", QString(), arj, "arj", "arj"},    {"04", QString(), QString(), "dbf", "dbf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fileMarkForDate(QStringLiteral("1001"), QString::fromLatin1(c.mm), c.excel, c.dbf, QString::fromLatin1(c.former)),
              QString::fromLatin1(c.mark))
        << c.mm << ' ' << c.former;
}

TEST(Lists, DocumentKindsOfTheCardSettings) {
  Installation inst;
  const QString path = inst.ispol(QStringLiteral("ustdolg.dbf"));
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    const QByteArray longName = QString(120, u'Ж').toUtf8();  // alive through the loop
    // Two rows share section 1 and subsection 3; the first one's name must survive and "Повтор"
    // must be dropped. The rows go in out of order, while the results are expected by podrasd.
    for (const auto& [rasd, podrasd, im] : {std::tuple{"2", "5", "Расчетная ведомость"}, {"1", "3", longName.constData()},
                                             {"1", "3", "Повтор"}, {"4", "1", "Акт сверки"}}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("rasd"), Value(QString::fromUtf8(rasd)));
      r.set(QStringLiteral("podrasd"), Value(QString::fromUtf8(podrasd)));
      r.set(QStringLiteral("im"), Value(QString::fromUtf8(im)));
      t->append(r);
    }
  }
  const QStringList pims = buildCardKinds();
  // An entry is podrasd, a blank and the name, so podrasd "5" gives "5 Расчетная ведомость". The
  // name is cut to 100 characters, not bytes: each Ж takes two bytes in UTF-8, and 100 of the 120
  // letters remain.
  EXPECT_EQ(pims, (QStringList{"1 Акт сверки", "3 " + QString(100, u'Ж'), "5 Расчетная ведомость"}));
  // The same call also leaves its result in two station tables, q05.dbf and q15.dbf, which must
  // agree with the returned list in order and in rasd.
  EXPECT_EQ(dbfRows(inst.station(QStringLiteral("q05.dbf")), QStringLiteral("pim,rasd")),
            (QStringList{"1 Акт сверки|4", "3 " + QString(100, u'Ж') + "|1", "5 Расчетная ведомость|2"}));
  EXPECT_EQ(dbfRows(inst.station(QStringLiteral("q15.dbf")), QStringLiteral("podrasd,rasd")), (QStringList{"1|4", "3|1", "5|2"}));
}

// Packing at closing: a file another workstation holds is left as it is, the others lose their
// deleted rows.
TEST(Closing, MonthFilesArePackedUnlessHeldElsewhere) {
  Installation inst;
  for (const char* n : {"dolg03.dbf", "dolgs03.dbf", "dolgcb03.dbf"}) {
    auto t = DbfTable::create(inst.ispol(QString::fromLatin1(n)), {DbfField::C(QStringLiteral("korgp"), 20)});
    for (const char* k : {"А", "Б", "В"}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("korgp"), Value(QString::fromUtf8(k)));
      t->append(r);
    }
    // Record numbers start at 1, so this marks "Б". The row stays in the file until it is packed.
    t->setDeleted(2, true);
  }
  {
    // The contracts table has no month in its name but is packed along with the month's files. The
    // block closes this exclusive hold before the packing, which would otherwise find the table in
    // use.
    auto t = DbfTable::open(inst.ispol(QStringLiteral("dogovor.dbf")), OpenMode::Exclusive);
    t->setDeleted(1, true);
  }
  const QByteArray held = readFile(inst.ispol(QStringLiteral("dolgs03.dbf")));
  {
    HeldElsewhere other([&] { holdShared(inst.ispol(QStringLiteral("dolgs03.dbf"))); });
    // The result names the files that were packed; the held dolgs03.dbf is left out and does not
    // stop those after it.
    EXPECT_EQ(packMonthFiles(QStringLiteral("03")), (QStringList{"dolg03.dbf", "dolgcb03.dbf", "dogovor.dbf"}));
  }
  EXPECT_EQ(readFile(inst.ispol(QStringLiteral("dolgs03.dbf"))), held);
  // The count includes rows that are marked deleted but not yet packed, so the held file still
  // shows 3 while the packed ones show 2.
  auto count = [&](const char* n) {
    auto t = DbfTable::open(inst.ispol(QString::fromLatin1(n)), OpenMode::Shared);
    return t->recordCount();
  };
  EXPECT_EQ(count("dolg03.dbf"), 2u);
  EXPECT_EQ(count("dolgcb03.dbf"), 2u);
  EXPECT_EQ(count("dolgs03.dbf"), 3u);
  EXPECT_EQ(dbfRows(inst.ispol(QStringLiteral("dolg03.dbf")), QStringLiteral("korgp")), (QStringList{"А", "В"}));
}

}  // namespace
}  // namespace orve::debtbook::test
