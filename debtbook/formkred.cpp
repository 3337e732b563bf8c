// The credits form's frame: its controls, the opening, the page preparations, the section
// choice of page 1 and the closing (see formkred.h; the steps over tables are in frame.cpp).
#include "debtbook/formkred.h"

#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "debtbook/cardspage.h"
#include "debtbook/dolg.h"
#include "debtbook/dolgview.h"
#include "debtbook/dolgs.h"
#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/importdk.h"
#include "debtbook/dkreaders.h"
#include "debtbook/klassd.h"
#include "debtbook/npa36.h"
#include "debtbook/order119.h"
#include "debtbook/reconcile.h"
#include "debtbook/residents.h"
#include "debtbook/sections.h"
#include "debtbook/ustdolg.h"
#include "debtbook/zelmar.h"
#include "debtbook/dkexport.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/commands.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "shell/toolbar.h"

namespace orve::debtbook {

namespace {

// Captions and messages in this file are UTF-8 literals and pass through here; control names are
// plain ASCII and are converted with fromLatin1.
QString u(const char* s) { return QString::fromUtf8(s); }

// The toolbar entry exists both as an action and as a button, and both are switched. A missing
// bar, action or button is passed over. FormKred::open switches the entry off and FormKred::close
// switches it on again.
void enableDatabaseButton(bool on) {
  if (shell::budgetst* bar = shell::otlboBar()) {
    const QString n = QStringLiteral("bcbasbutton1");
    if (QAction* a = bar->actionOf(n)) a->setEnabled(on);
    if (QWidget* b = bar->button(n)) b->setEnabled(on);
  }
}

// The full view of the stored book (the earlier layout's with `earlier`), then the form redrawn.
void runFullView(QWidget* form, bool earlier) {
  // The error is reported here and goes no further, so the redraw below takes place whether or not
  // the view succeeded.
  try {
    fullView(earlier);
  } catch (const Error& e) {
    warnError(e);
  }
  form->update();
}

// Only creates the button. Its click is connected later, through the name given here, so a changed
// name must also be changed where the button is looked up.
QPushButton* pageButton(QWidget* page, const char* name, const char* caption, const char* tip = nullptr) {
  QPushButton* b = ui::button(page, QString::fromLatin1(name), u(caption));
  if (tip) b->setToolTip(u(tip));
  return b;
}

// The controls the credits viewer never sees: hidden at the opening and never shown again.
struct Hidden {
  // The level is the page number from 1 to 4, or 0 for the form itself. It is needed because names
  // repeat: "Command2" exists on the form and on pages 1, 3 and 4.
  int level;
  const char* name;
};
const Hidden kViewerHidden[] = {
    {1, "Command2"}, {1, "Bcdobutton1"}, {3, "Command2"}, {4, "Command2"}, {4, "Bcdobutton1"},
    // What the section choice would otherwise show: the export, the transfer folder, the
    // securities import, the guarantee inputs and the carry-over.
    {1, "Command5"}, {1, "Text2"}, {1, "Bcdobutton5"}, {1, "Command8"}, {1, "Command7"},
};
// Kept apart from the ОКОПФ controls below, since those appear only when the guarantor is a legal
// entity, while these appear for section 2 in general.
const char* const kGuarantee[] = {"Label5", "Text3", "Label6", "Spinner1", "Optiongroup3"};
const char* const kOkopf[] = {"Label7", "List1"};

const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
constexpr int kCtrlQ = 17;  // the platform's code of Ctrl+Q

}  // namespace

// The form filters its own events so that eventFilter can react when it is shown or activated. The
// values are not filled in here but in open(), which has to be called after construction.
FormKred::FormKred() : ui::Form(QStringLiteral("formkred"), u(kFormCaption)) {
  setWindowTitle(caption());
  build();
  installEventFilter(this);
}

FormKred::~FormKred() {
  // The form's own filter goes first, so no late event reaches eventFilter. The search below is
  // recursive, which covers the controls on the pages too.
  removeEventFilter(this);
  // The children go after this object has stopped being a FormKred: a field that loses the
  // focus on the way (its editing finished) must not call back into the form.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

// Pages count from 1 while the array counts from 0; a number outside 1 to 4 gives null.
QWidget* FormKred::page(int n) const { return n >= 1 && n <= 4 ? pageWidgets_[n - 1] : nullptr; }

// Creates the form-level controls, then the four pages, and connects the value handlers last. The
// handlers reach into the pages, for example the budget kind switches a button of page 1, so the
// pages must exist before a value can change.
void FormKred::build() {
  auto* top = new QVBoxLayout(this);
  auto* bar = new QGridLayout;
  top->addLayout(bar);
  // Outside the page frame.
  bar->addWidget(ui::label(this, QStringLiteral("Label1"), u("Отчетная дата")), 0, 0);
  ui::TextBox* date = ui::textBox(this, QStringLiteral("Text1"));
  date->setMaximumWidth(100);
  bar->addWidget(date, 1, 0);
  bar->addWidget(ui::label(this, QStringLiteral("Label2"), u("Ед. измерения")), 0, 1);
  ui::OptionGroup* unit = ui::optionGroup(this, QStringLiteral("optiongroup2"), {u("Руб."), u("Тыс."), u("Млн.")}, Qt::Horizontal);
  unit->setToolTip(u("Ед.изм.книг и справок"));
  bar->addWidget(unit, 1, 1);
  QSpinBox* kop = ui::spinner(this, QStringLiteral("kop"), 0, 6, 2);
  kop->setToolTip(u("Количество знаков после запятой"));
  kop->setMaximumWidth(50);
  bar->addWidget(kop, 1, 2);
  bar->addWidget(ui::label(this, QStringLiteral("Label3"), u("Вид бюджета")), 0, 3);
  ui::OptionGroup* filial = ui::optionGroup(this, QStringLiteral("filial"), {u("Областной"), u("Филиалы + МО"), u("Свод")}, Qt::Horizontal);
  filial->option(1)->setToolTip(u("Долговая книга по собственным средствам"));
  filial->option(2)->setToolTip(u("Долговая книга по филиалам"));
  filial->option(3)->setToolTip(u("Долговая книга консолидированная"));
  bar->addWidget(filial, 1, 3);
  bar->addWidget(ui::label(this, QStringLiteral("Label4"), u("Классификатор договоров")), 0, 4);
  ui::OptionGroup* kind = ui::optionGroup(this, QStringLiteral("Optiongroup1"), {u("Кредиты"), u("Ссуды")}, Qt::Horizontal);
  kind->option(1)->setToolTip(u("Просмотр классификатора договоров по кредитам"));
  kind->option(2)->setToolTip(u("Просмотр классификатора договоров по ссудам"));
  bar->addWidget(kind, 1, 4);
  for (ui::OptionGroup* g : {unit, filial, kind}) g->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  bar->setColumnStretch(5, 1);
  auto* buttons = new QHBoxLayout;
  for (const auto& [name, caption] : {std::pair{"Command2", "Классификатор договоров"}, {"Command3", "Классификаторы организаций"},
                                      {"Command4", "Классификаторы договоров"}, {"Command6", "Классификатор резидентов"}})
    buttons->addWidget(ui::button(this, QString::fromLatin1(name), u(caption)));
  // The contracts classifier: the click browses it; the right click just after Ctrl+Q opens its
  // maintenance mode.
  QPushButton* contracts = at<QPushButton>(0, QStringLiteral("Command2"));
  connect(contracts, &QPushButton::clicked, this, [] {
    try {
      contractsBrowse();
    } catch (const Error& e) {
      warnError(e);
    }
  });
  contracts->installEventFilter(this);
  // The comparisons with the parent database and the residents classifier.
  for (const auto& [name, run] : {std::pair{"Command3", &organisationsReconcile}, {"Command4", &contractsReconcile},
                                  {"Command6", &residentsClassifier}})
    connect(at<QPushButton>(0, QString::fromLatin1(name)), &QPushButton::clicked, this, [this, run = run] {
      try {
        run();
      } catch (const Error& e) {
        warnError(e);
      }
      update();
    });
  // Only records the key. The right click on the contracts button reads the record in eventFilter
  // and clears it, so the two actions have to follow one another.
  keys().bind(QKeySequence(Qt::CTRL | Qt::Key_Q), [] { ui::setLastKey(kCtrlQ); });
  // This button stays hidden and is pressed by open(); click() works on a hidden button as long as
  // it is enabled.
  QPushButton* update = ui::button(this, QStringLiteral("Command1"), u("Обновление КД"), [] { obnovlenieKd(); });
  update->hide();
  buttons->addStretch();
  QPushButton* exit = ui::button(this, QStringLiteral("Exit"), u("Выход"), [this] { release(); });
  ui::escapeBy(*this, exit);
  buttons->addWidget(exit);
  top->addLayout(buttons);

  pages_ = ui::pageFrame(this, QStringLiteral("Pageframe1"));
  const std::pair<const char*, const char*> pages[] = {
      {"Долговая книга", "Расчет долговой книги по кредитам полученным"},
      {"Импорт данных", "Прием долговых книг из нижестоящих бюджетов"},
      {"Карточки", "Расчет карточек по долговым обязательствам, ссудам выданным, уплаченным процентам"},
      {"Ссуды выданные", "Расчет долговой книги по ссудам выданным"}};
  for (int i = 0; i < 4; ++i) {
    pageWidgets_[i] = ui::page(pages_, QStringLiteral("Page%1").arg(i + 1), u(pages[i].first));
    pages_->setTabToolTip(i, u(pages[i].second));
  }
  top->addWidget(pages_, 1);
  buildPage1();
  buildPage2();
  buildPage3();
  buildPage4();

  // The form-level controls set the values the pages read.
  // Leaving the box, changed or not (focus out), or Enter in it.
  date->installEventFilter(this);
  connect(date, &QLineEdit::returnPressed, this, [this] { reportDateLeft(); });
  // Caption and divisor change together: option 2 sets `prub` to "тыс.руб." and `drub` to 1000. A
  // value outside 1 to 3, such as 0 for nothing marked, leaves both as they were.
  connect(unit, &ui::OptionGroup::valueChanged, this, [this](int v) {
    static const std::pair<const char*, int> kUnits[] = {{"руб.", 1}, {"тыс.руб.", 1000}, {"млн.руб.", 1000000}};
    if (v < 1 || v > 3) return;
    prub = u(kUnits[v - 1].first);
    drub = kUnits[v - 1].second;
    // The local button named `update` hides the method of the same name from its declaration on,
    // hence the explicit `this`.
    this->update();
  });
  connect(kop, &QSpinBox::valueChanged, this, [](int v) {
    vsp1 = v;
    svf = v == 2 ? QStringLiteral("999 999 999 999.99")
          : v == 1 ? QStringLiteral("999 999 999 999.9")
          : v == 3 ? QStringLiteral("999 999 999 999.999")
                   : QStringLiteral("999 999 999 999");
  });
  // The calculation is enabled for the first budget kind only. For the credits viewer that button
  // is hidden, so its state is left alone.
  connect(filial, &ui::OptionGroup::valueChanged, this, [this](int v) {
    if (v < 1) return;
    pfil = v;
    if (!creditsViewer()) at<QPushButton>(1, QStringLiteral("Bcdobutton1"))->setEnabled(v == 1);
    this->update();
  });
  // Value 0 means that no kind is marked, which is how open() leaves the group; `pekl` and `zagpe`
  // then keep their values.
  connect(kind, &ui::OptionGroup::valueChanged, this, [](int v) {
    if (v < 1) return;
    pekl = v;
    zagpe = v == 1 ? u(" Кредиты.") : u(" Ссуды.");
  });
  // Connected after the tabs were added, because a tab widget already reports a change of page
  // when it receives its first tab. Tab indexes count from 0, page numbers from 1.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int i) { activatePage(i + 1); });
}

// Sections and guarantee inputs stand on the left, the actions on the right, and the connections
// follow once the controls exist. Which of them are visible or enabled is decided later, by
// preparePage1, sectionChosen, showGuarantee and open().
void FormKred::buildPage1() {
  QWidget* p = page(1);
  auto* l = new QHBoxLayout(p);
  auto* left = new QVBoxLayout;
  left->addWidget(ui::label(p, QStringLiteral("Label1"), u("Разделы долговой книги")));
  ui::OptionGroup* rasdel = ui::optionGroup(p, QStringLiteral("rasdel"), sectionCaptions());
  left->addWidget(rasdel);
  // The guarantee inputs of section 2.
  auto* g = new QGridLayout;
  g->addWidget(ui::label(p, QStringLiteral("Label5"), u("Гарант")), 0, 0);
  ui::TextBox* garant = ui::textBox(p, QStringLiteral("Text3"));
  garant->setMaxLength(100);
  g->addWidget(garant, 0, 1, 1, 3);
  g->addWidget(ui::label(p, QStringLiteral("Label6"), u("Пор.номер")), 1, 0);
  g->addWidget(ui::spinner(p, QStringLiteral("Spinner1"), 0, 999), 1, 1);
  ui::OptionGroup* ovyl = ui::optionGroup(p, QStringLiteral("Optiongroup3"), {u("ОВ"), u("ЮЛ")}, Qt::Horizontal);
  ovyl->option(1)->setToolTip(u("Орган власти"));
  ovyl->option(2)->setToolTip(u("Юридическое лицо"));
  g->addWidget(ovyl, 1, 2);
  g->addWidget(ui::label(p, QStringLiteral("Label7"), u("Код ОКОПФ")), 2, 0);
  QTreeWidget* okopf = ui::treeView(p, QStringLiteral("List1"), {u("Код"), u("Наименование")});
  okopf->setRootIsDecorated(false);
  okopf->setMaximumHeight(120);
  g->addWidget(okopf, 2, 1, 1, 3);
  left->addLayout(g);
  left->addStretch();
  l->addLayout(left, 2);
  auto* right = new QVBoxLayout;
  right->addWidget(pageButton(p, "Bcdobutton1", "Расчет долговой книги"));
  right->addWidget(pageButton(p, "Command2", "Настройка параметров"));
  right->addWidget(pageButton(p, "Command4", "Просмотр ДК в полном объеме"));
  right->addWidget(pageButton(p, "Command3", "Просмотр долговой книги по пр.119н"));
  right->addWidget(pageButton(p, "Command7", "Перенос долговой книги"));
  right->addWidget(pageButton(p, "Command5", "Экспорт долговой книги", "Формирование файла для передачи в вышестоящую организацию"));
  auto* folder = new QHBoxLayout;
  ui::TextBox* transfer = ui::textBox(p, QStringLiteral("Text2"));
  transfer->setReadOnly(true);
  transfer->setToolTip(u("Путь для поиска файлов "));
  folder->addWidget(transfer, 1);
  folder->addWidget(pageButton(p, "Bcdobutton5", "Обзор", "Изменить путь для поиска файлов"));
  right->addLayout(folder);
  right->addWidget(pageButton(p, "Command8", "Импорт Excel"));
  right->addWidget(pageButton(p, "Command9", "Долговая книга по пр.36-НПА"));
  connect(at<QPushButton>(1, QStringLiteral("Command9")), &QPushButton::clicked, this, [this] {
    try {
      npa36();
    } catch (const Error& e) {
      warnError(e);
    }
    update();
  });
  QPushButton* zelmar = pageButton(p, "Command10", "Передача в ЗЕЛМАР");
  zelmar->hide();
  connect(zelmar, &QPushButton::clicked, this, [] { zelmarExport(); });
  // The export (at the regional centre the text files of the reporting system); its right
  // click the older table.
  connectExport(p->findChild<QPushButton*>(QStringLiteral("Command5")), zelmar);
  right->addWidget(zelmar);
  right->addStretch();
  l->addLayout(right, 1);

  // `choosing_` is set while the program itself changes the mark, so that clearing it in
  // preparePage1 is not taken for a choice of the user. Value 0 is no section and is passed over
  // as well.
  connect(rasdel, &ui::OptionGroup::valueChanged, this, [this](int v) {
    if (!choosing_ && v > 0) sectionChosen(v);
  });
  connect(at<QPushButton>(1, QStringLiteral("Bcdobutton1")), &QPushButton::clicked, this, [this] {
    raschetDolg();
    update();
  });
  // Its right click builds the whole book whatever section is chosen.
  at(1, QStringLiteral("Bcdobutton1"))->installEventFilter(this);
  // The full view of the stored book; its right click the earlier layout's. The carry-over.
  connect(at<QPushButton>(1, QStringLiteral("Command4")), &QPushButton::clicked, this, [this] { runFullView(this, false); });
  at(1, QStringLiteral("Command4"))->installEventFilter(this);
  connectOrder119(this);
  connect(at<QPushButton>(1, QStringLiteral("Command7")), &QPushButton::clicked, this, [this] {
    try {
      carryOver();
    } catch (const Error& e) {
      warnError(e);
    }
    update();
  });
  connect(at<QPushButton>(1, QStringLiteral("Command2")), &QPushButton::clicked, this, [] {
    try {
      ustdolgSettings();
    } catch (const Error& e) {
      warnError(e);
    }
  });
  // The box is rewritten only when a folder was really chosen; after a cancelled choice it keeps
  // the former text.
  connect(at<QPushButton>(1, QStringLiteral("Bcdobutton5")), &QPushButton::clicked, this, [this, transfer] {
    try {
      if (chooseTransferFolder()) transfer->setText(shownFolder(obzord.get()));
    } catch (const Error& e) {
      warnError(e);
    }
    update();
  });
  // open() sets this group under `choosing_`. Without that check kindChosen would run at the
  // opening and could show the ОКОПФ list before section 2 is chosen.
  connect(ovyl, &ui::OptionGroup::valueChanged, this, [this](int v) {
    if (!choosing_ && v > 0) kindChosen(v);
  });
  // Clearing the list reports a null item. Ignoring it keeps the remembered code in `kokopf3`,
  // which fillOkopf needs straight after its clear() to mark the row again.
  connect(okopf, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem* item) {
    if (item) kokopf3 = item->text(0).trimmed().toInt();
  });
  // The value is held at exactly 100 characters, filled with blanks or cut. open() trims the
  // blanks for display, and close() builds the same form again.
  connect(garant, &QLineEdit::textChanged, this, [](const QString& t) { kgarant = t.leftJustified(100, u' ', true); });
  connect(at<QSpinBox>(1, QStringLiteral("Spinner1")), &QSpinBox::valueChanged, this, [](int v) { kid_3 = v; });
}

// Lays out the list of lower budgets and the two folder boxes. The boxes are read-only, so the
// user cannot type a path: open() fills them from the saved options and close() reads them back.
void FormKred::buildPage2() {
  QWidget* p = page(2);
  auto* l = new QVBoxLayout(p);
  QTreeWidget* list = ui::treeView(p, QStringLiteral("Listr"), {u("Наименование"), u("Код"), u("Файл")});
  list->setRootIsDecorated(false);
  // Each click switches one row on or off without a modifier key, and other chosen rows stay
  // chosen.
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  list->setToolTip(u("ДвЩелМыши -отменить выбор"));
  armBudgetList(*list);
  l->addWidget(list, 1);
  auto* g = new QGridLayout;
  g->addWidget(ui::label(p, QStringLiteral("Label1"), u("Путь к папке с таблицами Excel")), 0, 0);
  ui::TextBox* excel = ui::textBox(p, QStringLiteral("Text1"));
  excel->setReadOnly(true);
  g->addWidget(excel, 0, 1);
  g->addWidget(pageButton(p, "Bcdobutton1", "Обзор 1"), 0, 2);
  g->addWidget(ui::label(p, QStringLiteral("Label2"), u("Путь к папке с файлами DBF")), 1, 0);
  ui::TextBox* dbf = ui::textBox(p, QStringLiteral("Text2"));
  dbf->setReadOnly(true);
  g->addWidget(dbf, 1, 1);
  g->addWidget(pageButton(p, "Bcdobutton3", "Обзор 2", "Изменить путь для поиска файлов dbf"), 1, 2);
  l->addLayout(g);
  // Both functions receive nothing but the page and must find the controls on it, so they are
  // called after the last control is created.
  wireImportDbf(p);
  wireImportExcel(p);
}

// The period boxes are created empty: open() fills them with 1 January of the working year and the
// report date, and reportDateLeft later moves the end. The cards module is wired last, when its
// lists exist.
void FormKred::buildPage3() {
  QWidget* p = page(3);
  auto* l = new QHBoxLayout(p);
  auto* left = new QVBoxLayout;
  left->addWidget(ui::optionGroup(p, QStringLiteral("rasdel"), cardCaptions()));
  auto* period = new QGridLayout;
  period->addWidget(ui::label(p, QStringLiteral("Label1"), u("Начало периода")), 0, 0);
  period->addWidget(ui::textBox(p, QStringLiteral("Text1")), 0, 1);
  period->addWidget(ui::label(p, QStringLiteral("Label2"), u("Конец периода")), 1, 0);
  period->addWidget(ui::textBox(p, QStringLiteral("Text2")), 1, 1);
  left->addLayout(period);
  left->addWidget(pageButton(p, "Command2", "Настройка параметров"));
  left->addWidget(pageButton(p, "Command1", "Расчет карточки"));
  left->addStretch();
  l->addLayout(left, 1);
  auto* lists = new QVBoxLayout;
  lists->addWidget(ui::label(p, QStringLiteral("Label3"), u("Виды документов")));
  lists->addWidget(ui::listBox(p, QStringLiteral("List1")), 1);
  lists->addWidget(ui::label(p, QStringLiteral("Label4"), u("Кредитор")));
  lists->addWidget(ui::listBox(p, QStringLiteral("List2")), 1);
  lists->addWidget(ui::label(p, QStringLiteral("Label5"), u("№ договора, дата договора")));
  lists->addWidget(ui::listBox(p, QStringLiteral("List3")), 1);
  l->addLayout(lists, 1);
  wireCardsPage(p);
}

// Shares control names with page 1, such as "rasdel" and "Bcdobutton1", so lookups must give page
// 4 as their level.
void FormKred::buildPage4() {
  QWidget* p = page(4);
  auto* l = new QVBoxLayout(p);
  l->addWidget(ui::label(p, QStringLiteral("Label1"), u("Разделы долговой книги")));
  l->addWidget(ui::optionGroup(p, QStringLiteral("rasdel"), loanSectionCaptions()));
  l->addWidget(pageButton(p, "Command2", "Настройка параметров"));
  l->addWidget(pageButton(p, "Bcdobutton1", "Расчет долговой книги"));
  l->addWidget(pageButton(p, "Command3", "Просмотр долговой книги"));
  QPushButton* carry = pageButton(p, "Command7", "Перенос долговой книги");
  carry->setEnabled(false);  // the book of loans granted is not carried over
  l->addWidget(carry);
  l->addStretch();
  wireLoansPage(p);
}

// Prepares values, controls and tables before the form is shown. `opened_` is set only at the end,
// and until then activatePage does nothing, so a change of tab on the way cannot start a page
// preparation too early. Later steps use what earlier ones set, such as the report date and the
// restored folders.
void FormKred::open() {
  // 1. Standard settings.
  shell::vvvkrn = QString();
  shell::restoreStandard();
  // Remembered after the standard settings are restored, because close() puts this value back into
  // `vidbud`.
  rvidbud = shell::vidbud.get();
  grkrn = shell::vvvkrn.get();
  // 2. The menu and the database button; the working values.
  enableDatabaseButton(false);
  shell::blokirovka = 1;
  formDefaults();
  // 3. The report date of the working month.
  const int year = shell::grgod.get().trimmed().toInt();
  const QDate d = reportDate(year, shell::grmes.get().trimmed().toInt());
  setReportDate(d);
  // The card period of page 3 runs from 1 January of the working year to the report date; a
  // working year of 2006 gives 01/01/2006 in its first box.
  dat1kr = QDate(year, 1, 1);
  dat2kr = d;
  at<ui::TextBox>(0, QStringLiteral("Text1"))->setText(d.toString(kDateFormat));
  at<ui::TextBox>(3, QStringLiteral("Text1"))->setText(dat1kr.get().toString(kDateFormat));
  at<ui::TextBox>(3, QStringLiteral("Text2"))->setText(d.toString(kDateFormat));
  at<ui::OptionGroup>(0, QStringLiteral("optiongroup2"))->setValue(1);
  // 4. The year-2005 rules.
  applyYear2005();
  // 5. The contracts classifier.
  const QString contracts = ispolFile(QStringLiteral("dogovor.dbf"));
  // A missing contracts classifier brings a warning here but does not end the opening.
  if (upgradeContracts(contracts) == ContractsState::Missing)
    warn(u("Выполните Корректировку структуры БД"));
  // 6. The budget kind and the residents at a region's centre; no contracts kind marked.
  const bool centre = regionCentre();
  for (const char* n : {"Label3", "filial", "Command6"}) at(0, QString::fromLatin1(n))->setVisible(centre);
  at(4, QStringLiteral("Command7"))->setVisible(!centre);  // as page 4's preparation keeps it
  at<ui::OptionGroup>(0, QStringLiteral("filial"))->setValue(1);
  at<ui::OptionGroup>(0, QStringLiteral("Optiongroup1"))->setValue(0);
  // 7. The options of the workstation.
  restoreOptions();
  at<ui::TextBox>(1, QStringLiteral("Text3"))->setText(rtrim(kgarant.get()));
  at<QSpinBox>(1, QStringLiteral("Spinner1"))->setValue(kid_3.get());
  choosing_ = true;
  // The reverse of kindChosen: a stored 1 marks option 2, the legal entity, and other values mark
  // option 1. The flag around it keeps the setting from counting as a choice.
  at<ui::OptionGroup>(1, QStringLiteral("Optiongroup3"))->setValue(kyulov3.get() == 1 ? 2 : 1);
  choosing_ = false;
  at<ui::TextBox>(1, QStringLiteral("Text2"))->setText(shownFolder(obzord.get()));
  at<ui::TextBox>(2, QStringLiteral("Text1"))->setText(shownFolder(obzorim.get()));
  at<ui::TextBox>(2, QStringLiteral("Text2"))->setText(shownFolder(obzor1.get()));
  const bool viewer = creditsViewer();
  // 8, 9. Page 2 and the buttons by kind of database and role.
  if (shell::vvvbud.get() == 2 || viewer) pages_->setTabEnabled(1, false);
  if (viewer)
    for (const Hidden& h : kViewerHidden) at(h.level, QString::fromLatin1(h.name))->hide();
  // 10. The lower budgets of a region's database.
  if (shell::vvvbud.get() == 1 && !viewer) fillLowerBudgets(true);
  // 11, 12. The settings table and the card kinds; the accounts without blanks.
  ensureUstdolg();
  buildCardKinds();
  prepareCardsPage(page(3));
  normaliseAccounts(ispolFile(QStringLiteral("ustdolg.dbf")));
  normaliseAccounts(ispolFile(QStringLiteral("ustdolg1.dbf")));
  // 13. The creditor and contract lists of page 3 start anew.
  for (const char* n : {"q01", "q02"}) {
    const QString path = stationFile(QString::fromLatin1(n) + QStringLiteral(".dbf"));
    // The file may be open under an alias other than its own name, so the alias is looked up by
    // path. It is closed first, since Windows does not normally delete an open file.
    const QString alias = shell::WorkAreas::session().aliasOfFile(path);
    if (!alias.isEmpty()) shell::WorkAreas::session().close(alias);
    QFile::remove(path);
  }
  // 14. The required classifiers.
  const QString missing = missingClassifier();
  // Without a required classifier the form cannot be used, but it is not released here: `prsvet`
  // makes activated() do that. The remaining steps, including the preparation of page 1, are
  // skipped.
  if (!missing.isEmpty()) {
    warn(missing);
    prsvet = 1;
    opened_ = true;
    return;
  }
  // 15. The comparisons with the parent database in a chief administrator's database.
  const bool chief = shell::vidbud.get().trimmed() == QStringLiteral("2");
  for (const char* n : {"Command3", "Command4"}) at(0, QString::fromLatin1(n))->setVisible(chief);
  // 16. The contracts classifier update.
  at<QPushButton>(0, QStringLiteral("Command1"))->click();
  // 17. Page 1, prepared as the form shows.
  opened_ = true;
  pages_->setCurrentIndex(0);
  activatePage(1);
}

// Takes the year from the working period and the month from the report date, so it has to run
// again whenever that date is set. open() and reportDateLeft both call it.
void FormKred::applyYear2005() {
  const QDate d = dat2dk.get();
  const Year2005 r = year2005(shell::grgod.get().trimmed().toInt(), d.month());
  at(1, QStringLiteral("Command3"))->setVisible(r.show119);
  at(1, QStringLiteral("Command7"))->setEnabled(r.carryOver);
}

// With `build` the rows come from the budgets classifier. Without it the list on screen is the
// source, and just the file marks are worked out again for the current date and folders, which
// keeps the budgets and their order.
void FormKred::fillLowerBudgets(bool build) {
  QTreeWidget* list = at<QTreeWidget>(2, QStringLiteral("Listr"));
  std::vector<LowerBudget> rows;
  // Taken before the list is cleared, because clear() deletes the items and the selection with
  // them. A newly built list starts with nothing chosen.
  const std::vector<int> chosen = build ? std::vector<int>() : selectedBudgets(*list);
  if (build) {
    rows = lowerBudgets(budgetsClassifier(), shell::vvvobf.get() == 1, grkrn.get(), m2.get(), obzorim.get(), obzor1.get());
    writeLowerBudgets(rows);
  } else {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* it = list->topLevelItem(i);
      // The list shows name, code and mark, whereas the record begins with the code; hence column
      // 1 comes before column 0 here and the order is turned round again when the items are added.
      rows.push_back({it->text(1), it->text(0), fileMarkForDate(it->text(1), m2.get(), obzorim.get(), obzor1.get(), it->text(2))});
    }
    writeLowerBudgets(rows);
  }
  list->clear();
  for (const LowerBudget& b : rows) list->addTopLevelItem(new QTreeWidgetItem({b.korg, b.krn, b.prz1}));
  // The choice lasts while the form is open.
  if (!chosen.empty()) selectBudgets(*list, chosen);
}

