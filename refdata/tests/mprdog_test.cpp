// The contracts classifier on a demo installation: duplicates and deleted rows gone at opening,
// empty contracts at closing, the tag's first key kept, another workstation holding the file,
// delete on the current row, the observer, the update merge, import, export and zapdog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <QFileInfo>
#include <QTimer>

#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "platform/xlsx/files.h"
#include "platform/xlsx/io.h"
#include "refdata/klassif.h"
#include "refdata/mprdog.h"
#include "refdata/tests/demo_setup.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/roles.h"
#include "shell/state.h"

using namespace orve;
using namespace orve::refdata;
using shell::WorkAreas;

namespace {

struct Contract {
  const char* korg;
  const char* ndog;
  QDate ddog;
  const char* vo = "";
  const char* klient = "";
};

class ContractsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.file(QStringLiteral("demo"));
    fixtures::layDemo(dir, 20);
    registerContracts();
    main = std::make_unique<ui::MainWindow>();
    main->resize(900, 600);
    main->show();
    shell::grparol = QStringLiteral("KOVRIDAN01");
    shell::klnomo = QString();
    shell::blokirovka = 0;
    xlsx::setOpenHook([](const QString&) {});
  }
  void TearDown() override {
    mprdogOpened() = {};
    WorkAreas::session().closeAll();
    shell::roles::setRegistered(QString());
    main.reset();
  }
  QString db() const { return dir + QStringLiteral("/F2016"); }
  void write(const QString& file, const std::vector<Contract>& rows, const std::vector<int>& deleted = {}) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    for (const char* ext : {".dbf", ".otx", ".olg"}) QFile::remove(QFileInfo(file).absolutePath() + u'/' + QFileInfo(file).completeBaseName() + QLatin1String(ext));
    auto t = DbfTable::create(file, dogovorFields());
    for (size_t i = 0; i < rows.size(); ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("korg"), Value(rows[i].korg));
      r.set(QStringLiteral("ndog"), Value(rows[i].ndog));
      r.set(QStringLiteral("ddog"), Value(rows[i].ddog));
      r.set(QStringLiteral("vo"), Value(rows[i].vo));
      r.set(QStringLiteral("klient"), Value(rows[i].klient));
      const uint32_t n = t->append(r);
      if (std::count(deleted.begin(), deleted.end(), int(i))) t->setDeleted(n, true);
    }
  }
  QStringList rows(const QString& file, const char* field = "korg") {
    auto t = DbfTable::open(file, OpenMode::Shared);
    QStringList out;
    t->scan([&](const DbfRecord& r) {
      out << (r.deleted() ? QStringLiteral("*") : QString()) + r.get(QString::fromLatin1(field)).text().trimmed();
      return true;
    });
    return out;
  }
  void run(std::function<void(ui::BrowseWindow&)> drive = {}) {
    mprdogOpened() = [drive](ui::BrowseWindow& w) {
      if (drive) drive(w);
      if (!w.ended()) w.end(ui::key::Esc);
    };
    mprdog();
  }

  test::TempDir tmp;
  QString dir;
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope{talk};
  std::unique_ptr<ui::MainWindow> main;
};

const QDate d1(2016, 2, 1), d2(2016, 1, 15);

