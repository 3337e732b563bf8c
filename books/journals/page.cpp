/*
 * Builds the journals page inside the frame's second page, fills its pick lists from the posting
 * tables and keeps its choices in global variables. mountPage makes and wires the controls;
 * activate then runs setUp while pacti2 is 1, which restores the kept options, collects list rows
 * through buildPickLists and passes them to fillLists. fillLists puts the rows into the widgets
 * and, through writeLists, into work tables in the same order, and writeMarks relies on that
 * order. Choices reach mychet and myvfo when a list loses focus, while takeOptions stores the
 * options. The period and amount helpers at the end work on passed values, with short forms that
 * read the globals.
 */
#include "books/journals/page.h"


#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QVBoxLayout>
#include <set>
#include <unordered_set>
#include <unistd.h>

#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/memfile.h"
#include "platform/dbf/rawscan.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/commands.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

enum class Kind { Both, Organising, Chief };  // "1" body organising budget execution, "2" chief administrator
enum class Type { Button, Check, Label };

// The controls of the page the table makes, in their order on the page.
struct ControlDef {
  // The name serves three ends: object name of the widget, key in JournalsPage::controls, and tail
  // of the registry command, so Command1 runs journal.Command1. Renaming an entry means changing
  // every lookup by that name too.
  const char* name;
  Type type;
  const char* caption;
  Kind kind;
  // Used directly as an index into the four layouts of mountPage, so it must stay within 0 to 3; 3
  // holds the transfer-code list and its buttons.
  int column;  // 0 journal buttons, 1 other buttons, 2 options
};

// Within a column the widgets stand in the order of this table. mountPage and applyKind look up
// entries such as Command2, Check4 and Command28 by name and use the result without a null test,
// so these rows must remain.
const ControlDef kControls[] = {
    {"Command1", Type::Button, "№ 2 - По банковскому счету", Kind::Both, 0},
    {"Command2", Type::Button, "№ 5 - Расчетов с дебиторами по доходам", Kind::Both, 0},
    {"Command3", Type::Button, "№ 8 - По прочим операциям ", Kind::Both, 0},
    {"Command4", Type::Button, "По выбранному счету", Kind::Both, 0},
    {"Command6", Type::Button, "1. Журнал остатков межбюджетных трансфертов", Kind::Both, 0},
    {"Command7", Type::Button, "2. Журнал выбытий трансфертов по ГРБС", Kind::Organising, 0},
    {"Command8", Type::Button, "3. Журнал расходов, произведенных за счет субвенций", Kind::Organising, 0},
    {"Command20", Type::Button, "4. Сведения о движении денежных средств (Приложение 1)", Kind::Both, 0},
    {"Command15", Type::Button, "5. Журнал расходов по видам источников финансирования", Kind::Organising, 0},
    {"Command22", Type::Button, "6. Журнал расходов по организациям по видам ист. финанс.", Kind::Organising, 0},
    {"Command25", Type::Button, "7. Отчет о поступлении и расходовании МБТ", Kind::Organising, 0},
    {"Command14", Type::Button, "8. Акт сверки с бюджетным отделом", Kind::Organising, 0},
    {"Command16", Type::Button, "9. Журнал остатков по кодам цели", Kind::Both, 0},
    {"Command34", Type::Button, "10. Журнал движения трансфертов", Kind::Chief, 0},
    {"Command35", Type::Button, "11. Журнал доходов будущих периодов", Kind::Chief, 0},
    {"Command36", Type::Button, "12. Журнал учета арендной платы", Kind::Chief, 0},
    {"Command17", Type::Button, "Журнал невыясненных поступлений ", Kind::Organising, 1},
    {"Command24", Type::Button, "Ведомость учета невыясненных поступлений", Kind::Organising, 1},
    {"Command23", Type::Button, "Невыясненные поступления на 1.01.", Kind::Organising, 1},
    {"Command31", Type::Button, "Ведомость по счету 19", Kind::Organising, 1},
    {"Command32", Type::Button, "Перенос ост. по сч. 19", Kind::Organising, 1},
    {"Command18", Type::Button, "Архив данных", Kind::Both, 1},
    {"Command13", Type::Button, "Запись кодов МБТ", Kind::Organising, 1},
    {"Command21", Type::Button, "Запись кодов цели", Kind::Organising, 1},
    {"Command30", Type::Button, "Преобразование доходов по  пр.255н и 65н", Kind::Both, 1},
    {"Command26", Type::Button, "Преобразование НП", Kind::Chief, 1},
    {"Command27", Type::Button, "Преобразование доxодов с ", Kind::Chief, 1},
    {"Command19", Type::Button, "Журнал операций по Юстиции", Kind::Chief, 1},
    {"Command28", Type::Button, "Закрытие счетов", Kind::Chief, 1},
    {"Command29", Type::Button, "Главная книга по Юстиции", Kind::Chief, 1},
    {"Command33", Type::Button, "Журнал по исправлению ошибок прошлых лет", Kind::Chief, 1},
    {"Cd1", Type::Check, "По плат. док.", Kind::Organising, 2},
    {"Check4", Type::Check, "с Адм.", Kind::Both, 2},
    {"Check2", Type::Check, "с Адм. из доп.кл.", Kind::Both, 2},
    {"Check5", Type::Check, "с ПВР", Kind::Both, 2},
    {"Check8", Type::Check, " с дотацией", Kind::Both, 2},
    {"Check11", Type::Check, "с кодами доп.классификации", Kind::Both, 2},
    {"Check12", Type::Check, "151 КОСГУ", Kind::Both, 2},
    {"Check13", Type::Check, "с федер. код.", Kind::Both, 2},
    {"Check16", Type::Check, "Без учета ср-в в пути", Kind::Both, 2},
    {"Check18", Type::Check, "полный код МБТ", Kind::Both, 2},
    {"Check3", Type::Check, "ит.по КОСГУ", Kind::Organising, 2},
    {"Check7", Type::Check, "Учитывать примечание", Kind::Organising, 2},
    {"Check10", Type::Check, "с ПДД", Kind::Organising, 2},
    {"Check9", Type::Check, "По Юстиции", Kind::Chief, 2},
    {"Check14", Type::Check, "01", Kind::Chief, 2},
    {"Check15", Type::Check, "02", Kind::Chief, 2},
    {"Check6", Type::Check, "Без кода МБТ", Kind::Chief, 2},
    {"Check17", Type::Check, "Без возвращ. потребности", Kind::Chief, 2},
    {"Check19", Type::Check, "По всем кодам по ГРБС", Kind::Chief, 2},
    {"Check20", Type::Check, "Изв.0504805 подтверждение потребности", Kind::Chief, 2},
    {"Check21", Type::Check, "Изв.0504805 закрытие года", Kind::Chief, 2},
    {"Check22", Type::Check, "Изв.0504805 по всем колонкам", Kind::Chief, 2},
    {"Check23", Type::Check, "Изв.0504805 по графе 4", Kind::Chief, 2},
    {"Label3", Type::Label, "Код невыясненных поступлений", Kind::Organising, 2},
    {"Label2", Type::Label, "Список кодов трансфертов для журналов 3,5,6", Kind::Organising, 3},
    {"Command9", Type::Button, "Отбор", Kind::Organising, 3},
    {"Command10", Type::Button, "Отмена", Kind::Organising, 3},
    {"Command11", Type::Button, "Все", Kind::Organising, 3},
    {"Command12", Type::Button, "Сохранить", Kind::Organising, 3},
};

