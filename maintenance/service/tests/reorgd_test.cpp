// The check and reorganisation of the database, on the demo installation of May 2023 with a few
// rows of each table set up for the case at hand.
#include "maintenance/backup/archiving.h"
#include "maintenance/service/reorgd.h"
#include "import/layouts.h"
#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/extent.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/textpage.h"
#include "platform/zip/archive.h"
#include "shell/areas.h"
#include "shell/settings.h"
#include "shell/state.h"
#include "tools/demo/demo.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace orve;
using namespace orve::service;

namespace {

using Fields = std::vector<std::pair<const char*, QString>>;
const QDate kToday(2023, 5, 10);
const QString kArchive = QStringLiteral("Copy/fp0510.zip");
// The first 33 characters of a classification in its separated form, which the check gives the
// revenue codes before it looks them up.
const QString kHead33 = QStringLiteral("111 2222 3333333333 4444444444444");

// A classification of 45 significant characters with the year `yy` at positions 26-27.
QString dkd45(const char* head, const char* yy) {
  return (QString::fromLatin1(head).leftJustified(25, QLatin1Char('0')) + QString::fromLatin1(yy))
      .leftJustified(45, QLatin1Char('7'));
}

// The scripted answers, and the main window's text page as it stood at each wait window.
class PageAtWait : public ui::ScriptedInteraction {
 public:
  // The next question that takes an extra Yes key is answered with that key.
  bool byKey = false;
  ui::Answer ask(const ui::Question& q) override {
    const ui::Answer a = ScriptedInteraction::ask(q);
    if (!byKey || q.yesKey == 0) return a;
    byKey = false;
    ui::setLastKey(q.yesKey);
    return ui::Answer::Yes;
  }
  void wait(const QString& text, double timeoutSeconds, bool nowait) override {
    if (!text.startsWith(QStringLiteral("Проверка файла"))) pages[text] = ui::textPage().lines();
    ScriptedInteraction::wait(text, timeoutSeconds, nowait);
  }
  std::map<QString, QStringList> pages;
};

class ReorgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VarStore::global().clear();
    shell::WorkAreas::session().closeAll();
    shell::settings::reset();
    root = tmp.file(QStringLiteral("inst"));
    demo::Options o;
    o.year = 2023;
    o.month = 5;
    o.postings = 12;
    demo::lay(root, o);
    paths::setInstallRoot(root);
    QDir(root).mkpath(QStringLiteral("station"));
    shell::initState({root, root + QStringLiteral("/station")}, kToday);
    shell::basebdg = QStringLiteral("C:\\F2023\\budget.dbc");
    shell::grptbc = shell::basebdg.get();
    shell::puth = QStringLiteral("C:\\F2023\\");
    shell::grgod = QStringLiteral("2023");
    shell::grparol = QStringLiteral("ABCDEFS");
    shell::blokirovka = 0;
    db = root + QStringLiteral("/F2023");
    scoped = std::make_unique<ui::ScopedInteraction>(ui);
    static const ReorgHooks defaults = reorgHooks();
    windows = defaults;
    reorgHooks().preview = nullptr;
    reorgHooks().kinds = nullptr;
    reorgHooks().atStep = nullptr;
    backup::hooks().progressWindow = [] { return std::unique_ptr<zip::ZipProgressView>(); };
    ui::textPage().clear();
    QFile::remove(db + "/" + kArchive);  // the demo lays none; a case lays one itself
    DbfTable::create(db + "/ispol/ved00.dbf", {DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("dkd", 50)});
    DbfTable::create(db + "/nvers/xl_set.dbf", import::xlSetFields());
    DbfTable::create(db + "/nvers/xl_comp.dbf", import::xlCompFields());
  }
  void TearDown() override {
    ui::textPage().setListener(nullptr);
    reorgHooks().preview = nullptr;
    reorgHooks().kinds = nullptr;
    reorgHooks().atStep = nullptr;
    backup::hooks().progressWindow = nullptr;
    shell::WorkAreas::session().closeAll();
    scoped.reset();
  }

  QString table(const char* name) const {
    auto c = engine::Container::open(db + "/budget.dbc");
    if (c->hasTable(QString::fromLatin1(name))) return c->tablePath(QString::fromLatin1(name));
    return db + "/" + QString::fromLatin1(name) + ".dbf";
  }
  // Appends a row; returns its number.
  static uint32_t add(const QString& path, const Fields& values, bool deleted = false) {
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    DbfRecord r = t->blank();
    for (const auto& [f, v] : values) r.set(QString::fromLatin1(f), v);
    r.setDeleted(deleted);
    return t->append(r);
  }
  static void set(const QString& path, uint32_t recno, const Fields& values) {
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    DbfRecord r = t->read(recno);
    for (const auto& [f, v] : values) r.set(QString::fromLatin1(f), v);
    t->write(r);
  }
  static void zap(const QString& path) { DbfTable::open(path, OpenMode::Exclusive)->zap(); }
  // One field of every row ("*" before the value of a row marked deleted), trailing blanks cut.
  static QStringList column(const QString& path, const char* field) {
    QStringList out;
    auto t = DbfTable::open(path, OpenMode::ReadOnly);
    const int f = t->requireField(QString::fromLatin1(field));
    t->scan([&](const DbfRecord& r) {
      out << (r.deleted() ? QStringLiteral("*") : QString()) + rtrim(r.text(f));
      return true;
    });
    return out;
  }
  static int deletedRows(const QString& path) {
    auto t = DbfTable::open(path, OpenMode::ReadOnly);
    int n = 0;
    t->scan([&](const DbfRecord& r) {
      n += r.deleted();
      return true;
    });
    return n;
  }
  // Every file of the database tree with its bytes.
  std::map<QString, QByteArray> snapshot() const {
    std::map<QString, QByteArray> out;
    QDirIterator it(db, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString p = it.next();
      out[p] = orve::test::readFile(p);
    }
    return out;
  }
  // The files that differ between two snapshots (added, removed or changed).
  static QStringList changed(const std::map<QString, QByteArray>& a, const std::map<QString, QByteArray>& b) {
    QStringList out;
    for (const auto& [p, bytes] : a)
      if (!b.count(p) || b.at(p) != bytes) out << p;
    for (const auto& [p, bytes] : b)
      if (!a.count(p)) out << p;
    return out;
  }
  // The table list as the run left it (file names only).
  QStringList listed() const {
    QStringList out;
    for (const QString& p : column(root + "/station/dir1.dbf", "fiel")) out << p.section(QLatin1Char('\\'), -2);
    return out;
  }
  bool containerFree() const {
    try {
      engine::Container::open(db + "/budget.dbc", OpenMode::Exclusive);
      return true;
    } catch (const Error&) {
      return false;
    }
  }
  // Every tag of the table holds each row once, under the key of the row as it stands now.
  static bool tagsAgree(const QString& path) {
    auto c = engine::Cursor::open(path, OpenMode::ReadOnly);
    DbfTable& t = c->table();
    for (const auto& tag : c->tags().tags()) {
      if (tag->size() != t.recordCount()) return false;
      for (size_t i = 0; i < tag->size(); ++i) {
        const QByteArray key = tag->key().key(t.read(tag->recnoAt(i)));
        if (QByteArray(tag->keyAt(i), key.size()) != key) return false;
        if (i > 0 && QByteArray(tag->keyAt(i - 1), key.size()) > key) return false;
      }
    }
    return !c->tags().tags().empty();
  }
  // Whether a second process can open the file shared.
  static bool opensElsewhere(const QString& path) {
    const pid_t pid = fork();
    if (pid == 0) {
      try {
        DbfTable::open(path, OpenMode::Shared);
        _exit(0);
      } catch (...) {
        _exit(1);
      }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
  }
  // Answers Yes to the confirmation (and to every question after it unless scripted further).
  ReorgResult runYes() {
    ui.answer(ui::Answer::Yes);
    return reorgd(kToday);
  }

  orve::test::TempDir tmp;
  QString root, db;
  PageAtWait ui;
  std::unique_ptr<ui::ScopedInteraction> scoped;
  ReorgHooks windows;  // the program's own windows of the check
};

}  // namespace

