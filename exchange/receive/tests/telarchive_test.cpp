// The register run of the transfer form and the exchange archive: what lands in the exchange
// folder (listed by arj and by 7-Zip), the failures that leave an earlier archive as it was,
// unsafe names, two workstations at once and a build killed half-way.
#include <gtest/gtest.h>

#include <QDir>
#include <QTimer>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "exchange/register.h"
#include "exchange/telarchive.h"
#include "exchange/telfiles.h"
#include "exchange/tests/fixture.h"
#include "maintenance/arj/arj.h"
#include "maintenance/arj/members.h"
#include "maintenance/arj/tests/arj_fixture.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/toolbar.h"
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

// The archive button: February's register chosen in working month 03 goes with the report
// files of the working month, ts2.dbf of the workstation third, into the archive of the
// working month under the name typed; then the database copy, made only after Yes.
TEST(TelArchive, TransferArchiveAndBaseCopy) {
  Arc a;
  test::layTable(a.file("ispol/f5003.dbf"), test::kF50, {{{"vo", "2"}, {"kod", "0104"}, {"fm", Decimal::fromInt(1)}}});
  test::layTable(a.file("ispol/raifo03.dbf"), test::kRaifo, {});
  test::layTable(a.file("ispol/f5103.dbf"), test::kF51, {});
  test::layTable(a.file("ispol/raifos03.dbf"), test::kRaifos, {});
  orve::test::writeFile(a.station("ts2.dbf"), "classifier");
  orve::test::writeFile(a.file("copy/otmes.arj"), "earlier copy");
  orve::test::writeFile(a.file("prog.exe"), "x");
  telArchiverFound() = [] { return !arj::archiver().isEmpty(); };
  telBaseCopy() = [](const QString& archive, const QString& folder) {
    arj::Selection s;
    s.exclusions = {"*.exe", "*.arj"};
    s.recursive = true;
    return arj::addFolder(archive, folder, s).ok;
  };
  TransferValues v;
  v.mpr = 3;
  v.rdatz = regulationDate("2005", 3);
  a.run.m2 = "02";
  a.run.ima = "typed.arj";
  // The report's own check stops it: the archive is not built.
  orve::test::writeFile(a.archive(), "earlier");
  EXPECT_FALSE(buildTransferArchive(v, a.run));
  EXPECT_EQ(a.ui.last().text, "Создание архива прервано.");
  EXPECT_EQ(a.ui.last().title, "Архив отчетов");
  EXPECT_EQ(orve::test::readFile(a.archive()), "earlier");
  a.ui.clear();
  shell::vvvobf = 1;  // the own rows only: no consolidated checks
  // The classifier of local budgets, open in an area, is closed before the archiver runs.
  const QString tsp2 = registerSources().tsp2;
  shell::WorkAreas::session().open(QStringLiteral("sp"), tsp2);
  bool tsp2Open = true;
  telPacker() = [&](const QString& archive, const QStringList& files) {
    tsp2Open = !shell::WorkAreas::session().aliasOfFile(tsp2).isEmpty();
    return arj::addFilesListed(archive, files);
  };
  ASSERT_TRUE(buildTransferArchive(v, a.run)) << a.ui.texts().join('|').toStdString();
  telPacker() = arj::addFilesListed;
  EXPECT_FALSE(tsp2Open);
  // The listings of arj and 7-Zip (sorted), and the stored order from the headers.
  EXPECT_EQ(orve::test::arjListed(a.archive()), (QStringList{"O65001.dbf", "O65101.dbf", "reestr.dbf", "ts2.dbf"}));
  EXPECT_EQ(orve::test::sevenZipListed(a.archive()), (QStringList{"O65001.dbf", "O65101.dbf", "reestr.dbf", "ts2.dbf"}));
  QStringList order;
  QString reason;
  const auto stored = arj::members(a.archive(), &reason);
  ASSERT_TRUE(stored) << reason.toStdString();
  for (const arj::Member& m : *stored) order << m.name;
  EXPECT_EQ(order, (QStringList{"O65001.dbf", "O65101.dbf", "ts2.dbf", "reestr.dbf"}));
  auto reestr = DbfTable::open(a.station("reestr.dbf"), OpenMode::ReadOnly);
  EXPECT_EQ(reestr->recordCount(), 15u);
  EXPECT_FALSE(QFile::exists(a.out + "/bu103702.dbf"));
  const auto asked = a.ui.questions();
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[asked.size() - 2].text, "Файл " + paths::shown(a.archive()).toUpper() + " готов для передачи.");
  EXPECT_EQ(asked[asked.size() - 2].title, "Архив отчетов");
  EXPECT_EQ(asked.back().text, "Создать архив базы данных на отчётную дату?");
  EXPECT_EQ(asked.back().title, "Копия данных");
  EXPECT_EQ(asked.back().preselected, ui::Answer::No);
  EXPECT_EQ(orve::test::readFile(a.file("copy/otmes.arj")), "earlier copy");  // No keeps it

  // Yes: a new whole copy with relative paths, without *.exe and *.arj.
  const size_t before = asked.size() - 1;
  a.ui.clear();
  for (size_t i = 0; i < before; ++i) a.ui.answer(ui::Answer::Ok);
  a.ui.answer(ui::Answer::Yes);
  ASSERT_TRUE(buildTransferArchive(v, a.run));
  const QStringList copied = orve::test::arjListed(a.file("copy/otmes.arj"));
  EXPECT_TRUE(copied.contains("ispol/f5003.dbf")) << copied.join(',').toStdString();
  for (const QString& m : copied) {
    EXPECT_FALSE(m.endsWith(".exe") || m.endsWith(".arj")) << m.toStdString();
    EXPECT_FALSE(m.startsWith('/')) << m.toStdString();
  }
  // A failed copy keeps the one before and says where.
  const QByteArray made = orve::test::readFile(a.file("copy/otmes.arj"));
  telBaseCopy() = [](const QString&, const QString&) { return false; };
  a.ui.clear();
  a.ui.answer(ui::Answer::Yes);
  offerBaseCopy();
  EXPECT_EQ(a.ui.last().text, "Сбой при создании копии базы в " + paths::shown(a.file("copy/otmes.arj")));
  EXPECT_EQ(orve::test::readFile(a.file("copy/otmes.arj")), made);
  telArchiverFound() = nullptr;
  telBaseCopy() = nullptr;
}