// Controls made apart from the table, with the kind they are shown for.
const std::pair<const char*, Kind> kOtherKinds[] = {
    {"List2", Kind::Organising}, {"Text1", Kind::Organising}, {"Text2", Kind::Organising},
    {"Optiongroup3", Kind::Chief}, {"Combo2", Kind::Both}, {"Combo1", Kind::Both},
};

const QString kPageName = QStringLiteral("journalsPage");

// The page object, kept as a child of page 2 so that it dies with the form.
class PageHolder : public QObject {
 public:
  // The object name is what pageOf searches for among the direct children of page 2.
  explicit PageHolder(QWidget* page) : QObject(page) { setObjectName(kPageName); }
  // Held by value, so its address stays the same for the holder's life; the signal handlers of
  // mountPage capture it by reference and depend on that.
  JournalsPage page;
};

// A QPointer turns null by itself when the form deletes the holder, so currentPage then yields
// nullptr instead of a dangling address.
QPointer<PageHolder> g_current;

QString workFile(const QString& stored) { return paths::resolve(stored); }

// Takes its argument by value, so the caller's string keeps its blanks. Only the ordinary space is
// removed.
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }

// For a kind other than Both the two tests must agree: with chief false, Organising gives false ==
// false and is shown, while Chief gives true == false and is hidden.
bool kindShown(Kind k, bool chief) { return k == Kind::Both || (k == Kind::Chief) == chief; }

// Multi-selection lets a plain click switch one row without dropping the others. The least width
// is the sum of the columns plus 24 pixels: {100, 10} gives 134.
QTreeWidget* listTree(QWidget* parent, const QString& name, const std::vector<int>& widths) {
  auto* t = new QTreeWidget(parent);
  t->setObjectName(name);
  t->setColumnCount(static_cast<int>(widths.size()));
  t->setHeaderHidden(true);
  t->setRootIsDecorated(false);
  t->setSelectionMode(QAbstractItemView::MultiSelection);
  int total = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    t->setColumnWidth(static_cast<int>(i), widths[i]);
    total += widths[i];
  }
  t->setMinimumWidth(total + 24);
  return t;
}

// Answers whether some undeleted record of bsporg1.dbf has a lone "-" in korg1. A missing file or
// column counts as no, and applyKind then hides the three buttons that depend on it.
bool justiceOrganisations() {
  const QString path = workFile(paths::joinStored(shell::puth.get(), QStringLiteral("bsporg1.dbf")));
  if (!QFile::exists(path)) return false;
  bool found = false;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int korg1 = t->fieldIndex(QStringLiteral("korg1"));
  if (korg1 < 0) return false;
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.text(korg1).trimmed() == QStringLiteral("-")) found = true;
    return !found;
  });
  return found;
}

// An unmarked row carries one blank, not an empty text, the same value the tables' one-character
// pr field is given.
void setMark(QTreeWidgetItem* item, int column, bool on) { item->setText(column, on ? QStringLiteral("*") : QStringLiteral(" ")); }

// Writes a list's table anew in the workstation folder: whole beside the old one, then renamed
// over it, so a set-up that stops half-way leaves the previous table as it was.
void writeTable(const QString& stored, const std::vector<DbfField>& fields,
                const std::function<void(DbfTable&)>& fill) {
  const QString path = workFile(stored);
  // The process number in the temporary name keeps two running programs from writing into the same
  // half-made file.
  replaceWhole(path, path + QStringLiteral(".%1.nw$").arg(::getpid()), fields, fill);
}

// Copies the marks of List1 into the account table by position, without comparing the accounts, so
// it is right only while list and table have the rows in the order fillLists gave them both.
void writeMarks(JournalsPage& p) {
  // The marks of q01s follow the list.
  const QString path = workFile(qq1s.get());
  if (!QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Exclusive);
  const int pr = t->fieldIndex(QStringLiteral("pr"));
  const uint32_t n = t->recordCount();
  // Records count from 1 and list rows from 0, hence the minus one: record 1 takes the mark of row
  // 0. The loop ends at the shorter of the two.
  for (uint32_t i = 1; i <= n && static_cast<int>(i) <= p.list1->topLevelItemCount(); ++i) {
    DbfRecord r = t->read(i);
    r.set(pr, p.list1->topLevelItem(static_cast<int>(i) - 1)->text(1));
    t->write(r);
  }
  t->flush();
}

}  // namespace

// One row ties a global variable to its control. setUp writes the default value first, then shows
// the variable in the control; takeOptions reads the control back, on leaving the page only for
// rows whose last member is true, on closing for the whole table.
const std::vector<KeptOption>& keptOptions() {
  static const std::vector<KeptOption> k = {
      {"zzzzzzzofk", "Optiongroup2", 1, true}, {"zzzzzzzkno", "Cd1", 1, true},
      {"zzzzzzzrbs", "Check4", 0, true},       {"zzzzzzzrbs1", "Check2", 0, true},
      {"zzzzzzzpvr", "Check5", 0, true},       {"zzzzzzzpri", "Check7", 0, true},
      {"zzzzzzzdot", "Check8", 0, true},       {"zzzzzzzkosgu", "Check3", 0, true},
      {"zzzzzzzpdd", "Check10", 0, true},      {"zzzzzzzbez", "Check6", 0, false},
      {"zzzzzzzbvp", "Check17", 0, false},     {"zzzzzzzdkd", "Check11", 0, false},
      {"zzzzzzz151", "Check12", 1, false},     {"zzzzzzztkod", "Check13", 0, false},
      {"zzzzzzzel1", "Check14", 1, false},     {"zzzzzzzel2", "Check15", 0, false},
      {"zzzzzzzch18", "Check18", 0, false},    {"zzzzzzzch20", "Check20", 1, false},
      {"zzzzzzzch21", "Check21", 1, false},    {"zzzzzzzch22", "Check22", 0, false},
      {"zzzzzzzch23", "Check23", 0, false},
  };
  return k;
}

// Finds what mountPage registered through its add helper; an unknown name gives nullptr.
QWidget* JournalsPage::control(const QString& name) const {
  const auto it = controls.find(name);
  return it == controls.end() ? nullptr : it->second;
}
// The cast gives nullptr for a control of another class as well as for an unknown name, which lets
// optionValue and setOption probe what kind of control they have.
QCheckBox* JournalsPage::check(const QString& name) const { return qobject_cast<QCheckBox*>(control(name)); }
QPushButton* JournalsPage::button(const QString& name) const { return qobject_cast<QPushButton*>(control(name)); }

