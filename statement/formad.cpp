/*
 * Builds the statement editor's form and moves it between two states: choosing a date, account and
 * source, and editing the working table `opinf` in a grid. An opening runs through obrvypClick,
 * which calls obrvyp, fill, setUpGrid and enterEditing, and leaveStatement takes the form back.
 * The payment documents and the register import first prepare the working copy and then go through
 * the same opening. The parts talk through shared variables such as `rdv`, `rchet`, `rfbd`, `ipa`
 * and `ch26`; fill copies the header's values from them into the widgets, so it has to run after
 * anything that may have changed them. activatePage adapts the filter, columns and panels to the
 * current page, and formad() frames the whole with start() and close().
 */
#include "statement/formad.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QRadioButton>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QTimer>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "shell/toolbar.h"
#include "shell/brwtoolbar.h"
#include "platform/ui/keys.h"
#include "refdata/klassif.h"
#include "refdata/mprbrw.h"
#include "shell/formclasses.h"
#include "statement/closing.h"
#include "statement/corrections_panel.h"
#include "statement/editor.h"
#include "statement/expense_form.h"
#include "statement/grid.h"
#include "statement/gridcmds.h"
#include "statement/opening.h"
#include "statement/archive.h"
#include "statement/registers.h"
#include "statement/store.h"
#include "statement/treasury.h"
#include "statement/imports_form.h"
#include "platform/mem/memfile.h"
#include "statement/zapkl.h"
#include "statement/payers_panel.h"
#include "statement/paydocs_page.h"
#include "statement/paysave.h"
#include "statement/pictures.h"
#include "statement/settings_panel.h"
#include "statement/templates.h"
#include "statement/templates_form.h"
#include <QHeaderView>
#include <QMouseEvent>
#include <QShortcut>
#include <QSignalBlocker>
#include "shell/commands.h"
#include "shell/roles.h"

namespace orve::statement {

namespace {

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

// With the mask 99.99.9999 a blank field still returns its separators, so ".." means no date, just
// as empty text does. Text that is no real day, such as 31.02.2024, comes out of QDate::fromString
// as an invalid date and is then handled as an empty one.
QDate parseDate(const QString& t) {
  const QString s = t.trimmed();
  if (s.isEmpty() || s == QLatin1String("..")) return {};
  return QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
}

// The two buttons take opposite states: formad() passes true before the form runs and false after
// close(). A missing bar or action is passed over.
void toolButtons(bool formOpen) {
  if (shell::budgetst* bar = shell::otlboBar()) {
    if (QAction* a = bar->actionOf(QStringLiteral("bcbasbutton1"))) a->setEnabled(!formOpen);
    if (QAction* a = bar->actionOf(QStringLiteral("bccleabutton1"))) a->setEnabled(formOpen);
  }
}

}  // namespace

// Only creates and connects the widgets; their values come from fill(), which formad() calls
// before running the form. The grid, the settings, the corrections and the payment documents all
// stand in layout row 6, so showing one means hiding those that do not belong to the same page.
Formad::Formad() : ui::Form(QStringLiteral("formad"), statement::caption()) {
  auto* grid = new QGridLayout(this);
  text1_ = new QLineEdit(this);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setReadOnly(true);
  auto* mo = new QLabel(QStringLiteral("МО"), this);
  date_ = new QLineEdit(this);
  date_->setObjectName(QStringLiteral("rdvfrm"));
  date_->setInputMask(QStringLiteral("99.99.9999"));
  date_->installEventFilter(this);
  nord_ = new QLineEdit(this);
  nord_->setObjectName(QStringLiteral("rnord"));
  nord_->setMaxLength(2);
  nord_->setToolTip(QStringLiteral("№мемориального ордера"));
  // textEdited is sent for typing only, so the setText calls in fill() and leaveDate() do not
  // write `rnord` back.
  connect(nord_, &QLineEdit::textEdited, this, [](const QString& t) { rnord = t; });
  account_ = new QComboBox(this);
  account_->setObjectName(QStringLiteral("rchetfrm"));
  // activated is sent only when the user picks an entry. The setCurrentIndex calls in fill()
  // therefore do not run chooseAccount again.
  connect(account_, qOverload<int>(&QComboBox::activated), this, [this](int i) { chooseAccount(i); });
  // A drop-down with an edit field of its own: a click on the field does not open the list
  // (only the arrow does), so its double click reaches the form and empties the account (all
  // accounts). The field takes no typing: the account is one of the list.
  account_->setEditable(true);
  account_->setInsertPolicy(QComboBox::NoInsert);
  account_->lineEdit()->setReadOnly(true);
  account_->lineEdit()->setObjectName(QStringLiteral("rchetfrm_edit"));
  account_->installEventFilter(this);
  // The edit field is a widget of its own and receives the clicks made on it, so it needs the
  // filter as well as the combo box.
  account_->lineEdit()->installEventFilter(this);
  pages_ = ui::pageFrame(this, QStringLiteral("Pageframe1"));
  for (const QString& p : pageCaptions()) pages_->addTab(new QWidget(pages_), p);
  ui::setPageBold(pages_, 0, true);
  // The pages are empty widgets: the tabs only select what is shown below them, so the frame is
  // held to the height of its tab bar.
  pages_->setMaximumHeight(pages_->tabBar()->sizeHint().height() + 4);
  // Indexes 1 to 3 are pages 2 to 4, which show parts of an open statement. enterEditing enables
  // them and leaveStatement disables them again.
  for (int i = 1; i <= 3; ++i) pages_->setTabEnabled(i, false);
  // The tab index counts from 0 and the page numbers used by activatePage and `ipa` count from 1:
  // index 4 is page 5, the payment documents.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int i) {
    for (int k = 0; k < pages_->count(); ++k) ui::setPageBold(pages_, k, k == i);
    activatePage(i + 1);
  });
  grid_ = new shell::formgrid(this, QStringLiteral("grid1"), 16);
  grid_->verticalHeader()->setDefaultSectionSize(18);
  // The deletion mark: a narrow column of row headers; a click marks the line deleted or
  // recalls it.
  grid_->verticalHeader()->show();
  grid_->verticalHeader()->setFixedWidth(18);
  grid_->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  grid_->verticalHeader()->setToolTip(QStringLiteral("Пометка на удаление (Ctrl+T)"));
  connect(grid_->verticalHeader(), &QHeaderView::sectionClicked, this, [this](int row) { markLine(row); });
  grid_->hide();
  mbt_ = ui::button(this, QStringLiteral("Command1"), QStringLiteral("МБТ и Кред."), [] {
    shell::Commands::instance().run(QStringLiteral("fmbt"), {}, QStringLiteral("МБТ и Кред."));
  });
  mbt_->setVisible(mbtShown(shell::puth.get()));
  bccomch_ = ui::button(this, QStringLiteral("Bccomch"), QStringLiteral("Бюджетные счёта"), [this] { pickAccount(); });
  bccomch_->setToolTip(QStringLiteral("Классификатор бюджетных счетов"));
  // The open options; what each one opens is hung on by the statement's opening, the archive
  // view and the transfer.
  options_ = ui::optionGroup(this, QStringLiteral("Optiongroup1"), statement::openOptions(QString()), Qt::Horizontal);
  // The name lines of the current posting's codes, shown while a statement is open.
  auto* namesBox = new QVBoxLayout;
  namesBox->setSpacing(0);
  for (const char* n : {"Tex1", "Tex4", "Tex2", "Tex12", "Tex13", "Tex14"}) {
    auto* t = new QLineEdit(this);
    t->setObjectName(QString::fromLatin1(n));
    t->setReadOnly(true);
    t->setFocusPolicy(Qt::NoFocus);
    t->hide();
    namesBox->addWidget(t);
    names_ << t;
  }
  grid->addWidget(text1_, 0, 0, 1, 5);
  grid->addWidget(date_, 1, 0);
  grid->addWidget(mo, 1, 1);
  grid->addWidget(nord_, 1, 2);
  grid->addWidget(account_, 1, 3);
  grid->addWidget(bccomch_, 1, 4);
  // The document registers of the choice state, beside the open options.
  auto* optionsRow = new QHBoxLayout;
  optionsRow->addWidget(options_);
  auto* opdokLabel = new QLabel(QStringLiteral("Оперативные документы"), this);
  optionsRow->addWidget(opdokLabel);
  opdok_ = ui::optionGroup(this, QStringLiteral("Opdok"), {QStringLiteral("Выбор за дату"), QStringLiteral("за период")},
                           Qt::Horizontal);
  opdok_->option(1)->setToolTip(QStringLiteral("Документы за дату"));
  opdok_->option(2)->setToolTip(QStringLiteral("Документы за период"));
  optionsRow->addWidget(opdok_);
  optionsRow->addStretch(1);
  grid->addLayout(optionsRow, 2, 0, 1, 5, Qt::AlignLeft);
  grid->addLayout(namesBox, 3, 0, 1, 5);
  // The command row, shown while a statement is open.
  commands_ = new QWidget(this);
  commands_->setObjectName(QStringLiteral("Commandgroup1"));
  auto* row = new QHBoxLayout(commands_);
  row->setContentsMargins(0, 0, 0, 0);
  // Entry i - 1 belongs to the button Command<i>, so the order here is the order of the row.
  // "Запись в архив" is the tenth entry: Command10, found at buttons_[9] and presses_[9].
  static const char* const tips[] = {
      "Выход", "Перенос информации в колонке", "Добавить строку", "Перенос документов / Копирование документов",
      "ЛеКнМыши -сортировать по возрастанию. ПрКнМыши -отменить сортировку.",
      "ЛеКнМыши -сортировать по убыванию. ПрКнМыши -отменить сортировку.",
      "ЛеКнМыши -установить фильтр. ПрКнМыши -отменить фильтр.", "Расчёт суммы", "Печать выписки", "Запись в архив",
      "ЛеКнМыши -запомнить параметры ввода. ПрКнМыши -вернуть исходные параметры", "Изменить размер таблицы",
      "Передача в Excel", "Выбор из классификатора", "Удалить все записи/отменить удаление"};
  presses_.resize(15);
  for (int i = 1; i <= 15; ++i) {
    const QString tip = QString::fromUtf8(tips[i - 1]);
    // Pictures, except the two commands known by their captions.
    const QString cap = i == 2 ? QStringLiteral("F12") : i == 13 ? QStringLiteral("exl") : QString();
    // The handler is looked up at the moment of the click, so a handler given later through
    // setCommand takes effect without a new connection. An empty slot reports the command as not
    // built.
    QPushButton* b = ui::button(commands_, QStringLiteral("Command") + QString::number(i), cap, [this, i, tip] {
      if (presses_[static_cast<size_t>(i - 1)]) presses_[static_cast<size_t>(i - 1)]();
      else shell::Commands::instance().notBuilt(tip);
    });
    b->setToolTip(tip);
    if (cap.isEmpty()) {
      b->setIcon(commandPicture(i));
      b->setIconSize(QSize(20, 20));
    }
    // A click on a command must not take the focus from the grid: on FocusOut the event filter
    // drops the grid's Space and Delete bindings and rewrites `ali` and `polerfilst`.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedWidth(std::max(b->fontMetrics().horizontalAdvance(QStringLiteral("F12")) + 18, 32));
    row->addWidget(b);
    buttons_.push_back(b);
  }
  buttons_[14]->setEnabled(false);
  row->addStretch(1);
  presses_[0] = [this] { closeStatement(); };
  presses_[1] = [this] { carryColumn(false); };
  presses_[3] = [this] { moveDocuments(); };
  presses_[4] = [this] { sortClick(false); };
  presses_[5] = [this] { sortClick(true); };
  // A push button sends clicked for the left mouse button only. The right-button actions of these
  // commands are caught in eventFilter, which is why the buttons are given the filter here.
  buttons_[4]->installEventFilter(this);
  buttons_[5]->installEventFilter(this);
  presses_[6] = [this] { filterClick(); };
  buttons_[6]->installEventFilter(this);
  presses_[7] = [this] { sumsClick(); };
  presses_[8] = [this] { printClick(); };
  presses_[10] = [this] { saveLayoutClick(); };
  buttons_[10]->installEventFilter(this);
  presses_[12] = [this] { excelClick(); };
  buttons_[3]->installEventFilter(this);
  presses_[9] = [this] { storeClick(); };
  buttons_[9]->installEventFilter(this);
  presses_[2] = [this] { addRow(); };
  side_ = ui::optionGroup(commands_, QStringLiteral("Optiongroup4"), {QStringLiteral("Дебет"), QStringLiteral("Кредит")},
                          Qt::Horizontal);
  view_ = ui::optionGroup(commands_, QStringLiteral("Optiongroup5"),
                          {QStringLiteral("Краткий"), QStringLiteral("Полный"), QStringLiteral("Из базы")}, Qt::Horizontal);
  row->addWidget(side_);
  row->addWidget(view_);
  commands_->hide();
  gridKeys_ = new ui::KeyBindings(grid_, this);
  grid_->installEventFilter(this);
  // The mouse events of a header view arrive at its viewport, so a filter on the header itself
  // would not see the clicks on a column.
  grid_->horizontalHeader()->viewport()->installEventFilter(this);
  grid->addWidget(pages_, 4, 0, 1, 5);
  // The payers panel and its bar stand between the header and the command row.
  payers_ = new PayersPanel(*this);
  row->addWidget(payers_->toggle());
  auto* middle = new QVBoxLayout;
  middle->setSpacing(0);
  middle->addWidget(payers_);
  middle->addWidget(payers_->xBar());
  middle->addWidget(commands_);
  grid->addLayout(middle, 5, 0, 1, 5);
  grid->addWidget(grid_, 6, 0, 1, 5);
  // The settings panel of the page "Сервис".
  settings_ = new SettingsPanel(this);
  settings_->onPeriodChanged = [this] { refreshOptions(); };
  settings_->hide();
  grid->addWidget(settings_, 6, 0, 1, 5);
  corrections_ = new corrections::CorrectionsPanel(this);
  corrections_->hide();
  grid->addWidget(corrections_, 6, 0, 1, 5, Qt::AlignCenter);
  // The page "Платёжные документы"; its way out shows the first page.
  paydocs_ = new PayDocsPage(this);
  paydocs_->hide();
  // Changing the tab sends currentChanged, which runs activatePage(1); that in turn deactivates
  // and hides the payment documents page.
  paydocs_->onExit = [this] { pages_->setCurrentIndex(0); };
  // The hooks belong to the paydocs namespace and not to the page, so each new form replaces them.
  // They hold a plain `this` and may be called only while this form exists.
  paydocs::hooks.saveDocuments = [this] { saveDocuments(); };
  paydocs::hooks.treasury = [this] { importRegister(); };
  paydocs::hooks.saveAssignments = [this](bool right) { saveAssignments(right); };
  hangImports(*this);
  grid->addWidget(paydocs_, 6, 0, 1, 5);
  // Without an open statement the form's way out closes it.
  exit_ = ui::button(this, QStringLiteral("Bcexit"), QStringLiteral("Выход"), [this] { release(); });
  // Esc leaves by the same way, so only while no statement is open.
  ui::escapeBy(*this, exit_);
  grid->addWidget(mbt_, 7, 0, Qt::AlignLeft);
  grid->addWidget(setUpPickers(), 8, 0, 1, 5, Qt::AlignLeft);
  grid->addWidget(exit_, 7, 4, Qt::AlignRight);
  // The reports panel is optional twice over: mount may be unset, and it may return null.
  // refreshOptions therefore tests reports_ again before refreshing it.
  if (reportsPanel.mount) {
    reports_ = reportsPanel.mount(*this);
    if (reports_) grid->addWidget(reports_, 7, 1, 1, 3, Qt::AlignLeft);
  }
  connect(options_->option(1), &QRadioButton::clicked, this, [this] { obrvypClick(); });
  options_->option(1)->installEventFilter(this);
  // Ctrl+Q is remembered as the last key: the archive view and the plain table view ask it.
  auto* ctrlQ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  connect(ctrlQ, &QShortcut::activated, this, [] { ui::setLastKey(17); });
  connect(options_->option(2), &QRadioButton::clicked, this, [this] { archiveClick(false); });
  options_->option(2)->installEventFilter(this);
  connect(options_->option(3), &QRadioButton::clicked, this, [this] { transferClick(); });
  connect(opdok_->option(1), &QRadioButton::clicked, this, [this] { registerClick(1); });
  connect(opdok_->option(2), &QRadioButton::clicked, this, [this] { registerClick(2); });
  opdok_->option(2)->installEventFilter(this);
  date_->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 16);
  nord_->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(6, 1);
  // Created last, when the widgets it may refer to exist. resizeEvent tests the pointer before it
  // calls place().
  templates_ = new TemplatePanel(*this);
}

