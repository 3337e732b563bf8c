#include "refdata/mprbrw.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QSettings>
#include <QTime>
#include <QTimer>
#include <memory>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/engine/keyexpr.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/klasedit.h"
#include "refdata/klassif.h"
#include "refdata/structedit.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/decorator.h"
#include "shell/brwtoolbar.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::refdata {

using namespace orve::shell;

namespace {

// The platform's codes of the keys read from the register before the call.
constexpr int kCtrlQ = 17;
constexpr int kCtrlR = 18;
constexpr int kRefreshMs = 40000;

// The browse now open: what its key routines need beyond the kit's current browse.
struct Session {
  QString table;        // upper case
  QString alias;        // the work area
  bool picker = false;
  bool isklCaptioned = false;
  QPointer<ui::BrowseWindow> window;
  uint32_t records = 0;  // the table's records when the browse last took its rows
};
Session* g_session = nullptr;

ui::MainWindow* mainWindow() { return ui::programWindow(); }

bool editingRole() { return klnomo.get().trimmed().isEmpty(); }

// Closes and erases the work table q40 (the kit's Excel work table).
void eraseQ40() {
  const QString base = workTableBase(QStringLiteral("40"));
  WorkAreas::session().close(base);
  if (dfoxus.get().trimmed().isEmpty()) return;
  const QString dir = paths::resolve(dfoxus.get());
  for (const char* ext : {".dbf", ".fpt", ".otx", ".olg", ".cdx"}) QFile::remove(QDir(dir).filePath(base + QLatin1String(ext)));
}

// Opens a classifier from the container; the shell's message names the table when it cannot.
engine::Cursor* openFromContainer(const QString& table) {
  try {
    auto c = engine::Container::open(paths::resolve(basebdg.get()), OpenMode::Shared);
    if (!c->hasTable(table.toLower())) throw Error(QStringLiteral("Нет таблицы %1 в базе данных").arg(table.toLower()), c->path());
    const QString path = c->tablePath(table.toLower());
    return &WorkAreas::session().open(table.toLower(), path, OpenMode::Shared);
  } catch (const Error& e) {
    ui::interaction().message(QStringLiteral("Не удалось открыть таблицу %1.\n").arg(table.toLower()) + e.text(),
                              QStringLiteral("Ошибка"), ui::Icon::Critical);
    return nullptr;
  }
}

// Ctrl+R by the administrator: the table reopened exclusively and its structure edited; when
// another workstation holds it, it is reopened shared and no editor is shown.
engine::Cursor* structureStep(const QString& table, const QString& alias) {
  engine::Cursor* c = WorkAreas::session().find(alias);
  const QString path = c->table().path();
  WorkAreas::session().close(alias);
  try {
    auto container = engine::Container::open(paths::resolve(basebdg.get()), OpenMode::Shared);
    std::vector<engine::TagDef> tags = container->tagsOf(table.toLower());
    std::vector<DbfField> fields;
    {
      auto probe = DbfTable::open(path, OpenMode::Exclusive);
      fields = probe->fields();
    }
    if (auto edited = structureEditor()(table, fields)) {
      const QString problem = checkStructure(*edited);
      if (!problem.isEmpty())
        ui::interaction().message(problem, QStringLiteral("Структура таблицы"), ui::Icon::Warning);
      else
        applyStructure(path, *edited, tags);
    }
  } catch (const FileInUse&) {
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Структура таблицы"), ui::Icon::Warning);
  }
  return &WorkAreas::session().open(alias, path, OpenMode::Shared);
}

// The value of the key expression on a row, as text.
QString keyText(const engine::KeyExpr& key, const DbfRecord& r) { return decode(CodePage::Cp1251, key.key(r)); }

ui::BrowseWindow* window() { return g_session ? g_session->window.data() : nullptr; }

// The record tool bar of the classifier browse.
bcbrwtoolbar* makeBar(ui::MainWindow* main, const QString& table, bool picker) {
  auto* bar = new bcbrwtoolbar(main);
  for (const char* n : {"bcfilterbutton1", "bceditbutton1", "bcvosvratbutton1"}) bar->show(QString::fromLatin1(n));
  for (const char* n : {"bcdelebutton1", "bcvosvratbutton1", "bcappebutton1"}) bar->enable(QString::fromLatin1(n), false);
  bar->hide(QStringLiteral("bcprintbutton1"));
  bar->show(QStringLiteral("bcctrlwbutton1"), picker);
  bar->show(QStringLiteral("bcaltsbutton1"), table == u"TSP2N" || table == u"SDOPKOD");
  if (!editingRole())
    for (const char* n : {"bcfilterbutton1", "bceditbutton1", "bcdelebutton1", "bcvosvratbutton1", "bcappebutton1"})
      bar->hide(QString::fromLatin1(n));
  return bar;
}

}  // namespace

