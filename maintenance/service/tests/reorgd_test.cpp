// The check and reorganisation of the database, on the demo installation of May 2023 with a few
// rows of each table set up for the case at hand.
#include "maintenance/backup/archiving.h"
#include "maintenance/service/reorgd.h"
#include "import/layouts.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/textpage.h"
#include "shell/areas.h"
#include "shell/settings.h"
#include "shell/state.h"
#include "tools/demo/demo.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace orve;
using namespace orve::service;

namespace {

using Fields = std::vector<std::pair<const char*, QString>>;
const QDate kToday(2023, 5, 10);
const QString kArchive = QStringLiteral("Copy/fp0510.zip");

// A classification of 45 significant characters with the year `yy` at positions 26-27.
QString dkd45(const char* head, const char* yy) {
  return (QString::fromLatin1(head).leftJustified(25, QLatin1Char('0')) + QString::fromLatin1(yy))
      .leftJustified(45, QLatin1Char('7'));
}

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
  // Answers Yes to the confirmation (and to every question after it unless scripted further).
  ReorgResult runYes() {
    ui.answer(ui::Answer::Yes);
    return reorgd(kToday);
  }

  orve::test::TempDir tmp;
  QString root, db;
  ui::ScriptedInteraction ui;
  std::unique_ptr<ui::ScopedInteraction> scoped;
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