// Reads the shared variables back into the header, the account list and the options. Besides the
// start, it runs after an opening, accepted or not, after the archive and register windows, and
// when a statement is left, since each of these may name another date, account or number.
void Formad::fill() {
  setWindowTitle(statement::caption());
  account_->clear();
  if (engine::Cursor* b = shell::WorkAreas::session().find(QStringLiteral("bchet"))) {
    // The text of an entry joins `chet`, `nomb` and `im`, while its data holds `chet` alone.
    // Lookups by findData and the choice in chooseAccount go by that data, so the text can change
    // freely. The walk leaves the cursor of `bchet` past its last row.
    for (b->goTop(); !b->eof(); b->skip())
      account_->addItem(b->get(QStringLiteral("chet")).text() + QStringLiteral("  ") + b->get(QStringLiteral("nomb")).text() +
                            QStringLiteral("  ") + b->get(QStringLiteral("im")).text().trimmed(),
                        b->get(QStringLiteral("chet")).text());
  }
  // When `rchet` is empty or not in the list, findData gives -1 and the box stands without a
  // choice.
  account_->setCurrentIndex(account_->findData(shell::rchet.get()));
  text1_->setText(rimba.get());
  date_->setText(dateText(shell::rdv.get()));
  nord_->setText(rnord.get());
  paintDate();
  const QStringList o = statement::openOptions(shell::vidbud.get());
  // Options beyond the captions this database has are hidden and not removed, so the option
  // numbers 1 to 3 used elsewhere stay valid.
  for (int i = 1; i <= options_->count(); ++i) options_->option(i)->setVisible(i <= o.size());
  options_->option(2)->setToolTip(archiveTip(shell::vidbud.get()));
  mbt_->setVisible(mbtShown(shell::puth.get()));
  // The years are compared as text, which gives the right order for four digits: "2008" is below
  // "2009" and "2016" is above it.
  pages_->setTabEnabled(4, shell::grgod.get() >= QLatin1String("2009"));
  for (int p = 1; p <= 6; ++p) setFlag(p, p == 1 ? 2 : 1);
  refreshOptions();
  refreshDeleteAll();
  // The name lines take the form's background.
  for (QLineEdit* t : names_) {
    QPalette p = t->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
    t->setPalette(p);
  }
}

// Returns null for an unknown name, and the callers test for it before they use the box.
QLineEdit* Formad::nameBox(const QString& name) const {
  for (QLineEdit* t : names_)
    if (t->objectName() == name) return t;
  return nullptr;
}

// Runs when the date field gets the focus. The calendar's date is taken first and the calendar
// closed after that, so a day picked there replaces `rdv` before the user types.
void Formad::enterDate() {
  shell::rdv = dateOnEntry(shell::rdv.get(), shell::calendarDate());
  shell::closeCalendar();
  date_->setText(dateText(shell::rdv.get()));
  paintDate();
}

// Empties the date but leaves `rnord` as it is. The number is worked out again by leaveDate when
// the field loses the focus.
void Formad::clearDate() {
  shell::rdv = QDate();
  date_->clear();
  paintDate();
}