TEST(ReorgForms, SeparatedFormAndYearBlindComparison) {
  struct Case {
    const char* dkd;
    const char* separated;
  } cases[] = {
      {"12345678901234567890", "123 4567 8901234567 890"},
      {"1234567", "123 4567"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(rtrim(separatedDkd(QString::fromLatin1(c.dkd))), QString::fromLatin1(c.separated)) << c.dkd;
  // Three blanks more do not fit a value of 48 significant characters: nothing is cut.
  EXPECT_EQ(separatedDkd(QString(48, QLatin1Char('1'))), QString());
  EXPECT_EQ(separatedDkd(QString(47, QLatin1Char('1'))).size(), 50);
  EXPECT_TRUE(sameButYear(dkd45("1", "22"), dkd45("1", "23")));
  EXPECT_FALSE(sameButYear(dkd45("1", "22"), dkd45("2", "22")));
  QString tail = dkd45("1", "22");
  tail[44] = QLatin1Char('8');
  EXPECT_FALSE(sameButYear(dkd45("1", "22"), tail));
}

TEST_F(ReorgTest, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    const char* code;
    const char* heldFile;  // held by a second process, relative to the database folder
    ui::Answer answer;
    ReorgResult expected;
    QStringList messages;  // the questions and messages, in order
  } cases[] = {
      {"no S at 7 or 9", "KOVRIDANO", nullptr, ui::Answer::Yes, ReorgResult::Refused, {QString::fromUtf8(kReorgRefused)}},
      {"S at 8 only", "KOVRIDAS", nullptr, ui::Answer::Yes, ReorgResult::Refused, {QString::fromUtf8(kReorgRefused)}},
      {"a table held", "ABCDEFS", "protbuch.dbf", ui::Answer::Yes, ReorgResult::Busy, {}},
      {"a file of a sub-database held", "ABCDEFS", "2_GRBS/td01.dbf", ui::Answer::Yes, ReorgResult::Busy, {}},
      {"an old copy held", "ABCDEFS", "Copy/vdbf1.zip", ui::Answer::Yes, ReorgResult::Busy, {}},
      {"No to the confirmation", "KOVRIDANS", nullptr, ui::Answer::No, ReorgResult::Declined,
       {QString::fromUtf8(kReorgQuestion)}},
  };
  orve::test::writeFile(db + "/2_GRBS/td01.dbf", "sub-database");
  orve::test::writeFile(db + "/Copy/vdbf1.zip", "old copy");
  const auto laid = snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.clear();
    shell::grparol = QString::fromLatin1(c.code);
    std::unique_ptr<orve::test::HeldElsewhere> other;
    if (c.heldFile) {
      const QString path = db + "/" + QString::fromLatin1(c.heldFile);
      // Open as another workstation's table engine holds a file it has open.
      other = std::make_unique<orve::test::HeldElsewhere>([path] {
        static QFile f(path);
        if (!f.open(QIODevice::ReadWrite) || !locks::lock(f.handle(), locks::kOpenByte, locks::Kind::Shared)) _exit(1);
      });
    }
    ui.answer(c.answer);
    EXPECT_EQ(reorgd(kToday), c.expected);
    other.reset();
    QStringList messages;
    for (const ui::Shown& s : ui.questions()) messages << s.text;
    if (c.heldFile) {
      ASSERT_EQ(messages.size(), 2);  // the held file named, then the refusal
      EXPECT_TRUE(messages[0].contains(paths::shown(QStringLiteral("C:\\F2023\\") +
                                                    QString::fromLatin1(c.heldFile).replace('/', '\\'))))
          << messages[0].toStdString();
      EXPECT_EQ(messages[1], QString::fromUtf8(kReorgBusy));
      EXPECT_EQ(ui.questions()[1].title, QString::fromUtf8(kReorgRefusedTitle));
      EXPECT_EQ(ui.questions()[1].icon, ui::Icon::Critical);
    } else {
      EXPECT_EQ(messages, c.messages);
    }
    if (c.expected == ReorgResult::Refused) {
      EXPECT_EQ(ui.questions()[0].title, QString::fromUtf8(kReorgRefusedTitle));
      EXPECT_EQ(ui.questions()[0].icon, ui::Icon::Critical);
    }
    if (c.answer == ui::Answer::No) {
      EXPECT_EQ(ui.questions()[0].preselected, ui::Answer::Yes);
    }
    EXPECT_EQ(changed(snapshot(), laid), QStringList());
    EXPECT_EQ(shell::blokirovka.get(), 0);
    EXPECT_TRUE(containerFree());
    EXPECT_TRUE(ui::textPage().lines().isEmpty());
  }
}