KlassifHooks& klassifHooks() {
  static KlassifHooks h;
  return h;
}

void mprbrw(const QString& star) {
  eraseQ40();
  Q_UNUSED(star);
  ui::interaction().wait(QStringLiteral("Загрузка параметров сеанса..."), 0.5, true);
  if (ui::MainWindow* main = mainWindow()) delete new bcbrwtoolbar(main);
}

void mprbrwCommand(const CommandArgs& a) {
  if (a.size() >= 3)
    mprbrw(a[0].text().trimmed(), a[1].text().trimmed(), a[2].text());
  else
    mprbrw(a.empty() ? QStringLiteral("*") : a[0].text());
}

void mprbrw(const QString& tableIn, const QString& keyIn, const QString& titleIn) {
  const int keyBefore = ui::lastKey();
  // The work table q40 and any tool bar left by an earlier browse; the observer's restriction.
  eraseQ40();
  if (bcbrwtoolbar* old = brotlbBar()) delete old;
  if (roles::beginsObserver(grparol.get())) klnomo = QStringLiteral("nomo");
  // Writable in place.
  rtop = keyBefore == kCtrlQ && editingRole() ? 99 : 0;
  // The mode.
  const bool picker = blokirovka.get() == 1;
  l_vib = picker ? 1 : 0;
  if (!picker) {
    v_usl() = BrowseOptions{};
    shell::v_usl = QString();
  }
  blokirovka = 1;
  pf12 = QStringLiteral(",");
  // Names.
  const QString table = tableIn.trimmed().toUpper();
  basa = table;
  rbasa = table.toLower();
  if (table == u"SDOPKOD" && klassifHooks().sdopkodOffer) klassifHooks().sdopkodOffer();
  auto finishMenu = [&] {
    if (!picker) blokirovka = 0;
    mgrbrw = QString();
  };
  // The table: the caller's work area, else opened from the container.
  const QString alias = table.toLower();
  engine::Cursor* cursor = WorkAreas::session().find(alias);
  const bool opened = cursor == nullptr;
  if (!cursor) cursor = openFromContainer(table);
  if (!cursor) {
    finishMenu();
    ui::setLastKey(ui::key::Esc);
    return;
  }
  // 17 (before the browse is made: the table is reopened). The structure editor.
  if (keyBefore == kCtrlR && roles::beginsAdmin(grparol.get())) cursor = structureStep(table, alias);
  WorkAreas::session().select(alias);
  const QString tag = orderTag(table, static_cast<int>(cursor->tags().tags().size()));
  tb = tag;
  if (opened) {
    // A table of our own opening starts on its first row in the browse's order.
    cursor->setOrder(tag);
    cursor->goTop();
  }
  // Key and fields.
  pole = browseKey(table, keyIn, cursor->table());
  const QString title = klassifTitle(table, titleIn);
  zag = title;
  zag1 = title;
  std::vector<ui::BrowseColumn> columns = klassifColumns(table, cursor->table());
  const int iskl = cursor->table().fieldIndex(QStringLiteral("iskl"));
  Session session{table, alias, picker, iskl >= 0 && dictionaryCaption(QStringLiteral("iskl")).has_value(), {}};
  g_session = &session;

  ui::MainWindow* main = mainWindow();
  const BrowseOptions options = picker ? v_usl() : BrowseOptions{};
  // A caller that names a layout keeps the browse's column widths under that name.
  const QString own = keyBefore == '&' ? QString() : options.layout.trimmed();
  const QString layout = own.isEmpty() ? layoutName(table, picker, keyBefore, options) : own;
  if (klassifHooks().merge) klassifHooks().merge();
  if (!picker && editingRole() && table == u"TSP4" && klassifHooks().tsp4FixUps) klassifHooks().tsp4FixUps();
  mgrbrw = QStringLiteral("klassif");
  otkrdoku = QStringLiteral("ctrl+w");
  rzap = 0;
  polerzap = QStringLiteral(" ");

  uint32_t endRecno = cursor->eof() ? 0 : cursor->recno();
  bool resume = false;
  int endKey = ui::key::Esc;
  for (;;) {
    // One opening of the window (again while an edit cycle is open).
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("klassif");
    spec.title = windowTitle(QTime::currentTime(), title);
    spec.columns = columns;
    spec.showDeleted = true;
    spec.deletionMarks = true;
    spec.allowAppend = false;
    spec.readOnly = rtop.get() != 99;
    spec.filter = optionsFilter(options, cursor->table());
    spec.rowRule = [key = std::make_shared<engine::KeyExpr>(pole.get(), cursor->table())](const DbfRecord& r) -> QString {
      if (ui::lastKey() == ui::key::Esc) return QString();
      const bool otherRow = rzap.get() == 0 || static_cast<int>(r.recno()) != rzap.get();
      const bool otherKey = polerzap.get().trimmed().isEmpty() || keyText(*key, r).trimmed() != polerzap.get().trimmed();
      if (otherRow && otherKey) return QString();
      return QStringLiteral(
          "Переход невозможен. Подтвердите изменения кл. <Корректировка>  или отмените их кл. <Отмена изменений>.");
    };
    spec.rowRuleTitle = QStringLiteral("Режим корректировки.");
    if (session.isklCaptioned) spec.onRightClick = [](ui::BrowseWindow&, int) { proccoob(); };
    const uint32_t startRecno = endRecno;
    spec.onOpened = [startRecno, layout](ui::BrowseWindow& w) {
      restoreLayout(layout, w);
      if (klassifHooks().opened) klassifHooks().opened(w);
    };
    // Decorated once when it opens: headers, masks and the colours of the row under correction.
    armPalit();
    ui::BrowseWindow w(cursor->table(), spec);
    session.window = &w;
    session.records = cursor->table().recordCount();
    const QPointer<bcbrwtoolbar> bar = makeBar(main, table, picker);
    bar->dock();
    bar->buttonrefresh();
    // Whether a correction is open is read as the window ends, before the kit lets its bar go.
    bool editOpenAtEnd = false;
    QObject::connect(&w, &ui::BrowseWindow::finished, &w,
                     [&editOpenAtEnd, bar] { editOpenAtEnd = bar && bar->isEnabled(QStringLiteral("bcvosvratbutton1")); });
    armBrowse(w, bar, cursor);
    Browse* b = browseOf(&w);
    // Reopened while a correction is open: the correction goes on.
    if (b && resume) enterEditMode(*b);
    if (b) {
      b->orderByTag(tag);
      if (options.fromCurrent && startRecno) {
        std::vector<uint32_t> from;
        bool on = false;
        if (engine::Tag* t = cursor->tags().find(tag))
          for (size_t i = 0; i < t->size(); ++i) {
            on = on || t->recnoAt(i) == startRecno;
            if (on) from.push_back(t->recnoAt(i));
          }
        if (!from.empty()) w.model().setOrder(std::move(from));
      }
    }
    if (startRecno) {
      const int row = w.model().rowOf(startRecno);
      if (row >= 0) w.setCurrent(row, 0);
    }
    // Choosing: a double-click on a row chooses it as Ctrl+W does, and so does Enter on a row
    // (Enter in a cell being edited only ends the edit).
    if (picker) ui::chooseOnEnter(w, {}, true);
    // Keys of the browse.
    ui::KeyBindings& k = w.keys();
    k.bind(QKeySequence(Qt::Key_F12), klassifPca);
    k.bind(QKeySequence(Qt::CTRL | Qt::Key_N), [] {});
    k.bind(QKeySequence(Qt::CTRL | Qt::Key_T), [] {
      ui::BrowseWindow* bw = window();
      if (!bw || bw->model().readOnly() || bw->currentRow() < 0) return;
      bw->model().setDeleted(bw->currentRow(), !bw->model().isDeleted(bw->currentRow()));
    });
    if (editingRole()) {
      k.bind(QKeySequence(Qt::CTRL | Qt::Key_E), [] {
        if (bcbrwtoolbar* tb = brotlbBar()) tb->press(QStringLiteral("bceditbutton1"));
      });
      k.bind(QKeySequence(Qt::CTRL | Qt::Key_F1), proczna);
      const bool altR = (table == u"TSP2N" && dictionaryCaption(QStringLiteral("rasd"))) || (table == u"BSPORG1" && !picker);
      if (altR) k.bind(QKeySequence(Qt::ALT | Qt::Key_R), klassifAltR);
    }
    QTimer refresh(&w);
    refresh.setObjectName(QStringLiteral("klassifRefresh"));
    refresh.setInterval(kRefreshMs);
    QObject::connect(&refresh, &QTimer::timeout, [] { klassifRefresh(); });
    refresh.start();
    if (main)
      ui::runBrowse(*main, w);
    endKey = w.endKey() ? w.endKey() : ui::key::Esc;
    const int row = w.currentRow();
    endRecno = row >= 0 ? w.model().recnoAt(row) : 0;
    saveLayout(layout, w);
    refresh.stop();
    const bool editOpen = editOpenAtEnd || (bar && bar->isEnabled(QStringLiteral("bcvosvratbutton1")));
    session.window = nullptr;
    if (editOpen && main) {
      if (polerzap.get().trimmed().isEmpty() && endRecno)
        polerzap = keyText(engine::KeyExpr(pole.get(), cursor->table()), cursor->table().read(endRecno));
      ui::interaction().wait(QStringLiteral("ЗАВЕРШИТЕ КОРРЕКТИРОВКУ ! "));
      if (rzap.get() > 0) endRecno = static_cast<uint32_t>(rzap.get());
      resume = true;
      continue;
    }
    rzap = static_cast<int>(endRecno);
    break;
  }
  // Closing.
  if (klassifHooks().closing) klassifHooks().closing();
  otkrdoku = QString();
  if (bcbrwtoolbar* bar = brotlbBar()) delete bar;
  cursor->setFilter({});
  cursor->setOrder(QString());
  g_session = nullptr;
  if (picker) {
    if (endRecno) cursor->go(endRecno);
    if (opened) WorkAreas::session().close(alias);
  } else {
    WorkAreas::session().close(alias);
    blokirovka = 0;
  }
  mgrbrw = QString();
  if (main) main->refreshMenu();
  ui::setLastKey(endKey);
}