// One row per identity (the first in file order), no deleted rows; an empty contract marked at
// closing and gone at the next opening; the current row alone deleted by the button.
TEST_F(ContractsTest, DuplicatesDeletedAndEmptyRows) {
  write(dogovorPath(), {{"Б", "1", d1, "", "first"}, {"А", "2", d2}, {"Б", "1", d1, "", "second"}, {"В", "3", d1}, {"", "", {}}},
        {3});
  QStringList shown;
  run([&](ui::BrowseWindow& w) {
    for (int i = 0; i < w.model().rowCount(); ++i) shown << w.model().record(i).get(QStringLiteral("korg")).text().trimmed();
    EXPECT_EQ(w.objectName(), QStringLiteral("klass_d"));
    EXPECT_FALSE(w.model().readOnly());
    w.setCurrent(0, 0);
    EXPECT_TRUE(shell::brotlbBar()->isEnabled(QStringLiteral("bcdelebutton1")));
    shell::brotlbBar()->press(QStringLiteral("bcdelebutton1"));
    EXPECT_TRUE(w.model().isDeleted(0));
    EXPECT_FALSE(w.model().isDeleted(1));
    shell::brotlbBar()->press(QStringLiteral("bcdelebutton1"));
    EXPECT_FALSE(w.model().isDeleted(0));
  });
  EXPECT_EQ(shown, (QStringList{"", "А", "Б"}));
  EXPECT_EQ(rows(dogovorPath(), "klient"), (QStringList{"*", "", "first"}));
  EXPECT_EQ(shell::blokirovka.get(), 0);
  // A contract marked in the browse is gone once it closes.
  run([&](ui::BrowseWindow& w) {
    w.setCurrent(1, 0);
    shell::brotlbBar()->press(QStringLiteral("bcdelebutton1"));
  });
  EXPECT_EQ(rows(dogovorPath()), (QStringList{"А"}));
}

// Esc pressed in the running browse ends it; the record tool bar read after the browse is still
// the contracts' own until the closing removes it.
TEST_F(ContractsTest, EscInTheRunningBrowseEndsIt) {
  write(dogovorPath(), {{"А", "2", d2}}, {});
  mprdogOpened() = [](ui::BrowseWindow& w) {
    QTimer::singleShot(0, &w, [&w] { ui::pressKey(&w, Qt::Key_Escape); });
  };
  mprdog();
  EXPECT_EQ(shell::blokirovka.get(), 0);
  EXPECT_EQ(shell::brotlbBar(), nullptr);
  EXPECT_EQ(rows(dogovorPath()), (QStringList{"А"}));
}

// A tag built on the debt book's key stays and orders the browse; the observer only looks.
TEST_F(ContractsTest, DebtBookKeyKeptObserverReadOnly) {
  write(dogovorPath(), {{"А", "1", d1, "2"}, {"Б", "1", d1, "1"}});
  {
    auto c = engine::Cursor::open(dogovorPath(), OpenMode::Exclusive);
    c->tags().create({QStringLiteral("dogovor"), QString::fromLatin1(kDogovorDebtKey)});
  }
  shell::grparol = QStringLiteral("KOVRIDANO1");
  shell::klnomo = QStringLiteral("nomo");
  QString first;
  bool readOnly = false;
  run([&](ui::BrowseWindow& w) {
    first = w.model().record(0).get(QStringLiteral("korg")).text().trimmed();
    readOnly = w.model().readOnly();
  });
  EXPECT_EQ(first, QStringLiteral("Б"));
  EXPECT_TRUE(readOnly);
  auto c = engine::Cursor::open(dogovorPath(), OpenMode::Shared);
  ASSERT_TRUE(c->tags().find(QStringLiteral("dogovor")));
  EXPECT_EQ(c->tags().find(QStringLiteral("dogovor"))->def().expression, QString::fromLatin1(kDogovorDebtKey));
}

// Held by another workstation (or missing), the file stays as it was and the shell's message
// names it.
TEST_F(ContractsTest, HeldElsewhereChangesNothing) {
  write(dogovorPath(), {{"А", "1", d1}, {"А", "1", d1}});
  const QByteArray before = test::readFile(dogovorPath());
  {
    test::HeldElsewhere held([&] {
      static std::unique_ptr<DbfTable> t;
      t = DbfTable::open(dogovorPath(), OpenMode::Shared);
    });
    shell::Commands::instance().run(QStringLiteral("mprdog"));
  }
  EXPECT_EQ(test::readFile(dogovorPath()), before);
  ASSERT_FALSE(talk.questions().empty());
  EXPECT_EQ(talk.questions().back().text, QStringLiteral("Классификатор договоров занят другой станцией: ispol\\dogovor.dbf"));
}