TEST_F(ReorgTest, CodeListsChooseTheFoldersWhoseTablesArePacked) {
  const std::vector<DbfField> one{DbfField::C("a", 5)};
  for (const char* f : {"TPRIM.DBF", "f1bd.dbf", "dir5.dbf", "ispol/k_bd.dbf", "ispol/kdir.dbf", "platpor/pp.dbf"})
    DbfTable::create(db + "/" + f, one);
  struct Case {
    const char* code;
    const char* ini;  // the installation's lists, when set
    bool database, folders;
  } cases[] = {
      {"ABCDEFS", nullptr, false, false},  {"XXXXXXXXS", nullptr, false, false}, {"LOMVARS", nullptr, true, false},
      {"LOMVARS12", nullptr, true, false}, {"DARNEKSW", nullptr, true, true},     {"KOVRIDANS", nullptr, true, true},
      {"KOVRIDADS", nullptr, true, true},
      {"ABCDEFS", "[roles]\nsrv_check7 = ABCDEFS\nsrv_check9 = ABCDEFS\n", true, true},
      {"LOMVARS", "[roles]\nsrv_check7 = ABCDEFS\nsrv_check9 = ABCDEFS\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + (c.ini ? " with the lists changed" : ""));
    shell::settings::reset();
    if (c.ini) {
      orve::test::writeFile(root + "/orvefin.ini", c.ini);
      shell::settings::load(root + "/orvefin.ini");
    }
    for (const char* f : {"TPRIM.DBF", "f1bd.dbf", "dir5.dbf", "ispol/k_bd.dbf", "ispol/kdir.dbf", "platpor/pp.dbf"})
      add(db + "/" + f, {{"a", "x"}}, true);
    add(table("td01"), {{"nd", "x"}}, true);
    shell::grparol = QString::fromLatin1(c.code);
    QStringList page;
    ui::textPage().setListener([&] {
      if (!ui::textPage().lines().isEmpty()) page << ui::textPage().lines().last();
    });
    ASSERT_EQ(runYes(), ReorgResult::Done);
    ui::textPage().setListener(nullptr);
    const QStringList l = listed();
    EXPECT_EQ(l.contains("F2023\\td01.dbf"), c.database);
    EXPECT_EQ(l.contains("F2023\\TPRIM.DBF"), c.database);  // listed, never packed
    EXPECT_EQ(l.contains("ispol\\k_bd.dbf"), c.folders);    // "BD.DBF" counts only in the database folder
    EXPECT_EQ(l.contains("platpor\\pp.dbf"), c.folders);
    for (const char* never : {"F2023\\f1bd.dbf", "F2023\\dir5.dbf", "ispol\\kdir.dbf", "F2023\\budget.dbc"})
      EXPECT_FALSE(l.contains(QString::fromLatin1(never))) << never;
    EXPECT_EQ(deletedRows(table("td01")) == 0, c.database);
    EXPECT_EQ(deletedRows(db + "/ispol/k_bd.dbf") == 0, c.folders);
    EXPECT_EQ(deletedRows(db + "/platpor/pp.dbf") == 0, c.folders);
    for (const char* kept : {"TPRIM.DBF", "f1bd.dbf", "dir5.dbf", "ispol/kdir.dbf"})
      EXPECT_GT(deletedRows(db + "/" + kept), 0) << kept;
    // Every table of the list is named on the main window as its turn comes.
    for (const QString& entry : column(root + "/station/dir1.dbf", "fiel"))
      EXPECT_TRUE(page.contains(paths::shown(paths::resolve(entry)))) << entry.toStdString();
  }
}

TEST_F(ReorgTest, ListedTablesSeekTheirRowsAfterwardsAndOneHeldElsewhereIsPassedOver) {
  shell::grparol = QStringLiteral("LOMVARS");
  const QString td01 = table("td01"), bsprk = table("bsprk");
  add(td01, {{"nd", "x"}}, true);
  set(td01, 2, {{"nd", "0000000000000000001"}});
  DbfTable::open(td01, OpenMode::Exclusive)->setDeleted(1, true);
  add(bsprk, {{"rk", "999"}}, true);
  const QString tsp17 = table("tsp17");
  add(tsp17, {{"dkd", "12345678901234567890"}});
  std::unique_ptr<orve::test::HeldElsewhere> other, classifier;
  reorgHooks().atStep = [&](int step) {
    if (step == 8)
      classifier = std::make_unique<orve::test::HeldElsewhere>([tsp17] { static auto t = DbfTable::open(tsp17); });
    if (step == 12)
      other = std::make_unique<orve::test::HeldElsewhere>([bsprk] { static auto t = DbfTable::open(bsprk); });
  };
  ASSERT_EQ(runYes(), ReorgResult::Done);
  other.reset();
  classifier.reset();
  EXPECT_EQ(deletedRows(td01), 0);
  // A step whose table was held is named at the end, and the check goes on.
  EXPECT_TRUE(column(tsp17, "dkd").contains("12345678901234567890"));
  const QStringList page = ui.pages[QString::fromUtf8(kReorgDone)];
  const int incomplete = static_cast<int>(page.indexOf(QString::fromUtf8(kReorgIncomplete)));
  ASSERT_GE(incomplete, 0) << page.join('\n').toStdString();
  EXPECT_EQ(page.mid(incomplete + 1), QStringList{QStringLiteral("Файл ") + paths::shown(tsp17) + QStringLiteral(" недоступен.")});
  EXPECT_TRUE(tagsAgree(td01));
  EXPECT_TRUE(tagsAgree(table("borgkod")));
  EXPECT_EQ(deletedRows(bsprk), 1);
  const QString passed = QStringLiteral("Файл ") + paths::shown(bsprk) + QStringLiteral(" недоступен для проверки. Продолжить -Enter.");
  bool waited = false;
  for (const ui::Shown& s : ui.shown())
    if (s.kind == ui::Shown::Wait && s.text == passed) waited = !s.nowait && s.timeout == 0;
  EXPECT_TRUE(waited);
  EXPECT_EQ(ui.shown().back().text, QString::fromUtf8(kReorgDone));
  EXPECT_FALSE(ui.shown().back().nowait);
  EXPECT_EQ(shell::blokirovka.get(), 0);
  EXPECT_TRUE(containerFree());
  EXPECT_TRUE(ui::textPage().lines().isEmpty());
}

TEST_F(ReorgTest, TheFirstRunOfTheDayArchivesTheTablesAsTheyWere) {
  const QString tsp17 = table("tsp17");
  add(tsp17, {{"dkd", "12345678901234567890"}});
  add(table("td01"), {{"nd", "deleted-row"}}, true);
  shell::grparol = QStringLiteral("LOMVARS");
  ASSERT_EQ(runYes(), ReorgResult::Done);
  const QString archive = db + "/" + kArchive;
  ASSERT_TRUE(QFileInfo::exists(archive));
  EXPECT_EQ(orve::test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}).exitCode, 0);
  // Read back by Python: the tables as they were before the first change.
  const auto r = orve::test::runPython(QStringLiteral(R"(
import sys, zipfile, io, dbf, tempfile, os
z = zipfile.ZipFile(sys.argv[1], metadata_encoding='cp866')
d = tempfile.mkdtemp(dir=sys.argv[2])
for n in z.namelist():
    if n.lower() in ('tsp17.dbf', 'td01.dbf'):
        open(os.path.join(d, n.lower()), 'wb').write(z.read(n))
t = dbf.Table(os.path.join(d, 'tsp17.dbf'), codepage='cp1251'); t.open()
print('|'.join(r.dkd.strip() for r in t)); t.close()
t = dbf.Table(os.path.join(d, 'td01.dbf'), codepage='cp1251'); t.open()
print(sum(1 for r in t if dbf.is_deleted(r))); t.close()
)"),
                                       {archive, tmp.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList out = r.out.trimmed().split('\n');
  ASSERT_EQ(out.size(), 2);
  EXPECT_TRUE(out[0].split('|').contains("12345678901234567890"));
  EXPECT_EQ(out[1].trimmed(), "1");
  EXPECT_TRUE(column(tsp17, "dkd").contains("123 4567 8901234567 890"));

  // A second run that day makes none and asks nothing about it.
  const QByteArray first = orve::test::readFile(archive);
  ui.clear();
  ASSERT_EQ(runYes(), ReorgResult::Done);
  EXPECT_EQ(orve::test::readFile(archive), first);
  EXPECT_EQ(ui.questions().size(), 1u);

  // Without a Copy folder no archive can be made: the question, and No changes nothing.
  QDir(db + "/Copy").removeRecursively();
  add(table("td01"), {{"nd", "deleted-row"}}, true);
  const auto before = snapshot();
  ui.clear();
  ui.answer(ui::Answer::Yes).answer(ui::Answer::No);
  EXPECT_EQ(reorgd(kToday), ReorgResult::Declined);
  const QString question = QStringLiteral("Архив базы данных ") + paths::shown(archive) +
                           QStringLiteral(" не создан. Продолжить проверку без архива?");
  ASSERT_EQ(ui.questions().size(), 2u);
  EXPECT_EQ(ui.questions()[1].text, question);
  EXPECT_EQ(ui.questions()[1].title, QStringLiteral("Внимание!"));
  EXPECT_EQ(ui.questions()[1].preselected, ui::Answer::No);
  EXPECT_EQ(changed(snapshot(), before), QStringList());
  EXPECT_EQ(shell::blokirovka.get(), 0);
  EXPECT_TRUE(containerFree());
}

TEST_F(ReorgTest, TransferCodesAndTheSeparatedFormTakeTheCurrentYear) {
  const QString borgkod = table("borgkod"), tsp2n = table("tsp2n"), tsp17 = table("tsp17");
  const QString ved00 = db + "/ispol/ved00.dbf";
  const QString rasd = column(tsp2n, "rasd")[0];  // "18210102010011000110"
  // The classifier: for the code two rows that differ only by the year (the first one counts),
  // and a row of another code.
  set(tsp2n, 1, {{"dkd", dkd45("000 1101 0000000001", "23")}});
  add(tsp2n, {{"rasd", rasd}, {"dkd", dkd45("000 1101 0000000001", "24")}});
  set(tsp2n, 2, {{"dkd", dkd45("000 1101 0000000002", "23")}});
  struct Case {
    const char* what;
    std::vector<std::pair<QString, QString>> transfers;  // rasdd, dkd of borgkod rows
    bool asked;
    QStringList after;  // dkd of those rows afterwards
  } cases[] = {
      {"every transfer row of an old year", {{rasd, dkd45("000 1101 0000000001", "22")}, {rasd, dkd45("000 1101 0000000009", "22")}},
       true, {dkd45("000 1101 0000000001", "23"), dkd45("000 1101 0000000009", "22")}},
      {"one row of the current year", {{rasd, dkd45("000 1101 0000000001", "22")}, {rasd, dkd45("000 1101 0000000001", "23")}},
       false, {dkd45("000 1101 0000000001", "22"), dkd45("000 1101 0000000001", "23")}},
      {"no transfer row", {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.clear();
    const uint32_t first = DbfTable::open(borgkod)->recordCount() + 1;
    for (const auto& [r, d] : c.transfers) add(borgkod, {{"rasdd", r}, {"dkd", d}});
    ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
    ASSERT_EQ(reorgd(kToday), ReorgResult::Done);
    const QStringList texts = ui.texts();
    EXPECT_EQ(texts.contains(QString::fromUtf8(kReorgTransferQuestion)), c.asked);
    QStringList now = column(borgkod, "dkd").mid(static_cast<int>(first - 1));
    EXPECT_EQ(now, c.after);
    zap(borgkod);
  }
  for (const ui::Shown& q : ui.questions())
    if (q.text == QString::fromUtf8(kReorgTransferQuestion)) {
      EXPECT_EQ(q.title, QString());
      EXPECT_EQ(q.preselected, ui::Answer::No);
    }

  // The opening balances: rows of the previous year ask, and take the current year's code by
  // the department and the budget code without its blanks; rows marked deleted go.
  ui.clear();
  add(ved00, {{"ved", "182"}, {"bk", "1 01 02010 01 1000 110"}, {"dkd", dkd45("000 1101 0000000001", "22")}});
  add(ved00, {{"ved", "182"}, {"bk", "1 05 01011 01 1000 110"}, {"dkd", dkd45("000 1101 0000000001", "22")}});
  add(ved00, {{"ved", "182"}, {"bk", "1 01 02010 01 1000 110"}, {"dkd", dkd45("000 1101 0000000001", "22")}}, true);
  add(tsp17, {{"dkd", "12345678901234567890"}});
  add(tsp17, {{"dkd", "123 4567890"}});
  const QString wide(48, QLatin1Char('7'));  // three blanks more would not fit
  const uint32_t wideRow = add(tsp17, {{"dkd", wide}});
  add(tsp2n, {{"rasd", "00000000000000000000"}, {"dkd", "12345678901234567890"}});
  ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  ASSERT_EQ(reorgd(kToday), ReorgResult::Done);
  EXPECT_TRUE(ui.texts().contains(QString::fromUtf8(kReorgBalanceQuestion)));
  EXPECT_EQ(column(ved00, "dkd"), (QStringList{dkd45("000 1101 0000000001", "23"), dkd45("000 1101 0000000001", "22")}));
  EXPECT_TRUE(column(tsp17, "dkd").contains("123 4567 8901234567 890"));
  EXPECT_TRUE(column(tsp17, "dkd").contains("123 4567890"));
  EXPECT_TRUE(column(tsp2n, "dkd").contains("123 4567 8901234567 890"));
  EXPECT_EQ(column(tsp17, "dkd")[static_cast<int>(wideRow - 1)], wide);  // kept, neither deleted nor cut
  const QString kept = ui.pages[QString::fromUtf8(kReorgDone)].join('\n');
  EXPECT_TRUE(kept.contains(QString::fromUtf8(kReorgIncomplete)));
  EXPECT_TRUE(kept.contains(paths::shown(tsp17) + QStringLiteral(", запись ") + QString::number(wideRow))) << kept.toStdString();
  // Now of the current year: no question.
  ui.clear();
  ui.answer(ui::Answer::Yes);
  zap(ved00);
  add(ved00, {{"ved", "182"}, {"bk", "1 01 02010 01 1000 110"}, {"dkd", dkd45("000 1101 0000000001", "23")}});
  ASSERT_EQ(reorgd(kToday), ReorgResult::Done);
  EXPECT_FALSE(ui.texts().contains(QString::fromUtf8(kReorgBalanceQuestion)));
}

TEST_F(ReorgTest, EmptyOperationKindsComeFromTheFirstCorrespondence) {
  const QString td01 = table("td01"), tsp4 = table("tsp4");
  zap(tsp4);
  add(tsp4, {{"nd", "A1"}, {"prd", "2"}, {"nk", "B1"}, {"prk", "3"}}, true);  // deleted rows count too
  add(tsp4, {{"nd", "A1"}, {"prd", "1"}, {"nk", "B1"}, {"prk", "1"}});
  add(tsp4, {{"nd", "A2"}, {"prd", "1"}, {"nk", "B2"}, {"prk", "2"}});
  zap(td01);
  add(td01, {{"nd", "A1"}, {"nk", "B2"}});
  add(td01, {{"nd", "A2"}, {"prd", "3"}, {"nk", "B1"}, {"prk", "3"}});
  add(td01, {{"nd", "X9"}, {"nk", "B1"}});
  ASSERT_EQ(runYes(), ReorgResult::Done);
  EXPECT_EQ(column(td01, "prd"), (QStringList{"2", "3", ""}));
  EXPECT_EQ(column(td01, "prk"), (QStringList{"2", "3", "3"}));

  // Correspondences with empty kinds: shown in their window, only when a posting lacks a kind.
  add(tsp4, {{"nd", "A3"}, {"prd", ""}, {"nk", "B3"}, {"prk", "1"}});
  std::vector<uint32_t> shownRows;
  int windows = 0;
  reorgHooks().kinds = [&](DbfTable&, const std::vector<uint32_t>& rows) {
    ++windows;
    shownRows = rows;
  };
  set(td01, 3, {{"prd", "1"}});
  ui.clear();
  ASSERT_EQ(runYes(), ReorgResult::Done);
  EXPECT_EQ(windows, 0);  // every posting has its kinds: the correspondences are not looked at

  // A posting without a kind, the window left as it was: the check ends before the
  // classification of postings.
  set(td01, 1, {{"prd", ""}, {"dkd", QString(40, QLatin1Char('4'))}});
  ui.clear();
  EXPECT_EQ(runYes(), ReorgResult::KindsEmpty);
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(shownRows, (std::vector<uint32_t>{4}));
  EXPECT_TRUE(ui.shown().back().nowait);
  EXPECT_EQ(ui.shown().back().text, QString::fromUtf8(kReorgKindsLeft));
  EXPECT_EQ(column(td01, "prd")[0], "");
  EXPECT_EQ(shell::blokirovka.get(), 0);
  EXPECT_TRUE(containerFree());

  // The kinds filled in the window: the postings take them.
  reorgHooks().kinds = [&](DbfTable& t, const std::vector<uint32_t>& rows) {
    for (uint32_t r : rows) {
      DbfRecord rec = t.read(r);
      rec.set(QStringLiteral("prd"), QStringLiteral("2"));
      t.write(rec);
    }
  };
  ui.clear();
  EXPECT_EQ(runYes(), ReorgResult::Done);
  EXPECT_EQ(column(td01, "prd")[0], "2");

  // Postings without the field: the advice, and the classification still runs.
  dropColumn(td01, "prd");
  ui.clear();
  EXPECT_EQ(runYes(), ReorgResult::Done);
  ASSERT_TRUE(ui.texts().contains(QString::fromUtf8(kReorgNoKindField)));
  for (const ui::Shown& q : ui.questions())
    if (q.text == QString::fromUtf8(kReorgNoKindField)) {
      EXPECT_EQ(q.title, QString());
      EXPECT_EQ(q.buttons, ui::Buttons::Ok);
    }
}

TEST_F(ReorgTest, FortyCharacterClassificationsTakeTheFullOneAndLayoutsLoseOrphans) {
  const QString td01 = table("td01"), tsp2n = table("tsp2n");
  const QString rasd = column(tsp2n, "rasd")[0], other = column(tsp2n, "rasd")[1];
  const QString head2 = kHead33.left(32) + QLatin1Char('9');
  const QString full = kHead33 + QString(12, QLatin1Char('5'));   // 45
  const QString short44 = head2 + QString(11, QLatin1Char('5'));  // 44
  const QString old1 = kHead33 + QString(7, QLatin1Char('0'));
  const QString old2 = head2 + QString(7, QLatin1Char('0'));
  set(tsp2n, 1, {{"dkd", full}});
  set(tsp2n, 2, {{"dkd", short44}});
  zap(td01);
  const char* const pairs[][2] = {{"rasdd", "dkd"}, {"rasdd1", "dkd1"}, {"rasddr1", "dkdr1"}, {"rasddr", "dkdr"}};
  for (const auto& p : pairs) {
    add(td01, {{"nd", "A"}, {"prd", "1"}, {"nk", "B"}, {"prk", "1"}, {p[0], rasd}, {p[1], old1}, {"imbank", "x"}});
    add(td01, {{"nd", "A"}, {"prd", "1"}, {"nk", "B"}, {"prk", "1"}, {p[0], other}, {p[1], old2}, {"imbank", "x"}});
  }
  add(td01, {{"nd", "A"}, {"prd", "1"}, {"nk", "B"}, {"prk", "1"}, {"rasdd", rasd}, {"dkd", old1}}, true);
  // Layouts: description 2 marked deleted, maps of 1, 2 and 3.
  const QString set_ = db + "/nvers/xl_set.dbf", comp = db + "/nvers/xl_comp.dbf";
  add(set_, {{"ident", "1"}});
  add(set_, {{"ident", "2"}}, true);
  for (const char* id : {"1", "2", "3"}) add(comp, {{"set_id", id}});
  // A table of the container gone missing: the check of the container names it.
  QFile::remove(db + "/tsp2n2.dbf");
  ASSERT_EQ(runYes(), ReorgResult::Done);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(pairs[i][1]);
    const QStringList values = column(td01, pairs[i][1]);
    EXPECT_EQ(values[2 * i], full);
    EXPECT_EQ(values[2 * i + 1], old2);  // the match is of 44 characters
  }
  EXPECT_EQ(column(td01, "dkd").last(), "*" + full);  // rows marked deleted take part
  for (const QString& v : column(td01, "imbank")) EXPECT_TRUE(v == "" || v == "*") << v.toStdString();
  EXPECT_EQ(column(set_, "ident"), QStringList{"1"});
  EXPECT_EQ(column(comp, "set_id"), QStringList{"1"});
  // The findings stood on the main window when the end was announced.
  const QStringList page = ui.pages[QString::fromUtf8(kReorgDone)];
  ASSERT_FALSE(page.isEmpty());
  EXPECT_TRUE(page.join("\n").contains("tsp2n2")) << page.join("\n").toStdString();

  // Without a 40-character value no pair works and `imbank` stays.
  zap(td01);
  add(td01, {{"nd", "A"}, {"prd", "1"}, {"nk", "B"}, {"prk", "1"}, {"dkd", full}, {"imbank", "x"}});
  ui.clear();
  ASSERT_EQ(runYes(), ReorgResult::Done);
  EXPECT_EQ(column(td01, "imbank"), QStringList{"x"});
}

TEST_F(ReorgTest, TheDatabaseStaysHeldAndAFailedRewriteOfPostingsLeavesThemAsTheyWere) {
  const QString container = db + "/budget.dbc", td01 = table("td01");
  std::map<int, std::pair<bool, bool>> seen;  // step -> container, td01 opened elsewhere
  reorgHooks().atStep = [&](int step) {
    if (step >= 3) seen[step] = {opensElsewhere(container), opensElsewhere(td01)};
  };
  ASSERT_EQ(runYes(), ReorgResult::Done);
  for (int step : {3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(seen.count(step));
    EXPECT_FALSE(seen[step].first);
    EXPECT_FALSE(seen[step].second);
  }
  EXPECT_TRUE(opensElsewhere(container));
  EXPECT_TRUE(opensElsewhere(td01));

  // A write failing while the classification of postings is rewritten: nothing of it stays.
  const QString rasd = column(table("tsp2n"), "rasd")[0];
  const QString full = kHead33 + QString(12, QLatin1Char('5'));
  set(table("tsp2n"), 1, {{"dkd", full}});
  for (int i = 0; i < 50; ++i) add(td01, {{"rasdd", rasd}, {"dkd", full.left(40)}, {"imbank", "x"}, {"prd", "1"}, {"prk", "1"}});
  const QStringList dkd = column(td01, "dkd"), imbank = column(td01, "imbank");
  for (int n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    reorgHooks().atStep = [n](int step) {
      if (step == 14) fileops::failAt(fileops::Op::Write, n);
    };
    ui.clear();
    EXPECT_EQ(runYes(), ReorgResult::Done);
    fileops::clearFaults();
    EXPECT_EQ(column(td01, "dkd"), dkd);
    EXPECT_EQ(column(td01, "imbank"), imbank);
    EXPECT_TRUE(ui.pages[QString::fromUtf8(kReorgDone)].contains(QString::fromUtf8(kReorgIncomplete)));
    EXPECT_EQ(Transactions::instance().level(), 0);
  }
  reorgHooks().atStep = nullptr;
  ASSERT_EQ(runYes(), ReorgResult::Done);  // without the failure the postings do change
  EXPECT_EQ(column(td01, "dkd").count(full), 50);
  EXPECT_EQ(column(td01, "imbank").count("x"), 0);
}

TEST_F(ReorgTest, AProgramKilledAnywhereLeavesEveryTableWhole) {
  // Enough postings for the rewrites to take a while: every one without its kinds and with a
  // 40-character classification, and some marked deleted for the pack.
  const QString td01 = table("td01"), tsp2n = table("tsp2n");
  const QString rasd = column(tsp2n, "rasd")[0];
  const QString full = kHead33 + QString(12, QLatin1Char('5'));
  set(tsp2n, 1, {{"dkd", full}});
  zap(td01);
  {
    auto t = DbfTable::open(td01, OpenMode::Exclusive);
    for (int i = 0; i < 4000; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("n_zap"), Value(Decimal::fromInt(i)));
      r.set(QStringLiteral("nd"), QStringLiteral("A1"));
      r.set(QStringLiteral("nk"), QStringLiteral("B1"));
      r.set(QStringLiteral("rasdd"), rasd);
      r.set(QStringLiteral("dkd"), full.left(40));
      r.setDeleted(i % 10 == 0);
      t->append(r);
    }
  }
  zap(table("tsp4"));
  add(table("tsp4"), {{"nd", "A1"}, {"prd", "1"}, {"nk", "B1"}, {"prk", "2"}});
  shell::grparol = QStringLiteral("LOMVARS");
  // The live postings' kinds and classifications: each either all as before or all as after.
  auto check = [&](int round) {
    SCOPED_TRACE(round);
    Transactions::recoverFolder(db);
    QDirIterator it(db, {"*.dbf", "*.DBF"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString p = it.next();
      EXPECT_NO_THROW({
        auto t = DbfTable::open(p, OpenMode::ReadOnly);
        t->scan([](const DbfRecord&) { return true; });
      }) << p.toStdString();
    }
    const QStringList prd = column(td01, "prd"), dkd = column(td01, "dkd");
    QStringList live, liveDkd;
    for (int i = 0; i < prd.size(); ++i)
      if (!prd[i].startsWith('*')) live << prd[i], liveDkd << dkd[i];
    // 4,000 postings, every tenth marked deleted: the 3,600 live ones stay, packed or not.
    ASSERT_EQ(live.size(), 3600);
    EXPECT_TRUE(live.count("") == live.size() || live.count("1") == live.size());
    EXPECT_TRUE(liveDkd.count(full.left(40)) == liveDkd.size() || liveDkd.count(full) == liveDkd.size());
    EXPECT_TRUE(tagsAgree(td01));
    const QStringList copies = QDir(db + "/Copy").entryList({"fp*"});
    EXPECT_TRUE(copies.isEmpty() || copies == QStringList{"fp0510.zip"}) << copies.join(',').toStdString();
  };
  std::mt19937 rng(136);
  int inside = 0;
  for (int round = 0; round < 6; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      ui.answer(ui::Answer::Yes);
      reorgd(kToday);
      _exit(0);
    }
    if (round % 2 == 0) {
      inside += orve::test::killInsideTransaction(pid, db, static_cast<int>(rng() % 15));
    } else {
      usleep(1000 * (rng() % 400));
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    check(round);
  }
  EXPECT_GT(inside, 0);
}

// Ctrl+Q on the confirmation opens the table list; a row deleted there (Ctrl+T) is not packed.
TEST_F(ReorgTest, CtrlQOnTheConfirmationOpensTheListWhoseRowsCanBeLeftOut) {
  // Questions go to real message boxes, wait windows to the script.
  struct Boxes : PageAtWait {
    ui::QtInteraction real;
    ui::Answer ask(const ui::Question& q) override {
      shownQuestions << q.text;
      return real.ask(q);
    }
    QStringList shownQuestions;
  } boxes;
  ui::ScopedInteraction scope(boxes);
  reorgHooks().preview = windows.preview;
  ui::MainWindow main;
  main.showMain(QStringLiteral("ОРВЕФИН"));
  const QString td01 = table("td01"), bsprk = table("bsprk");
  add(td01, {{"nd", "x"}}, true);
  add(bsprk, {{"rk", "999"}}, true);
  QDir().mkpath(db + "/Copy");
  orve::test::writeFile(db + "/" + kArchive, "made earlier today");
  shell::grparol = QStringLiteral("LOMVARS");
  QString title;
  int step = 0;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (step == 0 && qobject_cast<QMessageBox*>(modal)) {
      ui::pressKey(modal, Qt::Key_Q, Qt::ControlModifier);
      step = 1;
    } else if (step == 1) {
      auto* list = qobject_cast<ui::BrowseWindow*>(main.currentWorkingArea());
      if (!list) return;
      title = list->title();
      const int row = list->model().findRow([](const DbfRecord& r) { return r.text(0).contains("td01.dbf"); });
      ASSERT_GE(row, 0);
      list->setCurrent(row, 0);
      ui::pressKey(&list->view(), Qt::Key_T, Qt::ControlModifier);
      ui::pressKey(&list->view(), Qt::Key_Escape);
      step = 2;
    }
  });
  driver.start(20);
  EXPECT_EQ(reorgd(kToday), ReorgResult::Done);
  driver.stop();
  EXPECT_EQ(step, 2);
  EXPECT_EQ(title, QString::fromUtf8(kReorgPreviewTitle));
  EXPECT_EQ(boxes.shownQuestions, QStringList{QString::fromUtf8(kReorgQuestion)});
  EXPECT_EQ(deletedRows(td01), 1);   // left out of the list
  EXPECT_EQ(deletedRows(bsprk), 0);  // packed
}

// The correspondences with empty kinds in their window: the kind typed there reaches the postings.
TEST_F(ReorgTest, AKindTypedInTheCorrespondencesWindowReachesThePostings) {
  reorgHooks().kinds = windows.kinds;
  ui::MainWindow main;
  main.showMain(QStringLiteral("ОРВЕФИН"));
  ui::showActive(main);
  const QString td01 = table("td01"), tsp4 = table("tsp4");
  zap(tsp4);
  add(tsp4, {{"nd", "A0"}, {"prd", "1"}, {"nk", "B0"}, {"prk", "1"}});
  add(tsp4, {{"nd", "A1"}, {"prd", ""}, {"nk", "B1"}, {"prk", "3"}});
  zap(td01);
  add(td01, {{"nd", "A1"}, {"nk", "B1"}});
  QString title;
  QStringList headers;
  int rows = -1;
  bool typed = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* w = qobject_cast<ui::BrowseWindow*>(main.currentWorkingArea());
    if (!w || typed) return;
    typed = true;
    title = w->title();
    rows = w->model().rowCount();
    for (int c = 0; c < w->model().columnCount(); ++c) headers << w->model().headerOf(c);
    const QModelIndex at = w->model().index(0, w->model().columnOfField(QStringLiteral("prd")));
    w->view().setCurrentIndex(at);
    w->view().edit(at);
    auto* editor = qobject_cast<QLineEdit*>(w->view().indexWidget(at));
    if (!editor) {
      ADD_FAILURE() << "no cell editor";
      w->end();
      return;
    }
    editor->setText(QStringLiteral("2"));
    ui::pressKey(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits the editor's value from the event loop
    ui::pressKey(&w->view(), Qt::Key_W, Qt::ControlModifier);
  });
  driver.start(20);
  ui.answer(ui::Answer::Yes);
  EXPECT_EQ(reorgd(kToday), ReorgResult::Done);
  driver.stop();
  EXPECT_EQ(title, QString::fromUtf8(kReorgKindsTitle));
  EXPECT_EQ(headers, (QStringList{"Дебет", "Оп.деб", "Кредит", "Оп.кред."}));
  EXPECT_EQ(rows, 1);  // only the row with an empty kind
  EXPECT_EQ(column(tsp4, "prd"), (QStringList{"1", "2"}));
  EXPECT_EQ(column(td01, "prd"), QStringList{"2"});
  EXPECT_EQ(column(td01, "prk"), QStringList{"3"});
}

