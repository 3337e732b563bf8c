/*
 * Runs a pick list nested in an open browse and finds the row such a list should stand on. Showing
 * a list puts its own name, key binding and choice button into the shared shell state, runs the
 * window, reads the result while that window still exists, and only then puts the owner's name
 * back. The starting row is worked out beforehand and arrives as a record number in the list.
 */
#include "refdata/picklist.h"

#include "refdata/editstate.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::refdata {

using namespace orve::shell;

PickResult showPickList(const PickList& list) {
  PickResult out;
  // Without a table the default result goes back: its end key is Esc, so neither chosen() nor
  // taken() holds.
  if (!list.table) return out;
  bcbrwtoolbar* bar = brotlbBar();
  const bool choiceShown = bar && bar->isShown(QStringLiteral("bcctrlwbutton1"));
  if (bar) bar->show(QStringLiteral("bcctrlwbutton1"));
  otkrdoku = QStringLiteral("ctrl+w");
  mgrbrw1 = mgrbrw.get();
  mgrbrw = list.name;
  {
    ui::BrowseSpec spec;
    spec.name = list.name;
    spec.title = list.title;
    spec.columns = list.columns;
    spec.rows = list.rows;
    spec.showDeleted = true;
    spec.readOnly = !list.editable;
    spec.allowAppend = list.editable;
    const uint32_t start = list.start;
    spec.onOpened = [start](ui::BrowseWindow& w) {
      if (start) {
        const int row = w.model().rowOf(start);
        if (row >= 0) w.setCurrent(row, 0);
      }
      if (edit::nestedOpened()) edit::nestedOpened()(w);
    };
    ui::BrowseWindow w(*list.table, spec);
    if (start) {
      const int row = w.model().rowOf(start);
      if (row >= 0) w.setCurrent(row, 0);
    }
    ui::chooseOnEnter(w);
    armBrowse(w, bar, list.cursor, false);
    edit::runNested(w);
    out.endKey = w.ended() ? w.endKey() : 0;
    const int row = w.currentRow();
    out.recno = row >= 0 ? w.model().recnoAt(row) : 0;
    if (out.recno) out.deleted = list.table->isDeleted(out.recno);
  }
  mgrbrw = mgrbrw1.get();
  if (bar && !choiceShown) bar->hide(QStringLiteral("bcctrlwbutton1"));
  otkrdoku = QStringLiteral("f1");
  ui::setLastKey(kAlt1);
  return out;
}

// The exact pass covers the rows before the looser one starts, so with keys "123" and "12 " the
// value "12" gives the second row, though the first contains it. Leading blanks count in the exact
// pass but not in the second.
uint32_t pickStart(const std::vector<uint32_t>& rows, const std::function<QString(uint32_t)>& keyOf, const QString& valueIn) {
  if (rows.empty()) return 0;
  QString value = valueIn;
  while (value.endsWith(u' ')) value.chop(1);
  if (value.trimmed().isEmpty()) return rows.front();
  for (uint32_t r : rows) {
    QString k = keyOf(r);
    while (k.endsWith(u' ')) k.chop(1);
    if (k == value) return r;
  }
  for (uint32_t r : rows)
    if (keyOf(r).contains(value.trimmed())) return r;
  return rows.front();
}

}  // namespace orve::refdata
