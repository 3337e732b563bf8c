// A watch over the browses a test opens in the program's window.
#pragma once

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::import::test {

// Ends every browse that opens with Esc, noting its title, the shared title `zag` (which its
// Excel output takes), headers and current row, the record tool bar that acts on it (its buttons
// shown, whether docked at the bottom) and the work area current; `act` runs on the browse first.
struct BrowseWatch {
  QTimer timer;
  QStringList titles, zags, headers, bar;
  std::vector<QStringList> headersOfEach;
  int row = -1;
  bool barAtBottom = false;
  shell::bcbrwtoolbar* barSeen = nullptr;
  QString area;
  std::function<void(ui::BrowseWindow&)> act;
  QWidget* seen = nullptr;
  BrowseWatch() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::allWidgets()) {
        auto* b = qobject_cast<ui::BrowseWindow*>(w);
        if (!b || b->ended()) continue;
        // Once its opening has run (the current row set), on the next tick.
        if (seen != b) {
          seen = b;
          return;
        }
        titles << b->title();
        zags << shell::zag.get();
        headers.clear();
        for (int c = 0; c < b->model().columnCount(); ++c)
          headers << b->model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        headersOfEach.push_back(headers);
        row = b->currentRow();
        const shell::Browse* armed = shell::browseOf(b);
        barSeen = armed ? armed->toolBar() : nullptr;
        bar = barSeen ? barSeen->visibleMembers() : QStringList();
        barAtBottom = barSeen && barSeen->mainWindow()->toolBarArea(barSeen) == Qt::BottomToolBarArea;
        area = shell::WorkAreas::session().selected();
        if (act) act(*b);
        ui::pressKey(&b->view(), Qt::Key_Escape);
        return;
      }
    });
    timer.start();
  }
};

}  // namespace orve::import::test
