// The kit's current browse, filters, temporary orders and column sums.
#include "shell/browsekit.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/expr/expr.h"
#include "platform/mem/varstore.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/picture.h"
#include "shell/brwkeys.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/rowresolver.h"
#include "shell/state.h"

namespace orve::shell {

namespace {

// Armed browses, innermost last.
std::vector<std::unique_ptr<Browse>>& armed() {
  static std::vector<std::unique_ptr<Browse>> v;
  return v;
}

std::function<void(Browse&)>& openHook() {
  static std::function<void(Browse&)> h;
  return h;
}

TableFilter& kept() {
  static TableFilter f;
  return f;
}

bool numericField(const DbfField& f) { return f.type == 'N' || f.type == 'F' || f.type == 'I' || f.type == 'Y' || f.type == 'B'; }

}  // namespace

// ---- filters ----

QString TableFilter::text() const {
  QStringList parts;
  for (const FilterClause& c : clauses) parts << (clauses.size() > 1 ? QStringLiteral("(") + c.text + QStringLiteral(")") : c.text);
  return parts.join(QStringLiteral(" .AND. "));
}

bool TableFilter::pass(const DbfRecord& r) const {
  for (const FilterClause& c : clauses)
    if (c.test && !c.test(r)) return false;
  return true;
}

bool TableFilter::hasColumn(const QString& column) const {
  for (const FilterClause& c : clauses)
    if (!c.column.isEmpty() && c.column.compare(column, Qt::CaseInsensitive) == 0) return true;
  return false;
}

TableFilter TableFilter::replaced(const QString& column, FilterClause c) const {
  TableFilter out = *this;
  for (FilterClause& old : out.clauses)
    if (!old.column.isEmpty() && old.column.compare(column, Qt::CaseInsensitive) == 0) {
      old = std::move(c);
      return out;
    }
  out.clauses.push_back(std::move(c));
  return out;
}

TableFilter TableFilter::condition(const QString& text, const DbfTable& table) {
  TableFilter f;
  if (text.trimmed().isEmpty()) return f;
  QString alias = QFileInfo(table.path()).completeBaseName().toLower();
  const DbfTable* t = &table;
  auto node = std::make_shared<std::shared_ptr<const expr::Node>>();
  QString condition = text.trimmed();
  f.clauses.push_back({QString(), condition, [t, alias, node, condition](const DbfRecord& r) {
                         if (!*node) *node = expr::compile(condition);
                         RowResolver row(*t, alias);
                         row.setRecord(&r);
                         expr::ChainResolver chain{&row, &VarStore::global().resolver()};
                         return expr::condition(**node, chain);
                       }});
  return f;
}

TableFilter filterOfText(const QString& text, const DbfTable& table) {
  if (text.trimmed().isEmpty()) return {};
  if (text == kept().text()) return kept();
  return TableFilter::condition(text, table);
}

void keepFilter(const TableFilter& f) {
  kept() = f;
  rfilst = f.text();
}

// ---- the browse ----

Browse::Browse(ui::BrowseWindow& window, engine::Cursor* cursor) : window_(&window), cursor_(cursor) {
  column_ = std::max(0, window.currentColumn());
  // The browse's writes take their record locks through the work area's cursor, so a row the
  // program holds already is written under that lock and keeps it.
  if (cursor != nullptr && &cursor->table() == &window.model().table())
    window.model().setRowLocker({[cursor](uint32_t recno, bool* took) {
                                   *took = !cursor->isLocked(recno);
                                   return !*took || cursor->rlock(recno);
                                 },
                                 [cursor](uint32_t recno) { cursor->unlock(recno); }});
  QObject::connect(window.view().selectionModel(), &QItemSelectionModel::currentChanged, &window,
                   [this](const QModelIndex& now, const QModelIndex&) {
                     if (now.isValid()) column_ = now.column();
                   });
}

int Browse::activeColumn() const {
  int c = window_->currentColumn();
  return c >= 0 ? c : (column_ < model().columnCount() ? column_ : -1);
}

void Browse::goTop() {
  if (model().rowCount() > 0) window_->setCurrent(0, std::max(0, activeColumn()));
}

Browse::~Browse() {
  if (ownsBar_ && bar_) bar_->deleteLater();
}

bcbrwtoolbar* Browse::toolBar() const { return bar_; }

QString Browse::tableName() const { return QFileInfo(table().path()).completeBaseName(); }

engine::TagSet& Browse::tags() {
  if (cursor_ && &cursor_->table() == &table()) return cursor_->tags();
  if (!ownTags_) ownTags_ = std::make_unique<engine::TagSet>(table());
  return *ownTags_;
}

bool Browse::setFilter(const TableFilter& f) {
  auto failed = std::make_shared<bool>(false);
  if (f.empty()) {
    model().setFilter(nullptr);
  } else {
    model().setFilter([f, failed](const DbfRecord& r) {
      try {
        return f.pass(r);
      } catch (const std::exception&) {
        *failed = true;
        return false;
      }
    });
  }
  bool ok = !*failed;
  filter_ = ok ? f : TableFilter();
  if (!ok) model().setFilter(nullptr);
  goTop();
  if (bar_) bar_->buttonrefresh();
  return ok;
}

uint32_t Browse::currentRecno() const { return model().recnoAt(window_->currentRow()); }

void Browse::goRecno(uint32_t recno) {
  int row = model().rowOf(recno);
  if (row >= 0) window_->setCurrent(row, std::max(0, activeColumn()));
}

QString Browse::currentField() const {
  int c = activeColumn();
  return c < 0 ? QString() : model().column(c).field;
}

void Browse::applyOrder(std::optional<std::vector<uint32_t>> recnos) {
  uint32_t at = currentRecno();
  model().setOrder(std::move(recnos));
  if (at && model().rowOf(at) >= 0) {
    goRecno(at);
  } else {
    goTop();
  }
  if (bar_) bar_->buttonrefresh();
}

void Browse::orderByTag(const QString& tag) {
  temporary_.clear();
  if (tag.trimmed().isEmpty()) {
    applyOrder(std::nullopt);
    return;
  }
  engine::TagSet& ts = tags();
  ts.sync();
  engine::Tag* t = ts.find(tag.trimmed());
  if (!t) {
    applyOrder(std::nullopt);
    return;
  }
  std::vector<uint32_t> recnos;
  recnos.reserve(t->size());
  for (size_t i = 0; i < t->size(); ++i) recnos.push_back(t->recnoAt(i));
  applyOrder(std::move(recnos));
}

void Browse::orderByIndex(const QString& indexPath, const QString& tagName, const QString& expression, bool descending) {
  QFile::remove(indexPath);
  engine::TagDef def;
  def.name = tagName;
  def.expression = expression;
  def.descending = descending;
  std::shared_ptr<engine::Tag> t = engine::IndexFile::create(table(), indexPath, def);
  std::vector<uint32_t> recnos;
  recnos.reserve(t->size());
  for (size_t i = 0; i < t->size(); ++i) recnos.push_back(t->recnoAt(i));
  if (descending) std::reverse(recnos.begin(), recnos.end());
  applyOrder(std::move(recnos));
  temporary_ = expression;
}

void Browse::dropTemporaryOrder() { orderByTag(tb.get()); }

bool showReadOnly(ui::MainWindow& main, DbfTable& table, ui::BrowseSpec spec) {
  spec.readOnly = true;
  spec.allowAppend = false;
  ui::setLastKey(0);
  {
    ui::BrowseWindow w(table, spec);
    armBrowse(w);
    ui::runBrowse(main, w);
  }
  return ui::lastKey() != ui::key::Esc;
}

void armBrowse(ui::BrowseWindow& window, bcbrwtoolbar* bar, engine::Cursor* cursor, bool releaseBar) {
  auto b = std::make_unique<Browse>(window, cursor);
  b->bar_ = bar;
  b->ownsBar_ = bar && releaseBar;
  Browse* raw = b.get();
  armed().push_back(std::move(b));
  bindBrowseKeys(*raw);
  auto leave = [raw] {
    auto& v = armed();
    for (auto it = v.begin(); it != v.end(); ++it)
      if (it->get() == raw) {
        v.erase(it);
        break;
      }
  };
  QObject::connect(&window, &ui::BrowseWindow::finished, &window, leave);
  QObject::connect(&window, &QObject::destroyed, [leave] { leave(); });
  if (bar) {
    QObject::connect(&window, &ui::BrowseWindow::currentRowChanged, bar, [bar] { bar->buttonrefresh(); });
    bar->buttonrefresh();
    bar->spinnerRefresh();
  }
  QPointer<ui::BrowseWindow> w(&window);
  auto opened = [w] {
    Browse* b = w ? browseOf(w) : nullptr;
    if (b && openHook()) openHook()(*b);
  };
  if (window.isOpened())
    QTimer::singleShot(0, &window, opened);
  else
    QObject::connect(&window, &ui::BrowseWindow::opened, &window, opened, Qt::SingleShotConnection);
}

void setOpenHook(std::function<void(Browse&)> hook) { openHook() = std::move(hook); }

void writeUnderRowLock(Browse& b, uint32_t recno, const std::function<void()>& write) {
  engine::Cursor* c = b.cursor() && &b.cursor()->table() == &b.table() ? b.cursor() : nullptr;
  const bool take = c && b.table().mode() != OpenMode::Exclusive && !c->isLocked(recno);
  if (take && !c->rlock(recno)) throw Error(QStringLiteral("Запись занята другим пользователем."), b.table().path());
  try {
    write();
  } catch (...) {
    if (take) c->unlock(recno);
    throw;
  }
  if (take) c->unlock(recno);
}

Browse* browseNamed(const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty()) return nullptr;
  auto& v = armed();
  for (auto it = v.rbegin(); it != v.rend(); ++it)
    if ((*it)->window() && (*it)->window()->objectName().trimmed().compare(n, Qt::CaseInsensitive) == 0) return it->get();
  return nullptr;
}

