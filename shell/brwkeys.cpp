// Key routines of the browse kit.
#include "shell/brwkeys.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>

#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/expr/expr.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/filttext.h"
#include "shell/roles.h"
#include "shell/rowresolver.h"
#include "shell/state.h"

namespace orve::shell {

namespace {

// Handles the kit's key presses and pop-up commands, which talk to the rest of the program through
// shared session variables. `rv` names a column for one action and is cleared once used, `pf12`
// holds the carry list between presses, and the two statement pickers leave their choice in `rdv`,
// `rchet` and `rnbank`. bindBrowseKeys ties keys to a window, while menvs offers much the same
// commands to the pop-up. Filter and sum go through the tool bar's button when a bar exists and
// call the routine directly otherwise.
bool g_confirm = false;

// A non-blank `rv` wins over the column the pointer is in.
QString currentColumn(const Browse& b) { return rv.get().trimmed().isEmpty() ? b.currentField() : rv.get().trimmed(); }

// The carry list as fields: ",NRS,NOMB," -> NRS, NOMB.
QStringList listed(const QString& list) {
  QStringList out;
  // The list starts and ends with a comma, so the empty parts are skipped; a list of "," alone
  // gives no fields.
  for (const QString& s : list.split(u',', Qt::SkipEmptyParts))
    if (!s.trimmed().isEmpty()) out << s.trimmed();
  return out;
}

}  // namespace

void otmet1() {
  Browse* b = currentBrowse();
  if (!b) return;
  int row = b->window()->currentRow();
  if (row < 0) return;
  b->model().toggleMark(row, QStringLiteral("priz"), QStringLiteral("»"));
  // Steps down after the toggle, so repeated presses work through successive rows.
  b->window()->next();
}

QStringList carryGroup(const QString& field, const QString& basaName) {
  // Only the part after the last dot counts: "dolg.nrs" becomes NRS.
  QString f = field.section(u'.', -1).trimmed().toUpper();
  if (basaName.trimmed().compare(QLatin1String("dolg.dbf"), Qt::CaseInsensitive) == 0) return {f};
  static const QStringList requisites{QStringLiteral("ORG123"), QStringLiteral("ORG"), QStringLiteral("BORG"),
                                      QStringLiteral("KORG"),   QStringLiteral("NRS"), QStringLiteral("NOMB"),
                                      QStringLiteral("INN")};
  // Each of the seven names gives the same three fields, so a group added from ORG can be taken
  // out again from INN.
  if (requisites.contains(f)) return {QStringLiteral("NRS"), QStringLiteral("NOMB"), QStringLiteral("INN")};
  if (f == u"ND0" || f == u"DD0") return {QStringLiteral("ND0"), QStringLiteral("DD0")};
  return {f};
}

void pca() {
  Browse* b = currentBrowse();
  QString field = b ? currentColumn(*b) : rv.get().trimmed();
  // Cleared before the early return, so the override never outlives this press.
  rv = QString();
  if (field.isEmpty()) return;
  QStringList group = carryGroup(field, basa.get());
  QString joined = group.join(u',');
  // An empty list starts as a lone comma, which gives every group a comma on both sides. The
  // search below can then match whole names: ",ORG," is not found inside ",KORG,".
  QString list = pf12.get().isEmpty() ? QStringLiteral(",") : pf12.get();
  QString marked = u',' + joined + u',';
  if (list.contains(marked, Qt::CaseInsensitive)) {
    int at = list.indexOf(marked, 0, Qt::CaseInsensitive);
    // One comma is left to separate the neighbours: taking NRS,NOMB,INN out of
    // ",NRS,NOMB,INN,ND0,DD0," removes 13 characters and leaves ",ND0,DD0,".
    list.remove(at, marked.size() - 1);  // the leading comma stays
  } else {
    list += joined + u',';
  }
  pf12 = list;
  // Without a browse the change stays in `pf12` alone.
  if (b) b->model().setCarry(listed(list));
}

void breg() {
  // Both variables flip together: 0 turns the mode on, and any other value turns it off.
  g_confirm = rconfirm.get() == 0;
  rconfirm = g_confirm ? 1 : 0;
}

void procnddv() {
  Browse* b = currentBrowse();
  if (!b) return;
  int row = b->window()->currentRow();
  if (row < 0) return;
  // The record is taken before the window ends, because the picked values are all read from it.
  DbfRecord r = b->model().record(row);
  auto get = [&](const char* f) { return r.get(QString::fromLatin1(f)); };
  rdv = get("dv").date();
  rnord = get("nord").text();
  rchet = get("chet").text();
  rnbank = get("nbank").text();
  rimba = get("nbank").text() + get("im").text();
  b->window()->end(ui::key::CtrlW);  // the list's table is closed: the list ends
}

void procndd() {
  // Reads from the work area named in `rfbds`, not from the current browse.
  engine::Cursor* c = WorkAreas::session().find(rfbds.get().trimmed());
  if (!c || c->eof()) return;
  rdv = c->get(QStringLiteral("dv")).date();
  rchet = c->get(QStringLiteral("chet")).text();
  rnbank = c->get(QStringLiteral("nbank")).text();
  // Closing comes last: the selected area may be the very one the cursor `c` belongs to.
  if (!WorkAreas::session().selected().isEmpty()) WorkAreas::session().close(WorkAreas::session().selected());
}

void procind() {
  Browse* b = currentBrowse();
  if (!b) return;
  const QString indexPath = paths::resolve(dfoxus.get() + QStringLiteral("qi"));
  DbfTable& t = b->table();
  try {
    if (!rv.get().trimmed().isEmpty()) {
      const QString e = rv.get().trimmed();
      // A key given in `rv` is used as it stands, without the toggle below. It is cleared before
      // the index is built, so a failure does not leave it for the next action.
      rv = QString();
      b->orderByIndex(indexPath, QStringLiteral("qi"), e, false);
      return;
    }
    QString field = b->currentField();
    int fi = field.isEmpty() ? -1 : t.fieldIndex(field);
    if (fi < 0) return;
    const DbfField& f = t.field(fi);
    QString key;
    // `width` is the length of the key text, not always of the field: DTOS gives eight characters.
    int width = f.width;
    switch (f.type) {
      case 'D': key = QStringLiteral("DTOS(%1)").arg(f.name); width = 8; break;
      case 'N': case 'F': key = QStringLiteral("STR(%1,%2,%3)").arg(f.name).arg(f.width).arg(f.decimals); break;
      case 'C': key = f.name; break;
      // Other field types get no temporary order, and the press does nothing.
      default: return;
    }
    // Keys longer than six characters are cut to six: a character field of width 20 is ordered by
    // LEFT(name,6), one of width 6 by its whole value.
    QString prefix = width > 6 ? QStringLiteral("LEFT(%1,6)").arg(key) : key;
    // The key text itself tells a second press on the same column, which drops the order instead
    // of building it again.
    if (!b->temporaryOrder().isEmpty() && b->temporaryOrder().compare(prefix, Qt::CaseInsensitive) == 0) {
      b->dropTemporaryOrder();
      return;
    }
    b->orderByIndex(indexPath, QStringLiteral("qi"), prefix, false);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QString(), ui::Icon::Warning);
  }
}

