// The record tool bar and its generic buttons.
#include "shell/brwtoolbar.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <map>

#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/mem/memfile.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/pictures.h"
#include "shell/commands.h"
#include "shell/filttext.h"
#include "shell/messages.h"
#include "shell/state.h"

namespace orve::shell {

namespace {

// Builds the record tool bar and carries out its presses. Each button gets its action when the bar
// is constructed: a press set beforehand through setDefaultPress, else a routine of `brw` or a
// command that the registry finds by name. The routines act on the current browse and share
// session variables with its owner, such as `vixod` for how the browse ended. After a move
// buttonrefresh fits the navigation buttons to the row, while spinnerRefresh and spinnerChanged
// keep the frozen columns in step with the window. The pointer here names the bar built last and
// turns null when that bar is destroyed.
QPointer<bcbrwtoolbar> g_brotlb;

// Created on first use, so presses can be set before any bar exists. The key is the instance name,
// such as "bcprintbutton1", not the class name.
std::map<QString, std::function<void()>>& defaultPresses() {
  static std::map<QString, std::function<void()>> m;
  return m;
}

// The press of a button that another part of the program gives: the command registered under
// the button's class (an entry nobody filled names itself in a message).
std::function<void()> registered(const QString& className) {
  // The name is looked up at each press, so the command may be registered after the bar is built.
  return [className] { Commands::instance().run(className); };
}

// The print button: the report form of `rbasa` with the title `zag`, which the report
// subsystem gives under the button's class.
void printPress() { Commands::instance().run(QStringLiteral("bcprintbutton")); }

// Runs a command text of an owner (`otkrdoku`): the keystrokes the system types are done
// directly, anything else is a command of the registry.
void runKeyCommand(const QString& text) {
  QString t = text.trimmed().toLower();
  if (t.isEmpty()) return;
  Browse* b = currentBrowse();
  // Any text that mentions ctrl+w ends the browse, whatever else it holds.
  if (t.contains(QLatin1String("ctrl+w"))) {
    if (b) b->window()->end(ui::key::CtrlW);
    return;
  }
  QString bare = t;
  // Strips the wrapping of a typed key: "KEYBOARD '{F1}'" is reduced to "f1".
  bare.remove(u'{').remove(u'}').remove(u'\'').remove(u'"');
  bare.remove(QLatin1String("keyboard")).remove(u' ');
  if (bare == QLatin1String("f1")) {
    if (b) b->window()->keys().trigger(QKeySequence(Qt::Key_F1));
    return;
  }
  // The registry gets the text in its own letter case; the lower-cased copy served only for the
  // tests above.
  Commands::instance().run(text.trimmed());
}

bool numericNonZero(const DbfRecord& r, const DbfTable& t, const char* field) {
  int fi = t.fieldIndex(QString::fromLatin1(field));
  // A table without the field counts as not filled.
  if (fi < 0) return false;
  Value v = r.get(fi);
  if (v.isNumber()) return !v.number().isZero();
  return !v.isEmpty();
}

QString basaName() { return basa.get().trimmed().toLower(); }

std::vector<int> columnWidths(Browse& b) {
  std::vector<int> w;
  for (int c = 0; c < b.model().columnCount(); ++c) w.push_back(b.window()->view().columnWidth(c));
  return w;
}

int mainWidth(const bcbrwtoolbar* bar) {
  // Stands in for the window width when the bar has no main window, so the split arithmetic still
  // has a limit.
  if (bar && bar->mainWindow()) return bar->mainWindow()->width();
  return 1024;
}

}  // namespace

bcbrwtoolbar* brotlbBar() { return g_brotlb; }

// The order of the add calls is the order of the buttons on the bar and in visibleMembers. The
// arguments are instance, class, caption, tip, whether the button is shown at first, and the
// built-in press.
bcbrwtoolbar::bcbrwtoolbar(ui::MainWindow* main)
    : QToolBar(QStringLiteral("Элементы управления записями"), main), main_(main) {
  setObjectName(QStringLiteral("bcbrwtoolbar"));
  setMovable(true);
  setFloatable(true);
  // The codes are those of brw::navigate: 0 first, 1 previous, 2 next, 3 last. Codes up to 1 must
  // stay the upward moves, because navigate tests them as a range.
  auto nav = [](int m) { return [m] { brw::navigate(m); }; };
  add("bcmemord1button1", "bcmemord1button", "мо9", QString(), false, registered("bcmemord1button"));
  add("bcmemordbutton1", "bcmemordbutton", "МО",
      "Печать мемориального ордера по списанию финансирования в кассовый расход.", false, registered("bcmemordbutton"));
  // The button must already have been added, since button() gives null for an unknown name and the
  // result is used unchecked.
  button(QStringLiteral("bcmemordbutton1"))->onRightClick = registered(QStringLiteral("bcmemordbuttonRight"));
  add("bcaltsbutton1", "bcaltsbutton", QString(), "Расчет суммы по столбцу", false, [] { sumButton(); });
  add("bcrachbutton1", "bcrachbutton", "!", "Расчет кассовых расходов", false, registered("bcrachbutton"));
  add("bcctrlwbutton1", "bcctrlwbutton", QString(), "Выбор ", false, brw::choice);
  add("bcgotopbutton1", "bcgotopbutton", QString(), "Переход на первую запись", true, nav(0));
  add("bcprevbutton1", "bcprevbutton", QString(), "Переход на предыдущую запись", true, nav(1));
  add("bcbottombutton1", "bcbottombutton", QString(), "Переход на последнюю запись", true, nav(3));
  add("bcnextbutton1", "bcnextbutton", QString(), "Переход на следующую запись", true, nav(2));
  add("bcsortubutton1", "bcsortubutton", QString(), "Сортировка колонки по убыванию", true, [] { brw::sort(true); });
  add("bcsortvbutton1", "bcsortvbutton", QString(), "Сортировка колонки по возрастанию", true, [] { brw::sort(false); });
  add("bcfilterbutton1", "bcfilterbutton", QString(), "Отбор по фильтру ", false, brw::filter);
  add("bcfindbutton1", "bcfindbutton", QString(), "Поиск информации", true, brw::find);
  add("bceditbutton1", "bceditbutton", QString(), "Режим корректировки", false, registered("bceditbutton"));
  button(QStringLiteral("bceditbutton1"))->setFocusPolicy(Qt::NoFocus);  // not in the tab order
  add("bcvosvratbutton1", "bcvosvratbutton", QString(), "Отмена изменений ", false, registered("bcvosvratbutton"));
  add("bcimpbutton1", "bcimpbutton", QString(), "Импорт документов", false, registered("bcimpbutton"));
  add("bcctrlybutton1", "bcctrlybutton", QString(), "Добавить запись", false, brw::addRow);
  add("bcappebutton1", "bcappebutton", QString(), "Режим добавления записи", true, registered("bcappebutton"));
  add("bcdelebutton1", "bcdelebutton", QString(), "Выполнить/отменить/ удаление записи", true, registered("bcdelebutton"));
  add("bcprintbutton1", "bcprintbutton", QString(), "Печать", false, printPress);
  add("bcexlbutton1", "bcexlbutton", "exl", "Передача в Excel", true, brw::excel);
  add("bcsavebutton1", "bcsavebutton", QString(), "ЗАПИСЬ", false, registered("bcsavebutton"));
  add("bcexibutton1", "bcexibutton", QString(), "Конец просмотра", true, [] { brw::endBrowse(); });

  sp_ = new QSpinBox(this);
  sp_->setObjectName(QStringLiteral("Sp"));
  sp_->setRange(0, 9);
  sp_->setToolTip(QStringLiteral("Закрепить колонки на экране"));
  spAction_ = addWidget(sp_);
  spAction_->setObjectName(QStringLiteral("Sp"));
  connect(sp_, &QSpinBox::valueChanged, this, [this](int v) { spinnerChanged(v); });

  static const std::pair<const char*, QStyle::StandardPixmap> pictures[] = {
      {"bcctrlwbutton1", QStyle::SP_DialogApplyButton},
      {"bcgotopbutton1", QStyle::SP_MediaSkipBackward},  {"bcprevbutton1", QStyle::SP_MediaSeekBackward},
      {"bcbottombutton1", QStyle::SP_MediaSkipForward},  {"bcnextbutton1", QStyle::SP_MediaSeekForward},
      {"bcfindbutton1", QStyle::SP_FileDialogDetailedView},
      {"bceditbutton1", QStyle::SP_FileDialogNewFolder}, {"bcvosvratbutton1", QStyle::SP_ArrowBack},
      {"bcimpbutton1", QStyle::SP_DialogOpenButton},     {"bcctrlybutton1", QStyle::SP_FileIcon},
      {"bcappebutton1", QStyle::SP_FileDialogStart},     {"bcdelebutton1", QStyle::SP_TrashIcon}};
  for (const auto& [name, pixmap] : pictures)
    if (auto* b = button(QString::fromLatin1(name))) b->setIcon(style()->standardIcon(pixmap));
  // Where a standard picture would say another thing (a floppy for printing), our drawing.
  static const std::pair<const char*, Picture> drawnPictures[] = {
      {"bcaltsbutton1", Picture::Sum},      {"bcsortubutton1", Picture::SortDown}, {"bcsortvbutton1", Picture::SortUp},
      {"bcfilterbutton1", Picture::Filter}, {"bcprintbutton1", Picture::Print},    {"bcsavebutton1", Picture::Store},
      {"bcexibutton1", Picture::Exit}};
  for (const auto& [name, p] : drawnPictures)
    if (auto* b = button(QString::fromLatin1(name))) b->setIcon(picture(p));

  // AfterDock: a new position is kept for the session in ustglmem.mem.
  if (main_) {
    connect(main_, &ui::MainWindow::toolBarDocked, this, [this](QToolBar* bar, int position) {
      // The signal reports other bars too; an unchanged position is skipped so that the file is
      // not written for nothing.
      if (bar != this || position < 0 || position == ustgldp.get()) return;
      ustgldp = position;
      try {
        // A failed save is passed over: the new position still holds in `ustgldp`.
        saveMem(paths::resolve(dfoxus.get() + QStringLiteral("ustglmem.mem")), QStringLiteral("ustgl*"));
      } catch (const Error&) {
      }
    });
  }
  // A bar built later takes over the registration from an earlier one.
  g_brotlb = this;
  brotlb = QStringLiteral("bcbrwtoolbar");
}

bcbrwtoolbar::~bcbrwtoolbar() {
  // Only the registered bar clears the registration, so destroying an older bar leaves a newer one
  // in place.
  if (g_brotlb == this) {
    g_brotlb = nullptr;
    brotlb = QString();
  }
}

void bcbrwtoolbar::add(const QString& instance, const QString& className, const QString& caption, const QString& tip,
                       bool shown, std::function<void()> builtIn) {
  auto* b = new bccommandbutton(instance, className, this);
  b->setText(caption);
  b->setToolTip(tip);
  if (!caption.isEmpty()) b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // A press set beforehand wins over the built-in one. It is read only here, so a later
  // setDefaultPress does not change the buttons of an existing bar.
  auto it = defaultPresses().find(instance);
  b->onClick = it != defaultPresses().end() && it->second ? it->second : std::move(builtIn);
  // `buttons_` and `actions_` must grow together: actionOf and visibleMembers pair them by index.
  buttons_ << b;
  QAction* a = addWidget(b);
  a->setObjectName(instance);
  // In a QToolBar a widget is shown or hidden through the action that addWidget returned, not
  // through the widget itself.
  a->setVisible(shown);
  actions_ << a;
}

bccommandbutton* bcbrwtoolbar::button(const QString& instance) const {
  for (auto* b : buttons_)
    if (b->objectName() == instance) return b;
  return nullptr;
}

QAction* bcbrwtoolbar::actionOf(const QString& instance) const {
  // The spinner is not in `buttons_`, so its action is answered separately.
  if (instance == QLatin1String("Sp")) return spAction_;
  for (int i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->objectName() == instance) return actions_[i];
  return nullptr;
}

void bcbrwtoolbar::showForCard() {
  show(QStringLiteral("bcctrlwbutton1"));
  hide(QStringLiteral("bcctrlybutton1"));
  hide(QStringLiteral("bcdelebutton1"));
}

void bcbrwtoolbar::show(const QString& instance, bool visible) {
  // Hiding the spinner is remembered, otherwise the next spinnerRefresh could bring it back.
  // Showing it only lifts that ban; the refresh may still hide it for lack of columns or width.
  if (instance == QLatin1String("Sp")) spinnerHidden_ = !visible;
  if (QAction* a = actionOf(instance)) a->setVisible(visible);
}

void bcbrwtoolbar::enable(const QString& instance, bool enabled) {
  // Action and button each keep an enabled state; both are set because isEnabled requires both.
  if (QAction* a = actionOf(instance)) a->setEnabled(enabled);
  if (auto* b = button(instance)) b->setEnabled(enabled);
}

bool bcbrwtoolbar::isShown(const QString& instance) const {
  QAction* a = actionOf(instance);
  return a && a->isVisible();
}

bool bcbrwtoolbar::isEnabled(const QString& instance) const {
  QAction* a = actionOf(instance);
  auto* b = button(instance);
  // The spinner has no button, so its action alone decides.
  return a && a->isEnabled() && (!b || b->isEnabled());
}

void bcbrwtoolbar::press(const QString& instance) {
  if (auto* b = button(instance)) b->press();
}

QStringList bcbrwtoolbar::visibleMembers() const {
  QStringList out;
  for (int i = 0; i < buttons_.size(); ++i)
    if (actions_[i]->isVisible()) out << buttons_[i]->objectName();
  if (spAction_->isVisible()) out << QStringLiteral("Sp");
  return out;
}

// An empty function removes the entry, and bars built afterwards get the built-in press again.
void bcbrwtoolbar::setDefaultPress(const QString& instance, std::function<void()> press) {
  if (press)
    defaultPresses()[instance] = std::move(press);
  else
    defaultPresses().erase(instance);
}

void bcbrwtoolbar::dock() {
  if (main_) main_->dockToolBar(this, ustgldp.get());
  setVisible(true);
}

void bcbrwtoolbar::buttonrefresh() {
  Browse* b = currentBrowse();
  // A browse that belongs to another bar counts as no browse for this one.
  if (!b || b->toolBar() != this) b = nullptr;
  if (!b) {
    for (const char* n : {"bcbottombutton1", "bcnextbutton1", "bcgotopbutton1", "bcprevbutton1", "bcappebutton1", "bcdelebutton1"})
      enable(QString::fromLatin1(n), false);
    return;
  }
  int rows = b->model().rowCount();
  int row = b->window()->currentRow();
  // No current row (-1) counts as both ends, and so does the only row of a list: all four
  // navigation buttons go off. On row 9 of 10 only the two downward ones do.
  bool atEnd = rows == 0 || row < 0 || row >= rows - 1;
  bool atTop = rows == 0 || row <= 0;
  enable(QStringLiteral("bcbottombutton1"), !atEnd);
  enable(QStringLiteral("bcnextbutton1"), !atEnd);
  enable(QStringLiteral("bcgotopbutton1"), !atTop);
  enable(QStringLiteral("bcprevbutton1"), !atTop);
}

void bcbrwtoolbar::spinnerRefresh() {
  Browse* b = currentBrowse();
  // Hiding for lack of need also releases the frozen columns, since the user would have no control
  // left to release them with.
  auto hideSpinner = [this, b] {
    spAction_->setVisible(false);
    if (b) b->window()->setFrozenColumns(0);
  };
  if (spinnerHidden_ || mgrbrw.get().trimmed().isEmpty() || !b) {
    spAction_->setVisible(false);
    return;
  }
  std::vector<int> widths = columnWidths(*b);
  int line = b->window()->view().showGrid() ? 1 : 0;
  if (!brw::spinnerShows(widths, line, mainWidth(this))) {
    hideSpinner();
    return;
  }
  spAction_->setVisible(true);
  // The value may come from a wider list: 7 with six columns exceeds 5 and goes back to 0. The
  // signal is blocked because setValue would otherwise run spinnerChanged, and the columns are
  // released directly.
  if (sp_->value() > static_cast<int>(widths.size()) - 1) {
    QSignalBlocker block(sp_);
    sp_->setValue(0);
    b->window()->setFrozenColumns(0);
  }
}

void bcbrwtoolbar::spinnerChanged(int value) {
  Browse* b = currentBrowse();
  if (!b) return;
  std::vector<int> widths = columnWidths(*b);
  int line = b->window()->view().showGrid() ? 1 : 0;
  brw::Split s = brw::frozenSplit(widths, line, value, mainWidth(this));
  // A negative count means the requested split did not fit, and the present one stays.
  if (s.columns >= 0) b->window()->setFrozenColumns(s.columns);
  if (s.value != value) {
    // The corrected value is shown without a signal; otherwise spinnerChanged would run again from
    // within itself.
    QSignalBlocker block(sp_);
    sp_->setValue(s.value);
  }
}

namespace brw {

// Returns the value the spinner should show and the number of columns to freeze. With eight
// columns of 300, a line of 1 and a window of 1024, value 2 freezes three columns (903) and gives
// {2, 3}; value 3 would need four (1204) and gives {2, -1}.
Split frozenSplit(const std::vector<int>& widths, int lineWidth, int value, int mainWidth) {
  int n = static_cast<int>(widths.size());
  if (value <= 0) return {0, 0};
  // At least two columns are left to scroll: with seven columns a value of 9 becomes 5. Lists of
  // one or two columns end up at 0.
  if (value > n - 2) value = std::max(0, n - 2);
  if (value == 0) return {0, 0};
  // One column more than the value is frozen, within the same limit: of seven columns, value 2
  // freezes three and value 5 freezes five.
  int cols = std::min(value + 1, n - 2);
  int sum = 0;
  for (int i = 0; i < cols; ++i) sum += widths[static_cast<size_t>(i)] + lineWidth;
  if (sum < mainWidth) return {value, cols};
  return {value - 1, -1};  // too wide: the split stays where it was
}

// The spinner is offered only when the columns do not all fit and there are at least six: six of
// 200 with a line of 1 take 1206 and show it in a window of 1024, while five wide ones never do.
bool spinnerShows(const std::vector<int>& widths, int lineWidth, int mainWidth) {
  int total = 0;
  for (int w : widths) total += w + lineWidth;
  if (total < mainWidth) return false;
  return widths.size() > 5;
}

bool navigate(int move) {
  Browse* b = currentBrowse();
  if (!b) return false;
  // With a tag named in `tb`, a move first gives up the temporary order and its header colours.
  // The row number is read after that, because the order decides where the row stands.
  if (!tb.get().trimmed().isEmpty() && !b->temporaryOrder().isEmpty()) {
    b->dropTemporaryOrder();
    for (int c = 0; c < b->model().columnCount(); ++c) b->model().setHeaderColours(c, kNeutralBack, kNeutralText);
  }
  Transactions& tr = Transactions::instance();
  // The level on entry is kept so that the loop at the end closes only what was opened since,
  // leaving a caller's transaction open.
  const int level = tr.level();
  bool ok = true;
  try {
    tr.begin();
    ui::BrowseWindow* w = b->window();
    int rows = b->model().rowCount();
    int row = w->currentRow();
    // A press at the edge is no error: on row 0 "previous" does nothing, the row rule is not
    // checked and the result is still true.
    bool moves = rows > 0 && ((move <= 1 && row > 0) || (move >= 2 && row < rows - 1));
    if (moves) {
      QString error = w->rowRuleError();
      // Thrown to share the report below with errors raised by the move itself; the pointer has
      // not moved yet.
      if (!error.isEmpty()) throw Error(error);
      switch (move) {
        case 0: w->goTop(); break;
        case 1: w->previous(); break;
        case 2: w->next(); break;
        default: w->goBottom(); break;
      }
    }
  } catch (const Error& e) {
    ok = false;
    // The number of a broken row rule, as the platform counts its errors.
    terr(1583, e.text(), QStringLiteral("Измените текущую строку"));
  }
  while (tr.level() > level) tr.end();  // only what this press began
  if (ok && b->toolBar()) b->toolBar()->buttonrefresh();
  return ok;
}

void sort(bool descending) {
  try {
    Browse* b = currentBrowse();
    if (!b) return;
    keepFilter(b->filter());
    int col = b->window()->currentColumn();
    if (mgrbrw.get().trimmed().isEmpty() || col < 0) return;
    ui::BrowseModel& m = b->model();
    for (int c = 0; c < m.columnCount(); ++c)
      if (c != col) m.setHeaderColours(c, kNeutralBack, kNeutralText);
    QString name = b->tableName();
    QString indexPath = paths::resolve(dfoxus.get() + QStringLiteral("q") + name + QStringLiteral(".cdx"));
    // Done on every press that reaches this point, also on one that only returns to the tag, so an
    // old index of this table is not reused.
    QFile::remove(indexPath);
    QString field = m.column(col).field;
    int fi = field.isEmpty() ? -1 : b->table().fieldIndex(field);
    // A column without a table field cannot be sorted; by now the other headers have already lost
    // their colours.
    if (fi < 0) return;
    const DbfField& f = b->table().field(fi);
    if (f.type == 'M' || f.type == 'G') return;
    const QColor back = descending ? kDescBack : kAscBack, text = descending ? kDescText : kAscText;
    QColor shown = m.headerData(col, Qt::Horizontal, Qt::BackgroundRole).value<QColor>();
    // The header colour is the only memory of the sort. The same colour means a second press,
    // which returns to the tag in `tb`; the colour of the other direction means sorting anew.
    // Recolouring a header elsewhere therefore changes what the next press does.
    if (shown == back) {
      b->orderByTag(tb.get());
      m.setHeaderColours(col, kNeutralBack, kNeutralText);
    } else {
      m.setHeaderColours(col, back, text);
      // Long text is sorted by its start: a field of width 150 gives LEFT(name,100), so rows that
      // differ only later are not ordered among themselves.
      QString key = f.type == 'C' && f.width > 100 ? QStringLiteral("LEFT(%1,100)").arg(f.name) : f.name;
      b->orderByIndex(indexPath, QStringLiteral("q") + name, key, descending);
    }
    // Only the ascending press moves to the first row.
    if (!descending) b->goTop();
    b->window()->view().viewport()->update();
  } catch (const std::exception&) {
    // a failed sort ends the press without a message
  }
}

void find() {
  Browse* b = currentBrowse();
  if (!b) return;
  // Kept between calls and shared by all browses, so the prompt offers the previous text.
  static QString last;
  std::optional<QString> typed = ui::interaction().input(QStringLiteral("Найти:"), QStringLiteral("Поиск информации"), last);
  if (!typed || typed->trimmed().isEmpty()) return;
  last = *typed;
  const QString needle = typed->trimmed();
  ui::BrowseModel& m = b->model();
  // Starting below the current row makes a repeated search find the next match; with no current
  // row it starts at 0.
  int from = std::max(0, b->window()->currentRow() + 1);
  auto search = [&](int start, int end) {
    for (int row = start; row < end; ++row)
      for (int c = 0; c < m.columnCount(); ++c)
        if (m.displayText(row, c).contains(needle, Qt::CaseInsensitive)) return row;
    return -1;
  };
  int found = search(from, m.rowCount());
  // Wraps round: with ten rows and row 6 current, rows 7 to 9 are searched first, then 0 to 6, so
  // the current row comes last.
  if (found < 0) found = search(0, std::min(from, m.rowCount()));
  if (found < 0) {
    ui::interaction().message(QStringLiteral("Текст \"%1\" не найден.").arg(needle), QStringLiteral("Поиск информации"));
    return;
  }
  b->window()->setCurrent(found);
}

void filter() {
  try {
    Browse* b = currentBrowse();
    if (!b) return;
    if (mgrbrw.get().trimmed().compare(QLatin1String("klassif"), Qt::CaseInsensitive) == 0)
      WorkAreas::session().select(basa.get().trimmed());
    keepFilter(b->filter());
    QString column = b->currentField();
    if (column.isEmpty()) return;
    rfilv = column;
    // Zeroed before the filter form opens, so that a non-zero value afterwards is the record to
    // stand on and 0 means the top.
    rfilz = 0;
    openFilttext(*b);
    if (rfilz.get() == 0)
      b->goTop();
    else
      b->goRecno(static_cast<uint32_t>(rfilz.get()));
  } catch (const std::exception&) {
    // a failed filter ends the press without a message
  }
}

void excel() {
  bcbrwtoolbar* bar = brotlbBar();
  if (QFileInfo(rbasa.get().trimmed()).completeBaseName().compare(QLatin1String("zhlbo1"), Qt::CaseInsensitive) == 0) {
    // The print press takes its form and title from `rbasa` and `zag`, so both are swapped for
    // this one press and put back after it.
    const QString keptRbasa = rbasa.get(), keptZag = zag.get();
    rbasa = QStringLiteral("f0504062.xlt");
    zag = zagxl.get();
    if (bar)
      bar->press(QStringLiteral("bcprintbutton1"));
    else
      printPress();
    rbasa = keptRbasa;
    zag = keptZag;
    return;
  }
  alia_exl = WorkAreas::session().selected();
  // With no area selected, the table of the current browse gives the alias.
  if (Browse* b = currentBrowse(); b && alia_exl.get().isEmpty()) alia_exl = b->tableName().toLower();
  const QString keptAlias = alia_exl.get();
  // The Excel work table of the browse and the Excel output form, which the output subsystem gives.
  Commands::instance().run(QStringLiteral("grid_exl"), {Value(mgrbrw.get())});
  // Put back in case the first command changed it, so both commands work with the same alias.
  alia_exl = keptAlias;
  Commands::instance().run(QStringLiteral("formexl"));
}

void choice() {
  // Marks the end as a choice, where endBrowse sets 1. It is set before the command, which may end
  // the browse at once.
  vixod = 0;
  runKeyCommand(otkrdoku.get());
}

void addRow() {
  Browse* b = currentBrowse();
  if (!b) return;
  const QString name = basaName();
  ui::BrowseWindow* w = b->window();
  if (name == QLatin1String("dolg.dbf")) {
    WorkAreas::session().select(QStringLiteral("dolg"));
    b->orderByTag(QString());
    w->goBottom();
  } else if (name == QLatin1String("q21.dbf") || name == QLatin1String("q50.dbf")) {
    int row = w->currentRow();
    if (row < 0) return;
    DbfRecord r = b->model().record(row);
    const DbfTable& t = b->table();
    // For these two tables a new row is refused silently while the current one has no amount: q50
    // needs `sumr`, and q21 accepts any of the three fields.
    bool filled = name == QLatin1String("q50.dbf")
                      ? numericNonZero(r, t, "sumr")
                      : numericNonZero(r, t, "sumr") || numericNonZero(r, t, "assig") || numericNonZero(r, t, "sumf");
    if (!filled) return;
  }
  w->appendRow();
}

bool endBrowse() {
  if (!ui::interaction().confirm(QStringLiteral("Завершить работу с данными?"), QStringLiteral("Выход"), false)) return false;
  // Set before the window ends, so code that runs on its closing already sees the exit.
  vixod = 1;
  Browse* b = currentBrowse();
  // `l_vib` equal to 1 ends the browse as Esc, any other value as Ctrl+W. With no browse open the
  // exit is still recorded and true is returned.
  if (b) b->window()->end(l_vib.get() == 1 ? ui::key::Esc : ui::key::CtrlW);
  blokirovka = 1;
  if (bcbrwtoolbar* bar = brotlbBar(); bar && bar->mainWindow() && !rmenu.get().trimmed().isEmpty())
    bar->mainWindow()->refreshMenu();
  return true;
}

}  // namespace brw

}  // namespace orve::shell