// Lets the user pick from the account classifier in the `bchet` work area. Only Ctrl+W with the
// cursor on a row counts as a choice; any other way out leaves the account as it was.
void Formad::pickAccount() {
  engine::Cursor* b = shell::WorkAreas::session().find(QStringLiteral("bchet"));
  if (b == nullptr) return;
  // A failure to set the order is ignored, and the classifier is then browsed in the order it
  // already has.
  try {
    b->setOrder(QStringLiteral("bchet"));
  } catch (const Error&) {
  }
  b->goTop();
  refdata::v_usl().layout = QStringLiteral("vchet");
  // The two recorded form sizes are kept over the browser call and put back, so the browser leaves
  // them unchanged for whoever reads them next.
  const int h = frmh.get(), w = frmw.get();
  refdata::mprbrw(QStringLiteral("bchet"), QStringLiteral("nomb+chet"), QStringLiteral("КЛАССИФИКАТОР РАСЧЕТНЫХ СЧЕТОВ БЮДЖЕТА"));
  refdata::v_usl() = {};
  frmh = h;
  frmw = w;
  if (ui::lastKey() == ui::key::CtrlW && !b->eof()) {
    // The account is copied before fill() runs, because fill() walks `bchet` to its end and so
    // moves the cursor off the chosen row.
    const QString chet = b->get(QStringLiteral("chet")).text();
    fill();
    // chooseAccount sets the shared variables but changes the box only when it clears the account,
    // so the entry has to be selected separately.
    chooseAccount(account_->findData(chet));
    account_->setCurrentIndex(account_->findData(chet));
  }
  try {
    b->setOrder(QStringLiteral("bchet"));
  } catch (const Error&) {
  }
}

// White stands for today; any other date, and an empty one too, gives light cyan.
QColor Formad::dateColor(const QDate& rdv) { return rdv == today() ? QColor(255, 255, 255) : QColor(128, 255, 255); }

void Formad::paintDate() {
  QPalette p = date_->palette();
  p.setColor(QPalette::Base, dateColor(shell::rdv.get()));
  date_->setPalette(p);
  const QDate d = shell::rdv.get();
  date_->setToolTip(weekdayName(d));
}

// Tests in two stages. A date of another year is refused before anything is stored. A past month
// on page 5 is refused only after `rdv`, the calendar and the number have been updated. With May
// 2024 as the working month, 03.04.2024 entered on page 5 is therefore stored, but the result is
// false and the focus returns to the field; entered on another page it is accepted and the tab of
// page 5 is disabled.
bool Formad::leaveDate(const QDate& entered) {
  const int year = shell::grgod.get().trimmed().toInt(), month = shell::grmes.get().trimmed().toInt();
  const bool page5 = pages_->currentIndex() == 4;
  // With false as the last argument the month is not tested, so this call can refuse only the
  // year.
  if (checkDateEntry(entered, year, month, false) == DateEntry::WrongYear) {
    ui::interaction().wait(QString::fromUtf8(kWrongYear), 0, false);
    return false;
  }
  // Must be compared before `rdv` is overwritten in the next statement; dateChanged below depends
  // on it.
  const bool changed = shell::rdv.get() != entered;
  shell::rdv = entered;
  if (entered.isValid()) shell::setCalendarDate(entered);
  paintDate();
  // The journal is opened just for this lookup. If it cannot be read, `rnord` keeps its former
  // value, which is then shown again.
  try {
    const QString real = paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("protbuch.dbf"));
    auto j = engine::Cursor::open(real);
    rnord = orderNumber(*j, entered);
  } catch (const Error&) {
  }
  nord_->setText(rnord.get());
  if (checkDateEntry(entered, year, month, page5) == DateEntry::NotCurrentMonth) {
    ui::interaction().wait(QString::fromUtf8(kNotCurrentMonth), 0, false);
    return false;
  }
  // An empty date leaves page 5 enabled, because only a valid date can lie in an earlier month.
  pages_->setTabEnabled(4, !(entered.isValid() && entered.month() < month));
  if (page5 && changed && entered.isValid()) paydocs_->dateChanged();
  return true;
}

// A negative index means no account, which is how a double click on the box clears it. An account
// that cannot be found in `bchet` leaves the shared variables as they were.
void Formad::chooseAccount(int index) {
  if (index < 0) {
    clearAccount();
    account_->setCurrentIndex(-1);
  } else {
    engine::Cursor* b = shell::WorkAreas::session().find(QStringLiteral("bchet"));
    if (b) {
      if (auto a = findAccount(*b, shell::WorkAreas::session().find(QStringLiteral("bspbank")), account_->itemData(index).toString()))
        applyAccount(*a);
    }
  }
  text1_->setText(rimba.get());
  refreshOptions();
  // Only the payment documents page shows rows that depend on the account at this moment, so only
  // it is told, and only while no statement is open.
  if (pages_->currentIndex() == 4 && !editing_) paydocs_->accountChanged();
}

// ---- Opening and the editing state ----

void Formad::refreshOptions() {
  // The rest of this method gathers the state into OpenOptionsInput, lets openOptionsState decide
  // and puts its answer on the buttons. The rules stay there; a new condition has to be passed in
  // through `in`.
  if (reports_ && reportsPanel.refresh) reportsPanel.refresh(reports_);
  OpenOptionsInput in;
  in.page = pages_->currentIndex() + 1;
  in.hasAccount = !shell::rchet.get().trimmed().isEmpty();
  in.hasDate = shell::rdv.get().isValid();
  in.vidbud = shell::vidbud.get();
  // An empty date counts as month 0 and so as an earlier month, which is why hasDate is passed
  // beside this flag.
  in.earlierMonth = closedByMonth(shell::rdv.get(), shell::grmes.get().trimmed().toInt());
  in.gridVisible = editing_;
  in.zoppv = zoppv.get();
  OpenOptionsState before{options_->isEnabled(), options_->option(1)->isEnabled(), options_->option(2)->isEnabled(),
                          options_->option(3)->isEnabled(), {}};
  const OpenOptionsState s = openOptionsState(in, before);
  // The buttons stand unpressed (the group is exclusive: only it can clear its choice).
  options_->setValue(0);
  options_->setEnabled(s.group);
  options_->option(1)->setEnabled(s.open);
  options_->option(2)->setEnabled(s.archive);
  options_->option(3)->setEnabled(s.transfer);
  // An empty caption means no change, so option 3 keeps the text it has.
  if (!s.transferCaption.isEmpty()) options_->option(3)->setText(s.transferCaption);
}

// The button, its right click, saveDocuments and importRegister end here. The order matters:
// setUpGrid needs the `opinf` work area that obrvyp opened, and enterEditing needs the model that
// setUpGrid built. The result is true only when the statement was opened; otherwise just the
// header is refreshed.
bool Formad::obrvypClick() {
  const OpenResult r = obrvyp();
  if (r.result != Opened::Opened) {
    fill();
    return false;
  }
  // An accepted old copy brings its own date, account, bank and number into the header.
  fill();
  setUpGrid();
  enterEditing();
  return true;
}

namespace {

// The orders that gave no row, in a browse of their own (a message where no program window is).
void showUnmatched(const std::vector<paysave::Unmatched>& list) {
  // With a program window the list is written to a temporary table beside the working copy,
  // browsed and removed. Without one the same values go out as lines of a message.
  ui::MainWindow* m = ui::programWindow();
  if (m == nullptr) {
    QStringList lines;
    for (const paysave::Unmatched& d : list)
      lines << QStringLiteral("%1 %2  %3 %4  %5 %6  %7")
                   .arg(d.nd, d.dv.toString(QStringLiteral("dd.MM.yyyy")), d.ndp, d.ddp.toString(QStringLiteral("dd.MM.yyyy")),
                        d.nre, d.dre.toString(QStringLiteral("dd.MM.yyyy")), d.sumpl.toString(2));
    ui::interaction().message(lines.join(QLatin1Char('\n')), QString::fromUtf8(paysave::kUnmatchedTitle));
    return;
  }
  const QString path = QFileInfo(workingCopyPath()).dir().filePath(QStringLiteral("qplatn.dbf"));
  {
    // The surrounding braces close the new table before it is opened again exclusively below. The
    // browse has a block of its own too, so the table is closed by the time the file is removed.
    auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("nd"), 10), DbfField::D(QStringLiteral("dv")),
                                     DbfField::C(QStringLiteral("ndp"), 10), DbfField::D(QStringLiteral("ddp")),
                                     DbfField::C(QStringLiteral("nre"), 10), DbfField::D(QStringLiteral("dre")),
                                     DbfField::N(QStringLiteral("sumpl"), 15, 2)});
    for (const paysave::Unmatched& d : list) {
      DbfRecord r = t->blank();
      // The values are set by position, so the indexes 0 to 6 must follow the order of the fields
      // in the create call above.
      r.set(0, Value(d.nd));
      r.set(1, Value(d.dv));
      r.set(2, Value(d.ndp));
      r.set(3, Value(d.ddp));
      r.set(4, Value(d.nre));
      r.set(5, Value(d.dre));
      r.set(6, Value(d.sumpl));
      t->append(r);
    }
  }
  {
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("qplatn");
    spec.title = QString::fromUtf8(paysave::kUnmatchedTitle);
    spec.readOnly = true;
    spec.allowAppend = false;
    const char* heads[][2] = {{"nd", "№ распор."}, {"dv", "Дата распор."}, {"ndp", "№п/п"}, {"ddp", "Дата п/п"},
                              {"nre", "№реестра"}, {"dre", "Дата реестра"}, {"sumpl", "Сумма"}};
    for (const auto& h : heads) {
      ui::BrowseColumn c;
      c.field = QString::fromLatin1(h[0]);
      c.header = QString::fromUtf8(h[1]);
      c.readOnly = true;
      spec.columns.push_back(c);
    }
    ui::BrowseWindow w(*t, spec);
    ui::runBrowse(*m, w);
  }
  QFile::remove(path);
}

}  // namespace

