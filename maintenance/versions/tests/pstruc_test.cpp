// The structure correction on a database F2023 with a structure package N0000.zip built here:
// a container whose td01 has one more field, the pattern of the monthly files and the import
// layouts.
#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "maintenance/backup/archiving.h"
#include "maintenance/service/carryover.h"
#include "maintenance/service/tests/service_fixture.h"
#include "maintenance/versions/nvers.h"
#include "maintenance/versions/pstruc.h"
#include "platform/core/fileops.h"
#include "platform/engine/cursor.h"
#include "platform/ui/events.h"
#include "platform/ui/textpage.h"

namespace orve::versions::test {
namespace {

using namespace orve::service::test;
using shell::test::dec;
QString u8(const char* s) { return QString::fromUtf8(s); }
const QDate kToday(2024, 3, 15);

// The files below `dir` with their digests, leaving out the structure folder, `Copy` and the
// package (the correction brings it from the program folder first).
using Digests = std::map<QString, QByteArray>;
Digests digests(const QString& dir) {
  Digests m;
  for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString f = it.next();
    const QString rel = QDir(dir).relativeFilePath(f);
    if (rel.startsWith(QStringLiteral("N0000/")) || rel.startsWith(QStringLiteral("Copy/")) || rel == QLatin1String("N0000.zip"))
      continue;
    m[rel] = QCryptographicHash::hash(readFile(f), QCryptographicHash::Sha1);
  }
  return m;
}
// The files that differ between two states, for the failure message.
QString changed(const Digests& a, const Digests& b) {
  QStringList out;
  for (const auto& [k, v] : a)
    if (!b.count(k) || b.at(k) != v) out << k;
  for (const auto& [k, v] : b)
    if (!a.count(k)) out << k;
  return out.join(QLatin1Char(' '));
}

QStringList column(const QString& real, const char* field) {
  QStringList out;
  auto t = DbfTable::open(real, OpenMode::ReadOnly);
  const int f = t->requireField(QString::fromLatin1(field));
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) out << r.get(f).display().trimmed();
    return true;
  });
  return out;
}

class PstrucTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    shell::dfoxus = QStringLiteral("C:\\WS\\");
    shell::grparol = QStringLiteral("LOMVARSX");
    QDir().mkpath(db + "/Copy");
    QDir().mkpath(tmp.file("PROG"));
    fillOld(db);
    pstrucHooks().firstScreen = [this] {
      firstScreen = ui::textPage().lines();
      return !escFirst;
    };
    pstrucHooks().folders = [this](QString& s, QString& c) {
      folders = {s, c};
      return !escSecond;
    };
    pstrucHooks().quit = [this] { ++quits; };
    pstrucHooks().atWriteBack = nullptr;
    nversHooks().localDisk = [this](const QString&) { return local; };
    package(tmp.file("PROG/N0000.zip"));
  }
  void TearDown() override {
    pstrucHooks() = {};
    pstrucHooks().quit = nullptr;
    nversHooks().localDisk = nullptr;
    fileops::clearFaults();
    ServiceTest::TearDown();
  }

  // The old database: postings with a sum, a free table, a workbook of the month.
  static void fillOld(const QString& dir) {
    QFile::remove(dir + "/budget.dbc");
    QFile::remove(dir + "/budget.fpt");
    QFile::remove(dir + "/td01.dbf");
    auto c = engine::Container::create(dir + "/budget.dbc");
    c->createTable(QStringLiteral("td01"), {DbfField::C("chet", 20), DbfField::C("rk", 3), DbfField::N("sum", 8, 2)});
    c.reset();
    auto t = DbfTable::open(dir + "/td01.dbf", OpenMode::Exclusive);
    for (int i = 0; i < 3; ++i) {
      DbfRecord r = t->blank();
      r.set(0, QStringLiteral("20%1").arg(i));
      r.set(1, QStringLiteral("00%1").arg(i));
      r.set(2, dec("1234.50"));
      t->append(r);
    }
    QFile::remove(dir + "/ISPOL/kg00.dbf");
    makeTable(dir + "/ISPOL/raifo03.dbf", {DbfField::C("kod", 3)}, {{"001"}});
  }
  // The package: td01 with one more field and `sumWidth` for the sum, the pattern raif, the
  // import layouts.
  void package(const QString& archive, int sumWidth = 10) {
    QTemporaryDir src;
    const QString p = src.path();
    for (const char* sub : {"ispol", "platpor", "nvers"}) QDir(p).mkpath(QString::fromLatin1(sub));
    auto c = engine::Container::create(p + "/budget.dbc");
    c->createTable(QStringLiteral("td01"),
                   {DbfField::C("chet", 20), DbfField::C("rk", 3), DbfField::N("sum", sumWidth, 2), DbfField::C("novoe", 2)});
    c.reset();
    makeTable(p + "/ispol/raif.dbf", {DbfField::C("kod", 5), DbfField::C("new", 1)}, {});
    makeTable(p + "/nvers/xl_set.dbf", {DbfField::N("ident", 5), DbfField::N("tip", 2)},
              {{dec("3"), dec("2")}, {dec("0"), dec("1")}, {dec("2"), dec("1")}, {dec("1"), dec("2")}});
    makeTable(p + "/nvers/xl_comp.dbf", {DbfField::N("set_id", 5), DbfField::N("col_num", 3)},
              {{dec("2"), dec("2")}, {dec("9"), dec("1")}, {dec("2"), dec("1")}, {dec("0"), dec("1")}, {dec("1"), dec("1")}});
    writeFile(p + "/nvers/manual.dir", "list");
    QFile(p + "/nvers/manual.dir").setPermissions(QFileDevice::ReadOwner);
    QFile::remove(archive);
    ASSERT_EQ(backup::zipFolder(p, archive, {}, nullptr), backup::ZipResult::Complete);
  }
  QString wait(int fromEnd = 0) const {
    std::vector<QString> w;
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Wait && !s.nowait) w.push_back(s.text);
    return w.size() > static_cast<size_t>(fromEnd) ? w[w.size() - 1 - fromEnd] : QString();
  }
  bool pageHas(const QString& text) const {
    for (const QString& l : ui::textPage().lines())
      if (l.contains(text)) return true;
    return false;
  }

  QStringList firstScreen, folders;
  bool escFirst = false, escSecond = false, local = true;
  int quits = 0;
};

// The codes: only the structure codes correct; a refused one changes nothing, not even the
// temporary files of the workstation.
TEST_F(PstrucTest, OnlyTheStructureCodesCorrect) {
  struct Case {
    const char* code;
    PstrucResult result;
  } cases[] = {{"KOVRIDAN", PstrucResult::Refused}, {"DARNEKSWX", PstrucResult::Refused}, {"LOMVARSX", PstrucResult::Done},
               {"LOMVARSW", PstrucResult::Done},    {"KOVRIDANSW", PstrucResult::Done},  {"DARNEKSW", PstrucResult::Done}};
  for (const Case& c : cases) {
    QDir(db).removeRecursively();
    layDatabase(db);
    QDir().mkpath(db + "/Copy");
    fillOld(db);
    writeFile(tmp.file("WS/&tmp.dbf"), "temporary");
    ui.clear();
    shell::grparol = QString::fromLatin1(c.code);
    const auto before = digests(db);
    EXPECT_EQ(pstruc(kToday), c.result) << c.code;
    EXPECT_EQ(shell::blokirovka.get(), 0);
    if (c.result == PstrucResult::Refused) {
      ASSERT_EQ(ui.questions().size(), 1u);
      EXPECT_EQ(ui.questions()[0].text, u8(kPstrucRefused));
      EXPECT_EQ(ui.questions()[0].title, u8(kPstrucRefusedTitle));
      EXPECT_EQ(ui.questions()[0].icon, ui::Icon::Critical);
      EXPECT_EQ(changed(digests(db), before), "") << c.code;
      EXPECT_TRUE(QFileInfo::exists(tmp.file("WS/&tmp.dbf")));
    } else {
      EXPECT_EQ(readByPython(db + "/td01.dbf")["fields"].toArray().size(), 4) << c.code;
      EXPECT_FALSE(QFileInfo::exists(tmp.file("WS/&tmp.dbf")));
    }
  }
}