// Runs at each showing and each activation of the window. A value of 1 in `prsvet` is the sign
// from open() that a classifier is missing, and the form then closes itself.
void FormKred::activated() {
  if (prsvet.get() == 1) {
    // Released once the event that activated the form is over.
    QTimer::singleShot(0, this, [this] { release(); });
    return;
  }
  shell::blokirovka = 1;
}

// Handles right clicks on three buttons, the date box losing the focus, and the form's own showing
// or activation. Returning true ends a right click here; other events go on to the base class, so
// the date box still gets its focus change.
bool FormKred::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && o == at(0, QStringLiteral("Command2")) &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    // The recorded key is cleared on each right click, whatever follows, so one Ctrl+Q opens the
    // maintenance mode once at most. A right click without it does nothing visible.
    const bool ctrlQ = ui::lastKey() == kCtrlQ;
    ui::setLastKey(0);
    if (ctrlQ && !creditsViewer()) {
      try {
        contractsMaintenance();
      } catch (const Error& err) {
        warnError(err);
      }
    }
    return true;
  }
  if (e->type() == QEvent::MouseButtonRelease && o == at(1, QStringLiteral("Bcdobutton1")) &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    // An event filter sees mouse events even of a disabled widget, so the state must be asked
    // here; otherwise the right click would start a calculation that the left click refuses.
    if (static_cast<QWidget*>(o)->isEnabled()) {
      raschetDolg(true);
      update();
    }
    return true;
  }
  if (e->type() == QEvent::MouseButtonRelease && o == at(1, QStringLiteral("Command4")) &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    // Same check as above: the view of the earlier layout is refused while the section choice has
    // the button disabled.
    if (static_cast<QWidget*>(o)->isEnabled()) runFullView(this, true);
    return true;
  }
  if (e->type() == QEvent::FocusOut && o == at(0, QStringLiteral("Text1"))) reportDateLeft();
  if (o == this && (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)) activated();
  return ui::Form::eventFilter(o, e);
}