// A de-duplication killed at any point leaves the file whole: every row as before, or the
// rewritten file. The kills are spread over the time an unkilled run takes on this machine,
// counted from the child's word that it starts, so they land at every stage whatever the speed.
TEST_F(ContractsTest, AKilledRewriteLeavesAWholeFile) {
  std::vector<Contract> many;
  std::vector<std::string> names;
  for (int i = 0; i < 4000; ++i) names.push_back("Орг " + std::to_string(i % 2000));
  for (int i = 0; i < 4000; ++i) many.push_back({names[size_t(i)].c_str(), "1", d1});
  // Runs the de-duplication of `path` in a child; `killAfter` (from the child's start) kills it,
  // none lets it finish. Returns the time from the start to the kill or the end.
  auto runChild = [](const QString& path, std::optional<std::chrono::microseconds> killAfter,
                     const std::function<void()>& beforeKill = {}) {
    int ready[2];
    if (pipe(ready) != 0) ADD_FAILURE() << "pipe";
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      const char go = 1;
      if (::write(ready[1], &go, 1) != 1) _exit(2);
      dedupContracts(path);
      _exit(0);
    }
    close(ready[1]);
    char go = 0;
    EXPECT_EQ(read(ready[0], &go, 1), 1);
    close(ready[0]);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    if (killAfter) {
      std::this_thread::sleep_until(start + *killAfter);
      if (beforeKill) beforeKill();
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    } else {
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  };
  const QString measured = tmp.file(QStringLiteral("measure/dogovor.dbf"));
  write(measured, many);
  ensureDogovorTag(measured);
  const std::chrono::microseconds whole = runChild(measured, std::nullopt);
  ASSERT_EQ(DbfTable::open(measured, OpenMode::Shared)->recordCount(), 2000u);

  write(dogovorPath(), many);
  ensureDogovorTag(dogovorPath());
  const QString unfinished = QFileInfo(dogovorPath()).absolutePath() + QStringLiteral("/~rw_dogovor.dbf");
  constexpr int kStages = 10;
  int midway = 0;
  for (int stage = 0; stage < kStages; ++stage) {
    runChild(dogovorPath(), whole * stage / (kStages - 2), [&] { midway += QFileInfo::exists(unfinished); });
    auto c = engine::Cursor::open(dogovorPath(), OpenMode::Shared);
    const uint32_t n = c->table().recordCount();
    ASSERT_TRUE(n == 4000u || n == 2000u) << "stage " << stage << ": " << n;
    if (n == 2000u) {
      // Its tag is whole too.
      ASSERT_TRUE(c->tags().find(QStringLiteral("dogovor")));
      c->setOrder(QStringLiteral("dogovor"));
      EXPECT_EQ(c->count(), 2000u);
    }
  }
  // Some kills landed with the new file half written beside the table.
  EXPECT_GT(midway, 0);
  // A run that is let finish rewrites it.
  runChild(dogovorPath(), std::nullopt);
  auto c = engine::Cursor::open(dogovorPath(), OpenMode::Shared);
  EXPECT_EQ(c->table().recordCount(), 2000u);
  c->setOrder(QStringLiteral("dogovor"));
  EXPECT_EQ(c->count(), 2000u);
  EXPECT_FALSE(QFileInfo::exists(unfinished));
}

// The administrator's update: a known contract overwritten with "***   " and this station's
// stamp, a new one with "***" before its own; the working copy stays in ispol.
TEST_F(ContractsTest, UpdateMerge) {
  write(dogovorPath(), {{"А", "1", d1, "1", "old"}});
  write(dogovorUpdatePath(), {{"А", "1", d1, "2", "upd"}, {"Г", "7", d2, "3", "their"}});
  shell::grparol = QStringLiteral("KOVRIDANS01");
  shell::roles::setRegistered(QStringLiteral("KOVRIDANS01"));
  talk.answer(ui::Answer::Yes);
  run();
  ASSERT_FALSE(talk.questions().empty());
  EXPECT_EQ(talk.questions()[0].text, QStringLiteral("Выполнить обновление классификатора? "));
  EXPECT_EQ(talk.questions()[0].preselected, ui::Answer::No);
  EXPECT_EQ(rows(dogovorPath(), "vo"), (QStringList{"2", "3"}));
  const QStringList k = rows(dogovorPath(), "klient");
  EXPECT_EQ(k[0], QStringLiteral("***   ") + klientStamp().left(k[0].size() - 6));
  EXPECT_EQ(k[1], QStringLiteral("***their"));
  EXPECT_FALSE(QFileInfo::exists(dogovorUpdatePath()));
  EXPECT_TRUE(QFileInfo::exists(db() + QStringLiteral("/ispol/DOGOVORV.dbf")));
}