Browse* currentBrowse() {
  auto& v = armed();
  while (!v.empty() && !v.back()->window()) v.pop_back();
  return v.empty() ? nullptr : v.back().get();
}

Browse* browseOf(const ui::BrowseWindow* window) {
  for (auto& b : armed())
    if (b->window() == window) return b.get();
  return nullptr;
}

// ---- sums ----

QString sumText(const Decimal& total) {
  QString t = ui::formatNumber(total, kSumPicture);
  return t.rightJustified(kSumPicture.size(), u' ');
}

std::optional<Decimal> columnSum(const Browse& b, const QString& field, const QString& condition, bool countDeleted) {
  const DbfTable& t = b.table();
  QString name = field.section(u'.', -1).trimmed();
  int fi = t.fieldIndex(name);
  if (fi < 0 || !numericField(t.field(fi))) return std::nullopt;
  TableFilter extra = TableFilter::condition(condition, t);
  Decimal total;
  b.model().forEachRow([&](int, const DbfRecord& r) {
    if (r.deleted() && !countDeleted) return true;
    if (!extra.pass(r)) return true;
    total += r.get(fi).number();
    return true;
  });
  return total;
}

namespace {

// The column being summed: the field being edited, else the active column's source.
QString activeColumn(const Browse& b) {
  if (!rv.get().trimmed().isEmpty()) return rv.get().trimmed();
  return b.currentField();
}

void showSum(const QString& line) { ui::interaction().message(line, QStringLiteral("Сумма по колонке для выбранных записей.")); }

}  // namespace

