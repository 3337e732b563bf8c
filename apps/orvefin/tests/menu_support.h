// What the tests that open the main menu's bars through the main window share: the scripted
// answers that decline every question, the messages that tell the demo lacks something, a
// form's exit button, the menu's leaves, and the application loop restarted.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/ui/interaction.h"
#include "platform/ui/textpage.h"

namespace orve::app::test {

inline QString u(const char* s) { return QString::fromUtf8(s); }

// Every question declined (No, else Cancel, else the one button), so a bar that would change
// the data asks and goes no further.
class Declining : public ui::ScriptedInteraction {
 public:
  bool accepting = false;  // every question answered Yes (or OK) instead
  ui::Answer ask(const ui::Question& q) override {
    if (accepting) return ScriptedInteraction::ask(q);
    const std::vector<ui::Answer> offered = ui::answersOf(q.buttons);
    for (ui::Answer a : {ui::Answer::No, ui::Answer::Cancel, ui::Answer::Abort})
      if (std::find(offered.begin(), offered.end(), a) != offered.end()) {
        answer(a);
        break;
      }
    return ScriptedInteraction::ask(q);
  }
  // The main window's text page as each wait window found it.
  QStringList pageAtWait;
  void wait(const QString& text, double timeoutSeconds, bool nowait) override {
    pageAtWait << ui::textPage().lines();
    ScriptedInteraction::wait(text, timeoutSeconds, nowait);
  }
};

// Messages that tell the demo lacks something, or a command of the build is missing.
inline bool faulty(const QString& text) {
  for (const char* s : {"не подключена", "Не найден", "не выполнена", "не полностью"})
    if (text.contains(u(s))) return true;
  return false;
}

// The form's own exit button: named so, or captioned or tipped "Выход".
inline QAbstractButton* exitButton(QWidget* area) {
  for (QAbstractButton* b : area->findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || !b->isEnabled()) continue;
    if (b->objectName().contains(QStringLiteral("exit"), Qt::CaseInsensitive) || b->text().remove(u'&') == u("Выход") ||
        b->toolTip() == u("Выход"))
      return b;
  }
  return nullptr;
}

struct Leaf {
  QString path;
  QPointer<QAction> action;
};

// A program ended by an earlier test of this process (QCoreApplication::exit) leaves every
// nested event loop returning at once, so a working area would close as it opens: the
// application's own loop, run and ended once, takes that back.
inline void freshEventLoops() {
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

inline void collect(QMenu* menu, const QString& prefix, std::vector<Leaf>& out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    const QString path = prefix + QLatin1Char('/') + a->text().remove(u'&').trimmed();
    if (a->menu()) collect(a->menu(), path, out);
    else out.push_back({path, a});
  }
}

}  // namespace orve::app::test
