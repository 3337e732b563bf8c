// A browse of the kit over a table of the workstation folder, armed with a new record tool
// bar in a main window: the fixture of the browse-kit tests.
#pragma once

#include <QApplication>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/engine/cursor.h"

#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/tests/shell_fixture.h"

namespace orve::shell::test {

class KitTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    dfoxus = QStringLiteral("C:\\WS\\");
    puth = QStringLiteral("C:\\F2015\\");
    pf12 = QStringLiteral(",");
    ustgldp = 3;
    // The output subsystem's commands that the record tool bar runs, recording their calls.
    auto& c = Commands::instance();
    c.add(QStringLiteral("grid_exl"), [this](const CommandArgs& a) { outputCalls << QStringLiteral("grid_exl ") + a.at(0).text(); });
    c.add(QStringLiteral("formexl"), [this](const CommandArgs&) { outputCalls << QStringLiteral("formexl"); });
    c.add(QStringLiteral("bcprintbutton"), [this](const CommandArgs&) {
      outputCalls << QStringLiteral("print ") + rbasa.get() + QStringLiteral(" | ") + zag.get();
    });
    main = std::make_unique<ui::MainWindow>();
    main->resize(1000, 700);
  }
  void TearDown() override {
    for (const char* n : {"grid_exl", "formexl", "bcprintbutton"}) Commands::instance().remove(QString::fromLatin1(n));
    window.reset();
    table.reset();
    main.reset();
    ShellTest::TearDown();
  }

  // Opens `file` of the workstation folder in a browse armed with a new record tool bar.
  ui::BrowseWindow& open(const QString& file, ui::BrowseSpec spec = {}) {
    table = DbfTable::open(real(QStringLiteral("C:\\WS\\") + file), OpenMode::Shared);
    if (spec.name.isEmpty()) spec.name = QStringLiteral("test");
    mgrbrw = spec.name;
    basa = file;
    window = std::make_unique<ui::BrowseWindow>(*table, spec);
    bar = new bcbrwtoolbar(main.get());
    bar->dock();
    armBrowse(*window, bar);
    return *window;
  }
  void make(const QString& file, const std::vector<DbfField>& fields, const std::vector<std::vector<Value>>& rows,
            const std::vector<int>& deleted = {}) {
    makeTable(real(QStringLiteral("C:\\WS\\") + file), fields, rows, deleted);
  }
  Browse& kit() { return *currentBrowse(); }
  // Record numbers shown, in order.
  std::vector<uint32_t> shown() {
    std::vector<uint32_t> out;
    for (int r = 0; r < window->model().rowCount(); ++r) out.push_back(window->model().recnoAt(r));
    return out;
  }
  void goColumn(const char* field) { window->setCurrent(std::max(0, window->currentRow()), window->model().columnOfField(QString::fromLatin1(field))); }
  void trigger(const QKeySequence& k) { EXPECT_TRUE(window->keys().trigger(k)) << k.toString().toStdString(); }

  QStringList outputCalls;  // the output commands run, in order
  std::unique_ptr<ui::MainWindow> main;
  std::unique_ptr<DbfTable> table;
  std::unique_ptr<ui::BrowseWindow> window;
  QPointer<bcbrwtoolbar> bar;
};

// Another workstation: a child process that holds record `recno` of the table at `real` locked
// until it is killed (returned once the lock is held).
inline pid_t holdRowElsewhere(const QString& real, uint32_t recno) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t holder = fork();
  if (holder == 0) {
    auto c = engine::Cursor::open(real, OpenMode::Shared);
    c->rlock(recno);
    char x = 1;
    (void)!write(ready[1], &x, 1);
    for (;;) pause();
  }
  char x;
  (void)!read(ready[0], &x, 1);
  close(ready[0]);
  close(ready[1]);
  return holder;
}

inline void release(pid_t holder) {
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

inline std::vector<std::vector<Value>> threeRows() {
  return {{Value("B"), dec("10.00")}, {Value("A"), dec("0.00")}, {Value("C"), dec("5.50")}};
}
inline const std::vector<DbfField> kFields{DbfField::C("kod", 8), DbfField::N("sumr", 12, 2)};


}  // namespace orve::shell::test