// End to end: the package from the program folder, the screens, the backup, the carry-over and
// the write-back; a second run the same day makes no new archive and names the first.
TEST_F(PstrucTest, ACorrectionBringsTheDatabaseIntoTheNewStructure) {
  writeFile(db + "/N0000/budget.dbc", "left by an earlier run");
  writeFile(db + "/N0000/stale.txt", "left by an earlier run");
  ASSERT_EQ(pstruc(kToday), PstrucResult::Done) << ui.texts().join("\n").toStdString();
  EXPECT_TRUE(QFileInfo::exists(db + "/N0000.zip"));
  EXPECT_EQ(firstScreen.value(0), u8("Внесение изменений в структуру базы на 2023 год."));
  const QDateTime t = QFileInfo(db + "/N0000.zip").lastModified();
  EXPECT_EQ(firstScreen.value(1), u8("из файла N0000.zip от ") + t.toString("dd/MM/yyyy") + " " + t.toString("hh:mm:ss"));
  EXPECT_EQ(firstScreen.value(2), u8(kPstrucContinue));
  EXPECT_EQ(folders, QStringList({"C:\\F2023\\N0000\\", "C:\\F2023\\"}));

  const QJsonObject td01 = readByPython(db + "/td01.dbf");
  EXPECT_EQ(td01["fields"].toArray().size(), 4);
  EXPECT_EQ(td01["fields"].toArray()[3].toArray()[0].toString(), "NOVOE");
  EXPECT_EQ(column(db + "/td01.dbf", "chet"), QStringList({"200", "201", "202"}));
  EXPECT_EQ(column(db + "/td01.dbf", "sum"), QStringList({"1234.50", "1234.50", "1234.50"}));
  EXPECT_EQ(column(db + "/bsprk.dbf", "rk"), QStringList({"005"}));  // a free table copied whole
  EXPECT_EQ(DbfTable::open(db + "/ISPOL/raifo03.dbf", OpenMode::ReadOnly)->fieldCount(), 2);
  EXPECT_EQ(column(db + "/ISPOL/raifo03.dbf", "kod"), QStringList({"001"}));
  EXPECT_FALSE(QFileInfo::exists(db + "/N0000"));
  EXPECT_FALSE(QFileInfo::exists(db + "/stale.txt"));
  EXPECT_FALSE(QFileInfo::exists(db + "/notes.txt"));  // C's files S lacks go
  EXPECT_TRUE(QFileInfo::exists(db + "/nvers/vers.dbf"));  // C's other nvers files stay
  EXPECT_TRUE(QFile(db + "/nvers/manual.dir").permissions() & QFileDevice::WriteOwner);
  EXPECT_EQ(column(db + "/nvers/xl_set.dbf", "ident"), QStringList({"2", "1", "3"}));
  EXPECT_EQ(column(db + "/nvers/xl_comp.dbf", "set_id") + column(db + "/nvers/xl_comp.dbf", "col_num"),
            QStringList({"1", "2", "2", "1", "1", "2"}));

  const QString archive = db + "/Copy/fs0315.zip";
  const auto test = orve::test::runProgram("unzip", {"-t", archive});
  EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();
  const auto list = orve::test::runProgram("unzip", {"-l", archive});
  EXPECT_TRUE(list.out.contains("td01.dbf", Qt::CaseInsensitive) && list.out.contains("bsprk.dbf", Qt::CaseInsensitive));
  const QString notice = u8("Изменена база BUDGET в каталоге ") + paths::shown(db + "/") + u8(".Старое состояние в архиве ") +
                         paths::shown(archive) + u8(". Нажмите Enter.");
  EXPECT_EQ(wait(), notice);
  EXPECT_EQ(shell::blokirovka.get(), 0);

  const QByteArray first = readFile(archive);
  ASSERT_EQ(pstruc(kToday), PstrucResult::Done);
  EXPECT_EQ(readFile(archive), first);
  EXPECT_EQ(wait(), notice);
  EXPECT_EQ(column(db + "/td01.dbf", "chet").size(), 3);
}