QString sumButton() {
  Browse* b = currentBrowse();
  QString line;
  if (b) {
    uint32_t at = b->currentRecno();
    b->window()->setOnRightClick(nullptr);
    QString column = activeColumn(*b);
    std::optional<Decimal> total;
    try {
      if (!column.isEmpty()) total = columnSum(*b, column, usl_exl.get());
    } catch (const Error& e) {
      ui::interaction().message(e.text(), QStringLiteral("Сумма по колонке для выбранных записей."), ui::Icon::Warning);
    }
    b->goRecno(at);
    if (total) {
      line = QStringLiteral("Сумма = ") + sumText(*total);
      showSum(line);
    }
  }
  rv = QString();
  return line;
}

QString psum() {
  Browse* b = currentBrowse();
  if (!b) return QString();
  bool chose = rv.get().trimmed().isEmpty();
  QString column = chose ? b->currentField() : rv.get().trimmed();
  uint32_t at = b->currentRecno();
  QString line;
  std::optional<Decimal> total;
  // All rows of the table as the browse shows them: deleted rows count when it shows them.
  if (!column.isEmpty()) total = columnSum(*b, column, QString(), b->window()->spec().showDeleted);
  b->goRecno(at);
  if (total) {
    line = column.section(u'.', -1).trimmed().toUpper() + QStringLiteral(" = ") + sumText(*total);
    showSum(line);
  }
  rv = QString();
  if (chose) {
    mrightcl = QStringLiteral("brwclick");
    b->window()->setOnRightClick([](ui::BrowseWindow&, int) { runRightMouse(); });
    b->window()->setOnHeaderRightClick([](ui::BrowseWindow&, int column) { brwclick(true, column); });
  } else {
    b->window()->setOnRightClick(nullptr);
  }
  return line;
}

