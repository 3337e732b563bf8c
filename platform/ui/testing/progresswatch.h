// For tests: scripted answers but the real progress windows, and a watch that finds such a
// window while the code under test runs, notes what it shows and presses its "Отмена".
//
//   RealProgress real;
//   ui::ScopedInteraction scope(real);
//   ProgressWatch watch;
//   watch.start(/*press=*/true);
//   runTheLongStep();
//   watch.stop();
//   EXPECT_EQ(watch.windows, 1);
//   EXPECT_EQ(watch.seen, "Заголовок|Текст|Отмена");
#pragma once

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "platform/ui/interaction.h"

namespace orve::ui::testing {

struct RealProgress : ScriptedInteraction {
  QtInteraction qt;
  std::unique_ptr<Progress> progress(const QString& title, const QString& text, int maximum, bool cancellable) override {
    return qt.progress(title, text, maximum, cancellable);
  }
};

class ProgressWatch {
 public:
  ProgressWatch() {
    poll_.setInterval(0);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QProgressDialog*>(w);
        auto* cancel = dialog ? dialog->findChild<QPushButton*>() : nullptr;
        if (!cancel) continue;
        poll_.stop();
        ++windows;
        seen = dialog->windowTitle() + "|" + dialog->labelText() + "|" + cancel->text();
        if (press_) cancel->click();
      }
    });
  }
  // Watches for the next window; `press` clicks its cancel button once it is found.
  void start(bool press) {
    press_ = press;
    windows = 0;
    seen.clear();
    poll_.start();
  }
  void stop() { poll_.stop(); }

  int windows = 0;  // windows found since start()
  QString seen;     // title|text|button of the last one

 private:
  QTimer poll_;
  bool press_ = true;
};

}  // namespace orve::ui::testing