// Without the archive of the day the administrator is asked; No changes nothing, Yes goes on
// and the notice says the old state was not kept.
TEST_F(PstrucTest, WithoutAnArchiveTheCorrectionAsksFirst) {
  QDir(db + "/Copy").removeRecursively();
  writeFile(db + "/Copy", "a file where the folder should be");
  const auto before = digests(db);
  ui.answer(ui::Answer::No);
  EXPECT_EQ(pstruc(kToday), PstrucResult::Escaped);
  ASSERT_FALSE(ui.questions().empty());
  const ui::Shown q = ui.questions().back();
  EXPECT_EQ(q.text, u8("Архив базы данных ") + paths::shown(db + "/Copy/fs0315.zip") +
                        u8(" не создан. Продолжить корректировку без архива?"));
  EXPECT_EQ(q.title, u8("Внимание!"));
  EXPECT_EQ(q.preselected, ui::Answer::No);
  QFile::remove(db + "/N0000.zip");
  EXPECT_EQ(changed(digests(db), before), "");
  ui.clear();
  ui.answer(ui::Answer::Yes);
  ASSERT_EQ(pstruc(kToday), PstrucResult::Done);
  EXPECT_EQ(wait(), u8("Изменена база BUDGET в каталоге ") + paths::shown(db + "/") +
                        u8(".Старое состояние в архиве не сохранено. Нажмите Enter."));
}

// The executable package of the sub-article setting: a ZIP behind a stub, unpacked into B0000
// beside the data (a folder B0000.EXE could not lie beside the file b0000.exe).
TEST_F(PstrucTest, TheExecutablePackageUnpacksIntoItsOwnFolder) {
  QFile::remove(tmp.file("PROG/N0000.zip"));
  package(tmp.file("PROG/pkg.zip"));
  writeFile(db + "/b0000.exe", QByteArray("MZ stub of the self-extracting program\0", 40) + readFile(tmp.file("PROG/pkg.zip")));
  shell::n0000_ = QStringLiteral("b0000.exe");
  ASSERT_EQ(pstruc(kToday), PstrucResult::Done) << ui.texts().join("\n").toStdString() << ui::textPage().lines().join("\n").toStdString();
  EXPECT_EQ(folders.value(0), "C:\\F2023\\B0000\\");
  EXPECT_EQ(readByPython(db + "/td01.dbf")["fields"].toArray().size(), 4);
}

// The payment orders by the working year: before 2009 the database's table in the order of its
// key takes the package's place; from 2009 the old payment-order files go and the table of
// PLATPOR is carried like any free table.
TEST_F(PstrucTest, PaymentOrdersFollowTheWorkingYear) {
  for (int year : {2008, 2009}) {
    QDir(db).removeRecursively();
    layDatabase(db);
    QDir().mkpath(db + "/Copy");
    fillOld(db);
    QFile::remove(db + "/N0000.zip");
    shell::grgod = QString::number(year);
    makeTable(db + "/PLATPOR/tplat.dbf", {DbfField::N("id", 5), DbfField::C("num", 3)}, {{dec("3"), "c"}, {dec("1"), "a"}, {dec("2"), "b"}});
    engine::Cursor::open(db + "/PLATPOR/tplat.dbf", OpenMode::Exclusive)->tags().create({"ID_IND", "id"});
    for (const char* n : {"a_tplat.dbf", "tplat.dbf", "PLATPOR/a_tplat.dbf", "PLATPOR/platmem.dbf", "PLATPOR/INKPLAT.dbf"})
      makeTable(db + "/" + n, {DbfField::C("x", 1)}, {{"x"}});
    ASSERT_EQ(pstruc(kToday), PstrucResult::Done) << year << ui::textPage().lines().join("\n").toStdString()
                                                  << ui.texts().join("\n").toStdString();
    EXPECT_EQ(column(db + "/PLATPOR/tplat.dbf", "num"), year == 2008 ? QStringList({"a", "b", "c"}) : QStringList({"c", "a", "b"})) << year;
    // Before 2009 no name with TPLAT is carried; from 2009 the old payment-order files go.
    const QStringList kept = year == 2008 ? QStringList({"PLATPOR/platmem.dbf", "PLATPOR/INKPLAT.dbf"}) : QStringList();
    for (const char* n : {"a_tplat.dbf", "tplat.dbf", "PLATPOR/a_tplat.dbf", "PLATPOR/platmem.dbf", "PLATPOR/INKPLAT.dbf"})
      EXPECT_EQ(QFileInfo::exists(db + "/" + n), kept.contains(n)) << year << n;
  }
}

