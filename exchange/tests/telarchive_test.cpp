// The register run of the transfer form and the exchange archive: what lands in the exchange
// folder (listed by arj and by 7-Zip), the failures that leave an earlier archive as it was,
// unsafe names, two workstations at once and a build killed half-way.
#include <gtest/gtest.h>

#include <QDir>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "exchange/register.h"
#include "exchange/telarchive.h"
#include "exchange/telfiles.h"
#include "exchange/tests/fixture.h"
#include "maintenance/arj/arj.h"
#include "maintenance/arj/tests/arj_fixture.h"
#include "statement/posting.h"

namespace orve::exchange {
namespace {

using test::Row;

struct Arc : test::Installation {
  QString out;  // the exchange folder
  RegisterRun run;
  Arc() : Installation(2024, 3) {
    shell::vvvkrn = QStringLiteral("1037");
    telPacker() = arj::addFilesListed;
    out = dir.path() + "/obmen";
    QDir().mkpath(out);
    run.m2 = "03";
    run.rdv = QDate(2024, 3, 31);
    run.obzo = out + "/";
    run.ima = "MO103703.arj";
    std::vector<Row> rows;
    for (int i = 0; i < 30; ++i)
      rows.push_back({{"dv", QDate(2024, 2 + i % 2, 3)}, {"nd", "A"}, {"nk", "B"}, {"sumst", Decimal::fromInt(100 + i, 2)}, {"krn", "0105"}});
    replaceRows("td01", rows);
  }
  ~Arc() { telPacker() = nullptr; }
  QString archive() const { return out + "/" + run.ima; }
};

// The register alone: reestr.dbf, the copy bu<krn><mm>.dbf and the archive holding only
// reestr.dbf without a folder; with ppp 2 neither the copy nor an archive.
TEST(TelArchive, RegisterAlone) {
  Arc a;
  ASSERT_TRUE(runRegister(a.run));
  EXPECT_EQ(prer.get(), 0);
  EXPECT_EQ(DbfTable::open(a.station("reestr.dbf"), OpenMode::ReadOnly)->recordCount(), 15u);
  EXPECT_EQ(orve::test::readFile(a.out + "/bu103703.dbf"), orve::test::readFile(a.station("reestr.dbf")));
  EXPECT_EQ(orve::test::arjListed(a.archive()), QStringList{"reestr.dbf"});
  EXPECT_EQ(orve::test::sevenZipListed(a.archive()), QStringList{"reestr.dbf"});
  EXPECT_EQ(a.ui.last().title, "Реестр");
  EXPECT_EQ(a.ui.last().text, "Файл " + paths::shown(a.archive()).toUpper() + " готов для передачи.");

  QFile::remove(a.archive());
  QFile::remove(a.out + "/bu103703.dbf");
  a.run.ppp = 2;
  a.run.m2 = "07";  // a month without postings: an empty register all the same
  ASSERT_TRUE(runRegister(a.run));
  EXPECT_EQ(DbfTable::open(a.station("reestr.dbf"), OpenMode::ReadOnly)->recordCount(), 0u);
  EXPECT_FALSE(QFile::exists(a.archive()));
  EXPECT_FALSE(QFile::exists(a.out + "/bu103707.dbf"));
}

// Failures leave the earlier archive byte-identical.
TEST(TelArchive, FailuresKeepTheEarlierArchive) {
  const QByteArray earlier = "earlier archive";
  struct Case {
    const char* what;
    std::function<void(Arc&)> set;
    QString message;
  };
  const Case cases[] = {
      {"arj exits 2",
       [](Arc& x) {
         orve::test::writeScript(x.dir.path() + "/bin/arj", "exit 2\n");
         qputenv("PATH", QFile::encodeName(x.dir.path() + "/bin"));
       },
       "Сбой при записи архива."},
      {"member missing",
       [](Arc&) {
         telPacker() = [](const QString& archive, const QStringList& files) {
           auto listed = arj::addFilesListed(archive, files);
           if (listed) listed->removeLast();
           return listed;
         };
       },
       "Сбой при записи архива."},
      // The register's copy goes there first, so its own message comes.
      {"no exchange folder", [](Arc& x) { x.run.obzo = x.dir.path() + "/none/"; }, "Сбой при записи реестра."},
      {"name with ..", [](Arc& x) { x.run.ima = "..\\x.arj"; }, "Недопустимое имя файла: ..\\x.arj"},
      {"name with a folder", [](Arc& x) { x.run.ima = "a\\b.arj"; }, "Недопустимое имя файла: a\\b.arj"},
  };
  const QByteArray path = qgetenv("PATH");
  for (const Case& c : cases) {
    Arc x;
    orve::test::writeFile(x.archive(), earlier);
    c.set(x);
    EXPECT_FALSE(runRegister(x.run)) << c.what;
    qputenv("PATH", path);
    EXPECT_EQ(x.ui.last().text, c.message) << c.what;
    EXPECT_EQ(x.ui.last().icon, ui::Icon::Critical) << c.what;
    EXPECT_EQ(orve::test::readFile(x.out + "/MO103703.arj"), earlier) << c.what;
    EXPECT_FALSE(QFile::exists(x.dir.path() + "/x.arj")) << c.what;
  }
  // The archive alone into a folder that is not there.
  {
    Arc x;
    orve::test::writeFile(x.station("reestr.dbf"), "x");
    EXPECT_FALSE(buildExchangeArchive({"reestr.dbf"}, x.dir.path() + "/none", x.run.ima, "Архив отчетов"));
    EXPECT_EQ(x.ui.last().text, "Сбой при записи архива.");
    EXPECT_EQ(x.ui.last().title, "Архив отчетов");
  }
  // A register that cannot be written: its message, prer 1, nothing further.
  Arc x;
  orve::test::writeFile(x.archive(), earlier);
  x.run.obzo = x.dir.path() + "/none/";
  QDir().mkpath(x.station("reestr.dbf"));  // a folder where the file goes
  EXPECT_FALSE(runRegister(x.run));
  EXPECT_EQ(prer.get(), 1);
  EXPECT_EQ(x.ui.last().text, "Сбой при записи реестра.");
  EXPECT_EQ(x.ui.last().title, "Реестр");
}

// Two workstations building into one exchange folder at once, then builds killed at several
// moments: the archive there is always the earlier one or a whole new one.
TEST(TelArchive, TwoProcessesAndAKilledOne) {
  Arc a;
  std::vector<Row> rows;
  for (int i = 0; i < 40000; ++i)
    rows.push_back({{"dv", QDate(2024, 3, 1 + i % 28)}, {"nd", "A"}, {"nk", "B"}, {"sumst", Decimal::fromInt(i, 2)}, {"pri", QString::number(i * 7919)}});
  a.replaceRows("td01", rows);
  const QString stored = shell::dfoxus.get();
  ASSERT_TRUE(orve::test::inProcesses(2, [&] {
    const QString own = QStringLiteral("w%1").arg(::getpid());
    QDir(a.station(QString())).mkpath(own);
    shell::dfoxus = paths::joinStored(stored, own);
    if (!runRegister(a.run)) throw Error(QStringLiteral("not built"));
  }));
  auto whole = [&] {
    const arj::Outcome t = arj::test(a.archive());
    return t.ok && orve::test::arjListed(a.archive()) == QStringList{"reestr.dbf"};
  };
  ASSERT_TRUE(whole());
  const QByteArray before = orve::test::readFile(a.archive());
  for (int delay : {5, 30, 100, 250, 600}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      runRegister(a.run);
      ::_exit(0);
    }
    ::usleep(useconds_t(delay) * 1000);
    ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(whole()) << delay << " ms";
  }
  EXPECT_EQ(before.size() > 0, true);
}

}  // namespace
}  // namespace orve::exchange