// Stopping the reorganisation in its progress window ends the check after the table in work.
TEST_F(ReorgTest, StoppingTheReorganisationEndsTheCheckWithEveryTableWhole) {
  shell::grparol = QStringLiteral("LOMVARS");
  const QString first = table("bchet"), second = table("borgkod");
  add(first, {{"chet", "x"}}, true);
  add(second, {{"rk", "x"}}, true);
  ui.cancelProgressAtStep(2);
  EXPECT_EQ(runYes(), ReorgResult::Stopped);
  EXPECT_EQ(listed().mid(0, 2), (QStringList{"F2023\\bchet.dbf", "F2023\\borgkod.dbf"}));
  EXPECT_EQ(deletedRows(first), 0);
  EXPECT_EQ(deletedRows(second), 1);
  EXPECT_TRUE(tagsAgree(first));
  EXPECT_EQ(shell::blokirovka.get(), 0);
  EXPECT_TRUE(containerFree());
  EXPECT_TRUE(ui::textPage().lines().isEmpty());
}

// The list is editable: a path typed there that leads outside the installation is named and
// never opened.
TEST_F(ReorgTest, APathOfTheListLeadingOutsideIsNeverOpened) {
  const QString outside = tmp.file(QStringLiteral("outside.dbf"));
  DbfTable::create(outside, {DbfField::C("a", 5)});
  add(outside, {{"a", "x"}}, true);
  reorgHooks().preview = [&](DbfTable& dir1) {
    DbfRecord r = dir1.blank();
    r.set(QStringLiteral("fiel"), outside);
    dir1.append(r);
  };
  shell::grparol = QStringLiteral("LOMVARS");
  ui.byKey = true;
  EXPECT_EQ(runYes(), ReorgResult::Done);
  EXPECT_EQ(deletedRows(outside), 1);
  bool named = false;
  for (const ui::Shown& s : ui.shown())
    named = named || (s.kind == ui::Shown::Wait && s.text.contains(QStringLiteral("Путь выходит за пределы папки установки")));
  EXPECT_TRUE(named);
}

