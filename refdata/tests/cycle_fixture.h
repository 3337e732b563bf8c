// A demo installation with the classifier browser ready for the edit cycle: tables filled from
// rows given by field, the browser run with a function that drives its window, and the texts
// the user was shown.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/editstate.h"
#include "refdata/mprbrw.h"
#include "refdata/tests/demo_setup.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/state.h"

namespace orve::refdata::fixtures {

using Row = std::vector<std::pair<const char*, Value>>;

// Each test gets its own demo installation in a temporary directory, a shown main window and
// scripted answers for dialogs. The usual course is fill() to lay rows, browse() to act on the
// window, then column(), marks() and said() to check the file and the messages.
class CycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.file(QStringLiteral("demo"));
    layDemo(dir, 5);
    registerBrowser();
    shell::registerDecorator();
    main = std::make_unique<ui::MainWindow>();
    main->resize(1000, 700);
    main->show();
    // These shell variables are globals that outlive a test, so each one is set again here;
    // otherwise a value left by one test would carry into the next.
    shell::grparol = QStringLiteral("KOVRIDAN01");
    shell::klnomo = QString();
    shell::blokirovka = 0;
    shell::pf12 = QStringLiteral(",");
    ui::setLastKey(0);
  }
  void TearDown() override {
    // The hook left by browse() holds a copy of the test's function, which may refer to locals
    // that are gone by now.
    klassifHooks() = {};
    edit::nestedOpened() = nullptr;
    shell::WorkAreas::session().closeAll();
    main.reset();
  }
  QString path(const QString& table) {
    return engine::Container::open(dir + QStringLiteral("/F2016/budget.dbc"))->tablePath(table);
  }
  // Replaces the whole content of the table. Numbers in `deleted` are record numbers counted from
  // 1, so {2} marks the second of `rs`.
  static void fill(const QString& file, const std::vector<Row>& rs, const std::vector<int>& deleted = {}) {
    {
      auto t = DbfTable::open(file, OpenMode::Exclusive);
      t->zap();
      for (const auto& r : rs) {
        DbfRecord rec = t->blank();
        for (const auto& [f, v] : r) rec.set(QString::fromLatin1(f), v);
        t->append(rec);
      }
      for (int d : deleted) t->setDeleted(static_cast<uint32_t>(d), true);
    }
    // The block above has ended, releasing its exclusive hold before the file is opened
    // exclusively again to rebuild the index tags over the new rows.
    auto c = engine::Cursor::open(file, OpenMode::Exclusive);
    c->tags().reindex();
  }
  // Goes by record number and includes rows marked deleted, so entry 0 is record 1 and lines up
  // with entry 0 of marks().
  static QStringList column(const QString& file, const char* field) {
    QStringList out;
    auto t = DbfTable::open(file, OpenMode::Shared);
    for (uint32_t r = 1; r <= t->recordCount(); ++r) out << t->read(r).get(QString::fromLatin1(field)).text().trimmed();
    return out;
  }
  static std::vector<bool> marks(const QString& file) {
    std::vector<bool> out;
    auto t = DbfTable::open(file, OpenMode::Shared);
    for (uint32_t r = 1; r <= t->recordCount(); ++r) out.push_back(t->isDeleted(r));
    return out;
  }
  // Runs the browser on `table`; `drive` gets the window and its tool bar.
  void browse(const QString& table, const QString& key, std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)> drive) {
    // If `drive` leaves the window open, it is ended with Esc; a window already ended on opening
    // skips `drive` altogether.
    klassifHooks().opened = [drive](ui::BrowseWindow& w) {
      if (!w.ended()) {
        drive(w, *shell::brotlbBar());
        if (!w.ended()) w.end(ui::key::Esc);
      }
    };
    mprbrw(table, key, QStringLiteral("КЛАССИФИКАТОР"));
  }
  // Gives the row counted from 0 as the model shows it, not the record number, or -1 when no row
  // matches.
  static int rowOf(ui::BrowseWindow& w, const char* field, const QString& value) {
    const int col = w.model().columnOfField(QString::fromLatin1(field));
    for (int r = 0; r < w.model().rowCount(); ++r)
      if (w.model().displayText(r, col).trimmed() == value) return r;
    return -1;
  }
  static QString type(ui::BrowseWindow& w, int row, const char* field, const QString& value) {
    return w.model().edit(row, w.model().columnOfField(QString::fromLatin1(field)), value);
  }
  // Reads the record's stored value, whereas rowOf() compares the displayed text.
  static QString cell(ui::BrowseWindow& w, int row, const char* field) {
    return w.model().record(row).get(QString::fromLatin1(field)).text().trimmed();
  }
  bool waited(const QString& text) const { return count(text, ui::Shown::Wait) > 0; }
  int count(const QString& text, ui::Shown::Kind kind) const {
    int n = 0;
    for (const auto& s : talk.shown())
      if (s.kind == kind && s.text == text) ++n;
    return n;
  }
  // Returns the first message of any kind with exactly this text, or null; the pointer refers into
  // the list kept by `talk`.
  const ui::Shown* said(const QString& text) const {
    for (const auto& s : talk.shown())
      if (s.text == text) return &s;
    return nullptr;
  }

  test::TempDir tmp;
  QString dir;
  ui::ScriptedInteraction talk;
  // Must stay declared after `talk`: it is built from it and, as members are destroyed in reverse,
  // goes away first.
  ui::ScopedInteraction scope{talk};
  std::unique_ptr<ui::MainWindow> main;
};

}  // namespace orve::refdata::fixtures