void procdnar() {
  Browse* b = currentBrowse();
  if (!b) return;
  uint32_t recno = b->currentRecno();
  // The record count marks the last physical row of the table, which need not be the last one
  // shown under a filter or an order. Record 0 is excluded so that an empty table, where both
  // numbers are 0, does not append here.
  if (recno != 0 && recno == b->table().recordCount())
    b->window()->appendRow();
  else
    b->window()->next();
}

QString repvarText(const Value& v) {
  if (v.isNumber()) return v.number().toString(2);
  // An invalid date shows as an empty date mask.
  if (v.isDate()) return v.date().isValid() ? v.date().toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("  /  /    ");
  if (v.isLogical()) return v.logical() ? QStringLiteral(".T.") : QStringLiteral(".F.");
  return v.text();
}

int repvar() {
  Browse* b = currentBrowse();
  if (!b) return 0;
  int row = b->window()->currentRow();
  QString field = b->currentField();
  if (row < 0 || field.isEmpty() || field.compare(QLatin1String("ORG123"), Qt::CaseInsensitive) == 0) return 0;
  DbfTable& t = b->table();
  int fi = t.fieldIndex(field);
  if (fi < 0) return 0;
  const Value value = b->model().record(row).get(fi);
  if (!ui::interaction().confirm(QStringLiteral("Будет выполнена замена значений всех строк текущей колонки на ") + repvarText(value),
                                QStringLiteral("Выполнить замену?"), false))
    return 0;
  // For this table the right is checked after the question, so a user without it can answer Yes
  // and still get 0.
  const bool postings = b->tableName().compare(QLatin1String("td01"), Qt::CaseInsensitive) == 0;
  if (postings && !roles::adminSession(grparol.get())) {
    ui::interaction().message(QStringLiteral("Нарушение права доступа."), QStringLiteral("Выполнить замену?"), ui::Icon::Warning);
    return 0;
  }
  // The rows are listed before anything is written: the filled column may be the one the filter
  // tests, and writing during the walk could change which rows pass.
  std::vector<uint32_t> recnos;
  b->model().forEachRow([&](int, const DbfRecord& r) {
    recnos.push_back(r.recno());
    return true;
  });
  // Every row or none: one transaction under the file lock, so no other workstation writes
  // a row of the table meanwhile (one that holds a row locked makes the fill wait, then refuse).
  try {
    writeUnderFileLock(t, [&] {
      for (uint32_t recno : recnos) {
        // Each row is read again under the lock, so only this column is replaced and newer values
        // in the others survive.
        DbfRecord r = t.read(recno);
        r.set(fi, value);
        t.write(r);
      }
    });
  } catch (const Error& e) {
    b->model().invalidate();
    ui::interaction().message(e.text() + QStringLiteral("\nЗамена не выполнена."), QStringLiteral("Выполнить замену?"),
                              ui::Icon::Warning);
    return 0;
  }
  b->model().invalidate();
  return static_cast<int>(recnos.size());
}