// Turns the documents shown on the payment page into a working copy and opens it. The form's state
// is gathered into paysave::Input, paysave::run does the work, and its notices are shown before
// the opening. An Error or a refusal ends with false and without an opening.
bool Formad::saveDocuments() {
  ui::Interaction& talk = ui::interaction();
  paysave::Input in;
  // Trailing slashes are cut from the folder by the loop below: "/data/dep//" becomes "/data/dep".
  // The size test keeps a lone "/", which would otherwise become empty.
  in.departmentReal = paths::resolve(paydocs::departmentFolder());
  while (in.departmentReal.endsWith(QLatin1Char('/')) && in.departmentReal.size() > 1) in.departmentReal.chop(1);
  in.td01Real = databaseTable(QStringLiteral("td01"));
  in.tsp4Real = databaseTable(QStringLiteral("tsp4"));
  in.qshabReal = paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("qshab.dbf"));
  in.opinfReal = workingCopyPath();
  in.fromBd11 = paydocs_->bd11();
  in.pdp = pdp.get();
  // The record numbers go in the order in which the rows are shown, with any filter of the page
  // applied. A page without a model gives an empty list.
  if (ui::BrowseModel* m = paydocs_->model())
    for (int r = 0; r < m->rowCount(); ++r) in.chosen.push_back(m->recnoAt(r));
  paysave::Settings& s = in.settings;
  s.rdv = shell::rdv.get();
  s.rchet = shell::rchet.get();
  s.rnbank = rnbank.get();
  s.rnord = rnord.get();
  s.vidbud = shell::vidbud.get();
  s.us510 = us510.get();
  s.us610 = us610.get();
  s.year = shell::grgod.get().trimmed().toInt();
  // A `kolscst` that is not set falls back by year: 7 for 2015, 10 for 2016 and later.
  // importRegister uses the same rule, so both must change together.
  s.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : (s.year >= 2016 ? 10 : 7);
  s.st = st_.get() > 0 ? st_.get() : 3;
  s.vvvkar = shell::vvvkar.get() == 1;
  s.vvvkaz = shell::vvvkaz.get();
  s.vvvPol = shell::vvv_pol.get();
  s.addOnly = paydocs_->addMissingOnly();
  s.grim = shell::grim.get();
  s.grinn = shell::grinn.get();
  in.localTable = [](const QString& t) { return databaseTable(t); };
  // Called from within paysave::run. The user's marks go straight into the work table, and that
  // table is closed when the callback returns, so run() can read it again. Without a program
  // window nothing gets marked.
  in.chooseCodes = [&talk](const QString& workTable) {
    talk.message(QString::fromUtf8(paysave::kDuplicateCodes), QString::fromUtf8("Внимание!"));
    ui::MainWindow* m = ui::programWindow();
    if (m == nullptr) return;
    auto t = DbfTable::open(workTable, OpenMode::Exclusive);
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("qborgv");
    spec.title = QString::fromUtf8(paysave::kChoiceTitle);
    spec.allowAppend = false;
    const char* heads[][2] = {{"vybor", "Выбор"}, {"rk", "Вед"},    {"rasd", "РП"},     {"cst", "ЦСР"},
                              {"cstv", "ВР"},     {"pvid", "ПВР"}, {"rasdd", "Доп.кл."}, {"dkd", "Доп.кл.расх."}};
    for (const auto& h : heads) {
      ui::BrowseColumn c;
      c.field = QString::fromLatin1(h[0]);
      c.header = QString::fromUtf8(h[1]);
      c.readOnly = c.field != QLatin1String("vybor");
      if (c.field == QLatin1String("dkd")) c.width = 20;
      spec.columns.push_back(c);
    }
    ui::BrowseWindow w(*t, spec);
    ui::runBrowse(*m, w);
  };
  // The form must not hold the working copy open while run() works on the same file through
  // opinfReal.
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  paysave::Result r;
  try {
    r = paysave::run(in);
  } catch (const Error& e) {
    talk.message(e.message());
    return false;
  }
  if (!r.refusal.isEmpty()) {
    // Once the rows were being built the page's grid has let go of its rows, as it does on success.
    if (r.refusal == QString::fromUtf8(paysave::kNothingChosen)) paydocs_->grid()->setModel(nullptr);
    talk.wait(r.refusal);
    return false;
  }
  if (!r.unmatched.empty()) showUnmatched(r.unmatched);
  if (!r.setAside.isEmpty()) talk.wait(QString::fromUtf8("Временный файл сохранён как ") + QFileInfo(r.setAside).fileName());
  if (!r.classifiers.busy.isEmpty()) talk.message(deptclass::busyMessage(r.classifiers.busy));
  for (const QString& e : r.classifiers.failed) talk.message(e);
  // The page lets go of its archive; the opening takes the working copy over.
  pages_->setCurrentIndex(0);
  // `rfbd` names the table being edited, and `rfbds` the one that leaveStatement puts back into
  // `rfbd` when the statement is left.
  shell::rfbds = QStringLiteral("td01");
  shell::rfbd = QStringLiteral("opinf");
  return obrvypClick();
}

// Needs an account and a date, then lets the command `fot_imp` fetch the register into
// q_vipis.dbf, has treasury::run turn it into a working copy and opens that. Each way out before
// the opening returns false.
bool Formad::importRegister() {
  ui::Interaction& talk = ui::interaction();
  const QString title = QString::fromUtf8(treasury::kTitle);
  // Unpresses the chosen source on the page, so the same source can be pressed again after a
  // refusal or a cancelled import.
  auto noChoice = [this] { paydocs_->sources()->setValue(0); };
  if (shell::rchet.get().trimmed().isEmpty()) {
    talk.wait(QString::fromUtf8(treasury::kNoAccount), 0, true);
    noChoice();
    return false;
  }
  shell::rbasa = QStringLiteral("dohod.frx");
  if (!shell::rdv.get().isValid()) {
    talk.wait(QString::fromUtf8(treasury::kNoDate), 0, true);
    noChoice();
    return false;
  }
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  shell::rfbd = QStringLiteral("td01");
  shell::rfbds = QStringLiteral("td01");
  treasury::Input in;
  in.opinfReal = workingCopyPath();
  in.qVipisReal = QFileInfo(in.opinfReal).dir().filePath(QStringLiteral("q_vipis.dbf"));
  // The old file is removed before the command runs, so a file found afterwards must come from
  // this import. Its work area has to be closed first, or the file could still be in use.
  shell::WorkAreas::session().close(QStringLiteral("q_vipis"));
  QFile::remove(in.qVipisReal);
  // The last key is cleared so that an Esc pressed earlier is not taken for leaving the import.
  ui::setLastKey(0);
  shell::Commands::instance().run(QStringLiteral("fot_imp"), {Value(QStringLiteral("path_vip")), Value(QStringLiteral("q_vip"))});
  if (ui::lastKey() == ui::key::Esc) {
    noChoice();
    return false;
  }
  if (!QFileInfo::exists(in.qVipisReal)) return false;
  noChoice();
  in.td01Real = databaseTable(QStringLiteral("td01"));
  in.tsp4Real = databaseTable(QStringLiteral("tsp4"));
  in.kind = shell::rrasd.get().trimmed();
  in.localTable = [](const QString& t) { return databaseTable(t); };
  in.ask = [&talk, &title](const QString& q) { return talk.confirm(q, title, true); };
  // The classifiers the form holds open take the codes through their work areas.
  in.addCodes = [](const QString& klpole, const QString& klgrou, const QString& classifier, const QString& source) {
    // A classifier already open in a work area is written through that area. Otherwise it is
    // opened shared for this call alone and closed again on return.
    if (shell::WorkAreas::session().find(classifier) != nullptr) return zap_kl(klpole, klgrou, classifier, source);
    auto t = DbfTable::open(databaseTable(classifier), OpenMode::Shared);
    return zapKl(*t, klpole, klgrou, source);
  };
  // A choice that brings its own columns is passed on to choiceList. The others use one of the two
  // fixed column sets below, depending on c.kinds.
  in.choose = [&talk, &title](const treasury::Choice& c) {
    if (!c.columns.empty()) return expenseform::choiceList(c);
    talk.message(c.message, title);
    ui::MainWindow* m = ui::programWindow();
    if (m == nullptr) return;
    auto t = DbfTable::open(c.workTable, OpenMode::Exclusive);
    ui::BrowseSpec spec;
    spec.name = QFileInfo(c.workTable).baseName();
    spec.title = QString::fromUtf8(treasury::kChoiceTitle);
    spec.allowAppend = false;
    const char* plain[][2] = {{"vybor", "Выбор"}, {"rasd", "Код дохода"}, {"dkd", "Доп.кл."}};
    const char* kinds[][2] = {{"vybor", "Выбор"}, {"rasd", "Код дохода"}, {"dkd", "Доп.классификация"}, {"kim", "Тип средств"}};
    auto add = [&](const char* const h[2]) {
      ui::BrowseColumn col;
      col.field = QString::fromLatin1(h[0]);
      col.header = QString::fromUtf8(h[1]);
      // Without kinds only `vybor` can be edited; with kinds every column of the list can.
      col.readOnly = !c.kinds && col.field != QLatin1String("vybor");
      if (col.field == QLatin1String("dkd")) col.width = 30;
      spec.columns.push_back(col);
    };
    if (c.kinds)
      for (const auto& h : kinds) add(h);
    else
      for (const auto& h : plain) add(h);
    ui::BrowseWindow w(*t, spec);
    ui::runBrowse(*m, w);
  };
  in.review = expenseform::review;
  treasury::Settings& s = in.settings;
  s.rdv = shell::rdv.get();
  s.rchet = shell::rchet.get();
  s.rnbank = rnbank.get();
  s.rnord = rnord.get();
  s.us510 = us510.get();
  s.us610 = us610.get();
  s.year = shell::grgod.get().trimmed().toInt();
  s.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : (s.year >= 2016 ? 10 : 7);
  s.st = st_.get() > 0 ? st_.get() : 3;
  {
    // "По сводным ИНН" as the import form left it; on when it never saved its settings.
    VarStore mem;
    mem.set(QStringLiteral("s_for_impv_ch1"), Value(Decimal::fromInt(1)));
    restoreMem(paths::withSlash(shell::dfoxus.get().trimmed()) + QStringLiteral("for_impv.mem"),
               QStringLiteral("s_for_impv_*"), mem);
    in.consolidated = mem.get(QStringLiteral("s_for_impv_ch1")).number() == Decimal::fromInt(1);
  }
  in.addOnly = paydocs_->addMissingOnly();
  in.rkr = shell::vvvrkr.get();
  in.el = shell::vvvel.get();
  treasury::Result r;
  try {
    r = treasury::run(in);
  } catch (const Error& e) {
    talk.message(e.text());  // names the table
    return false;
  }
  if (!r.refusal.isEmpty()) {
    talk.wait(r.refusal, 0, true);
    return false;
  }
  if (r.cancelled) return false;  // the statement and the classifiers as they were
  if (!r.setAside.isEmpty()) talk.wait(QString::fromUtf8("Временный файл сохранён как ") + QFileInfo(r.setAside).fileName());
  if (!r.notice.isEmpty()) talk.message(r.notice, QString::fromUtf8(treasury::kReturnTitle));
  for (const QString& m : r.messages) talk.message(m, QString());
  // With nothing counted the messages have been shown, but no statement is opened.
  if (r.counted < 1) return false;
  uzap_rasd5 = r.pending;  // for the statement the opening takes over
  pages_->setCurrentIndex(0);
  shell::rfbds = QStringLiteral("td01");
  shell::rfbd = QStringLiteral("opinf");
  return obrvypClick();
}