// Each page has a flag: 2 for the current page, 1 for one that may be entered. Entering page 3
// sets `pacti3` to 2 and the others to 1, so page 1 is prepared afresh on the return to it. Page 2
// has no preparation of its own.
void FormKred::activatePage(int n) {
  if (!opened_ || n < 1 || n > 4) return;
  Var<int>* flags[] = {&pacti1, &pacti2, &pacti3, &pacti4};
  if (flags[n - 1]->get() != 1) return;  // the current page again: nothing changes
  for (int i = 0; i < 4; ++i) {
    *flags[i] = i == n - 1 ? 2 : 1;
    ui::setPageBold(pages_, i, i == n - 1);
  }
  current_ = n;
  if (n == 1) preparePage1();
  if (n == 3) preparePage3();
  if (n == 4) preparePage4();
  update();
}

// Hiding takes the ОКОПФ controls along, but showing leaves them as they are: whether they appear
// depends on the kind of guarantor, which the caller decides.
void FormKred::showGuarantee(bool on) {
  for (const char* n : kGuarantee) at(1, QString::fromLatin1(n))->setVisible(on);
  if (!on)
    for (const char* n : kOkopf) at(1, QString::fromLatin1(n))->setVisible(false);
}

// Puts the page back to having no section chosen. The blank `rasdsv` is what fullView and
// carryOver test, so both refuse to work until a section is marked again.
void FormKred::preparePage1() {
  showGuarantee(false);
  ui::OptionGroup* rasdel = at<ui::OptionGroup>(1, QStringLiteral("rasdel"));
  const QStringList captions = sectionCaptions();
  choosing_ = true;
  rasdel->setValue(0);
  choosing_ = false;
  for (int i = 1; i <= 5; ++i) rasdel->option(i)->setText(captions[i - 1]);
  at(1, QStringLiteral("Command8"))->hide();
  const QString blank(1, QLatin1Char(' '));
  rasdsv = blank;
  purasd = blank;
  rasdss = blank;
  // The viewer's button was hidden by open(), and setVisible would bring it back, so it is not
  // touched for that role.
  if (!creditsViewer()) at(1, QStringLiteral("Command7"))->setVisible(!regionCentre());
}