namespace {

// The rows of a table as python3-dbfread reads them (it goes by the file, to the end-of-file
// byte, not by the header's count), one line a row.
QStringList dbfreadRows(const QString& path) {
  const auto r = orve::test::runPython(QStringLiteral(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict', ignore_missing_memofile=True)
for rec in t:
    print(repr(list(rec.values())))
)"),
                                       {path});
  if (r.exitCode != 0) return {QStringLiteral("dbfread: ") + r.err.trimmed()};
  return r.out.trimmed().split('\n', Qt::SkipEmptyParts);
}

void putCount(const QString& path, uint32_t n) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const char b[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char((n >> 24) & 0xFF)};
  f.seek(4);
  f.write(b, 4);
}

uint32_t recordLength(const QString& path) { return DbfTable::open(path, OpenMode::ReadOnly)->recordLength(); }

}  // namespace

// Damage of a table's file that the header hides: each case damages one table of the demo, the
// check runs, and its rows are read back by an independent reader.
TEST_F(ReorgTest, DamagedTablesKeepEveryWholeRowAndTheDamageIsNamed) {
  shell::grparol = QStringLiteral("LOMVARS");
  struct Case {
    const char* what;
    const char* table;
    std::function<void(const QString& path, uint32_t rows)> damage;
    int lost;                // rows at the end that were never whole
    QString message;         // a part of the message naming the damage ("%1": the row count)
  };
  const std::vector<Case> cases = {
      {"count lowered", "bsporg", [](const QString& p, uint32_t n) { putCount(p, n - 2); }, 0,
       QStringLiteral(": в заголовке %2 записей, в файле %1; число записей исправлено по длине файла.")},
      {"count raised", "bsprk", [](const QString& p, uint32_t n) { putCount(p, n + 3); }, 0,
       QStringLiteral(": в заголовке %3 записей, в файле %1; число записей исправлено по длине файла.")},
      {"last record torn", "td01",
       [](const QString& p, uint32_t) {
         const qint64 size = QFileInfo(p).size();
         ASSERT_TRUE(QFile::resize(p, size - 1 - recordLength(p) / 2));
       },
       1, QStringLiteral(": запись %4 неполная (")},
      {"ispol table torn", "ispol/ved00", [](const QString& p, uint32_t) {
         const qint64 size = QFileInfo(p).size();
         ASSERT_TRUE(QFile::resize(p, size - 1 - 7));
       },
       1, QStringLiteral(": запись %4 неполная (%5 байт из %6)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QString::fromLatin1(c.table);
    const QString path = name.contains('/') ? db + "/" + name + ".dbf" : table(c.table);
    if (name.contains('/'))
      for (int i = 0; i < 3; ++i) add(path, {{"ved", QString::number(100 + i)}, {"bk", QStringLiteral("b%1").arg(i)}});
    const QStringList before = dbfreadRows(path);
    const uint32_t rows = static_cast<uint32_t>(before.size());
    ASSERT_GE(rows, 3u) << before.join('\n').toStdString();
    const uint32_t rl = recordLength(path);
    c.damage(path, rows);
    const QByteArray damaged = orve::test::readFile(path);
    ui.clear();
    ui::textPage().clear();
    ASSERT_EQ(runYes(), ReorgResult::Done);

    // Every whole row is there, for both readers; the header agrees with the file.
    const uint32_t kept = rows - static_cast<uint32_t>(c.lost);
    EXPECT_EQ(dbfreadRows(path), before.mid(0, kept));
    EXPECT_EQ(DbfTable::open(path, OpenMode::ReadOnly)->recordCount(), kept);
    EXPECT_TRUE(dbfExtent(path).sound());

    // The damage is named by table (and row), in one message and on the last page.
    const QString expect = QStringLiteral("Таблица ") + paths::shown(path) +
                           QString(c.message)
                                                 .replace("%1", QString::number(rows))
                                                 .replace("%2", QString::number(rows - 2))
                                                 .replace("%3", QString::number(rows + 3))
                                                 .replace("%4", QString::number(rows))
                                                 .replace("%5", QString::number(rl - 7))
                                                 .replace("%6", QString::number(rl));
    bool told = false;
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Ask && s.title == QStringLiteral("Повреждения таблиц")) told = s.text.contains(expect);
    EXPECT_TRUE(told) << expect.toStdString();
    bool onLastPage = false;
    for (const QString& l : ui.pages[QString::fromUtf8(kReorgDone)]) onLastPage |= l.startsWith(expect.section(':', 0, 1));
    EXPECT_TRUE(onLastPage);
    for (const ui::Shown& s : ui.shown()) EXPECT_NE(s.text, QString::fromUtf8(kReorgBusy));
    if (c.lost) {
      // The torn bytes are kept in the archive of the day.
      zip::ZipReader z(db + "/" + kArchive);
      QByteArray kept;
      for (const QString& n : z.names())
        if (n.endsWith(QStringLiteral(".torn")) && n.contains(QFileInfo(path).fileName(), Qt::CaseInsensitive)) kept = z.read(n);
      const qint64 whole = damaged.size() - kept.size();
      EXPECT_FALSE(kept.isEmpty());
      EXPECT_EQ(kept, damaged.mid(whole));
      EXPECT_EQ(QFileInfo(path).size(), whole + 1);  // the whole rows and the end-of-file byte
    }
  }
}

// A lost tag file is made again from the container's definitions; a stale one is rebuilt; a
// lock left by a killed workstation holds nothing; the file a killed pack left goes.
TEST_F(ReorgTest, LostOrStaleTagsAreBuiltAgainAndADeadWorkstationsLockHoldsNothing) {
  shell::grparol = QStringLiteral("LOMVARS");
  const QString tsp4 = table("tsp4"), bsprk = table("bsprk"), td01 = table("td01");
  ASSERT_TRUE(QFile::remove(QFileInfo(tsp4).path() + "/" + QFileInfo(tsp4).completeBaseName() + ".otx"));
  // A stale tag file: one row changed behind the tags' back, times kept.
  {
    const QString otx = QFileInfo(bsprk).path() + "/" + QFileInfo(bsprk).completeBaseName() + ".otx";
    const QString olg = QFileInfo(bsprk).path() + "/" + QFileInfo(bsprk).completeBaseName() + ".olg";
    const QByteArray tags = orve::test::readFile(otx);
    set(bsprk, 1, {{"rk", "000"}});
    QFile::remove(olg);
    QFile f(otx);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tags);
    f.close();
    ASSERT_FALSE(tagsAgree(bsprk));
  }
  // A workstation killed while it held postings exclusively.
  const pid_t pid = fork();
  if (pid == 0) {
    auto t = DbfTable::open(td01, OpenMode::Exclusive);
    ::pause();
    _exit(0);
  }
  ::usleep(200000);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  const QStringList postings = dbfreadRows(td01);
  // The new file a killed pack left beside the postings.
  orve::test::writeFile(td01 + ".pk$", QByteArray(4096, 'x'));

  ASSERT_EQ(runYes(), ReorgResult::Done);
  EXPECT_FALSE(QFileInfo::exists(td01 + ".pk$"));
  EXPECT_TRUE(tagsAgree(tsp4));
  EXPECT_TRUE(tagsAgree(bsprk));
  EXPECT_EQ(dbfreadRows(td01), postings);
  auto c = engine::Container::open(db + "/budget.dbc");
  for (const QString& p : c->validate()) EXPECT_FALSE(p.startsWith(QStringLiteral("Нет тега"))) << p.toStdString();
}