// The summary browse through the window: its title, columns and tool bar; F1 opens the full
// register and returns; "МО" shows the memorial order with its total row last.
TEST(TelArchive, SummaryBrowses) {
  Arc a;
  ui::MainWindow main;
  main.show();
  QStringList seen;
  int step = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &main, [&] {
    ui::BrowseWindow* w = nullptr;
    for (auto* b : main.findChildren<ui::BrowseWindow*>())
      if (b->isOpened() && !b->ended()) w = b;
    if (!w) return;
    auto* bar = main.findChild<shell::bcbrwtoolbar*>();
    const QString name = w->objectName();
    if (step == 0 && name == "rees") {
      QStringList cols;
      for (int c = 0; c < w->model().columnCount(); ++c) {
        cols << w->model().column(c).field.toLower();
        EXPECT_LE(w->model().column(c).width, 20);
      }
      seen << "rees|" + w->title() + "|" + QString::number(w->model().rowCount()) + "|" + cols.join(',');
      EXPECT_EQ(bar->button("bcctrlwbutton1")->text(), "Вед");
      EXPECT_EQ(bar->button("bcctrlwbutton1")->toolTip(), "Просмотр ведомости переданных данных.");
      for (const char* h : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcprintbutton1", "bcsavebutton1"})
        EXPECT_FALSE(bar->isShown(h)) << h;
      EXPECT_TRUE(bar->isShown("bcmemordbutton1"));
      step = 1;
      QTimer::singleShot(0, &main, [w] { ui::pressKey(&w->view(), Qt::Key_F1); });
    } else if (step == 1 && name == "rees1") {
      seen << "rees1|" + QString::number(w->model().columnCount()) + "|" + QString::number(w->model().rowCount());
      step = 2;
      ui::pressKey(&w->view(), Qt::Key_Escape);
    } else if (step == 2 && name == "rees") {
      step = 3;
      // Pressed from the event loop (as F1 above): the next browse runs its own loop meanwhile.
      QTimer::singleShot(0, &main, [bar] { test::click(bar->button("bcmemordbutton1")); });
    } else if (step == 3 && name == "reesmo") {
      seen << "reesmo|" + QString::number(w->model().rowCount());
      step = 4;
      ui::pressKey(&w->view(), Qt::Key_Escape);
    } else if (step == 4 && name == "rees") {
      step = 5;
      ui::pressKey(&w->view(), Qt::Key_Escape);
    }
  });
  poll.start(10);
  a.run.ppp = 2;
  ASSERT_TRUE(runRegister(a.run));
  EXPECT_EQ(step, 5);
  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(seen[0], "rees|Реестр оперативных данных за 31/03/2024|1|krn,nd,nk,bk,bk1,sumst,im,korg");
  EXPECT_EQ(seen[1], QString("rees1|%1|15").arg(statement::td01Fields().size() + 2));
  EXPECT_EQ(seen[2], "reesmo|2");
  auto order = DbfTable::open(a.station("q05.dbf"), OpenMode::ReadOnly);
  DbfRecord last = order->read(order->recordCount());
  EXPECT_EQ(last.text(2).trimmed(), "ИТОГО ПО ОРДЕРУ");
  EXPECT_EQ(last.number(3), Decimal::fromInt(1725, 2));  // March: the 15 odd rows, 1.01 + 1.03 + … + 1.29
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
  // A cancelled reading: prer 1, the register and the archive as they were.
  const QByteArray reestr = orve::test::readFile(a.station("reestr.dbf")), archived = orve::test::readFile(a.archive());
  a.ui.cancelProgressAtStep(1);
  EXPECT_FALSE(runRegister(a.run));
  EXPECT_EQ(prer.get(), 1);
  EXPECT_EQ(orve::test::readFile(a.station("reestr.dbf")), reestr);
  EXPECT_EQ(orve::test::readFile(a.archive()), archived);
  // Cancelled while summing (the reading took four steps): the same, past the summing's step.
  a.ui.clear();
  a.ui.cancelProgressAtStep(5);
  EXPECT_FALSE(runRegister(a.run));
  EXPECT_EQ(prer.get(), 1);
  EXPECT_EQ(orve::test::readFile(a.station("reestr.dbf")), reestr);
  EXPECT_EQ(orve::test::readFile(a.archive()), archived);
  QStringList steps;
  for (const ui::Shown& w : a.ui.shown())
    if (w.kind == ui::Shown::ProgressStep) steps << w.text;
  EXPECT_EQ(steps.size(), 5);
  EXPECT_EQ(steps.value(4), "Свод реестра");
}

}  // namespace
}  // namespace orve::exchange