// Returns null for an index outside the columns, so afterMove can pass -1 when there was no
// previous cell. The pointer is good only until setUpGrid fills columns_ again.
const GridColumn* Formad::columnAt(int logical) const {
  return logical >= 0 && logical < static_cast<int>(columns_.size()) ? &columns_[static_cast<size_t>(logical)] : nullptr;
}

// Builds the columns, the model and the grid's settings for the statement now in `opinf`. It must
// run again for each opening, as the column set, the closed state and the field widths may differ.
// Without the work area it does nothing.
void Formad::setUpGrid() {
  engine::Cursor* opinf = shell::WorkAreas::session().find(QStringLiteral("opinf"));
  if (opinf == nullptr) return;
  // Any value of `ch26` other than 1 counts as kind 2, so the column set is always one of the two.
  const int kind = ch26.get() == 1 ? 1 : 2;
  columns_ = baseColumns(kind, shell::kolscst.get() > 0 ? shell::kolscst.get() : 10, vbrw.get());
  const bool closed = isClosed(shell::rdv.get(), shell::grmes.get().trimmed().toInt(), shell::vidbud.get(), sp1_.get(),
                               sp2_.get(), today());
  const bool onlyPickers = klassv.get().trimmed().compare(QLatin1String(".t."), Qt::CaseInsensitive) == 0;
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("grid1");
  // Deleted rows stay visible, because markLine can recall a line only while it can be reached in
  // the grid.
  spec.showDeleted = true;
  spec.allowAppend = !closed;
  // Splits the comma list of `opin12` into field names: "Nd, prd,," gives "nd" and "prd", the
  // empty parts at the end being dropped.
  for (const QString& f : opin12.get().split(QLatin1Char(','), Qt::SkipEmptyParts)) spec.carry << f.trimmed().toLower();
  for (const GridColumn& c : columns_) {
    ui::BrowseColumn b;
    b.field = c.field;
    b.header = c.header;
    b.picture = c.mask;
    b.compute = c.compute;
    b.width = 6;
    // A column is read-only for any of three reasons: it may be filled only from a picker, the
    // statement is closed and the column is not among the free ones, or it is computed and has no
    // field to write to.
    b.readOnly = (c.picker && onlyPickers) || (closed && !editableOnClosed(c)) || c.field.isEmpty();
    spec.columns.push_back(b);
  }
  rel_.load(kind);
  // Runs for each cell that is painted and reads the shared variables anew, so a change of page or
  // of `d_` shows after a repaint without a new model. The column index points into columns_,
  // which must therefore match the model's columns.
  spec.colour = [this](const DbfRecord& row, int column) {
    ColourContext ctx;
    ctx.ch26 = rel_.ch26();
    ctx.year = shell::grgod.get().trimmed().toInt();
    ctx.vidbud = shell::vidbud.get();
    ctx.page = ipa.get();
    ctx.mainGrid = d_.get();
    ctx.readded = readded_;
    ctx.rel = &rel_;
    const GridColumn* c = columnAt(column);
    return c != nullptr ? cellColour(ctx, row, c->number) : QColor();
  };
  // The grid lets go of the old model first, because the assignment below destroys it.
  grid_->setModel(nullptr);
  model_ = std::make_unique<ui::BrowseModel>(opinf->table(), spec);
  for (size_t i = 0; i < columns_.size(); ++i) {
    const bool ro = closed && !editableOnClosed(columns_[i]);
    model_->setHeaderColours(static_cast<int>(i), ro ? kClosedHeader : kNeutralHeader, QColor());
  }
  grid_->setModel(model_.get());
  // afterMove reads this property and does not bind the wiping keys when it is set.
  grid_->setProperty("noAppend", closed);
  closed_ = closed;
  // An old statement of the organising body is not stored any more; one of an earlier month
  // still is (only its free columns can change).
  enableStore();
  markCarried();
  buttons_[2]->setEnabled(!closed);
  buttons_[3]->setEnabled(!closed && zoppv.get() != 1);
  // Bold headers that wrap.
  QHeaderView* head = grid_->horizontalHeader();
  QFont bold = head->font();
  bold.setBold(true);
  head->setFont(bold);
  head->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter) | Qt::Alignment(Qt::TextWordWrap));
  head->setFixedHeight(40);
  // setModel gives the view a new selection model, so the connection has to be made anew for each
  // statement and after the model is set.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex&, const QModelIndex& prev) { afterMove(prev.isValid() ? prev.column() : -1); });
  present_.clear();
  readded_.clear();
  for (const GridColumn& c : columns_) present_.push_back(c.number);
  namesRecno_ = 0;
  fitColumns();
  showColumns(present_, {});
}

// A column becomes as wide as the largest of its longest header word plus 8, a sample value of
// full field width and the values in the first 5000 rows, plus 14 for the padding. With 60 pixels
// for the word, 90 for the sample and 75 for the values this gives 90 + 14 = 104.
void Formad::fitColumns() {
  fitted_.assign(columns_.size(), 50);
  if (!model_) return;
  QFont bold = grid_->horizontalHeader()->font();
  bold.setBold(true);
  const QFontMetrics head(bold), cell(grid_->font());
  constexpr int kPad = 14;       // the cell's margins and grid line
  constexpr int kLongest = 30;   // a long text field is not widened for its full width
  constexpr int kRowsRead = 5000;
  const DbfTable& t = model_->table();
  for (size_t i = 0; i < columns_.size(); ++i) {
    const int c = static_cast<int>(i);
    int w = 0;
    // Headers wrap at blanks: the longest word must fit.
    for (const QString& word : model_->headerOf(c).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      w = std::max(w, head.horizontalAdvance(word) + 8);
    // A value as wide as the field (with the picture's separators when it has one).
    QString sample;
    const int fi = model_->fieldOf(c);
    // The mask serves as the sample, with its placeholders turned into zeros and its separators
    // kept: "999 999.99" becomes "000 000.00".
    if (!columns_[i].mask.isEmpty()) {
      sample = columns_[i].mask;
      for (QChar& ch : sample)
        if (ch.isLetterOrNumber() || ch == QLatin1Char('#') || ch == QLatin1Char('!')) ch = QLatin1Char('0');
    } else if (columns_[i].compute && columns_[i].picker) {
      sample = QString(26, QLatin1Char('0'));  // the composite code of a side
    } else if (fi >= 0) {
      const DbfField& f = t.field(fi);
      if (f.type == 'D') sample = QStringLiteral("00.00.0000");
      else if (f.type == 'N' || f.type == 'F') sample = QString(f.width, QLatin1Char('0'));
      else if (f.type == 'C') sample = QString(std::min<int>(f.width, kLongest), QLatin1Char('0'));
    }
    w = std::max(w, cell.horizontalAdvance(sample));
    for (int r = 0, n = std::min(model_->rowCount(), kRowsRead); r < n; ++r)
      w = std::max(w, cell.horizontalAdvance(rtrim(model_->displayText(r, c))));
    fitted_[i] = w + kPad;
  }
}

// Setting namesRecno_ to 0, which is no record number, makes afterMove show the names again even
// when the cursor comes back to the same record.
void Formad::clearNames() {
  namesRecno_ = 0;
  for (QLineEdit* t : names_) {
    t->clear();
    t->setToolTip(QString());
  }
}

// `order` lists column numbers, counted from 1, in the order they are to appear; columns not in it
// are hidden. A width given in `widths` goes before the fitted one.
void Formad::showColumns(const std::vector<int>& order, const std::map<int, int>& widths) {
  QHeaderView* h = grid_->horizontalHeader();
  for (size_t i = 0; i < columns_.size(); ++i) {
    const int n = columns_[i].number;
    const bool shown = std::find(order.begin(), order.end(), n) != order.end();
    grid_->setColumnHidden(static_cast<int>(i), !shown);
    auto w = widths.find(n);
    const int fit = i < fitted_.size() ? fitted_[i] : 50;
    grid_->setColumnWidth(static_cast<int>(i), w != widths.end() ? w->second : fit);
  }
  for (size_t pos = 0; pos < order.size(); ++pos) {
    // Relies on column number n standing at index n - 1 in columns_ and in the model.
    const int logical = order[pos] - 1;
    // Hidden columns keep their visual places; the shown ones stand in `order` among them.
    int target = 0;
    // Finds the visual place of the shown column number `pos`, counting past hidden ones. With
    // columns 1, 2 (hidden), 3, 4 and the order {1, 4, 3}, position 1 skips the hidden place and
    // gives place 2. Column 4 is moved there, the row becomes 1, 2, 4, 3, and position 2 then
    // needs no move.
    for (int v = 0, seen = 0; v < h->count(); ++v) {
      if (h->isSectionHidden(h->logicalIndex(v))) continue;
      if (seen++ == static_cast<int>(pos)) {
        target = v;
        break;
      }
      target = v + 1;
    }
    const int from = h->visualIndex(logical);
    if (from != target && target < h->count()) h->moveSection(from, target);
  }
}

// The reverse of showColumns: the numbers of the visible columns from left to right as they stand
// now, including moves made by the user.
std::vector<int> Formad::shownColumns() const {
  std::vector<int> out;
  if (!model_) return out;
  QHeaderView* h = grid_->horizontalHeader();
  for (int v = 0; v < h->count(); ++v) {
    const int l = h->logicalIndex(v);
    if (!h->isSectionHidden(l)) out.push_back(columns_[static_cast<size_t>(l)].number);
  }
  return out;
}

// Switches the form from choosing to editing: the header and the open options are locked, pages 2
// to 4 replace pages 5 and 6, and the grid and the commands appear. leaveStatement has to undo
// each of these steps, so a widget changed here needs its counterpart there.
void Formad::enterEditing() {
  editing_ = true;
  pages_->setTabEnabled(4, false);
  pages_->setTabEnabled(5, false);
  for (int i = 1; i <= 3; ++i) pages_->setTabEnabled(i, true);
  for (QLineEdit* t : names_) {
    // A page that hides some of them keeps their room, so the grid does not jump.
    QSizePolicy sp = t->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    t->setSizePolicy(sp);
    t->show();
  }
  grid_->show();
  commands_->show();
  templates_->opened();
  exit_->hide();
  options_->setEnabled(false);
  opdok_->setEnabled(false);
  opdok_->hide();
  account_->setEnabled(false);
  bccomch_->setEnabled(false);
  date_->setEnabled(false);
  nord_->setEnabled(false);
  // With `rodiplata` 1 the statement opens on page 2, otherwise on page 1.
  const int startPage = shell::rodiplata.get() == 1 ? 2 : 1;
  for (int p = 1; p <= 6; ++p) setFlag(p, 1);
  {
    // The tab is set silently and activatePage called by hand. The signal would not come when the
    // tab is already the current one, and would otherwise run activatePage twice.
    QSignalBlocker b(pages_);
    pages_->setCurrentIndex(startPage - 1);
  }
  activatePage(startPage);
  if (model_ && model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, 0));
  // With 9-character accounts the payers panel comes on by itself.
  if (ch26.get() == 2 && shell::rodiplata.get() == 1 && ipa.get() == 2) payers_->switchOn();
  grid_->setFocus();
  // Called directly so that the keys and shared variables are set even when setFocus brings no
  // FocusIn event, for instance because the grid already has the focus. A second run does no harm,
  // since it rebuilds the bindings from nothing.
  enterGrid();
}