// No package, Esc on either screen, a file held by another workstation: nothing changes.
TEST_F(PstrucTest, NoPackageEscOrABusyTreeChangeNothing) {
  const auto before = digests(db);
  struct Case {
    const char* what;
    bool package, escFirst, escSecond;
    PstrucResult result;
  } cases[] = {{"no package", false, false, false, PstrucResult::NoPackage},
               {"Esc on the first screen", true, true, false, PstrucResult::Escaped},
               {"Esc on the second screen", true, false, true, PstrucResult::Escaped}};
  for (const Case& c : cases) {
    if (!c.package) QFile::remove(tmp.file("PROG/N0000.zip"));
    else package(tmp.file("PROG/N0000.zip"));
    QFile::remove(db + "/N0000.zip");
    escFirst = c.escFirst;
    escSecond = c.escSecond;
    ui.clear();
    EXPECT_EQ(pstruc(kToday), c.result) << c.what;
    QFile::remove(db + "/N0000.zip");
    EXPECT_EQ(changed(digests(db), before), "") << c.what;
    EXPECT_EQ(shell::blokirovka.get(), 0) << c.what;
    if (!c.package) {
      EXPECT_EQ(wait(), u8(kPstrucNoChanges));
    }
  }
  HeldElsewhere other([&] { static auto t = DbfTable::open(db + "/bsprk.dbf", OpenMode::Exclusive); });
  ui.clear();
  EXPECT_EQ(pstruc(kToday), PstrucResult::Busy);
  ASSERT_GE(ui.questions().size(), 2u);
  EXPECT_TRUE(ui.questions()[0].text.contains("bsprk.dbf", Qt::CaseInsensitive)) << ui.questions()[0].text.toStdString();
  EXPECT_EQ(ui.questions().back().text, u8(kPstrucBusy));
  EXPECT_EQ(changed(digests(db), before), "");
}

// A write-back that fails half-way puts every old file back and ends the program; a table the
// carry-over cannot carry stops the correction before the write-back.
TEST_F(PstrucTest, AFailureBeforeOrInTheWriteBackLeavesTheOldDatabase) {
  const auto before = digests(db);
  pstrucHooks().atWriteBack = [] { fileops::failAt(fileops::Op::Rename, 4); };
  EXPECT_EQ(pstruc(kToday), PstrucResult::Fatal);
  EXPECT_EQ(changed(digests(db), before), "");
  EXPECT_TRUE(QFileInfo::exists(db + "/N0000/budget.dbc"));
  EXPECT_FALSE(QFileInfo::exists(db + "/" + kWriteBackList));
  EXPECT_EQ(wait(), u8(kPstrucFatal));
  EXPECT_EQ(quits, 1);

  // Stopped while the files are copied beside C's: C as it was, S kept, no end of the program.
  fileops::clearFaults();
  QDir(db + "/N0000").removeRecursively();
  ui::textPage().clear();
  pstrucHooks().atWriteBack = [this] { ui.cancelProgressAtStep(2); };
  EXPECT_EQ(pstruc(kToday), PstrucResult::Failed);
  EXPECT_EQ(changed(digests(db), before), "");
  EXPECT_TRUE(QFileInfo::exists(db + "/N0000/budget.dbc"));
  EXPECT_TRUE(pageHas(u8(kPstrucWriteStopped)));
  EXPECT_EQ(quits, 1);

  pstrucHooks().atWriteBack = nullptr;
  QDir(db + "/N0000").removeRecursively();
  QFile::remove(db + "/N0000.zip");
  package(tmp.file("PROG/N0000.zip"), 6);  // 1234.50 does not fit N(6,2)
  ui.clear();
  ui::textPage().clear();
  EXPECT_EQ(pstruc(kToday), PstrucResult::Failed);
  QFile::remove(db + "/N0000.zip");
  EXPECT_EQ(changed(digests(db), before), "");
  EXPECT_TRUE(ui.texts().join("\n").contains(u8("не перенесены")));
}