// Import from the postings and the balances; the workbook of every field but `pr` in order.
TEST_F(ContractsTest, ImportAndExport) {
  write(dogovorPath(), {{"А", "1", d1}});
  const QString ws = tmp.file(QStringLiteral("w"));
  QDir().mkpath(ws);
  auto td01 = DbfTable::create(ws + QStringLiteral("/td01.dbf"),
                               {DbfField::C(QStringLiteral("nrs"), 20), DbfField::C(QStringLiteral("nomb"), 3),
                                DbfField::C(QStringLiteral("ndog"), 14), DbfField::D(QStringLiteral("ddog"))});
  auto org = DbfTable::create(ws + QStringLiteral("/bsporg1.dbf"),
                              {DbfField::C(QStringLiteral("nrs"), 20), DbfField::C(QStringLiteral("nomb"), 3), DbfField::C(QStringLiteral("korg"), 40)});
  auto ved = DbfTable::create(ws + QStringLiteral("/ved00.dbf"),
                              {DbfField::C(QStringLiteral("korg"), 40), DbfField::C(QStringLiteral("ndog"), 14), DbfField::D(QStringLiteral("ddog"))});
  auto put = [](DbfTable& t, std::vector<std::pair<const char*, Value>> vs) {
    DbfRecord r = t.blank();
    for (auto& [f, v] : vs) r.set(QString::fromLatin1(f), v);
    t.append(r);
  };
  put(*org, {{"nrs", "1"}, {"nomb", "001"}, {"korg", "А"}});
  put(*org, {{"nrs", "2"}, {"nomb", "001"}, {"korg", "-"}});
  put(*td01, {{"nrs", "1"}, {"nomb", "001"}, {"ndog", "1"}, {"ddog", d1}});  // known
  put(*td01, {{"nrs", "1"}, {"nomb", "001"}, {"ndog", "5"}, {"ddog", d2}});
  put(*td01, {{"nrs", "1"}, {"nomb", "001"}, {"ndog", "5"}, {"ddog", d2}});  // once
  put(*td01, {{"nrs", "2"}, {"nomb", "001"}, {"ndog", "9"}, {"ddog", d2}});  // "-": dropped
  put(*td01, {{"nrs", "3"}, {"nomb", "001"}, {"ndog", "9"}, {"ddog", d2}});  // no name
  put(*ved, {{"korg", "Д"}, {"ndog", "6"}, {"ddog", d1}});
  {
    auto t = DbfTable::open(dogovorPath(), OpenMode::Exclusive);
    EXPECT_EQ(importContracts(*t, td01.get(), org.get(), ved.get()), 2);
    for (auto [recno, vo] : {std::pair{1u, "9"}, std::pair{3u, "0"}}) {
      DbfRecord r = t->read(recno);
      r.set(QStringLiteral("vo"), Value(vo));
      t->write(r);
    }
  }
  EXPECT_EQ(rows(dogovorPath(), "ndog"), (QStringList{"1", "5", "6"}));

  // The Excel button hands the classifier itself to the report generator (which copies and
  // orders it); nothing is written beside the workstation's files.
  QString seen;
  shell::Commands::instance().add(QStringLiteral("formexl"), [&](const shell::CommandArgs&) {
    auto& areas = shell::WorkAreas::session();
    seen = areas.selected() + QLatin1Char('|') + shell::basa.get() + QLatin1Char('|') + shell::alia_exl.get() +
           QLatin1Char('|') + QFileInfo(areas.current()->table().path()).fileName().toLower();
  });
  run([&](ui::BrowseWindow&) { shell::brotlbBar()->press(QStringLiteral("bcexlbutton1")); });
  shell::Commands::instance().remove(QStringLiteral("formexl"));
  EXPECT_EQ(seen, QStringLiteral("dogovor|dogovor.dbf|dogovor|dogovor.dbf"));
  EXPECT_FALSE(QFileInfo::exists(QDir(paths::resolve(shell::dfoxus.get())).filePath(QStringLiteral("dogovor.xlsx"))));
}