void brwclick(bool headerClick, int column) {
  Browse* b = currentBrowse();
  if (!b) return;
  if (headerClick) {
    if (column >= 0) b->window()->setCurrent(b->window()->currentRow(), column);
    QString field = b->currentField();
    int fi = field.isEmpty() ? -1 : b->table().fieldIndex(field);
    if (fi >= 0) {
      const DbfField& f = b->table().field(fi);
      if (field.compare(rbrworder.get().trimmed(), Qt::CaseInsensitive) != 0) {
        QString key = f.type == 'C' && f.width > 30 ? QStringLiteral("LEFT(%1,30)").arg(f.name) : f.name;
        try {
          b->orderByIndex(paths::resolve(dfoxus.get() + QStringLiteral("QI")), QStringLiteral("QI"), key, false);
          rbrworder = f.name;
        } catch (const Error&) {
        }
      } else {
        b->orderByTag(brworder.get());
        rbrworder = brworder.get().trimmed();
      }
    }
    b->window()->view().scrollToTop();
  } else {
    ui::interaction().wait(QStringLiteral("Вызов меню -клавиши Ctrl-M ."), 0.5, true);
    if (!entmou.get().trimmed().isEmpty()) Commands::instance().run(entmou.get().trimmed());
  }
  // The browse keys again, Alt+S now to psum; the help key, the right mouse and Ctrl+M.
  bindBrowseKeys(*b, true);
  ui::KeyBindings& k = b->window()->keys();
  auto rebind = [&k](const QKeySequence& key, ui::Command c) {
    if (key.isEmpty()) return;
    while (k.isBound(key)) k.unbind(key);
    k.bind(key, std::move(c));
  };
  rebind(QKeySequence::fromString(f2.get().trimmed()), [] {
    Commands::instance().run(QStringLiteral("thelp"), {Value(QStringLiteral("brwclick") + basa.get().trimmed()), Value(10), Value(10)});
  });
  rebind(QKeySequence(Qt::CTRL | Qt::Key_M), [] {
    if (!entmou.get().trimmed().isEmpty()) Commands::instance().run(entmou.get().trimmed());
  });
  b->window()->setOnRightClick([](ui::BrowseWindow&, int) { runRightMouse(); });
  b->window()->setOnHeaderRightClick([](ui::BrowseWindow&, int column) {
    if (mrightcl.get().trimmed().compare(QLatin1String("brwclick"), Qt::CaseInsensitive) == 0) brwclick(true, column);
  });
}

void runRightMouse() {
  const QString c = mrightcl.get().trimmed();
  if (c.isEmpty()) return;
  if (c.compare(QLatin1String("brwclick"), Qt::CaseInsensitive) == 0)
    brwclick(false);
  else
    Commands::instance().run(c);
}

}  // namespace orve::shell