// ---- Key routines ----

void klassifPca() {
  ui::BrowseWindow* w = window();
  if (!w) return;
  const QString field = w->currentField().trimmed().toUpper();
  if (field.isEmpty()) return;
  QString list = pf12.get().isEmpty() ? QStringLiteral(",") : pf12.get();
  const QString entry = u',' + field + u',';
  if (list.contains(entry)) list.remove(list.indexOf(entry), entry.size() - 1);
  else list += field + u',';
  pf12 = list;
  w->model().setCarry(list.split(u',', Qt::SkipEmptyParts));
}

void proccoob() {
  ui::BrowseWindow* w = window();
  if (!w || !g_session) return;
  const int row = w->currentRow();
  if (row < 0) return;
  if (w->currentField().compare(QLatin1String("iskl"), Qt::CaseInsensitive) != 0) {
    if (g_session->picker) w->end(ui::key::CtrlW);
    return;
  }
  if (editingRole()) {
    const QString from = w->model().record(row).get(QStringLiteral("iskl")).text();
    if (std::optional<FlagStep> step = isklStep(g_session->table, from)) {
      engine::Cursor* c = WorkAreas::session().find(g_session->alias);
      try {
        c->go(w->model().recnoAt(row));
        c->replace(QStringLiteral("iskl"), Value(step->to));
        w->model().invalidate();
        ui::interaction().wait(step->message, 1, true);
      } catch (const Error& e) {
        ui::interaction().message(e.text(), QStringLiteral("Сообщение"), ui::Icon::Warning);
        return;
      }
    }
  }
  if (row + 1 < w->model().rowCount()) w->setCurrent(row + 1, w->currentColumn());
}