void FormKred::preparePage3() {
  ui::OptionGroup* kinds = at<ui::OptionGroup>(3, QStringLiteral("rasdel"));
  const QStringList captions = cardCaptions();
  for (int i = 1; i <= 4; ++i) kinds->option(i)->setText(captions[i - 1]);
  // Kinds 1 to 3 lose their mark when the page is entered again, while the fourth kind stays
  // chosen.
  if (kinds->value() >= 1 && kinds->value() <= 3) kinds->setValue(0);
  // The document kinds: every row of q05 again, none chosen; the creditors and contracts of
  // an earlier card go.
  prepareCardsPage(page(3));
}

// Clears the section variables that page 1 also uses, so a section chosen there does not stay in
// force for the loans.
void FormKred::preparePage4() {
  ui::OptionGroup* sections = at<ui::OptionGroup>(4, QStringLiteral("rasdel"));
  const QStringList captions = loanSectionCaptions();
  for (int i = 1; i <= 3; ++i) sections->option(i)->setText(captions[i - 1]);
  sections->setValue(0);
  rasdss = QStringLiteral(" ");
  rasdsv = QStringLiteral(" ");
  at(4, QStringLiteral("Command7"))->setVisible(!regionCentre());
}

// Fills the list in order of code and marks the remembered one. It returns false, with the list
// left empty, when the classifier file is absent; sectionChosen stops on that result.
bool FormKred::fillOkopf() {
  QTreeWidget* list = at<QTreeWidget>(1, QStringLiteral("List1"));
  list->clear();
  const QString path = ispolFile(QStringLiteral("kokopf.dbf"));
  if (!QFile::exists(path)) {
    warn(u("Нет классификатора кодов ОКОПФ"));
    return false;
  }
  struct Code {
    int kod;
    QString name;
  };
  std::vector<Code> codes;
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    // The code field is required, while the name is optional: without `kr_naim` the rows show a
    // blank name.
    const int kod = t->requireField(QStringLiteral("kod"));
    const int name = t->fieldIndex(QStringLiteral("kr_naim"));
    t->scan([&](const DbfRecord& r) {
      // The code may be stored as text or as a number, depending on the table, and both become an
      // integer, so the sorting below puts 9 before 10.
      if (!r.deleted()) codes.push_back({r.get(kod).isText() ? r.text(kod).trimmed().toInt() : static_cast<int>(r.number(kod).toInt64()),
                                         name >= 0 ? r.text(name).trimmed() : QString()});
      return true;
    });
  }
  std::stable_sort(codes.begin(), codes.end(), [](const Code& a, const Code& b) { return a.kod < b.kod; });
  const int remembered = kokopf3.get();
  for (const Code& c : codes) {
    auto* item = new QTreeWidgetItem({QString::number(c.kod), c.name});
    list->addTopLevelItem(item);
    if (c.kod == remembered) {
      // Marking the remembered row is not a choice of the user, so the list's signals are held
      // back until the end of this block. If a code occurs twice, the last such row ends up
      // current.
      const QSignalBlocker quiet(list);
      list->setCurrentItem(item);
    }
  }
  return true;
}