// Gives nullptr both for a frame without a second page and for one where mountPage has not run, so
// callers such as activate can simply stop.
JournalsPage* pageOf(const Frame& f) {
  if (!f.page2) return nullptr;
  auto* h = f.page2->findChild<PageHolder*>(kPageName, Qt::FindDirectChildrenOnly);
  return h ? &h->page : nullptr;
}

JournalsPage* currentPage() { return g_current ? &g_current->page : nullptr; }

// The buttons the page's own lists answer (the account list's and the transfer-code list's);
// the others run the journals' commands of the registry.
static bool pageOwn(const QString& name) {
  // In the loop over kControls these names get an empty click handler in place of a registry
  // command. Bcclea and Command5 are made outside that loop and connected further down in
  // mountPage.
  static const QStringList own{QStringLiteral("Bcclea"),    QStringLiteral("Command5"),  QStringLiteral("Command9"),
                               QStringLiteral("Command10"), QStringLiteral("Command11"), QStringLiteral("Command12")};
  return own.contains(name);
}

// Shared by mountPage and applyKind, because applyKind blanks the tooltip for one kind of database
// and must put the same text back for the other.
const char* const kCommand2Tip = "Журнал операций по счетам 205, 209";

// Needs an existing f.page2 that has no layout yet, since the new QHBoxLayout installs itself on
// it. The controls are left with their construction values; setUp brings in the kept options and
// the list rows.
JournalsPage& mountPage(Frame& f) {
  auto* holder = new PageHolder(f.page2);
  g_current = holder;
  JournalsPage& p = holder->page;
  QWidget* w = f.page2;
  p.page = w;
  // Registers the widget under its object name and hands it back, so that creating, registering
  // and placing fit in one call. A control left out here cannot be found by control(), check() or
  // button().
  auto add = [&p](QWidget* c) {
    p.controls[c->objectName()] = c;
    return c;
  };
  auto* root = new QHBoxLayout(w);
  root->setContentsMargins(10, 45, 10, 5);
  QVBoxLayout* columns[4];
  for (auto*& c : columns) {
    c = new QVBoxLayout;
    c->setSpacing(2);
    root->addLayout(c);
  }
  // Period choice and the account list head the first column.
  p.optiongroup1 = ui::optionGroup(w, QStringLiteral("Optiongroup1"), {QStringLiteral("За месяц"), QStringLiteral("За период")},
                                   Qt::Horizontal);
  // Value 1 is the month and 2 the free period, the same numbers period() expects as its option.
  p.optiongroup1->setValue(1);
  columns[0]->addWidget(add(p.optiongroup1));
  for (const ControlDef& d : kControls) {
    const QString name = QString::fromLatin1(d.name);
    const QString caption = QString::fromUtf8(d.caption);
    QWidget* c = nullptr;
    switch (d.type) {
      case Type::Button:
        if (pageOwn(name)) {
          c = ui::button(w, name, caption, [] {});
          break;
        }
        // The handler copies name and caption, as both are locals of this loop pass and would be
        // gone by the time of the click.
        c = ui::button(w, name, caption, [name, caption] {
          shell::Commands::instance().run(QStringLiteral("journal.") + name, {}, caption.trimmed());
        });
        break;
      case Type::Check: c = ui::checkBox(w, name, caption); break;
      case Type::Label: c = ui::label(w, name, caption); break;
    }
    add(c);
    columns[d.column]->addWidget(c);
    // The code writers wait for their journals (8 and 9) to enable them.
    if (name == QStringLiteral("Command13") || name == QStringLiteral("Command21")) {
      c->setEnabled(false);
      c->setToolTip(name == QStringLiteral("Command13") ? QStringLiteral("Записать  коды трансфертов  для расходов из  базы БО")
                                                        : QStringLiteral("Записать коды цели для расходов из базы БО"));
    }
    // The place inside the loop matters: column 0 is filled in table order, so adding the filter
    // row and the list now puts them between Command4 and Command6.
    if (name == QStringLiteral("Command4")) {
      // The account list under its journal's button.
      auto* filter = new QHBoxLayout;
      p.ed2 = ui::textBox(w, QStringLiteral("ed2"));
      p.ed2->setToolTip(QStringLiteral("Значение для отбора по фильтру"));
      add(p.ed2);
      filter->addWidget(p.ed2);
      for (const auto& [n, tip] : {std::pair{"filt_but", "Отбор по фильтру"}, {"Bcclea", "Отмена выбора в списке"},
                                   {"Command5", "Выделить весь список "}}) {
        QPushButton* b = ui::button(w, QString::fromLatin1(n), QString::fromLatin1(n) == QStringLiteral("filt_but")
                                                                 ? QStringLiteral("Ф")
                                                                 : (QString::fromLatin1(n) == QStringLiteral("Bcclea") ? QStringLiteral("О")
                                                                                                                       : QStringLiteral("В")));
        b->setToolTip(QString::fromUtf8(tip));
        b->setMaximumWidth(28);
        add(b);
        filter->addWidget(b);
      }
      columns[0]->addLayout(filter);
      // The narrow second column holds the mark that setMark writes and writeMarks copies to the
      // table.
      p.list1 = listTree(w, QStringLiteral("List1"), {100, 10});
      p.list1->setMaximumHeight(160);
      add(p.list1);
      columns[0]->addWidget(p.list1);
    }
  }
  // The tooltips of the journals' buttons and options (those of the lists' own buttons are set
  // with them above; `Command2`'s follows the kind of database in the set-up).
  static const std::pair<const char*, const char*> kTips[] = {
      {"Command1", "Журнал операций по счетам 21002, 30405"},
      {"Command2", kCommand2Tip},
      {"Command3", "Журнал операций по всем остальным счетам"},
      {"Command4", "Произвольный журнал операций "},
      {"Command8", "Приложение 242"},
      {"Command24", "Форма 0511015"},
      {"Command26", "Преобразование проводок по уточнению невыясненных поступлений"},
      {"Command31", "Формирование оборотов по забалансовому счету 19"},
      {"Command32", "Перенос остатков по забалансовому счету 19 на следующий год"},
      {"Check14", "Элемент бюджета для преобразования доxодов"},
      {"Check15", "Элемент бюджета для преобразования доxодов"},
      {"Check17", "Без расходов по возвращенной потребности"}};
  for (const auto& [n, tip] : kTips)
    if (QWidget* c = p.control(QString::fromLatin1(n))) c->setToolTip(QString::fromUtf8(tip));
  // Options of the third column that are not check boxes.
  p.text2 = ui::textBox(w, QStringLiteral("Text2"));
  columns[2]->addWidget(add(p.text2));
  p.optiongroup2 = ui::optionGroup(w, QStringLiteral("Optiongroup2"),
                                   {QStringLiteral("Из финансирования"), QStringLiteral("Из кассовых расходов")}, Qt::Vertical);
  columns[2]->addWidget(add(p.optiongroup2));
  columns[2]->addWidget(add(ui::label(w, QStringLiteral("Label1"), QStringLiteral("Расчет финансирования из бюджетной базы"))));
  auto* og3 = ui::optionGroup(w, QStringLiteral("Optiongroup3"), {QStringLiteral("Отправитель"), QStringLiteral("Получатель")}, Qt::Horizontal);
  columns[2]->addWidget(add(og3));
  p.combo1 = ui::comboBox(w, QStringLiteral("Combo1"));
  p.combo1->setToolTip(QStringLiteral("Выбор кода ГРБС"));
  p.combo1->setMaximumWidth(80);
  columns[2]->addWidget(add(p.combo1));
  auto* combo2 = ui::comboBox(w, QStringLiteral("Combo2"));
  combo2->setToolTip(QStringLiteral("Организация по администрируемым доходам"));
  columns[2]->addWidget(add(combo2));
  p.list3 = ui::listBox(w, QStringLiteral("List3"));
  p.list3->setSelectionMode(QAbstractItemView::MultiSelection);
  p.list3->setToolTip(QStringLiteral("Вид финансового обеспечения"));
  p.list3->setMaximumSize(50, 120);
  columns[2]->addWidget(add(p.list3));
  columns[2]->addStretch();
  // The list of transfer codes with its filter in the fourth column.
  auto* text1 = ui::textBox(w, QStringLiteral("Text1"));
  // Label2 and Command9 to Command12 already stand in this column at positions 0 to 4, so
  // inserting at 1 puts the box right under the label and above the buttons.
  columns[3]->insertWidget(1, add(text1));
  // The columns are code, classification and mark, in the order fillCodes fills them.
  p.list2 = listTree(w, QStringLiteral("List2"), {122, 136, 6});
  columns[3]->addWidget(add(p.list2));
  for (auto* c : columns) c->addStretch();

  // Wiring. The right click of `Command2` runs the journal of limits and assignments.
  QPushButton* c2 = p.button(QStringLiteral("Command2"));
  // With this policy Qt reports a right click through customContextMenuRequested instead of
  // opening a menu, and the handler can run a command of its own.
  c2->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(c2, &QWidget::customContextMenuRequested, w, [c2] {
    shell::Commands::instance().run(QStringLiteral("journal.Command2.right"), {}, c2->text().trimmed());
  });
  // Check4 and Check2 exclude each other, though both may be off. Unticking the partner raises its
  // toggled signal with false, which its handler ignores, so the two do not call each other in a
  // circle.
  QObject::connect(p.check(QStringLiteral("Check4")), &QCheckBox::toggled, w, [&p](bool on) {
    if (on) p.check(QStringLiteral("Check2"))->setChecked(false);
  });
  QObject::connect(p.check(QStringLiteral("Check2")), &QCheckBox::toggled, w, [&p](bool on) {
    if (on) p.check(QStringLiteral("Check4"))->setChecked(false);
  });
  // The clicked signal comes from the user's click and not from setChecked, so setUp has to call
  // conversionCaption itself after restoring the two boxes.
  for (const char* n : {"Check14", "Check15"})
    QObject::connect(p.check(QString::fromLatin1(n)), &QCheckBox::clicked, w, [&p] { conversionCaption(p); });
  QObject::connect(p.check(QStringLiteral("Check11")), &QCheckBox::clicked, w, [&p] { classificationToggled(p); });
  // A choice of accounts moves in two steps: each change of selection updates just the marks on
  // screen, and leaving the list writes mychet and the table. A double click empties the choice in
  // both places at once.
  QObject::connect(p.list1, &QTreeWidget::itemSelectionChanged, w, [&p] { accountsSelected(p); });
  QObject::connect(p.list1, &QTreeWidget::itemDoubleClicked, w, [&p] { accountsCleared(p); });
  ui::onEvent(p.list1, QEvent::FocusOut, [&p] { accountsLeft(p); });
  QObject::connect(p.list3, &QListWidget::itemSelectionChanged, w, [&p] { kindsSelected(p); });
  QObject::connect(p.list3, &QListWidget::itemDoubleClicked, w, [&p] { kindsCleared(p); });
  ui::onEvent(p.list3, QEvent::FocusOut, [&p] { kindsLeft(p); });
  QObject::connect(p.button(QStringLiteral("filt_but")), &QPushButton::clicked, w, [&p] { accountFilter(p); });
  QObject::connect(p.button(QStringLiteral("Bcclea")), &QPushButton::clicked, w, [&p] { clearAccountChoice(p); });
  QObject::connect(p.button(QStringLiteral("Command5")), &QPushButton::clicked, w, [&p] { selectAllAccounts(p); });
  QObject::connect(p.ed2, &QLineEdit::returnPressed, w, [&p] { accountFilter(p); });
  // Event filter that turns a double click in the filter box into a full reset of the account
  // list. It returns false, so the box still gets the event, and being a child of the box it is
  // deleted with it.
  struct DoubleClick : QObject {
    JournalsPage* p;
    explicit DoubleClick(QObject* o, JournalsPage* pg) : QObject(o), p(pg) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonDblClick) clearAccountChoice(*p);
      return false;
    }
  };
  p.ed2->installEventFilter(new DoubleClick(p.ed2, &p));
  // Covers both Enter and loss of focus. The text is kept here as typed; takeOptions stores it
  // trimmed.
  QObject::connect(p.text2, &QLineEdit::editingFinished, w, [&p] { zzzzzzznk = p.text2->text(); });
  return p;
}