// A network database is corrected in the local copy of the program folder and copied back;
// Esc on the second screen leaves the program on the shared database; a shared folder held
// before the copy-back ends the program with the shared folder unchanged.
TEST_F(PstrucTest, ANetworkDatabaseIsCorrectedInTheLocalCopy) {
  local = false;
  escSecond = true;
  EXPECT_EQ(pstruc(kToday), PstrucResult::Escaped);
  EXPECT_EQ(shell::puth.get(), "C:\\F2023\\");
  EXPECT_EQ(folders.value(1), "C:\\PROG\\struc\\");

  escSecond = false;
  std::unique_ptr<HeldElsewhere> holder;
  const auto before = digests(db);
  pstrucHooks().atWriteBack = [&] {
    holder = std::make_unique<HeldElsewhere>([&] { static auto t = DbfTable::open(db + "/bsprk.dbf", OpenMode::Exclusive); });
  };
  EXPECT_EQ(pstruc(kToday), PstrucResult::Fatal) << ui.texts().join("\n").toStdString();
  EXPECT_EQ(ui.questions().back().text, u8(kPstrucWriteBusy));
  EXPECT_EQ(ui.questions().back().title, u8(kPstrucFatalTitle));
  holder.reset();
  QFile::remove(db + "/N0000.zip");
  shell::puth = QStringLiteral("C:\\F2023\\");  // the program would have ended on the local copy
  shell::basebdg = QStringLiteral("C:\\F2023\\budget.dbc");
  EXPECT_EQ(changed(digests(db), before), "");

  pstrucHooks().atWriteBack = nullptr;
  ui.clear();
  ASSERT_EQ(pstruc(kToday), PstrucResult::Done) << ui.texts().join("\n").toStdString() << ui::textPage().lines().join("\n").toStdString();
  EXPECT_EQ(readByPython(db + "/td01.dbf")["fields"].toArray().size(), 4);
  EXPECT_TRUE(QFileInfo::exists(tmp.file("PROG/struc/copy/fs0315.zip")));
  EXPECT_FALSE(QFileInfo::exists(db + "/Copy/fs0315.zip"));
  EXPECT_EQ(shell::puth.get(), "C:\\F2023\\");
}