// Option 2, the legal entity, is stored as 1 and option 1 as 0. Only a legal entity has an ОКОПФ
// code, so the list is shown and read for it and hidden otherwise.
void FormKred::kindChosen(int option) {
  kyulov3 = option == 2 ? 1 : 0;
  const bool yl = option == 2;
  for (const char* n : kOkopf) at(1, QString::fromLatin1(n))->setVisible(yl);
  if (yl) fillOkopf();
}

// Stores the choice first and then fits the page to it. Option numbers are positions in the list,
// not section numbers: option 3 is section 2, the one with guarantee inputs.
void FormKred::sectionChosen(int option) {
  const bool centre = regionCentre(), viewer = creditsViewer();
  chooseSection(option, centre);
  // The guarantee inputs, for section 2 only.
  showGuarantee(option == 3 && !viewer);
  if (option == 3 && !viewer) {
    // showGuarantee does not bring up the ОКОПФ controls itself, so they follow the stored kind
    // here.
    const bool yl = kyulov3.get() == 1;
    for (const char* n : kOkopf) at(1, QString::fromLatin1(n))->setVisible(yl);
    if (yl && !fillOkopf()) return;  // the buttons keep their former state
  }
  // The views and the carry-over need a section of contracts; the carry-over also the 2005 rule.
  const bool book = option <= 5;
  at(1, QStringLiteral("Command4"))->setEnabled(book);
  at(1, QStringLiteral("Command3"))->setEnabled(book);
  const Year2005 r = year2005(shell::grgod.get().trimmed().toInt(), dat2dk.get().month());
  // Both conditions must hold: in a month where the 2005 rule forbids the carry-over, choosing a
  // section must not enable the button.
  at(1, QStringLiteral("Command7"))->setEnabled(book && r.carryOver);
  // The securities import at a region's centre.
  at(1, QStringLiteral("Command8"))->setVisible(option == 4 && centre && !viewer);
}

