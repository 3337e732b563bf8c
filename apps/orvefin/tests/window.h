// Helpers of the tests that drive the main program's window on the demo installation: the whole
// installation laid and the program started on it, a bar of the menu, a form run from it with a
// script once it shows, a button pressed as the keyboard does.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "apps/orvefin/commands.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/startup.h"
#include "tools/demo/demo.h"

namespace orve::apptest {

inline QString u(const char* s) { return QString::fromUtf8(s); }

// The whole demo installation of `year` and `month` (`postings` a month; 0: the demo's own
// count) laid in a temporary folder, the questions answered by `talk`; start() starts the
// program on it.
struct WholeDemo {
  test::TempDir tmp;
  QString dir = tmp.file(QStringLiteral("demo"));
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope{talk};
  demo::Layout l;
  WholeDemo(int year, int month, int postings = 0) {
    demo::Options o;
    o.year = year;
    o.month = month;
    if (postings > 0) o.postings = postings;
    o.full = true;
    l = demo::lay(dir, o);
  }
  shell::StartOutcome start(ui::MainWindow& w, const QDate& today) {
    app::registerCommands();
    QDir::setCurrent(dir);
    return shell::startup(w, {dir, dir}, today);
  }
};

inline QAction* menuBar(ui::MainWindow& w, const char* pad, const char* bar) {
  for (QAction* p : w.menuBar()->actions())
    if (p->menu() && p->text().remove(u'&').trimmed() == u(pad))
      for (QAction* b : p->menu()->actions())
        if (b->text().remove(u'&').trimmed() == u(bar)) return b;
  return nullptr;
}

// Starts `open` and, once the visible widget named `form` is there, runs `script` on it; then
// waits until the working area has ended. False when the form never showed.
inline bool runForm(ui::MainWindow& w, const std::function<void()>& open, const char* form,
             const std::function<void(QWidget*)>& script) {
  bool ran = false;
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, &w, [&] {
    for (QWidget* c : QApplication::allWidgets())
      if (c->objectName() == QLatin1String(form) && c->isVisible()) {
        look.stop();
        ran = true;
        script(c);
        return;
      }
  });
  look.start();
  open();
  QElapsedTimer waited;
  waited.start();
  while ((!ran || w.workingAreaDepth() > 0) && waited.elapsed() < 60000) QCoreApplication::processEvents();
  return ran;
}

inline void press(QWidget* form, const char* name) {
  auto* b = form->findChild<QPushButton*>(QString::fromLatin1(name));
  ASSERT_TRUE(b) << name;
  ui::pressKey(b, Qt::Key_Space);
}

}  // namespace orve::apptest