// A correction killed at any moment leaves C as it was or corrected whole, once the next run
// has put back a write-back stopped half-way.
TEST_F(PstrucTest, AKilledCorrectionLeavesTheOldOrTheNewDatabase) {
  {
    auto t = DbfTable::open(db + "/td01.dbf", OpenMode::Exclusive);
    std::vector<DbfRecord> many(20000, t->blank());
    for (size_t i = 0; i < many.size(); ++i) many[i].set(0, QString::number(i));
    t->append(many);
  }
  for (int i = 0; i < 100; ++i) writeFile(db + QStringLiteral("/ISPOL/f%1.txt").arg(i), QByteArray(20000, 'x'));
  const QString saved = tmp.file("saved");
  auto copyTree = [](const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    for (QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString f = it.next();
      const QString t = to + "/" + QDir(from).relativeFilePath(f);
      QDir().mkpath(QFileInfo(t).absolutePath());
      QFile::copy(f, t);
    }
  };
  copyTree(db, saved);
  const auto before = digests(db);
  // The reference run, timed as a whole and from the write-back on.
  QElapsedTimer whole, tail;
  pstrucHooks().atWriteBack = [&] { tail.start(); };
  whole.start();
  ASSERT_EQ(pstruc(kToday), PstrucResult::Done);
  const qint64 wholeUs = whole.nsecsElapsed() / 1000, tailUs = std::max<qint64>(tail.nsecsElapsed() / 1000, 1000);
  const auto after = digests(db);
  // A third of the kills fall anywhere in the run, a third in the write-back (the child marks
  // its start), a third once the swap itself has begun (its list is there).
  const QString mark = tmp.file("writeback.started");
  pstrucHooks().atWriteBack = [&] { writeFile(mark, "1"); };
  std::mt19937 rng(139);
  int inWriteBack = 0;
  for (int round = 0; round < 9; ++round) {
    copyTree(saved, db);
    QDir().mkpath(db + "/Copy");
    QFile::remove(mark);
    const int when = round % 3;
    const QString waitFor = when == 1 ? mark : db + "/" + kWriteBackList;
    const pid_t pid = fork();
    if (pid == 0) _exit(pstruc(kToday) == PstrucResult::Done ? 0 : 1);
    if (when > 0)
      for (int i = 0; i < 20000 && !QFileInfo::exists(waitFor); ++i) usleep(100);
    usleep(static_cast<useconds_t>(rng() % static_cast<uint32_t>(when == 0 ? wholeUs : when == 1 ? tailUs : 2000)));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    inWriteBack += QFileInfo::exists(db + "/" + kWriteBackList);
    ASSERT_NE(finishWriteBack(db), WriteBackEnd::Failed);
    const auto now = digests(db);
    EXPECT_TRUE(now == before || now == after) << round << " " << changed(now, before).toStdString() << " / "
                                                << changed(now, after).toStdString();
  }
  EXPECT_GT(inWriteBack, 0);

  // The next correction puts a swap stopped half-way back before it opens the container.
  copyTree(saved, db);
  QDir().mkpath(db + "/Copy");
  const pid_t pid = fork();
  if (pid == 0) _exit(pstruc(kToday) == PstrucResult::Done ? 0 : 1);
  for (int i = 0; i < 50000 && !QFileInfo::exists(db + "/" + kWriteBackList); ++i) usleep(100);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(pstruc(kToday), PstrucResult::Done) << ui.texts().join("\n").toStdString();
  EXPECT_EQ(changed(digests(db), after), "");
}