// Comes from Enter as well as from leaving the box, so it may run twice for one date; the second
// run sets the same values again.
void FormKred::reportDateLeft() {
  ui::TextBox* box = at<ui::TextBox>(0, QStringLiteral("Text1"));
  const QString typed = box->text().trimmed();
  // Text that does not fit the format and days that do not exist both give an invalid date:
  // 31/02/2006 is refused.
  const QDate d = QDate::fromString(typed, kDateFormat);
  if (!d.isValid()) {
    // An empty or impossible date: the box returns to the former one.
    box->setText(dat2dk.get().toString(kDateFormat));
    // With separators and blanks taken away, nothing is left of "  /  /    ", which counts as
    // empty and brings the message. An impossible date is replaced by the former one without a
    // message.
    if (QString(typed).remove(u'/').remove(u'.').trimmed().isEmpty())
      warn(u("Введите отчетную дату."));
    return;
  }
  // Every leaving runs the whole of it, the date changed or not.
  setReportDate(d);
  // The marks depend on the report date, so they are refreshed for the rows already listed; the
  // user's selection is kept. The conditions are those under which open() built the list.
  if (opened_ && shell::vvvbud.get() == 1 && !creditsViewer()) fillLowerBudgets(false);
  applyYear2005();
  // The end of the card period follows the report date, while its beginning stays where it is.
  dat2kr = d;
  at<ui::TextBox>(3, QStringLiteral("Text2"))->setText(d.toString(kDateFormat));
  update();
}