// Fits the page to the database. The general rule by kind runs first and the special cases after
// it, since they narrow what it has just shown; the other way round the loop would undo them. Any
// vidbud but "2" is treated as the organising body.
void applyKind(JournalsPage& p) {
  const bool chief = shell::vidbud.get().trimmed() == QStringLiteral("2");
  // Each name of both tables must have been registered by mountPage, because the result of
  // control() is used without a null test.
  for (const ControlDef& d : kControls) p.control(QString::fromLatin1(d.name))->setVisible(kindShown(d.kind, chief));
  for (const auto& [n, k] : kOtherKinds) p.control(QString::fromLatin1(n))->setVisible(kindShown(k, chief));
  QPushButton* c2 = p.button(QStringLiteral("Command2"));
  if (chief) {
    c2->setText(QStringLiteral("№ 5 - Расчетов с дебиторами по доходам"));
    c2->setToolTip(QString::fromUtf8(kCommand2Tip));
    // Asked once for the three buttons, as the answer takes opening and scanning a table.
    const bool justice = justiceOrganisations();
    for (const char* n : {"Command19", "Command28", "Command29"}) p.control(QString::fromLatin1(n))->setVisible(justice);
  } else {
    c2->setText(QStringLiteral("Журнал учета лимитов бюдж.обязательств"));
    c2->setToolTip(QString());
    // Narrows the general rule further: Command32 stays visible only when grmes is exactly "12".
    p.control(QStringLiteral("Command32"))->setVisible(shell::grmes.get() == QStringLiteral("12"));
    p.button(QStringLiteral("Command23"))->setText(QStringLiteral("Невыясненные поступления на 1.01.") + shell::grgod.get());
  }
  // Enabling is separate from visibility: in a month other than "12" the button can be seen but
  // not pressed.
  p.control(QStringLiteral("Command28"))->setEnabled(m2.get() == QStringLiteral("12"));
  const bool kaz = shell::vvvkaz.get() == 1;
  p.control(QStringLiteral("Optiongroup2"))->setVisible(kaz);
  p.control(QStringLiteral("Label1"))->setVisible(kaz);
}

