// The append step of the classifier's edit cycle: the append copy `qe`, its browse "klasap"
// with the checks of the codes it refers to, and the taking of its rows into the classifier.
//
// Each row taken is written at once under the append lock (an insertion) or its record lock (a
// recall), so another workstation sees it at its next redisplay; the duplicate check looks at
// the classifier as this workstation sees it at that moment.
#include <QFileInfo>
#include <map>
#include <memory>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "refdata/editstate.h"
#include "refdata/frmbrw.h"
#include "refdata/klasedit.h"
#include "refdata/klassif.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/state.h"

namespace orve::refdata {

using namespace orve::shell;

namespace {

constexpr int kF1 = 28;

// A check of the append browse: the field, the tables it holds for (`only`) or not (`except`),
// and the classifier and field the value must stand in, or the values it may take.
struct AppendRule {
  const char* field;
  const char* only;    // nullptr: every table but `except`
  const char* except;  // nullptr: none
  const char* table;   // the classifier holding the codes; nullptr: `values`
  const char* key;
  const char* values;  // comma-separated
  const char* message;
};

constexpr const char* kNotInClassifier = "Нет в классиф.Нажмите F1.";

const AppendRule kRules[] = {
    {"NOMB", nullptr, "BSPBANK", "bspbank", "nomb", nullptr, kNotInClassifier},
    {"RASD", "BSPORG1", nullptr, "tsp1n", "rasd", nullptr, kNotInClassifier},
    {"PRD", "TSP4", nullptr, nullptr, nullptr, "1,2,3", "1,2,3, "},
    {"PRK", "TSP4", nullptr, nullptr, nullptr, "1,2,3", "1,2,3, "},
    {"CSTV", nullptr, "TSP13", "tsp13", "cstv", nullptr, kNotInClassifier},
    {"CST", nullptr, "TSP12", "tsp12", "cst", nullptr, kNotInClassifier},
    {"KRN", nullptr, "TSP2", "tsp2", "krn", nullptr, kNotInClassifier},
};

const AppendRule* ruleOf(const QString& table, const QString& field) {
  const QString t = table.trimmed().toUpper(), f = field.trimmed().toUpper();
  for (const AppendRule& r : kRules) {
    if (f != QLatin1String(r.field)) continue;
    if (r.only && t != QLatin1String(r.only)) continue;
    if (r.except && t == QLatin1String(r.except)) continue;
    return &r;
  }
  return nullptr;
}

// The classifiers the checks read, opened shared with their tag while the append step runs
// (the work area of the session when it has one open).
class RuleTables {
 public:
  engine::Cursor* cursor(const QString& name) {
    if (engine::Cursor* c = WorkAreas::session().find(name)) return c;
    auto it = own_.find(name);
    if (it != own_.end()) return it->second.get();
    std::unique_ptr<engine::Cursor> c;
    try {
      auto container = engine::Container::open(paths::resolve(basebdg.get()), OpenMode::Shared);
      if (container->hasTable(name)) c = container->openTable(name, OpenMode::Shared);
      if (c && c->tags().find(name)) c->setOrder(name);
    } catch (const Error&) {
      c.reset();
    }
    return (own_[name] = std::move(c)).get();
  }
  void release() { own_.clear(); }