// Restores the surrounding program, saves the options and packs the month files. The flag makes a
// second call do nothing. The boxes are read before saveOptions, so that the saved values are
// those on screen.
void FormKred::close() {
  if (closed_) return;
  closed_ = true;
  // 1. The menu, the database button and the kind of database.
  enableDatabaseButton(true);
  shell::blokirovka = 0;
  shell::vidbud = rvidbud.get();
  // 2. The options of the workstation.
  kgarant = at<ui::TextBox>(1, QStringLiteral("Text3"))->text().leftJustified(100, u' ', true);
  // The box holds the displayed form of the path, made by shownFolder, so it is converted back and
  // not stored as it stands.
  obzord = folderFromBox(at<ui::TextBox>(1, QStringLiteral("Text2"))->text(), obzord.get());
  obzorim = folderFromBox(at<ui::TextBox>(2, QStringLiteral("Text1"))->text(), obzorim.get());
  obzor1 = folderFromBox(at<ui::TextBox>(2, QStringLiteral("Text2"))->text(), obzor1.get());
  kid_3 = at<QSpinBox>(1, QStringLiteral("Spinner1"))->value();
  // A failure to save is reported and the closing goes on, so the tables are still closed and the
  // month files still packed.
  try {
    saveOptions();
  } catch (const Error& e) {
    warnError(e);
  }
  // 3, 4. The month files packed; every table closed.
  shell::WorkAreas::session().closeAll();
  try {
    packMonthFiles(m2.get());
  } catch (const Error& e) {
    warnError(e);
  }
  if (ui::MainWindow* m = ui::programWindow()) m->refreshMenu();
}

// Opens the form before showing it and closes it explicitly afterwards, since the destructor does
// not do the work of close(). If the opening has already released the form it is not run, and
// without a program window it is not shown, but close() follows in both cases.
void formkred() {
  if (shell::roles::isObserver(shell::grparol.get())) return;  // the menu skips the bar for this role too
  FormKred form;
  form.open();
  if (ui::MainWindow* m = ui::programWindow()) {
    form.setWindowState(Qt::WindowMaximized);
    if (!form.released()) ui::runForm(*m, form);
  }
  form.close();
}

// Makes the form available under the command name "formkred"; arguments given with the command are
// ignored.
void registerCommands() {
  shell::Commands::instance().add(QStringLiteral("formkred"), [](const shell::CommandArgs&) { formkred(); });
}

}  // namespace orve::debtbook