// Rebuilds caption and tooltip from scratch out of Check14 and Check15, so repeated calls do not
// pile up text. Both ticked gives an ending of "01,02"; with neither the caption stops after "с "
// and the tooltip names no budget level.
void conversionCaption(JournalsPage& p) {
  const bool e1 = p.check(QStringLiteral("Check14"))->isChecked(), e2 = p.check(QStringLiteral("Check15"))->isChecked();
  QString caption = QStringLiteral("Преобразование доxодов с ");  // the "x" is Latin, as the form shows it
  QString tip = QStringLiteral("Преобразование проводок по ");
  if (e1 && e2) {
    caption += QStringLiteral("01,02");
    tip += QStringLiteral("федеральным  и областным ");
  } else if (e1) {
    caption += QStringLiteral("01");
    tip += QStringLiteral("федеральным ");
  } else if (e2) {
    caption += QStringLiteral("02");
    tip += QStringLiteral("областным ");
  }
  tip += QStringLiteral("средствам на 21002-40110");
  QPushButton* b = p.button(QStringLiteral("Command27"));
  b->setText(caption);
  b->setToolTip(tip);
}

namespace {

// An option group gives its own number and a check box 1 or 0. A name that is neither, or is not
// on the page, gives 0.
int optionValue(const JournalsPage& p, const QString& control) {
  if (auto* og = qobject_cast<ui::OptionGroup*>(p.control(control))) return og->value();
  if (QCheckBox* c = p.check(control)) return c->isChecked() ? 1 : 0;
  return 0;
}

void setOption(JournalsPage& p, const QString& control, int v) {
  if (auto* og = qobject_cast<ui::OptionGroup*>(p.control(control))) og->setValue(v);
  else if (QCheckBox* c = p.check(control)) {
    // Restoring a box must not set off the mutual exclusion of Check4 and Check2, which would
    // change an option while the others are still being restored.
    const QSignalBlocker block(c);
    // Only exactly 1 ticks the box; a stored 0 or 2 leaves it clear.
    c->setChecked(v == 1);
  }
}

}  // namespace

// Moves the options from the page to their variables. Until setUp has finished, the controls still
// show their construction values, and storing those would overwrite the variables, hence the early
// return.
void takeOptions(const JournalsPage& p, bool closing) {
  if (!p.setUpOnce) return;
  zzzzzzznk = p.text2->text().trimmed();
  for (const KeptOption& k : keptOptions())
    if (closing || k.takenOnLeave)
      VarStore::global().set(QString::fromLatin1(k.variable), optionValue(p, QString::fromLatin1(k.control)));
}

// Gives the first day of the month after the given one: month "12" of 2024 becomes 1 January 2025,
// the year being carried by addMonths. A month that is not a number reads as 0 and is raised to 1,
// giving 1 February.
QDate reportDay(const QString& m2v, const QString& grgod) {
  const int month = std::clamp(m2v.toInt(), 1, 12);
  const QDate first(grgod.toInt(), month, 1);
  return first.addMonths(1);
}

// Brings the page to its starting state. The order carries meaning: variables before controls,
// since the controls are filled from them, and options before lists, since the lists depend on the
// restored classification option and saved codes.
void setUp(Frame& f, JournalsPage& p) {
  shell::rdv = reportDay(m2.get(), shell::grgod.get());
  for (QTreeWidget* t : {f.tree, f.tree1}) t->hide();
  p.optiongroup1->setValue(1);
  f.pages->setCurrentWidget(f.page2);
  ui::setPageBold(f.pages, 1, true);
  ui::setPageBold(f.pages, 0, false);
  pacti1 = 1;
  // activate calls setUp only while pacti2 is 1, so this value keeps later activations from
  // resetting the user's choices.
  pacti2 = 2;
  applyKind(p);
  // Defaults go in before restoreFormot and the controls are filled after it, so whatever it puts
  // into these variables wins over the default and reaches the page.
  for (const KeptOption& k : keptOptions()) VarStore::global().set(QString::fromLatin1(k.variable), k.byDefault);
  // A lone blank means no saved codes: savedCodes strips it to nothing and drops it.
  zzzzzzzdoh = QStringLiteral(" ");
  restoreFormot();
  for (const KeptOption& k : keptOptions())
    setOption(p, QString::fromLatin1(k.control), VarStore::global().get(QString::fromLatin1(k.variable)).number().toInt64());
  p.text2->setText(zzzzzzznk.get());
  conversionCaption(p);
  // From here on takeOptions may store what the controls show.
  p.setUpOnce = true;
  // The restored option decides whether codes are listed with their classification, and the saved
  // codes are marked as chosen.
  fillLists(p, buildPickLists(paths::resolve(shell::puth.get()), zzzzzzzdkd.get() == 1), true);
  ipa = 2;
}

// Runs the full set-up only while pacti2 is 1; later activations just repaint the form. A frame
// without a mounted page is left alone.
void activate(Frame& f) {
  JournalsPage* p = pageOf(f);
  if (!p) return;
  if (pacti2.get() == 1) setUp(f, *p);
  f.form->update();
}

// ---- Pick lists ----

QString listedAccount(const QString& account) {
  // Accounts with 5 as second character are merged under their first six characters: 150310211 and
  // 150310212 are both listed as 150310000. Others pass through with only the outer blanks cut.
  const QString a = account.trimmed();
  if (a.size() > 1 && a[1] == QLatin1Char('5')) return a.left(6) + QStringLiteral("000");
  return a;
}

QString accountDisplay(const QString& account) {
  return shell::f_bbc1(account.trimmed(), QStringLiteral("9 999 9N 99N A"), QStringLiteral(" "));
}