// The plain table can be written only in an administrator's session and only while the statement
// is not closed.
bool Formad::plainViewReadOnly() const { return closed_ || !shell::roles::adminSession(shell::grparol.get()); }

void Formad::plainView() {
  engine::Cursor* opinf = shell::WorkAreas::session().find(QStringLiteral("opinf"));
  ui::MainWindow* m = ui::programWindow();
  if (opinf == nullptr || m == nullptr) return;
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("opinf");
  spec.title = QStringLiteral("opinf");
  spec.showDeleted = true;
  spec.readOnly = plainViewReadOnly();
  spec.allowAppend = !spec.readOnly;
  ui::BrowseWindow w(opinf->table(), spec);
  ui::runBrowse(*m, w);
  // The browse worked on the same table behind the grid's model, so the model has to reread its
  // rows.
  if (model_) model_->invalidate();
}

// The guard is hung on the main window and may outlive the form, hence the QPointer. It refuses
// while a statement is open, otherwise asks the earlier handler, and allows closing when there was
// none.
std::function<bool()> Formad::closeGuard(std::function<bool()> before) {
  QPointer<Formad> self(this);
  return [self, before] {
    if (self && self->editing()) return false;
    return before ? before() : true;
  };
}

// Counts from 1 as the object names do, so command(10) is Command10. Numbers out of range give
// null.
QPushButton* Formad::command(int n) const {
  return n >= 1 && n <= static_cast<int>(buttons_.size()) ? buttons_[static_cast<size_t>(n - 1)] : nullptr;
}

void Formad::setCommand(int n, std::function<void()> press) {
  if (n >= 1 && n <= static_cast<int>(presses_.size())) presses_[static_cast<size_t>(n - 1)] = std::move(press);
}

// Stores the statement through zapis and then brings the grid up to date. On pages 2 to 4 the
// page's row test is passed along. When a check fails, the cursor goes to the offending record;
// otherwise it goes to the first row.
StoreResult Formad::storeClick() {
  if (!editing_ || !model_) return {};
  const int page = ipa.get();
  std::function<bool(const DbfRecord&)> shown;
  if (page >= 2 && page <= 4) shown = [page](const DbfRecord& r) { return pageShows(page, r); };
  const StoreResult r = zapis(!payers_->isHidden(), shown);
  // Codes the store added to the classifiers are named in the grid from now on.
  rel_.load(rel_.ch26());
  if (engine::Cursor* opinf = shell::WorkAreas::session().find(QStringLiteral("opinf")))
    if (ch26.get() == 1) kosguFromCodes(*opinf);
  if (r.outcome == StoreResult::CheckFailed) {
    // The offending row is shown: the page "Выписка" again, or the filter lifted.
    if (page != 1 && !(page == 2 && shell::rodiplata.get() == 1)) {
      pages_->setCurrentIndex(0);
      // setCurrentIndex sends no signal when the first tab is already current, so the page is
      // activated by hand if `ipa` has not followed.
      if (ipa.get() != 1) activatePage(1);
    } else {
      setPageFilter(nullptr);
    }
    model_->invalidate();
    // The record is looked up only after the filter is lifted and the model reread, as its row
    // number depends on both. A negative row means it is still not shown, and the cursor then
    // stays.
    const int row = model_->rowOf(r.recno);
    if (row >= 0) grid_->setCurrentIndex(model_->index(row, 0));
  } else {
    model_->invalidate();
    if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, 0));
  }
  grid_->setFocus();
  return r;
}

// For `vidbud` "1" the store is off once the date is older than `sp1_` plus `sp2_` days: with 730
// and 10, a date more than 740 days before today. An earlier month alone does not turn it off.
void Formad::enableStore() {
  buttons_[9]->setEnabled(!closedByAge(shell::rdv.get(), shell::vidbud.get(), sp1_.get(), sp2_.get(), today()));
}

// Runs whenever the grid gets the focus during editing, so it must stand repetition. It sets the
// shared variables that tell other parts which table and browse are current, takes over settings
// changed meanwhile and binds the grid's keys anew.
void Formad::enterGrid() {
  if (!model_) return;
  shell::WorkAreas::session().select(QStringLiteral("opinf"));
  ali = shell::rfbd.get();
  shell::mgrbrw = QStringLiteral("FORMAD.grid1");
  polerfilst = QString();
  if (!d_.get()) {
    d_ = true;
    // Back from the payers panel: the store and the account columns' marks return.
    enableStore();
    model_->invalidate();
  }
  // The amount picture of the third column is changed only when the shared setting differs from
  // the one last applied, which `vbrw` remembers.
  if (shell::vvvbrw.get() != vbrw.get()) {
    vbrw = shell::vvvbrw.get();
    ui::BrowseColumn c = model_->column(2);
    c.picture = vbrw.get() == 1 ? shell::f_summa.get() : QString();
    model_->setColumn(2, c);
  }
  model_->setCarry(carriedFields(opin12.get()));
  if (acg1.get() == 0 && arg1.get() == 0) {
    acg1 = 1;
    arg1 = 1;
  }
  // Clearing first keeps bindings from piling up. It also drops the Space and Delete bindings,
  // which afterMove sets again on the next move.
  gridKeys_->clear();
  // F1 and F12 only while the statement's month is not closed.
  if (!closedByMonth(shell::rdv.get(), shell::grmes.get().trimmed().toInt())) {
    // The key presses the button itself, and click() does nothing on a disabled button. F12 below
    // calls carryColumn directly with another argument than the button does, so it has to test the
    // button's state.
    gridKeys_->bind(QKeySequence(Qt::Key_F1), [this] { buttons_[13]->click(); });
    gridKeys_->bind(QKeySequence(Qt::Key_F12), [this] {
      if (buttons_[1]->isEnabled()) carryColumn(true);
    });
  }
  gridKeys_->bind(QKeySequence(Qt::ALT | Qt::Key_F1), [this] { buttons_[6]->click(); });
  gridKeys_->bind(QKeySequence(Qt::ALT | Qt::Key_S), [this] { buttons_[7]->click(); });
  gridKeys_->bind(QKeySequence(Qt::CTRL | Qt::Key_T), [this] { markLine(); });
  update();
}

// Toggles the deletion mark. A negative row means the current one, which is how Ctrl+T calls it,
// while the row header passes the row clicked. A closed statement is left unchanged.
void Formad::markLine(int row) {
  if (!model_ || closed_) return;
  if (row < 0) row = grid_->currentIndex().row();
  if (row < 0 || row >= model_->rowCount()) return;
  // An open cell editor is closed before the mark is changed, so that it does not stay over a row
  // being marked.
  if (grid_->editing()) grid_->closePersistentEditor(grid_->currentIndex());
  model_->setDeleted(row, !model_->isDeleted(row));
}