// zapdog: silent when every contract is known; the missing ones listed and appended on Yes;
// the file locked by another workstation: the message and nothing appended.
TEST_F(ContractsTest, Zapdog) {
  write(dogovorPath(), {{"А", "1", d1}});
  auto org = DbfTable::open(engine::Container::open(db() + QStringLiteral("/budget.dbc"))->tablePath(QStringLiteral("bsporg1")));
  const DbfRecord o = org->read(1);
  const QString nrs = o.get(QStringLiteral("nrs")).text(), nomb = o.get(QStringLiteral("nomb")).text();
  const QString korg = o.get(QStringLiteral("korg")).text().trimmed();
  org.reset();
  write(dogovorPath(), {{"", "1", d1}});
  {
    auto t = DbfTable::open(dogovorPath(), OpenMode::Exclusive);
    DbfRecord r = t->read(1);
    r.set(QStringLiteral("korg"), Value(korg));
    t->write(r);
  }
  const QString ws = paths::resolve(shell::dfoxus.get());
  auto op = DbfTable::create(QDir(ws).filePath(QStringLiteral("opinf.dbf")),
                             {DbfField::C(QStringLiteral("nrs"), 20), DbfField::C(QStringLiteral("nomb"), 3),
                              DbfField::C(QStringLiteral("ndog"), 14), DbfField::D(QStringLiteral("ddog")), DbfField::D(QStringLiteral("dv"))});
  auto post = [&](const char* ndog, const QDate& dv) {
    DbfRecord r = op->blank();
    r.set(QStringLiteral("nrs"), Value(nrs));
    r.set(QStringLiteral("nomb"), Value(nomb));
    r.set(QStringLiteral("ndog"), Value(ndog));
    r.set(QStringLiteral("ddog"), Value(d1));
    r.set(QStringLiteral("dv"), Value(dv));
    op->append(r);
  };
  post("1", QDate(2016, 3, 2));
  op.reset();
  WorkAreas::session().open(QStringLiteral("opinf"), QDir(ws).filePath(QStringLiteral("opinf.dbf")));
  shell::rfbd = QStringLiteral("opinf");
  int shownRows = -1;
  auto show = [&](DbfTable& q) { shownRows = static_cast<int>(q.recordCount()); };
  zapdog(show);
  EXPECT_TRUE(talk.shown().empty());
  EXPECT_EQ(shownRows, -1);

  WorkAreas::session().close(QStringLiteral("opinf"));
  op = DbfTable::open(QDir(ws).filePath(QStringLiteral("opinf.dbf")));
  post("2", QDate(2016, 3, 9));
  post("2", QDate(2016, 3, 4));
  op.reset();
  WorkAreas::session().open(QStringLiteral("opinf"), QDir(ws).filePath(QStringLiteral("opinf.dbf")));
  {
    test::HeldElsewhere held([&] {
      static std::unique_ptr<engine::Cursor> c;
      c = engine::Cursor::open(dogovorPath(), OpenMode::Shared);
      c->flock();
    });
    talk.answer(ui::Answer::Yes);
    zapdog(show);
    EXPECT_EQ(shownRows, 1);
    EXPECT_EQ(talk.texts(), (QStringList{"Обновить классификатор договоров?", QString::fromUtf8(kContractsBusy)}));
    EXPECT_EQ(rows(dogovorPath()).size(), 1);
  }
  talk.clear();
  talk.answer(ui::Answer::Yes);
  zapdog(show);
  EXPECT_EQ(talk.texts().last(), QStringLiteral("Обновление классификатора договоров выполнено."));
  EXPECT_EQ(rows(dogovorPath(), "ndog"), (QStringList{"1", "2"}));
  EXPECT_EQ(rows(dogovorPath(), "dv").last(), QStringLiteral("04.03.2016"));
}

}  // namespace