// Collects the distinct values for the four lists from up to three tables in the folder. A missing
// table or column just adds nothing, so the result may be empty. The sets remove duplicates and
// leave the rows sorted.
PickLists buildPickLists(const QString& folder, bool withClassification) {
  std::set<QString> accounts, admins, kinds;
  std::set<CodePair> codes;
  const QString blank30;
  // Accepts a code only when its 18th and 19th characters are "15": 00120230024050000150 passes,
  // and a code too short to reach them is refused. The result tells the caller whether to take the
  // administrator as well.
  auto takeCode = [&](const QString& code, const QString& dkd) {
    const QString c = code.left(20);
    if (c.mid(17, 2) != QStringLiteral("15")) return false;
    // Without classification the second part stays empty, so one code met with several
    // classifications becomes a single row.
    codes.insert({c.trimmed(), withClassification ? noBlanks(dkd) : QString()});
    return true;
  };
  // The administrator is the first three characters of the classification; a blank one adds
  // nothing.
  auto takeAdmin = [&](const QString& dkd) {
    const QString a = dkd.trimmed().left(3);
    if (!a.isEmpty()) admins.insert(a);
  };
  const QString td = paths::resolveIn(folder, QStringLiteral("td01.dbf"));
  if (!td.isEmpty() && QFile::exists(td)) {
    auto t = DbfTable::open(td, OpenMode::Shared);
    auto fi = [&](const char* n) { return t->fieldIndex(QString::fromLatin1(n)); };
    const int nd = fi("nd"), nk = fi("nk"), rasdd = fi("rasdd"), dkd = fi("dkd"), rasdd1 = fi("rasdd1"),
              dkd1 = fi("dkd1"), rasddr = fi("rasddr"), dkdr = fi("dkdr"), rasddr1 = fi("rasddr1"), dkdr1 = fi("dkdr1"),
              dopkod = fi("dopkod");
    // A column the table lacks reads as empty text, which lets the code below treat old and new
    // layouts alike.
    auto text = [](const DbfRecord& r, int i) { return i < 0 ? QString() : r.text(i).trimmed(); };
    // The lists are sets: a posting adds nothing through field bytes an earlier one had, so
    // each account, and each code with its classification, is decoded once. The bytes are looked
    // up where they lie when the two fields are neighbours, and blank ones are told at once.
    enum Tag { kDebit, kCredit, kCode1, kCode0, kCodeR, kCodeS, kTags };
    // Kept apart by field group and by whether the posting has a dopkod, because the same bytes
    // can have two outcomes: a blank classification is refused without dopkod and accepted with
    // it. One shared set would let the first case hide the second.
    raw::BytesSet seen[kTags][2];
    bool blankSeen[kTags][2] = {};
    std::string k;
    const auto sliceOf = [&](int i) { return i >= 0 ? raw::slice(*t, i) : raw::Slice{}; };
    const auto blank = [](std::string_view b) { return b.find_first_not_of(' ') == std::string_view::npos; };
    // Tells whether these field bytes are met for the first time under this tag and flag. Joining
    // the two fields needs no separator, as their widths are fixed within a table and the border
    // lies at the same place in every record.
    auto fresh = [&](const DbfRecord& r, Tag tag, const raw::Slice& a, const raw::Slice& b, bool flag) {
      std::string_view key;
      // Fields side by side need no copy: with a at offset 40, width 20, and b at 60, one view
      // from 40 covers both. Otherwise the bytes are joined in k, whose buffer is reused from
      // record to record.
      if (b.width == 0 || b.offset == a.offset + a.width) {
        key = std::string_view(r.raw().constData() + a.offset, static_cast<size_t>(a.width + b.width));
      } else {
        k.assign(raw::bytes(r, a));
        k.append(raw::bytes(r, b));
        key = k;
      }
      // exchange gives back the old value, so the first blank key counts as new and later ones do
      // not.
      if (blank(key)) return !std::exchange(blankSeen[tag][flag], true);
      raw::BytesSet& set = seen[tag][flag];
      if (set.find(key) != set.end()) return false;
      set.emplace(key);
      return true;
    };
    const raw::Slice snd = sliceOf(nd), snk = sliceOf(nk), sdop = sliceOf(dopkod), none{};
    // The rows must follow the order of Tag from kCode1 on, since pair picks its row by tag -
    // kCode1.
    const raw::Slice scode[4][2] = {{sliceOf(rasdd1), sliceOf(dkd1)}, {sliceOf(rasdd), sliceOf(dkd)},
                                    {sliceOf(rasddr), sliceOf(dkdr)}, {sliceOf(rasddr1), sliceOf(dkdr1)}};
    const bool dopField = dopkod >= 0;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      // The debit account also supplies the kind, its first character; the credit account below
      // adds to the account list only.
      if (nd >= 0 && fresh(r, kDebit, snd, none, false)) {
        const QString d = text(r, nd);
        if (!d.isEmpty()) {
          accounts.insert(listedAccount(d));
          kinds.insert(d.left(1));
        }
      }
      if (nk >= 0 && fresh(r, kCredit, snk, none, false)) {
        const QString k = text(r, nk);
        if (!k.isEmpty()) accounts.insert(listedAccount(k));
      }
      // The raw bytes are tested first so that a blank field, the cheap case, is not decoded.
      const bool dop = dopField && raw::trimmedLength(raw::bytes(r, sdop)) > 0 && !text(r, dopkod).isEmpty();
      // Takes one code with its classification. The pair counts when the classification is filled
      // or, for the two calls that pass dop, when the posting has a dopkod.
      auto pair = [&](Tag tag, int code, int cls, bool withDop) {
        if (cls < 0 && !withDop) return;
        const raw::Slice* s = scode[tag - kCode1];
        // The test for repeated bytes comes before text(), so decoding is done only for
        // combinations not yet met.
        if (!fresh(r, tag, code >= 0 ? s[0] : none, cls >= 0 ? s[1] : none, withDop)) return;
        const QString c = text(r, cls);
        // takeCode runs only after the first condition holds, and the administrator is taken only
        // from a code it accepted.
        if ((!c.isEmpty() || withDop) && takeCode(text(r, code), c)) takeAdmin(c);
      };
      pair(kCode1, rasdd1, dkd1, dop);
      pair(kCode0, rasdd, dkd, dop);
      // These two pairs pass false, so a dopkod does not help them: without a classification of
      // their own they are left out.
      pair(kCodeR, rasddr, dkdr, false);
      pair(kCodeS, rasddr1, dkdr1, false);
      return true;
    });
  }
  const QString kg = paths::resolveIn(folder, QStringLiteral("ispol/kg00.dbf"));
  if (!kg.isEmpty() && QFile::exists(kg)) {
    auto t = DbfTable::open(kg, OpenMode::Shared);
    const int ndnk = t->fieldIndex(QStringLiteral("ndnk")), ost0 = t->fieldIndex(QStringLiteral("ost0"));
    if (ndnk >= 0 && ost0 >= 0)
      t->scan([&](const DbfRecord& r) {
        // A negative ost0 counts as well as a positive one; only zero leaves the account out.
        if (!r.deleted() && r.number(ost0).sign() != 0) {
          // Taken whole with the blanks removed, without the merging listedAccount does for
          // postings.
          const QString a = noBlanks(r.text(ndnk));
          if (!a.isEmpty()) accounts.insert(a);
        }
        return true;
      });
  }
  const QString sp = paths::resolveIn(folder, QStringLiteral("tsp2n.dbf"));
  if (!sp.isEmpty() && QFile::exists(sp)) {
    auto t = DbfTable::open(sp, OpenMode::Shared);
    const int rasd = t->fieldIndex(QStringLiteral("rasd")), dkd = t->fieldIndex(QStringLiteral("dkd")),
              ost0 = t->fieldIndex(QStringLiteral("ost0"));
    if (rasd >= 0 && dkd >= 0 && ost0 >= 0)
      t->scan([&](const DbfRecord& r) {
        const QString c = r.text(dkd).trimmed();
        // takeCode stands last because it already inserts the code: deleted records, zero ost0 and
        // blank classifications have to be ruled out before it runs.
        if (!r.deleted() && r.number(ost0).sign() != 0 && !c.isEmpty() && takeCode(r.text(rasd).trimmed(), c))
          takeAdmin(c);
        return true;
      });
  }
  PickLists out;
  // Accounts compare as the list stores them: padded to 14 characters.
  std::set<QString> padded;
  for (const QString& a : accounts) padded.insert(a.leftJustified(14, QLatin1Char(' ')));
  out.accounts.assign(padded.begin(), padded.end());
  out.codes.assign(codes.begin(), codes.end());
  out.admins.assign(admins.begin(), admins.end());
  out.kinds.assign(kinds.begin(), kinds.end());
  return out;
}