// Takes the form back to choosing and undoes enterEditing. fill() comes last because it reads the
// shared variables and, through refreshOptions, narrows down the options that have just been
// enabled as a group.
void Formad::leaveStatement() {
  payers_->statementClosed();
  editing_ = false;
  sorted_ = false;
  pageFilter_ = nullptr;
  colFilter_ = {};
  // The model reads the table of `opinf`, so the order is fixed: the view drops the model, the
  // model is destroyed, and only then is the work area closed.
  grid_->setModel(nullptr);
  model_.reset();
  gridKeys_->clear();
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  shell::rfbd = shell::rfbds.get();
  templates_->closed();
  grid_->hide();
  commands_->hide();
  exit_->show();
  clearNames();
  for (QLineEdit* t : names_) {
    QSizePolicy sp = t->sizePolicy();
    // The room kept for hidden name lines during editing is given up, so that they leave no gap
    // above the tabs.
    sp.setRetainSizeWhenHidden(false);
    t->setSizePolicy(sp);
    t->hide();
  }
  for (int i = 1; i <= 3; ++i) pages_->setTabEnabled(i, false);
  pages_->setTabEnabled(4, shell::grgod.get() >= QLatin1String("2009"));
  pages_->setTabEnabled(5, true);
  {
    QSignalBlocker b(pages_);
    pages_->setCurrentIndex(0);
  }
  // The signal was blocked, so activatePage did not run and the page number has to be set by hand.
  ipa = 1;
  account_->setEnabled(true);
  bccomch_->setEnabled(true);
  date_->setEnabled(true);
  nord_->setEnabled(true);
  options_->setEnabled(true);
  opdok_->show();
  opdok_->setEnabled(true);
  fill();
}

void Formad::archiveClick(bool right) {
  // Ctrl+Q just before the button asks for the writable view.
  constexpr int kCtrlQ = 17;
  // 17 is the value the form's Ctrl+Q shortcut stores as the last key. It is read before the
  // archive view runs, because keys pressed there can replace it.
  const bool ctrlQ = ui::lastKey() == kCtrlQ;
  if (editing_) return;
  if (right) archive::prostd();
  else archive::arhiv(ctrlQ);
  options_->setValue(0);
  fill();
}

void Formad::registerClick(int n) {
  if (editing_) return;
  if (n == 1) registers::dateRegister();
  else registers::periodRegister();
  opdok_->setValue(0);
  // The header names the statement chosen (or what it named before).
  fill();
}

// Shows what belongs to a page, numbered from 1. When needsRebuild says no, only the dependent
// parts are refreshed. Otherwise pages 1 to 4 set the row filter and the columns of the open
// statement, page 5 prepares the payment documents, and page 6 puts the grid away for the
// settings.
void Formad::activatePage(int page) {
  settings_->setVisible(page == 6);
  corrections_->setVisible(page == 6);
  if (page != 5 && !paydocs_->isHidden()) paydocs_->deactivate();
  paydocs_->setVisible(page == 5);
  if (page == 6) settings_->refresh();
  // The open options follow the page (and what the page "Сервис" changed).
  if (!editing_) refreshOptions();
  if (!needsRebuild(page)) {
    // The payment documents are activated even without a rebuild, because the page was deactivated
    // when it was last left.
    if (page == 5) {
      ipa = 5;
      paydocs_->activate();
    }
    refreshDeleteAll();
    payers_->refresh();
    update();
    return;
  }
  // The page being left is needed by the filter and column steps below, so it is read before `ipa`
  // is overwritten.
  const int from = ipa.get();
  if (page <= 4) {
    // Page 2 leaves `d_` as it stands; the other grid pages set it to true.
    if (page != 2) d_ = true;
    const bool open = editing_ && model_;
    for (const char* n : {"Tex12", "Tex13", "Tex14"})
      if (QLineEdit* t = nameBox(QString::fromLatin1(n))) t->setVisible(open && (page == 1 || page == 3));
    if (open) {
      if (page == 1) {
        if (from >= 2 && from <= 4) {
          const uint32_t keep = grid_->currentIndex().isValid() ? model_->recnoAt(grid_->currentIndex().row()) : 0;
          setPageFilter(nullptr);
          const int row = keep != 0 ? model_->rowOf(keep) : -1;
          grid_->setCurrentIndex(model_->index(row >= 0 ? row : 0, 0));
        }
      } else {
        setPageFilter([page](const DbfRecord& r) { return pageShows(page, r); });
        grid_->setCurrentIndex(model_->index(0, 0));
      }
      std::map<int, int> widths;
      // Only column kind 2 changes its columns by page. readded_ follows those a page takes away
      // and brings back, and the cell colours read it.
      if (rel_.ch26() == 2) {
        for (int c : removedBy(page)) readded_.remove(c);
        for (int c : changeColumns(present_, page, from)) readded_.insert(c);
      }
      ipa = page;
      // The order counts: present_ is first settled for the page, then the layout read for that
      // page is applied to it, and showColumns puts the result on the header.
      const Layout l = readLayout(page, rel_.ch26(), gr_kc.get());
      msosop5 = l.option;
      view_->setValue(l.option);
      applyLayout(present_, widths, l);
      showColumns(present_, widths);
      if (page == 1 && model_->rowCount() > 0) {
        grid_->setCurrentIndex(model_->index(0, 0));
        grid_->setFocus();
      }
    }
    ipa = page;
  } else if (page == 5) {
    ipa = 5;
    // The payment documents read the short templates: built again only when the file is
    // missing or was last written on another day.
    const TemplateInput in = TemplateInput::fromState();
    const QFileInfo shortFile(paths::resolveIn(in.databaseFolder, QStringLiteral("qshab.dbf")));
    if (!shortFile.exists() || shortFile.lastModified().date() != today()) buildShort(in);
    refreshOptions();
    paydocs_->activate();
  } else {
    refreshOptions();
    ipa = 6;
    for (QLineEdit* t : names_) t->hide();
    grid_->hide();
    // From 2016 on, visiting this page sets `ch26` to 2, and setUpGrid takes the column set from
    // it at the next opening.
    if (shell::grgod.get().trimmed().toInt() >= 2016) ch26 = 2;
  }
  pageBuilt(page);
  if (page == 5 || page == 6) refreshOptions();
  refreshDeleteAll();
  payers_->refresh();
  update();
}

// Follows each move of the current cell: it records the position, completes codes in the row,
// binds the keys that suit the column and shows the names of the codes. previousColumn is -1 when
// there was no valid cell before.
void Formad::afterMove(int previousColumn) {
  if (!model_) return;
  const QModelIndex cur = grid_->currentIndex();
  if (!cur.isValid()) return;
  // The shared position counts from 1, while the view counts from 0.
  acg1 = cur.column() + 1;
  arg1 = cur.row() + 1;
  if (shell::rfbd.get().trimmed().compare(QLatin1String("opinf"), Qt::CaseInsensitive) != 0) return;
  engine::Cursor* opinf = shell::WorkAreas::session().find(QStringLiteral("opinf"));
  if (opinf == nullptr) return;
  bool wrote = false;
  // Leaving the credit account: the code kinds from the correspondence.
  if (const GridColumn* p = columnAt(previousColumn); p && p->number == 5) {
    const int prevRow = cur.row();
    if (engine::Cursor* tsp4 = shell::WorkAreas::session().find(QStringLiteral("tsp4"))) {
      opinf->setShowDeleted(true);
      opinf->go(model_->recnoAt(prevRow));
      wrote |= kindsFromCorrespondence(*opinf, *tsp4);
    }
  }
  // The grid shows deleted lines, so the cursor must be allowed to stand on one before it goes to
  // the record.
  opinf->setShowDeleted(true);
  opinf->go(model_->recnoAt(cur.row()));
  // With `klassv` ".t." the picker columns take no typing, so there is no typed combined code to
  // take apart.
  if (klassv.get().trimmed().compare(QLatin1String(".t."), Qt::CaseInsensitive) != 0)
    wrote |= splitCombined(*opinf, shell::kolscst.get() > 0 ? shell::kolscst.get() : 10, st_.get() > 0 ? st_.get() : 3);
  if (wrote) model_->invalidate();
  const GridColumn* c = columnAt(cur.column());
  if (c == nullptr) return;
  // What Space and Delete do depends on the column, so the bindings of the last column go before
  // new ones are chosen.
  gridKeys_->unbind(QKeySequence(Qt::Key_Space));
  gridKeys_->unbind(QKeySequence(Qt::Key_Delete));
  if (const QStringList clear = clearedBySpace(*c); !clear.isEmpty() && !grid_->property("noAppend").toBool()) {
    // The list of fields is copied into the handler, while the cursor and the current cell are
    // looked up at the key press, since both may have changed by then.
    auto wipe = [this, clear] {
      engine::Cursor* o = shell::WorkAreas::session().find(QStringLiteral("opinf"));
      const QModelIndex at = grid_->currentIndex();
      if (o == nullptr || !at.isValid()) return;
      o->setShowDeleted(true);
      o->go(model_->recnoAt(at.row()));
      for (const QString& f : clear) o->replace(f, Value(QString()));
      model_->invalidate();
    };
    gridKeys_->bind(QKeySequence(Qt::Key_Space), wipe);
    gridKeys_->bind(QKeySequence(Qt::Key_Delete), wipe);
  } else {
    // Elsewhere Del empties the cell, as it does in a cell being edited: through the model, so
    // the column's rules and the row's lock apply as to a typed value.
    gridKeys_->bind(QKeySequence(Qt::Key_Delete), [this] {
      const QModelIndex at = grid_->currentIndex();
      if (!at.isValid() || !(model_->flags(at) & Qt::ItemIsEditable)) return;
      model_->setData(at, QString(), Qt::EditRole);
    });
  }
  // A column without a side keeps the names of its row; a new row shows its own names on the
  // side the indicator stands on.
  const Side colSide = columnSide(*c);
  const uint32_t recno = model_->recnoAt(cur.row());
  if (colSide == Side::None && recno == namesRecno_) return;
  // The column's own side comes first. A column without one uses the indicator: 2 gives credit,
  // anything else debit.
  const Side side = colSide != Side::None ? colSide : side_->value() == 2 ? Side::Credit : Side::Debit;
  if (colSide != Side::None) side_->setValue(side == Side::Credit ? 2 : 1);
  namesRecno_ = recno;
  showNames(model_->record(cur.row()), side, colSide != Side::None ? c->field : QString());
}