void proczna() {
  ui::BrowseWindow* w = window();
  Browse* b = currentBrowse();
  if (!w || !b || !editingRole() || b->filter().empty()) return;
  const QString field = w->currentField().trimmed().toLower();
  if (field != u"iskl" && field != u"grup") return;
  const int row = w->currentRow();
  if (row < 0) return;
  const Value value = w->model().record(row).get(field);
  if (!ui::interaction().confirm(QStringLiteral("Записать ") + value.text().trimmed() + QStringLiteral(" в отмеченные фильтром строки?"),
                                 QStringLiteral("Запись"), false))
    return;
  std::vector<uint32_t> recnos;
  w->model().forEachRow([&](int, const DbfRecord& r) {
    recnos.push_back(r.recno());
    return true;
  });
  try {
    writeRows(w->model().table(), recnos, field, value);
  } catch (const Error& e) {
    ui::interaction().message(e.text() + QStringLiteral("\nЗапись не выполнена."), QStringLiteral("Запись"), ui::Icon::Warning);
  }
  w->model().invalidate();
}

void klassifAltR() {
  ui::BrowseWindow* w = window();
  if (!w || !g_session || !editingRole()) return;
  try {
    if (g_session->table == u"TSP2N") {
      zamkodpr(w->model().table());
      // Once per opening.
      w->keys().unbind(QKeySequence(Qt::ALT | Qt::Key_R));
    } else if (g_session->table == u"BSPORG1" && !g_session->picker) {
      auto postings = DbfTable::open(paths::resolve(puth.get() + QStringLiteral("td01.dbf")), OpenMode::Shared);
      zamkorg1(w->model().table(), *postings);
    }
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Сообщение"), ui::Icon::Warning);
  }
  w->model().invalidate();
}

void klassifRefresh() {
  ui::BrowseWindow* w = window();
  if (!w) return;
  DbfTable& t = w->model().table();
  t.refresh();
  Browse* b = browseOf(w);
  // Rows other workstations appended join the browse in its order; a cell being typed into,
  // a sort of the user's or a list from the current row keep the rows they have.
  const bool typing = w->view().indexWidget(w->view().currentIndex()) != nullptr;
  if (g_session && t.recordCount() != g_session->records && b && !typing && b->temporaryOrder().isEmpty() &&
      !v_usl().fromCurrent) {
    g_session->records = t.recordCount();
    b->orderByTag(tb.get());
    return;
  }
  w->model().invalidate();
}

void registerBrowser() {
  Commands::instance().add(QStringLiteral("mprbrw"), mprbrwCommand);
  registerEditing();
}

}  // namespace orve::refdata