 private:
  std::map<QString, std::unique_ptr<engine::Cursor>> own_;
};

RuleTables& ruleTables() {
  static RuleTables t;
  return t;
}

bool standsIn(engine::Cursor& c, const QString& field, const QString& value) {
  const int fi = c.table().fieldIndex(field);
  if (fi < 0) return false;
  if (c.seek(Value(value)) && c.get(fi).text().trimmed() == value) return true;
  // Without the tag, or past a longer code of the same beginning: every row.
  bool found = false;
  c.table().scan([&](const DbfRecord& r) {
    found = !r.deleted() && r.get(fi).text().trimmed() == value;
    return !found;
  });
  return found;
}

// The states of the tool bar's buttons the step changes, given back afterwards.
struct BarStates {
  std::vector<std::tuple<QString, bool, bool>> kept;
  void keep(bcbrwtoolbar* bar, std::initializer_list<const char*> names) {
    if (!bar) return;
    for (const char* n : names) {
      const QString i = QString::fromLatin1(n);
      kept.emplace_back(i, bar->isShown(i), bar->isEnabled(i));
    }
  }
  void restore(bcbrwtoolbar* bar) const {
    if (!bar) return;
    for (const auto& [i, shown, enabled] : kept) {
      bar->show(i, shown);
      bar->enable(i, enabled);
    }
  }
};

bool carried(const QStringList& carry, const QString& field) {
  for (const QString& c : carry)
    if (c.compare(field, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// 3. qe: the current row with the carried fields kept and every other text, number and date
// blank (logical and memo fields keep their values); one blank row when there is no row.
engine::Cursor& makeQe(DbfTable& t, uint32_t from, const QStringList& carry) {
  edit::dropWorkTable(QStringLiteral("e"));
  const QString stored = edit::workPath(QStringLiteral("e"));
  VarStore::global().set(QStringLiteral("qqe"), Value(stored));
  {
    auto qe = DbfTable::create(paths::resolve(stored), t.fields());
    DbfRecord row = qe->blank();
    if (from && from <= t.recordCount()) {
      const DbfRecord src = t.read(from);
      for (int i = 0; i < t.fieldCount(); ++i) {
        const DbfField& f = t.field(i);
        const bool blanked = (f.type == 'C' || f.type == 'N' || f.type == 'F' || f.type == 'D') && !carried(carry, f.name);
        if (!blanked) row.set(i, src.get(i));
      }
    }
    qe->append(row);
  }
  engine::Cursor& c = WorkAreas::session().open(workTableBase(QStringLiteral("e")), paths::resolve(stored), OpenMode::Exclusive);
  c.setShowDeleted(true);
  return c;
}

// The first classifier row with `key`, marked deleted or not; 0 when none.
uint32_t rowWithKey(DbfTable& t, const QString& key) {
  uint32_t found = 0;
  t.scan([&](const DbfRecord& r) {
    if (edit::keyOf(t, r) == key) found = r.recno();
    return found == 0;
  });
  return found;
}

// The rows of qe into the classifier; returns the last key taken (empty: none). Rows of
// qe not taken are marked deleted there, so that qe holds what the step added.
QString takeRows(Browse& b, engine::Cursor& qe) {
  DbfTable& t = b.table();
  DbfTable& q = qe.table();
  const QString stamp = klientStamp();
  const int klient = q.fieldIndex(QStringLiteral("klient"));
  engine::Cursor* copy = nullptr;
  {
    const QString second = QStringLiteral("c") + basa.get().trimmed().toLower();
    engine::Cursor* c = WorkAreas::session().find(second);
    if (c && QFileInfo(c->table().path()).canonicalFilePath() != QFileInfo(t.path()).canonicalFilePath()) copy = c;
  }
  QString last;
  for (uint32_t n = 1; n <= q.recordCount(); ++n) {
    DbfRecord row = q.read(n);
    if (klient >= 0) {
      row.set(klient, Value(stamp));
      q.write(row);
    }
    bool taken = false;
    const QString key = row.deleted() ? QString() : edit::keyOf(q, row);
    if (!key.trimmed().isEmpty()) {
      try {
        if (const uint32_t at = rowWithKey(t, key)) {
          ui::interaction().wait(QStringLiteral("Строка есть в классификаторе. Ключ ") + key, 0.5, true);
          if (t.isDeleted(at)) {
            writeUnderRowLock(b, at, [&] { t.setDeleted(at, false); });
            taken = true;
          }
        } else {
          auto insert = [&](DbfTable& into) {
            DbfRecord rec = into.blank();
            for (int i = 0; i < q.fieldCount(); ++i)
              if (into.fieldIndex(q.field(i).name) >= 0) rec.set(q.field(i).name, row.get(i));
            return into.append(rec);
          };
          // The classifier and its second copy take the row together or not at all.
          if (copy)
            inTransaction([&] {
              insert(t);
              insert(copy->table());
            });
          else
            insert(t);
          taken = true;
        }
      } catch (const Error& e) {
        ui::interaction().message(e.text(), QStringLiteral("Ошибка!"), ui::Icon::Critical);
      }
    }
    if (taken)
      last = key;
    else if (!row.deleted())
      q.setDeleted(n, true);
  }
  return last;
}

}  // namespace

QString appendCheck(const QString& table, const QString& field, const QString& valueIn) {
  const QString value = valueIn.trimmed();
  if (value.isEmpty() || ui::lastKey() == kF1) return QString();
  const AppendRule* r = ruleOf(table, field);
  if (!r) return QString();
  if (!r->table) {
    for (const QString& v : QString::fromLatin1(r->values).split(u','))
      if (v == value) return QString();
    return QString::fromUtf8(r->message);
  }
  engine::Cursor* c = ruleTables().cursor(QString::fromLatin1(r->table));
  if (!c || standsIn(*c, QString::fromLatin1(r->key), value)) return QString();
  return QString::fromUtf8(r->message);
}

void bcappebutton() {
  if (mgrbrw.get().trimmed().compare(u"klassif", Qt::CaseInsensitive) != 0) return;
  Browse* bp = currentBrowse();
  if (!bp || !bp->window() || bp->model().readOnly()) return;
  Browse& b = *bp;
  ui::BrowseWindow& w = *b.window();
  const QString table = basa.get().trimmed().toUpper();
  // The row under correction is put aside for the time of the step.
  const int savedRzap = rzap.get();
  const QString savedKey = polerzap.get();
  rzap = 0;
  polerzap = QString();
  auto restoreGuard = [&] {
    rzap = savedRzap;
    polerzap = savedKey;
  };
  // No filter.
  if (!b.filter().empty()) {
    b.setFilter({});
    b.goTop();
  }
  // The copy.
  const QStringList carry = pf12.get().split(u',', Qt::SkipEmptyParts);
  engine::Cursor* qe = nullptr;
  try {
    qe = &makeQe(b.table(), b.currentRecno(), carry);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка!"), ui::Icon::Critical);
    restoreGuard();
    return;
  }
  // The columns with their checks.
  std::vector<ui::BrowseColumn> columns = klassifColumns(table, qe->table());
  for (ui::BrowseColumn& c : columns) {
    c.readOnly = false;
    if (c.field.isEmpty() || c.header.isEmpty() || !ruleOf(table, c.field)) continue;
    c.validate = [table, field = c.field](const Value& v, const DbfRecord&) { return appendCheck(table, field, v.text()); };
    c.errorTitle = QStringLiteral("Ошибка!");
    c.errorStop = true;
    c.keepEditing = true;
  }
  // The tool bar.
  bcbrwtoolbar* bar = b.toolBar();
  BarStates states;
  states.keep(bar, {"bcctrlwbutton1", "bcctrlybutton1", "bceditbutton1", "bcappebutton1", "bcsavebutton1"});
  if (bar) {
    bar->show(QStringLiteral("bcctrlwbutton1"));
    bar->enable(QStringLiteral("bcctrlwbutton1"));
    bar->show(QStringLiteral("bcctrlybutton1"));
    bar->enable(QStringLiteral("bcctrlybutton1"));
    bar->enable(QStringLiteral("bceditbutton1"), false);
    bar->hide(QStringLiteral("bcappebutton1"));
    bar->hide(QStringLiteral("bcsavebutton1"));
  }
  // The append browse. The bank case of the lookup lets the checks' tables go first.
  apre1() = [] { ruleTables().release(); };
  apre10() = nullptr;
  mgrbrw = QStringLiteral("klasap");
  vixod = 1000;
  int endKey = ui::key::Esc;
  {
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("klasap");
    spec.title = QStringLiteral("РЕЖИМ ДОБАВЛЕНИЯ ЗАПИСЕЙ. Выбрать -Ctrl-W. Отказаться -Esc.");
    spec.columns = columns;
    spec.showDeleted = true;
    spec.readOnly = false;
    spec.allowAppend = true;
    spec.carry = carry;
    spec.onOpened = [](ui::BrowseWindow& aw) {
      if (edit::nestedOpened()) edit::nestedOpened()(aw);
    };
    spec.onRightClick = [](ui::BrowseWindow&, int) { frmbrw(); };
    armPalit();
    ui::BrowseWindow aw(qe->table(), spec);
    ui::KeyBindings& k = aw.keys();
    k.bind(QKeySequence(Qt::CTRL | Qt::Key_N), [&aw] { aw.appendRow(); });
    k.bind(QKeySequence(Qt::CTRL | Qt::Key_Left), [&aw] { aw.end(ui::key::Esc); });
    k.bind(QKeySequence(Qt::Key_F1), frmbrw);
    // Ctrl+T: every row marked deleted, or all recalled when the current one is marked.
    k.bind(QKeySequence(Qt::CTRL | Qt::Key_T), [&aw] {
      const int row = aw.currentRow();
      if (row < 0) return;
      const bool recall = aw.model().isDeleted(row);
      for (int r = 0; r < aw.model().rowCount(); ++r) aw.model().setDeleted(r, !recall);
      aw.model().invalidate();
    });
    armBrowse(aw, bar, qe, false);
    edit::runNested(aw);
    endKey = aw.ended() ? aw.endKey() : ui::key::Esc;
  }
  // Back in the cycle.
  states.restore(bar);
  edit::cycleButtons(bar);
  mgrbrw = QStringLiteral("klassif");
  edit::reselect();
  ruleTables().release();
  apre1() = nullptr;
  if (endKey == ui::key::Esc) {
    edit::dropWorkTable(QStringLiteral("e"));
    restoreGuard();
    w.model().invalidate();
    return;
  }
  // The rows into the classifier.
  const QString last = takeRows(b, *qe);
  w.model().reload();
  if (b.temporaryOrder().isEmpty()) b.orderByTag(tb.get().trimmed());
  b.goTop();
  uint32_t at = 0;
  if (!last.isEmpty())
    w.model().forEachRow([&](int, const DbfRecord& r) {
      if (edit::keyOf(b.table(), r) == last) at = r.recno();
      return at == 0;
    });
  if (at) {
    rzap = static_cast<int>(at);
    polerzap = last;
    b.goRecno(at);
  } else {
    restoreGuard();
  }
  edit::cycleButtons(bar);
  klassifColours(b);
  w.model().invalidate();
}

}  // namespace orve::refdata