void Formad::showNames(const DbfRecord& row, Side side, const QString& field) {
  auto text = [&](const char* f) { return row.get(QString::fromLatin1(f)).text(); };
  // While the payers panel is shown, Tex1, Tex4 and Tex2 are left alone; Tex12 to Tex14 are still
  // filled.
  const bool panel = !payers_->isHidden();
  if (!panel) {
    if (QLineEdit* t = nameBox(QStringLiteral("Tex1"))) {
      t->setText(rel_.name(QStringLiteral("bsporg1"), {text("nrs"), text("nomb")}).trimmed());
      // setText leaves the cursor at the end of the text, which would show only the tail of a long
      // name. Position 0 shows its beginning.
      t->setCursorPosition(0);
    }
    if (QLineEdit* t = nameBox(QStringLiteral("Tex4"))) {
      t->setText(rel_.name(QStringLiteral("tsp4"), {text("nd"), text("prd"), text("nk"), text("prk")}).trimmed());
      t->setCursorPosition(0);
    }
  }
  const NameSource src = nameSource(side, field, row, rel_.kind(row, side == Side::Credit), rel_.ch26());
  if (QLineEdit* t = nameBox(QStringLiteral("Tex2")); t && !panel) {
    t->setText(nameText(src, row, rel_));
    t->setToolTip(src.tooltip);
    t->setCursorPosition(0);
  }
  // The credit fields carry the suffix "1": `cst` belongs to the debit side and `cst1` to the
  // credit side.
  const QString sfx = side == Side::Credit ? QStringLiteral("1") : QString();
  const std::pair<const char*, const char*> names[] = {{"Tex12", "cst"}, {"Tex13", "cstv"}, {"Tex14", "st"}};
  const QStringList tips = expenseTooltips(src.section());
  const char* aliases[] = {"tsp12", "tsp13", "tsp14"};
  for (int i = 0; i < 3; ++i)
    if (QLineEdit* t = nameBox(QString::fromLatin1(names[i].first))) {
      t->setText(rel_.name(QString::fromLatin1(aliases[i]), {row.get(QString::fromLatin1(names[i].second) + sfx).text()}));
      const QStringList order{tips.at(1), tips.at(0), tips.at(2)};  // Tex12 target item, Tex13 kind, Tex14 KOSGU
      t->setToolTip(order.at(i));
      t->setCursorPosition(0);
    }
  // Italics mark the names of the credit side, so the same boxes can serve both sides.
  for (const char* n : {"Tex2", "Tex12", "Tex13", "Tex14"})
    if (QLineEdit* t = nameBox(QString::fromLatin1(n))) {
      QFont f = t->font();
      f.setItalic(side == Side::Credit);
      t->setFont(f);
    }
}

// Gathers the focus changes and the double and right clicks that the widgets' own signals do not
// report. Returning true ends the event here; what is not handled goes on to the base class.
bool Formad::eventFilter(QObject* o, QEvent* e) {
  if (o == date_) {
    if (e->type() == QEvent::MouseButtonDblClick) {
      clearDate();
      return true;
    }
    if (e->type() == QEvent::FocusIn) enterDate();
    if (e->type() == QEvent::FocusOut) {
      // The focus is still on its way to another widget here, so taking it back has to wait for
      // the event loop. With date_ as the context the call is dropped if the field is gone by
      // then.
      if (!leaveDate(parseDate(date_->text()))) QTimer::singleShot(0, date_, [this] { date_->setFocus(); });
    }
  }
  if (o == grid_->horizontalHeader()->viewport() && e->type() == QEvent::MouseButtonPress && editing_) {
    auto* m = static_cast<QMouseEvent*>(e);
    constexpr int kCtrlQ = 17;
    // The plain view opens from the header only for a right click on the first column with Ctrl+Q
    // as the last key.
    if (m->button() == Qt::RightButton && grid_->horizontalHeader()->logicalIndexAt(m->position().toPoint()) == 0 &&
        ui::lastKey() == kCtrlQ) {
      plainView();
      return true;
    }
  }
  if (o == grid_ && e->type() == QEvent::FocusIn && editing_) enterGrid();
  if (o == grid_ && e->type() == QEvent::FocusOut && editing_) {
    // Leaving the grid records the table and the last position for other parts and releases Space
    // and Delete, whose handlers apply to the current cell of the grid.
    ali = shell::rfbd.get();
    polerfilst = QString();
    gridKeys_->unbind(QKeySequence(Qt::Key_Space));
    gridKeys_->unbind(QKeySequence(Qt::Key_Delete));
    if (grid_->currentIndex().isValid()) {
      acg1 = grid_->currentIndex().column() + 1;
      arg1 = grid_->currentIndex().row() + 1;
    }
  }
  // The right button on "Запись в архив": the plain table view of the working copy.
  if (buttons_.size() > 9 && o == buttons_[9] && e->type() == QEvent::MouseButtonPress && editing_ &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    plainView();
    return true;
  }
  // The right button on Command4: the copy of another statement's documents.
  if (buttons_.size() > 3 && o == buttons_[3] && e->type() == QEvent::MouseButtonPress && editing_ &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    if (buttons_[3]->isEnabled()) copyDocuments();
    return true;
  }
  // The size test comes before the index because buttons_ is filled in the constructor, after the
  // filter has been installed on the first widgets.
  if (buttons_.size() > 5 && (o == buttons_[4] || o == buttons_[5]) && e->type() == QEvent::MouseButtonPress && editing_ &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    cancelSort();
    return true;
  }
  if (buttons_.size() > 6 && o == buttons_[6] && e->type() == QEvent::MouseButtonPress && editing_ &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    cancelFilter();
    return true;
  }
  if (buttons_.size() > 10 && o == buttons_[10] && e->type() == QEvent::MouseButtonPress && editing_ &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    eraseLayoutClick();
    return true;
  }
  // The right button runs the same opening.
  if (o == options_->option(1) && e->type() == QEvent::MouseButtonPress) {
    if (static_cast<QMouseEvent*>(e)->button() == Qt::RightButton && options_->option(1)->isEnabled()) {
      obrvypClick();
      return true;
    }
  }
  // The right button opens another archive view than the left one does, and a radio button reports
  // only the left.
  if (o == options_->option(2) && e->type() == QEvent::MouseButtonPress) {
    if (static_cast<QMouseEvent*>(e)->button() == Qt::RightButton && options_->option(2)->isEnabled()) {
      archiveClick(true);
      return true;
    }
  }
  if (o == opdok_->option(2) && e->type() == QEvent::MouseButtonPress) {
    if (static_cast<QMouseEvent*>(e)->button() == Qt::RightButton && opdok_->option(2)->isEnabled()) {
      registerClick(2);
      return true;
    }
  }
  if (o == account_ || o == account_->lineEdit()) {
    if (e->type() == QEvent::MouseButtonDblClick) {
      chooseAccount(-1);
      return true;
    }
    // While the account is being chosen no statement is opened.
    if (e->type() == QEvent::MouseButtonPress) options_->setEnabled(false);
    if (e->type() == QEvent::FocusOut) options_->setEnabled(true);
  }
  return ui::Form::eventFilter(o, e);
}

// Sizes are recorded in `frmh` and `frmw` only after the first show. Until then both must keep
// their starting values, because showEvent tests them for 1 to decide whether to maximise.
void Formad::resizeEvent(QResizeEvent* e) {
  ui::Form::resizeEvent(e);
  if (templates_) templates_->place();
  // Not while the classifier browser's record tool bar stands over the form.
  if (!shown_) return;
  if (shell::bcbrwtoolbar* bar = shell::brotlbBar(); bar && bar->isVisible()) return;
  frmh = e->size().height();
  frmw = e->size().width();
}

void Formad::showEvent(QShowEvent* e) {
  ui::Form::showEvent(e);
  // The first activation after the start maximises the window the form stands in.
  if (!shown_ && frmh.get() == 1 && frmw.get() == 1) {
    // A form that is itself the top window is not maximised; only a window that contains it is.
    if (QWidget* w = window(); w != this) w->showMaximized();
  }
  // Set after the test above, so a later show does not maximise again; from here on resizeEvent
  // records the sizes.
  shown_ = true;
  frmh = height();
  frmw = width();
}

// Prepares the state with start(), runs the form until it is left and cleans up with close(). When
// start() asks to quit, the application is ended before any form or button is touched.
void formad() {
  const StartResult r = start();
  if (r.quit) {
    ui::interaction().wait(QStringLiteral("Выполните корректировку структуры базы данных. Задача снимается. "), 0, false);
    shell::realquit();
    return;
  }
  if (!r.failed.isEmpty())
    ui::interaction().message(QStringLiteral("Не удалось открыть таблицы: ") + r.failed.join(QStringLiteral(", ")) + QLatin1Char('.'));
  if (!r.journalOk) ui::interaction().message(QString::fromUtf8(kJournalUnavailable));
  toolButtons(true);
  ui::MainWindow* m = ui::programWindow();
  if (m != nullptr) {
    // The form may be destroyed while it runs. The QPointer is then null, and the delete below
    // does nothing.
    QPointer<Formad> form = new Formad;
    form->fill();
    // While a statement is open the application window's close box refuses.
    const std::function<bool()> before = m->onClose;
    m->onClose = form->closeGuard(before);
    ui::runForm(*m, *form);
    // The earlier handler is put back before the form is deleted, so the window is not left with
    // the guard of a form that has gone.
    m->onClose = before;
    delete form;
  }
  // Also reached without a program window, so what start() set up is put back there too.
  close();
  toolButtons(false);
  if (m != nullptr) m->refreshMenu();
}

}  // namespace orve::statement