// Splits the saved text at commas, strips the blanks and drops empty parts: "A1 B, ,C" gives A1B
// and C, the form chosenCode compares with.
QStringList savedCodes() {
  QStringList saved;
  for (const QString& e : zzzzzzzdoh.get().split(QStringLiteral(","), Qt::SkipEmptyParts)) {
    const QString s = noBlanks(e);
    if (!s.isEmpty()) saved << s;
  }
  return saved;
}

namespace {

// Compares code and classification run together without blanks. An entry saved with its
// classification therefore matches only while the list is built with classifications.
bool chosenCode(const CodePair& c, const QStringList& saved) { return saved.contains(noBlanks(c.code + c.classification)); }

const std::vector<DbfField>& codeFields() {
  static const std::vector<DbfField> f = {DbfField::C(QStringLiteral("rasdd"), 30), DbfField::C(QStringLiteral("dkd"), 30),
                                          DbfField::C(QStringLiteral("pr"), 1)};
  return f;
}

// Kept apart from the other tables so that classificationToggled can renew the codes alone and
// leave the account marks as they are.
void writeCodes(const PickLists& l, const QStringList& saved) {
  writeTable(qq2s.get(), codeFields(), [&](DbfTable& t) {
    for (const CodePair& c : l.codes) {
      DbfRecord r = t.blank();
      r.set(QStringLiteral("rasdd"), c.code);
      r.set(QStringLiteral("dkd"), c.classification);
      r.set(QStringLiteral("pr"), chosenCode(c, saved) ? QStringLiteral("*") : QStringLiteral(" "));
      t.append(r);
    }
  });
}

void fillCodes(JournalsPage& p, const PickLists& l, const QStringList& saved) {
  // Clearing and selecting rows here would otherwise raise the list's selection signals as if the
  // user had chosen them.
  const QSignalBlocker b(p.list2);
  p.list2->clear();
  for (const CodePair& c : l.codes) {
    const bool chosen = chosenCode(c, saved);
    auto* item = new QTreeWidgetItem({c.code, c.classification, chosen ? QStringLiteral("*") : QStringLiteral(" ")});
    p.list2->addTopLevelItem(item);
    // Selection belongs to the tree, so the item has to be added before it can be selected; on a
    // loose item the call has no effect.
    item->setSelected(chosen);
  }
}

}  // namespace

void writeLists(const PickLists& l, const QStringList& saved) {
  auto oneColumn = [](const QString& stored, const QString& field, int width, const std::vector<QString>& rows) {
    writeTable(stored, {DbfField::C(field, width), DbfField::C(QStringLiteral("pr"), 1)}, [&](DbfTable& t) {
      for (const QString& v : rows) {
        DbfRecord r = t.blank();
        // The width of 14 tells the account table from the others: its values are written in
        // display form, the rest as they are.
        r.set(field, width == 14 ? accountDisplay(v) : v);
        r.set(QStringLiteral("pr"), QStringLiteral(" "));
        t.append(r);
      }
    });
  };
  oneColumn(qq1s.get(), QStringLiteral("ndnk"), 14, l.accounts);
  writeCodes(l, saved);
  oneColumn(qq3s.get(), QStringLiteral("kod"), 3, l.admins);
  oneColumn(qq300.get(), QStringLiteral("nd"), 1, l.kinds);
}

// Renews tables and widgets from the same PickLists, which keeps row and record numbers in step
// for writeMarks. With applySaved false no code is chosen, whatever zzzzzzzdoh holds.
void fillLists(JournalsPage& p, const PickLists& l, bool applySaved) {
  const QStringList saved = applySaved ? savedCodes() : QStringList();
  // The lists let go of their rows before the tables are written anew.
  const QSignalBlocker b1(p.list1), b2(p.list2), b3(p.list3);
  p.list1->clear();
  p.list2->clear();
  p.list3->clear();
  p.combo1->clear();
  writeLists(l, saved);
  for (const QString& a : l.accounts) p.list1->addTopLevelItem(new QTreeWidgetItem({accountDisplay(a).trimmed(), QStringLiteral(" ")}));
  fillCodes(p, l, saved);
  for (const QString& a : l.admins) p.combo1->addItem(a);
  p.combo1->setCurrentIndex(-1);  // no GRBS chosen until one is picked
  for (const QString& k : l.kinds) p.list3->addItem(k);
  // With one kind or none there is nothing to choose, so the list is hidden; kindsLeft then
  // returns early and leaves myvfo untouched.
  p.list3->setVisible(l.kinds.size() > 1);
}

void classificationToggled(JournalsPage& p) {
  // Only the transfer codes are built anew, and no row is chosen.
  const bool with = p.check(QStringLiteral("Check11"))->isChecked();
  // The tables are read again because a list built without classifications has already merged the
  // rows that differ only in them. Of the result only the codes are used.
  const PickLists l = buildPickLists(paths::resolve(shell::puth.get()), with);
  {
    const QSignalBlocker b(p.list2);
    p.list2->clear();  // let go of the table while it is written
  }
  writeCodes(l, {});
  fillCodes(p, l, {});
  p.page->update();
}

// ---- Account list ----

void accountsSelected(JournalsPage& p) {
  // The signal does not say which rows changed, so every row is marked anew. Changing a row's text
  // leaves its selection alone, so the handler does not trigger itself.
  for (int i = 0; i < p.list1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = p.list1->topLevelItem(i);
    setMark(it, 1, it->isSelected());
  }
}

void accountsLeft(JournalsPage& p) {
  // Selected rows count whether shown or hidden by the filter. Blanks are taken out of the display
  // form to get the plain account back.
  QStringList chosen;
  for (int i = 0; i < p.list1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = p.list1->topLevelItem(i);
    if (it->isSelected()) chosen << noBlanks(it->text(0));
    setMark(it, 1, it->isSelected());
  }
  // Two chosen accounts give, for example, "120531000, 130404000"; with none chosen mychet becomes
  // empty.
  mychet = chosen.join(QStringLiteral(", "));
  writeMarks(p);
}

void accountsCleared(JournalsPage& p) {
  // The marks are reset in the loop below, so the selection handler would only repeat that work.
  const QSignalBlocker b(p.list1);
  p.list1->clearSelection();
  for (int i = 0; i < p.list1->topLevelItemCount(); ++i) setMark(p.list1->topLevelItem(i), 1, false);
  mychet = QString();
  writeMarks(p);
}

