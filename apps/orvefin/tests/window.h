// Helpers of the tests that drive the main program's window on the demo installation: a bar of
// the menu, a form run from it with a script once it shows, a button pressed as the keyboard does.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"

namespace orve::apptest {

inline QString u(const char* s) { return QString::fromUtf8(s); }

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
