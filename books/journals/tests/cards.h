// F1 on a cell of an open journal's browse, and what the card it opened showed.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

#include "books/journals/frame.h"
#include "books/journals/tests/fixture.h"
#include "platform/ui/browse.h"
#include "shell/browsekit.h"
#include "shell/state.h"

namespace orve::books::journals::test {

struct Shown1 {
  bool opened = false;
  QString basa, rbasa, mgrbrw, itt, itt1, title;
  QStringList rows;  // the card table's rows, fields joined by "|"
  QString last;      // its last row
};

// F1 on row `row`, column `field` of the journal browse `j`; `fields` of the card's table.
inline Shown1 f1(shell::Browse* j, int row, const char* field, const QString& folder, std::initializer_list<const char*> fields) {
  Shown1 out;
  int column = -1;
  const auto& cols = j->model().columns();
  for (size_t i = 0; i < cols.size(); ++i)
    if (cols[i].field.compare(QString::fromLatin1(field), Qt::CaseInsensitive) == 0) column = static_cast<int>(i);
  if (column < 0) return out;
  j->window()->setCurrent(row, column);
  QObject pending;  // when no card opens, the reader below is dropped with it
  QTimer::singleShot(0, &pending, [&] {
    shell::Browse* c = shell::currentBrowse();
    if (!c || c == j) return;
    out.opened = true;
    out.basa = shell::basa.get();
    out.rbasa = shell::rbasa.get();
    out.mgrbrw = shell::mgrbrw.get();
    out.itt = itt.get();
    out.itt1 = itt1.get();
    out.title = zagsw.get();
    out.rows = lines(folder + QLatin1Char('/') + out.basa, fields);
    if (!out.rows.isEmpty()) out.last = out.rows.last();
    c->window()->end(ui::key::Esc);
  });
  j->window()->keys().trigger(QKeySequence(Qt::Key_F1));
  return out;
}

// Runs `journal` and, over its browse named `browse`, `body`; then closes it.
inline bool overJournal(bool (*journal)(), const char* browse, const std::function<void(shell::Browse*)>& body) {
  QTimer::singleShot(0, [&] {
    shell::Browse* j = shell::browseNamed(QString::fromLatin1(browse));
    if (!j) return;
    for (int i = 0; i < 5 && !j->window()->isOpened(); ++i) QApplication::processEvents();
    body(j);
    j->window()->end(ui::key::Esc);
  });
  return journal();
}

// The index of the first row of `table` whose fields have the values given.
inline int rowWhere(const QString& table, const std::vector<std::pair<const char*, QString>>& values) {
  Rows r(table);
  for (size_t i = 0; i < r.size(); ++i) {
    bool all = true;
    for (const auto& [f, v] : values) all = all && r.text(i, f) == v;
    if (all) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace orve::books::journals::test