// A write-back killed at points of its swap is finished by the next start of the program,
// before anything reads the database: wholly the new database (wholly the old one when a new
// file is lost), the user told which; a live swap on another workstation keeps the program
// off the database; a posting stored after the start survives the next correction.
TEST_F(PstrucTest, AWriteBackKilledHalfWayIsFinishedAtTheNextStart) {
  const QString saved = tmp.file("saved");
  auto copyTree = [](const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    for (QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString f = it.next();
      const QString t = to + "/" + QDir(from).relativeFilePath(f);
      QDir().mkpath(QFileInfo(t).absolutePath());
      QFile::copy(f, t);
    }
  };
  copyTree(db, saved);
  const auto before = digests(db);
  int files = 0;
  pstrucHooks().atSwap = [&](int n) { files = n; };
  ASSERT_EQ(pstruc(kToday), PstrucResult::Done);
  const auto after = digests(db);
  ASSERT_GT(files, 3);
  auto killedAt = [&](int at, bool hold) {
    copyTree(saved, db);
    QDir().mkpath(db + "/Copy");
    const QString mark = tmp.file("at.swap");
    QFile::remove(mark);
    const pid_t pid = fork();
    if (pid == 0) {
      pstrucHooks().atSwap = [&](int n) {
        if (n != at) return;
        writeFile(mark, "1");
        if (!hold) raise(SIGKILL);
        for (;;) pause();
      };
      _exit(pstruc(kToday) == PstrucResult::Done ? 0 : 1);
    }
    for (int i = 0; i < 100000 && !QFileInfo::exists(mark); ++i) usleep(100);
    if (!hold) waitpid(pid, nullptr, 0);
    return pid;
  };
  auto told = [&](const char* text) {
    for (const ui::Shown& s : ui.shown())
      if (s.text == u8(text)) return true;
    return false;
  };
  const QString folder = shell::puth.get();
  for (int at : {0, 1, files / 2, files - 1, files}) {
    SCOPED_TRACE(at);
    killedAt(at, false);
    ASSERT_TRUE(QFileInfo::exists(db + "/" + kWriteBackList));
    ui.clear();
    EXPECT_TRUE(recoverWriteBack(folder)) << ui.texts().join("\n").toStdString();
    EXPECT_TRUE(told(kWriteBackCompleted)) << ui.texts().join("\n").toStdString();
    EXPECT_EQ(changed(digests(db), after), "");
    EXPECT_FALSE(QFileInfo::exists(db + "/" + kWriteBackList));
  }

  // A new file lost: the old files go back.
  killedAt(files / 2, false);
  QString lost;
  for (QDirIterator it(db, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    if (const QString f = it.next(); f.endsWith(".ns$")) lost = f;
  ASSERT_FALSE(lost.isEmpty());
  QFile::remove(lost);
  ui.clear();
  EXPECT_TRUE(recoverWriteBack(folder));
  EXPECT_TRUE(told(kWriteBackRolledBack));
  EXPECT_EQ(changed(digests(db), before), "");

  // A swap alive on another workstation: the start is refused and nothing moves.
  const pid_t live = killedAt(files / 2, true);
  const auto halfway = digests(db);
  ui.clear();
  EXPECT_FALSE(recoverWriteBack(folder));
  EXPECT_TRUE(told(kWriteBackAlive));
  EXPECT_EQ(changed(digests(db), halfway), "");
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);

  // Once it is dead the start finishes it, and a posting stored then is kept by the next
  // correction.
  ui.clear();
  EXPECT_TRUE(recoverWriteBack(folder));
  EXPECT_EQ(changed(digests(db), after), "");
  {
    auto t = DbfTable::open(db + "/td01.dbf", OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("chet"), QStringLiteral("AFTERSTART"));
    t->append(r);
  }
  ui.clear();
  pstruc(kToday);
  EXPECT_TRUE(column(db + "/td01.dbf", "chet").contains("AFTERSTART"));
}

// procadm: a table into the work table qq11, a file that is no table named in a box.
TEST_F(PstrucTest, ProcadmCopiesATableIntoTheWorkTable) {
  Var<QString> rtgff{"rtgff"}, sarf{"sarf"};
  VarStore::global().set(QStringLiteral("qq11"), Value(QStringLiteral("C:\\WS\\q11.dbf")));
  rtgff = QStringLiteral("C:\\F2023\\bsprk.dbf");
  ASSERT_TRUE(procadm());
  EXPECT_EQ(rtgff.get(), "C:\\WS\\q11.dbf");
  EXPECT_EQ(sarf.get(), "q11");
  EXPECT_EQ(column(tmp.file("WS/q11.dbf"), "rk"), QStringList({"005"}));
  EXPECT_EQ(ui.shown().front().text, u8("Выполняется замена кодовой страницы для файла C:\\F2023\\bsprk.dbf"));
  rtgff = QStringLiteral("C:\\F2023\\notes.txt");
  EXPECT_FALSE(procadm());
  EXPECT_EQ(rtgff.get(), "C:\\F2023\\notes.txt");
  EXPECT_EQ(ui.questions().back().text, u8("Файл ") + paths::shown(db + "/notes.txt") + u8(" разрушен и должен быть удалён.  "));
}

// The second screen's form through its keys: Enter passes to the second field and ends there,
// Esc leaves.
TEST_F(PstrucTest, TheFoldersFormGoesOnWithEnterAndLeavesWithEsc) {
  struct Case {
    bool esc;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    QString s = "C:\\F2023\\N0000\\", cf = "C:\\F2023\\";
    QTimer::singleShot(0, [&] {
      QWidget* form = QApplication::activeModalWidget();
      ASSERT_NE(form, nullptr);
      auto* first = form->findChild<QLineEdit*>("structure");
      EXPECT_EQ(first->text(), s + QString(26, ' '));
      if (c.esc) {
        ui::pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_Escape);
        return;
      }
      first->setCursorPosition(0);
      ui::pressKey(first, Qt::Key_Return);
      auto* second = form->findChild<QLineEdit*>("corrected");
      second->selectAll();
      ui::typeText(second, "C:\\OTHER\\");
      ui::pressKey(second, Qt::Key_Return);
    });
    const bool on = structureFolders(s, cf);
    EXPECT_EQ(on, !c.esc);
    if (!c.esc) {
      EXPECT_EQ(cf, "C:\\OTHER\\");
    }
  }
}

}  // namespace
}  // namespace orve::versions::test