bool BRW_CUSTOM::MY_DBLCLICK() {
  if (Browse* b = currentBrowse()) b->window()->end(ui::key::CtrlW);
  // Reports the key as handled even when no browse is open.
  return true;
}

std::vector<MenuCommand> menvs() {
  // The returned function keeps the bare pointer, so `instance` must be a string literal or other
  // text that outlives the menu.
  auto press = [](const char* instance) {
    return [instance] {
      if (bcbrwtoolbar* bar = brotlbBar()) bar->press(QString::fromLatin1(instance));
    };
  };
  return {
      {QStringLiteral("Фильтр по колонке (Alt-F1)"), [press] {
         if (brotlbBar()) press("bcfilterbutton1")();
         else brw::filter();
       }},
      {QStringLiteral("Отменить фильтр (Alt-F3)"), [] {
         if (Browse* b = currentBrowse()) {
           keepFilter({});
           b->setFilter({});
         }
       }},
      {QStringLiteral("Сумма по колонке (Alt-S)"), [] { sumButton(); }},
      {QStringLiteral("Переносить колонку в новые строки (F12)"), [] { pca(); }},
      {QStringLiteral("Заменить значения колонки"), [] { repvar(); }},
      {QStringLiteral("Временная сортировка по колонке"), [] { procind(); }},
  };
}

void menvsp(const QString& menu) {
  Browse* b = currentBrowse();
  if (!b || menu.trimmed().compare(QLatin1String("menvs"), Qt::CaseInsensitive) != 0) return;
  QMenu m(b->window());
  m.setObjectName(QStringLiteral("menvsp"));
  m.setTitle(QStringLiteral("Выбор стрелки,Enter"));
  std::vector<MenuCommand> commands = menvs();
  for (const MenuCommand& c : commands) m.addAction(c.caption, c.run);
  // The chosen command runs inside exec and may change `entmou`, so its value is put back
  // afterwards. `rv` is cleared so that a column named for the menu does not reach a later action.
  const QString keptEntmou = entmou.get();
  m.exec(QCursor::pos());
  entmou = keptEntmou;
  rv = QString();
}

void bindBrowseKeys(Browse& b, bool psumOnAltS) {
  ui::KeyBindings& k = b.window()->keys();
  // Removes every earlier binding of the key first, so calling bindBrowseKeys again on a window
  // replaces its commands instead of stacking them.
  auto rebind = [&k](const QKeySequence& key, ui::Command c) {
    while (k.isBound(key)) k.unbind(key);
    k.bind(key, std::move(c));
  };
  rebind(QKeySequence(Qt::ALT | Qt::Key_F1), [] {
    // The bar is looked up at the press, not at binding time, so it may appear or go while the
    // window is open.
    if (bcbrwtoolbar* bar = brotlbBar()) bar->press(QStringLiteral("bcfilterbutton1"));
    else brw::filter();
  });
  if (psumOnAltS)
    rebind(QKeySequence(Qt::ALT | Qt::Key_S), [] { psum(); });
  else
    rebind(QKeySequence(Qt::ALT | Qt::Key_S), [] {
      if (bcbrwtoolbar* bar = brotlbBar()) bar->press(QStringLiteral("bcaltsbutton1"));
      else sumButton();
    });
  rebind(QKeySequence(Qt::ALT | Qt::Key_F3), [] {
    // Acts on the browse current at the press, which need not be the `b` the keys were bound for.
    if (Browse* cur = currentBrowse()) {
      keepFilter({});
      cur->setFilter({});
    }
  });
  rebind(QKeySequence(Qt::Key_F12), [] { pca(); });
  rebind(QKeySequence(Qt::CTRL | Qt::Key_F), [] { brw::find(); });
}

}  // namespace orve::shell