// Hides the rows that do not contain the text and returns true; with a blank box it warns, returns
// false and leaves list and mfilt as they were.
bool accountFilter(JournalsPage& p) {
  const QString text = p.ed2->text().trimmed();
  if (text.isEmpty()) {
    ui::interaction().message(QStringLiteral("Не введено значение для поиска по фильтру"), QStringLiteral("Возврат"),
                              ui::Icon::Warning);
    return false;
  }
  // Stored as typed, while the search uses the trimmed text.
  mfilt = p.ed2->text();
  p.list1->setCurrentItem(nullptr);
  // A literal containment test: the text is never read as a pattern.
  for (int i = 0; i < p.list1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = p.list1->topLevelItem(i);
    // The test runs on the text as displayed, blanks included, and respects case. Each row is set
    // anew, so a second filter replaces the first rather than narrowing it.
    it->setHidden(!it->text(0).contains(text));
  }
  return true;
}

// Full reset, reached by the button and by a double click in the filter box: first all rows are
// shown again, then choice, mychet and table marks are emptied, and last the filter itself.
void clearAccountChoice(JournalsPage& p) {
  for (int i = 0; i < p.list1->topLevelItemCount(); ++i) p.list1->topLevelItem(i)->setHidden(false);
  accountsCleared(p);
  p.list1->setCurrentItem(nullptr);
  p.ed2->clear();
  mfilt = QString();
}

void selectAllAccounts(JournalsPage& p) {
  QStringList chosen;
  {
    // Without the block accountsSelected could walk the whole list for each row selected here.
    const QSignalBlocker b(p.list1);
    for (int i = 0; i < p.list1->topLevelItemCount(); ++i) {
      QTreeWidgetItem* it = p.list1->topLevelItem(i);
      const bool shown = !it->isHidden();
      // Hidden rows are expressly deselected, so with a filter on the choice becomes exactly the
      // rows in view, dropping earlier choices outside it.
      it->setSelected(shown);
      setMark(it, 1, shown);
      if (shown) chosen << noBlanks(it->text(0));
    }
  }
  // Written at once rather than on leaving the list, so the choice holds even if the focus was
  // never in it.
  mychet = chosen.join(QStringLiteral(", "));
  writeMarks(p);
}

// This list has a single column, so the mark is kept in the item's user data instead of a visible
// cell.
void kindsSelected(JournalsPage& p) {
  for (int i = 0; i < p.list3->count(); ++i) {
    QListWidgetItem* it = p.list3->item(i);
    it->setData(Qt::UserRole, it->isSelected() ? QStringLiteral("*") : QStringLiteral(" "));
  }
}

void kindsLeft(JournalsPage& p) {
  // isHidden is true for a list that fillLists hid itself, not merely because the page around it
  // is out of view.
  if (p.list3->isHidden()) return;
  QStringList chosen;
  for (int i = 0; i < p.list3->count(); ++i)
    if (p.list3->item(i)->isSelected()) chosen << p.list3->item(i)->text().trimmed();
  myvfo = chosen.join(QStringLiteral(","));
}

// Marks are cleared at once, but myvfo keeps its old value until the focus leaves the list.
void kindsCleared(JournalsPage& p) {
  p.list3->clearSelection();
  kindsSelected(p);
}

// ---- Period ----

bool Period::in(const QDate& dv) const { return option == 1 ? dv.month() == month : (dv >= from && dv <= to); }
// With option 1 only month numbers are compared and the year plays no part, so the dates are taken
// to be of one year. For month 3 a February date is before, a March date is in, and both are up to
// the end.
bool Period::before(const QDate& dv) const { return option == 1 ? dv.month() < month : dv < from; }
bool Period::upToEnd(const QDate& dv) const { return option == 1 ? dv.month() <= month : dv <= to; }

// Prepares the tests above and the heading: month "3" of 2024 gives " за март 2024 г. ", option 2
// names both dates instead.
Period period(int option, const QString& m2v, const QDate& ndrv, const QDate& kdrv, const QString& grgod) {
  static const char* const months[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                       "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
  Period p;
  // Any option other than 2 falls back to the month.
  p.option = option == 2 ? 2 : 1;
  // The clamp also guards the month name below: "0" or a text that is no number becomes 1, so the
  // index stays within the twelve names.
  p.month = std::clamp(m2v.toInt(), 1, 12);
  p.from = ndrv;
  p.to = kdrv;
  const QString fmt = QStringLiteral("dd/MM/yyyy");
  if (p.option == 1)
    p.title = QStringLiteral(" за ") + QString::fromUtf8(months[p.month - 1]) + QLatin1Char(' ') + grgod + QStringLiteral(" г. ");
  else
    p.title = QStringLiteral(" за период с ") + ndrv.toString(fmt) + QStringLiteral(" по ") + kdrv.toString(fmt) + QStringLiteral(". ");
  return p;
}

Period currentPeriod() {
  // When no page is open the month is assumed.
  const JournalsPage* p = currentPage();
  return period(p ? p->optiongroup1->value() : 1, m2.get(), ndr.get(), kdr.get(), shell::grgod.get());
}

// With rub of 1 or less the amount is only rounded; otherwise it is divided into larger units:
// 1234500 with rub 1000 and one decimal gives 1234.5.
Decimal amount(const Decimal& roubles, int rub, int sp2v) {
  if (rub <= 1) return roubles.round(sp2v);
  return roubles.divide(Decimal::fromInt(rub), sp2v);
}

// Whole roubles get at most two decimals, larger units as many as asked: sp2v of 3 gives 2 with
// rub 1 and 3 with rub 1000. A negative sp2v counts as 0.
int amountDecimals(int rub, int sp2v) {
  const int d = std::max(0, sp2v);
  return rub <= 1 ? std::min(d, 2) : d;
}

DbfField amountField(const QString& name, int rub, int sp2v, int width) {
  // Width 15 with four decimals becomes 15 + 2 = 17, so twelve places remain before the point, as
  // with two decimals. With two decimals or fewer the width is unchanged.
  const int d = amountDecimals(rub, sp2v);
  // Each decimal beyond two widens the field, up to the widest number a table can hold; the
  // decimals are kept and the whole part gives way.
  return DbfField::N(name, std::min(DbfField::kWidestNumber, width + std::max(0, d - 2)), d);
}

// Takes its decimals from the same function as amountField, so picture and field agree: two
// decimals give 999 999 999 999.99, none gives no point at all.
QString amountPicture(int rub, int sp2v) {
  const int d = amountDecimals(rub, sp2v);
  QString s = QStringLiteral("999 999 999 999");
  if (d > 0) s += QLatin1Char('.') + QString(d, QLatin1Char('9'));
  return s;
}

// The three short forms read rub and sp2 at the moment of the call, so a table and the pictures
// for it should be made without changing either in between.
int amountDecimals() { return amountDecimals(shell::rub.get(), sp2.get()); }
DbfField amountField(const QString& name, int width) { return amountField(name, shell::rub.get(), sp2.get(), width); }
QString amountPicture() { return amountPicture(shell::rub.get(), sp2.get()); }

}  // namespace orve::books::journals
