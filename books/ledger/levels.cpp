/*
 * Builds page 1 of a selection form, with its level boxes, code boxes and report options, and
 * keeps it in step with shared variables. A click runs a handler that stores the chosen level,
 * derives the displayed code from the full code kept beside it, and calls refreshPage1 to copy the
 * variables back into the text boxes. buildPage1 has to run before the functions that touch the
 * page, because they find widgets by object name and mostly use the result unchecked. resetPage1
 * restores default ticks, showLevels sets ticks from the variables, and deriveExclusions goes the
 * other way. List selections are also written as marks into DBF work tables.
 */
#include "books/ledger/levels.h"
#include "books/ledger/kart_page.h"
#include "books/ledger/kardoh_page.h"
#include "books/ledger/kontrol_page.h"
#include "books/ledger/notes.h"
#include "books/ledger/vedsch_page.h"
#include "books/ledger/vedclick.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "books/ledger/formot1.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/stsets.h"
#include "platform/ui/interaction.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/forms.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::books {

namespace {

// A negative count gives an empty string, not a negative size passed to QString.
QString blanks(int n) { return QString(std::max(0, n), QLatin1Char(' ')); }
// Falls back to 10 digits while the shared setting is zero or negative, so widths computed from it
// stay usable.
int kolscstNow() { return shell::kolscst.get() > 0 ? shell::kolscst.get() : 10; }
bool observer() { return shell::roles::beginsObserver(shell::grparol.get()); }

QCheckBox* box(const Frame& f, const char* name) { return page1Box(f, QString::fromLatin1(name)); }

// The observer role overrides the request: such a workstation gets the button disabled even when
// `enabled` is true. A page without the button is tolerated.
void setBalances(const Frame& f, bool enabled) {
  if (QPushButton* b = page1Button(f, QStringLiteral("Command6"))) b->setEnabled(enabled && !observer());
}

// ---- The level groups ----

void revenueClicked(const Frame& f, int clicked) {
  int level = kRevenueBoxes[clicked].level;
  // Another ticked box overrides the clicked one, and the highest index wins: with box 6 ticked, a
  // click on box 0 still gives the level of box 6. The clicked level stands when no other box is
  // ticked, even if this click has just unticked it.
  for (int i = 0; i < 7; ++i)
    if (i != clicked && box(f, kRevenueBoxes[i].name)->isChecked()) level = kRevenueBoxes[i].level;
  cd1 = level;
  // The displayed code is cut afresh from the full code in `irasdd`, which stays whole, so a later
  // click on a finer level can bring the digits back. Text typed into the box went to `rrasdd` and
  // is replaced here unless `irasdd` is empty.
  if (!irasdd.get().isEmpty()) rrasdd = cutTo(irasdd.get(), cd1.get(), QString::fromUtf8(kRd0));
  refreshPage1(f);
}

// Unlike the revenue boxes, these exclude each other. The clicked box itself is left as it is, so
// unticking the last one leaves all seven clear while `ci` still takes that box's level.
void sourceClicked(const Frame& f, int clicked) {
  for (int i = 0; i < 7; ++i)
    if (i != clicked) box(f, kSourceBoxes[i].name)->setChecked(false);
  ci = kSourceBoxes[clicked].level;
  if (!iist.get().isEmpty()) rist = cutTo(iist.get(), ci.get(), QString::fromUtf8(kRi0));
  refreshPage1(f);
}

void accountClicked(const Frame& f, int clicked) {
  QCheckBox* me = box(f, kAccountBoxes[clicked].name);
  // "V VVV VV" and the account with "000" exclude each other.
  if (clicked == 2 || clicked == 6) {
    // Indexes 2 and 6 are partners. While one is ticked the other is both cleared and disabled;
    // unticking it enables the partner again without ticking it.
    QCheckBox* other = box(f, kAccountBoxes[clicked == 2 ? 6 : 2].name);
    if (me->isChecked()) other->setChecked(false);
    other->setEnabled(!me->isChecked());
  }
  // The balances button is switched off first and comes back further down if `Ck6` or `Ck7` is
  // ticked, so each account click decides its state anew.
  setBalances(f, false);
  int level = 1;
  // Starts from level 1, and the ticked box with the highest index among 1 to 5 wins. Index 0 is
  // left out because its result is the starting value.
  for (int i = 1; i <= 5; ++i)
    if (box(f, kAccountBoxes[i].name)->isChecked()) level = kAccountBoxes[i].level;
  const bool whole = box(f, "Ck6")->isChecked(), with000 = box(f, "Ck7")->isChecked();
  // Level 9 is a marker and not a number of digits: below it selects account9 in place of cutTo. A
  // ticked `Ck6` takes precedence, and the level found by the loop then stays.
  if (with000 && !whole) level = 9;
  ck = level;
  if (whole || with000) setBalances(f, true);
  const QString a = ind.get();
  if (!a.isEmpty()) rnd = ck.get() == 9 ? codesel::account9(a) : cutTo(a, ck.get(), QString::fromUtf8(kRn0));
  // Follows the last box that was ticked and has a digit count. Unticking a box leaves the earlier
  // value in place.
  if (me->isChecked() && kAccountBoxes[clicked].digits > 0) ck999 = kAccountBoxes[clicked].digits;
  refreshPage1(f);
}

enum class Expense { Cr1, Cr2, Cs, Check4, Csv, Check2, Cs1, Cs3 };

// `nowOn` is the state after the click. Clearing the partner box with setChecked does not emit
// `clicked`, so the partner's own handler does not run and cannot overwrite what is set here.
void expenseClicked(const Frame& f, Expense which, bool nowOn) {
  const int k = kolscstNow();
  switch (which) {
    case Expense::Cr1:
      box(f, "cr2")->setChecked(false);
      cr = 2;
      // Keeps the first two digits and pads to the five characters of the field: "0702 " becomes
      // "0700 ".
      if (!irasd.get().isEmpty()) shell::rrasd = irasd.get().left(2) + QStringLiteral("00 ");
      break;
    case Expense::Cr2:
      box(f, "cr1")->setChecked(false);
      cr = nowOn ? 5 : 0;
      shell::rrasd = nowOn ? irasd.get() : blanks(5);
      break;
    case Expense::Cs:
      box(f, "Check4")->setChecked(false);
      // The width is one more than the digits of the target item, so 10 digits give 11; showLevels
      // compares with the same sum to tick the box again. Note that box `cs` drives the variable
      // `cs8`, while the variable `cs` belongs to the boxes `Cs1` and `Cs3`.
      cs8 = nowOn ? k + 1 : 0;
      shell::rcst = nowOn ? icst.get() : blanks(k + 1);
      break;
    case Expense::Check4:
      box(f, "cs")->setChecked(false);
      if (nowOn) {
        cs8 = 3;
        shell::rcst = icst.get();
      }
      break;
    case Expense::Csv:
      csv = nowOn ? 4 : 0;
      shell::rcstv = nowOn ? icstv.get() : blanks(4);
      break;
    case Expense::Check2: cpvid = nowOn ? 4 : 0; break;
    case Expense::Cs1:
      box(f, "Cs3")->setChecked(false);
      cs = 1;
      // Keeps the first digit in a field of four characters: "225 " becomes "200 ".
      if (!ics.get().isEmpty()) shell::rst = ics.get().left(1) + QStringLiteral("00 ");
      break;
    case Expense::Cs3:
      box(f, "Cs1")->setChecked(false);
      cs = nowOn ? 4 : 0;
      shell::rst = nowOn ? ics.get() : blanks(4);
      break;
  }
  refreshPage1(f);
}

// ---- Code boxes ----

struct CodeBox {
  const char* name;
  Var<QString>* bound;  // null: the box keeps its own text
  bool onDoubleClick;
};

// Clears the displayed code together with the full code behind it. If the full code stayed, the
// next level click would derive the displayed one from it again. The expense and administrator
// codes are cleared to blanks of fixed width, the others to an empty string.
void clearCodeBox(const Frame& f, const QString& name) {
  const int k = kolscstNow();
  if (name == QLatin1String("Text1")) {
    irasdd = QString();
    rrasdd = QString();
  }
  else if (name == QLatin1String("Text2")) {
    iist = QString();
    rist = QString();
  }
  else if (name == QLatin1String("rnd")) {
    rnd = QString();
    ind = QString();
    // Without an account the balances are no longer tied to an account level, so the button is
    // released, subject to the role test in setBalances.
    setBalances(f, true);
  } else if (name == QLatin1String("Text3")) {
    shell::rst = blanks(4);
    ics = blanks(4);
  }
  else if (name == QLatin1String("Text4")) {
    shell::rcst = blanks(k + 1);
    icst = blanks(k + 1);
  }
  else if (name == QLatin1String("Text5")) {
    shell::rcstv = blanks(5);
    icstv = blanks(5);
  }
  else if (name == QLatin1String("Text6")) {
    shell::rrasd = blanks(5);
    irasd = blanks(5);
  }
  else if (name == QLatin1String("Text7")) radm = blanks(4);
  else if (name == QLatin1String("Text8")) radm1 = blanks(3);
  else if (name == QLatin1String("Text9")) page1Text(f, name)->clear();
  refreshPage1(f);
}

// Maps a text box to the shared variable it shows. `Text9` has no entry and gives null;
// refreshPage1 uses the result without a test, so a name added to its list needs an entry here
// too.
Var<QString>* boundOf(const QString& name) {
  static const std::pair<const char*, Var<QString>*> bound[] = {
      {"Text1", &rrasdd}, {"Text2", &rist},         {"rnd", &rnd},           {"Text3", &shell::rst},
      {"Text4", &shell::rcst}, {"Text5", &shell::rcstv}, {"Text6", &shell::rrasd}, {"Text7", &radm},
      {"Text8", &radm1}};
  for (const auto& [n, v] : bound)
    if (name == QLatin1String(n)) return v;
  return nullptr;
}

// Runs when `Text8` or `Check5` loses the focus. The two variables are set by hand because
// setChecked does not emit `clicked`, so the handler of `Check5` would not set them. Emptying the
// text does not untick the box.
void additionalOn(const Frame& f) {
  if (page1Text(f, QStringLiteral("Text8"))->text().trimmed().isEmpty()) return;
  box(f, "Check5")->setChecked(true);
  cadm1 = 4;
  check5value = 1;
}

// The same for the revenue subkind, but with no variable to set: the text and the tick live in the
// widgets alone.
void subKindOn(const Frame& f) {
  if (!page1Text(f, QStringLiteral("Text9"))->text().trimmed().isEmpty()) box(f, "Check7")->setChecked(true);
}

QCheckBox* levelBox(QWidget* parent, const char* name, const QString& caption, const QString& tip, bool on) {
  QCheckBox* b = ui::checkBox(parent, QString::fromLatin1(name), caption, on);
  b->setToolTip(tip);
  return b;
}

// The singular form is needed for 1, as Russian declines the noun after the number; the other
// counts used here, 2 to 17, take the plural.
QString digitsTip(int n) {
  return n == 1 ? QStringLiteral("Итого по 1 знаку") : QStringLiteral("Итого по %1 знакам").arg(n);
}

// ---- Report options ----

void groupingChanged(const Frame& f) {
  // The choice between "4" and "8" applies to grouping by budget code, the third option, and then
  // only while `vvvobf` is 1. In the other cases it is hidden and disabled but keeps its value.
  ui::OptionGroup* g = page1Options(f, QStringLiteral("Optiongroup2"));
  ui::OptionGroup* g4 = page1Options(f, QStringLiteral("Optiongroup4"));
  const bool byBudget = g->value() == 3 && shell::vvvobf.get() == 1;
  g4->setVisible(byBudget);
  g4->setEnabled(byBudget);
  refreshPage1(f);
}

QString q400Path() { return paths::resolve(qq400.get()); }
QString qprilPath() { return paths::resolve(paths::joinStored(shell::dfoxus.get(), QStringLiteral("qpril.dbf"))); }

// The marks `pr` of a work table: "*" on the rows whose `key` field is among `chosen`.
void markRows(const QString& path, const QString& key, const QStringList& chosen) {
  if (!QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int fk = t->fieldIndex(key), fp = t->fieldIndex(QStringLiteral("pr"));
  // A table without the key or the mark field is left untouched, as is a missing file, and the
  // caller is not told.
  if (fk < 0 || fp < 0) return;
  // Record numbers run from 1 to the count inclusive. Deleted rows are not skipped, and an empty
  // `chosen` blanks the marks of the whole table.
  for (uint32_t i = 1; i <= t->recordCount(); ++i) {
    DbfRecord r = t->read(i);
    const QString mark = chosen.contains(r.text(fk).trimmed()) ? QStringLiteral("*") : QStringLiteral(" ");
    // A row that already reads as wanted is not written again. The blank mark is compared as an
    // empty text, hence the trimming.
    if (r.text(fp) != mark.trimmed()) {
      r.set(fp, mark);
      t->write(r);
    }
  }
}

// The texts come in the order of the list, not in the order of clicking, so the strings joined
// from them do not depend on how the user selected.
QStringList selectedTexts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) out << list->item(i)->text().trimmed();
  return out;
}

void reloadNotes(QListWidget* list) {
  // Cleared before the file is looked for, so a missing table or field leaves an empty list and
  // not the old notes.
  list->clear();
  const QString path = qprilPath();
  if (!QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int fp = t->fieldIndex(QStringLiteral("pri"));
  if (fp < 0) return;
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) list->addItem(r.text(fp).trimmed());
    // Returning true keeps the scan going; a deleted row is passed over without ending it.
    return true;
  });
}

// `Combo1` shows the budget's bank accounts in three columns.
void fillAccounts(QComboBox* combo) {
  // Each call builds a new model owned by the combo box. If the `bchet` area is not open or lacks
  // the account field, the list stays empty; a missing `nomb` or `im` field merely leaves its
  // column blank.
  auto* model = new QStandardItemModel(0, 3, combo);
  if (engine::Cursor* c = shell::WorkAreas::session().find(QStringLiteral("bchet"))) {
    DbfTable& t = c->table();
    const int fc = t.fieldIndex(QStringLiteral("chet")), fn = t.fieldIndex(QStringLiteral("nomb")),
              fi = t.fieldIndex(QStringLiteral("im"));
    if (fc >= 0) t.scan([&](const DbfRecord& r) {
        if (!r.deleted())
          model->appendRow({new QStandardItem(r.text(fc).trimmed()), new QStandardItem(fn >= 0 ? r.text(fn).trimmed() : QString()),
                            new QStandardItem(fi >= 0 ? r.text(fi).trimmed() : QString())});
        return true;
      });
  }
  auto* view = new QTableView(combo);
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  combo->setModel(model);
  combo->setView(view);
  // The widths have to come after the model and the view are attached, because a table view
  // without a model has no columns to resize.
  for (auto [col, width] : {std::pair{0, 150}, {1, 30}, {2, 360}}) view->setColumnWidth(col, width);
  view->setMinimumWidth(560);
  // Setting a model can make the first row current, which would show an account as chosen although
  // none was picked.
  combo->setCurrentIndex(-1);
}

}  // namespace

// `clicked` tells a tip after a user's click from the initial one. `Check9` starts with a wording
// of its own, and `Check11` has no tip until it is clicked. `Check10` has the same text in either
// state.
QString switchTip(const QString& name, bool on, bool clicked) {
  if (name == QLatin1String("Check1"))
    return on ? QStringLiteral("Расчёт ведомостей с учётом остатков на начало года")
              : QStringLiteral("Расчёт ведомостей без учёта остатков на начало года");
  if (name == QLatin1String("Check8")) return on ? QStringLiteral("С суммами") : QStringLiteral("Без сумм");
  if (name == QLatin1String("Check9")) {
    if (!clicked) return QStringLiteral("Расчёт ведомости по сч.205 с полным кодом МБТ");
    return on ? QStringLiteral("Расчёт ведомости по сч.205 с кодом цели") : QStringLiteral("Расчёт ведомости по сч.205 без кода цели");
  }
  if (name == QLatin1String("Check10")) return QStringLiteral("Расчет главной книги с КОСГУ \"00х\"");
  if (name == QLatin1String("Check11")) {
    if (!clicked) return QString();
    return on ? QStringLiteral("Расчет карточки доходов по сч.20211") : QStringLiteral("Расчет карточки доходов по сч.20210");
  }
  return QString();
}

// The search is recursive and by exact, case-sensitive object name, and gives null when nothing
// matches. A renamed widget therefore breaks its callers at run time, not at compile time.
QCheckBox* page1Box(const Frame& f, const QString& name) { return f.page1->findChild<QCheckBox*>(name); }
QLineEdit* page1Text(const Frame& f, const QString& name) { return f.page1->findChild<QLineEdit*>(name); }
ui::OptionGroup* page1Options(const Frame& f, const QString& name) { return f.page1->findChild<ui::OptionGroup*>(name); }
QPushButton* page1Button(const Frame& f, const QString& name) { return f.page1->findChild<QPushButton*>(name); }

// The widgets that `frame` points to, such as the lists, the combo box and the option groups, must
// exist before the call. The handlers work on the copy, so a pointer changed in the caller's frame
// later does not reach them.
void buildPage1(Frame& frame, QVBoxLayout* l1) {
  // The handlers keep a copy of the frame's pointers: the frame itself is handed on by value.
  const Frame f = frame;
  QWidget* p = f.page1;
  auto* block = new QWidget(p);
  block->setObjectName(QStringLiteral("LevelBlock"));
  auto* g = new QGridLayout(block);
  g->setContentsMargins(0, 0, 0, 0);
  g->setVerticalSpacing(1);
  int row = 0;
  g->addWidget(ui::label(block, QStringLiteral("Label10"), QStringLiteral("Коды доходов / расходов бюджета")), row++, 0, 1, 8);
  // Revenue, source and account groups: label, boxes, code box.
  auto group = [&](const char* labelName, const QString& label, auto&& boxes, const char* text) {
    g->addWidget(ui::label(block, QString::fromLatin1(labelName), label), row, 0);
    auto* line = new QHBoxLayout;
    for (QCheckBox* b : boxes) line->addWidget(b);
    line->addStretch();
    g->addLayout(line, row, 1, 1, 6);
    if (text) {
      ui::TextBox* t = ui::textBox(block, QString::fromLatin1(text));
      t->setToolTip(QStringLiteral("Чистка -ДвЩелМыши"));
      t->setMinimumWidth(190);
      g->addWidget(t, row, 7);
    }
    ++row;
  };
  std::vector<QCheckBox*> rev, src, acc;
  const char* revCaptions[] = {"V", "V VV", "V VV VV", "V VV VVVVV", "V VV VVVVV VV", "V VV VVVVV VV VVVV",
                               "V VV VVVVV VV VVVV VVV"};
  const int revDigits[] = {1, 3, 5, 8, 10, 14, 17};
  for (int i = 0; i < 7; ++i)
    rev.push_back(levelBox(block, kRevenueBoxes[i].name, QString::fromLatin1(revCaptions[i]), digitsTip(revDigits[i]), i == 6));
  const char* srcCaptions[] = {"VV", "VV VV", "VV VV VV", "VV VV VV VV", "VV VV VV VV VV", "VV VV VV VV VV VVVV",
                               "VV VV VV VV VV VVVV VVV"};
  const int srcDigits[] = {2, 4, 6, 8, 10, 14, 17};
  for (int i = 0; i < 7; ++i)
    src.push_back(levelBox(block, kSourceBoxes[i].name, QString::fromLatin1(srcCaptions[i]), digitsTip(srcDigits[i]), i == 6));
  const char* accCaptions[] = {"V", "V VVV", "V VVV VV", "V VVV VV V", "V VVV VV VVV", "V VVV VV VVV V", "V VVV VV  ___ V"};
  const int accDigits[] = {0, 4, 6, 7, 9, 10, 10};
  for (int i = 0; i < 7; ++i)
    acc.push_back(levelBox(block, kAccountBoxes[i].name, QString::fromLatin1(accCaptions[i]),
                           i == 0 ? QStringLiteral("По всем видам деятельности") : digitsTip(accDigits[i]), i == 5));
  // The eighth account box has no entry in the caption arrays and is added by hand at index 7. It
  // must stay last, as the handlers pass the index on to `kAccountBoxes`; this is also why the
  // account loops run to 8 and the revenue and source loops to 7.
  acc.push_back(levelBox(block, "Ck8", QStringLiteral("ОСГУ"), QStringLiteral("По операциям сектора госуправления"), false));
  group("Label11", QStringLiteral("Коды доходов бюджета"), rev, "Text1");
  group("Label12", QStringLiteral("Коды ИФДБ"), src, "Text2");
  group("Label13", QStringLiteral("Коды бюджетных счетов"), acc, "rnd");
  // Expense parts and the administrator and revenue attributes: label, boxes, code box.
  const QString t3 = QStringLiteral("Итого по 3 знакам");
  auto* parts = new QGridLayout;
  int col = 0;
  // Each part takes two columns and has room for two boxes side by side, so the next one starts
  // two further on.
  auto part = [&](const char* labelName, const QString& label, std::vector<QCheckBox*> boxes, const char* text) {
    parts->addWidget(ui::label(block, QString::fromLatin1(labelName), label), 0, col, 1, 2);
    for (size_t i = 0; i < boxes.size(); ++i) parts->addWidget(boxes[i], 1, col + static_cast<int>(i));
    ui::TextBox* t = ui::textBox(block, QString::fromLatin1(text));
    t->setToolTip(QStringLiteral("Чистка -ДвЩелМыши"));
    t->setMaximumWidth(90);
    parts->addWidget(t, 2, col, 1, 2);
    col += 2;
  };
  // This box was made outside and is moved under the page, where the lookups by name search for
  // it.
  f.cs->setParent(block);
  f.cs->setChecked(true);
  part("Label14", QStringLiteral("РП"), {levelBox(block, "cr1", QStringLiteral("VV"), digitsTip(2), false),
                                         levelBox(block, "cr2", QStringLiteral("VVVV"), digitsTip(4), true)}, "Text6");
  part("Label15", QStringLiteral("ЦСР"), {f.cs, levelBox(block, "Check4", QStringLiteral("VVV"), t3, false)}, "Text4");
  part("Label16", QStringLiteral("ВР,ПВР"), {levelBox(block, "csv", QStringLiteral("VVV "), t3, true),
                                            levelBox(block, "Check2", QStringLiteral("VVV "), t3, false)}, "Text5");
  part("Label17", QStringLiteral("КОСГУ"), {levelBox(block, "Cs1", QStringLiteral("V"), digitsTip(1), false),
                                           levelBox(block, "Cs3", QStringLiteral("VVV"), t3, true)}, "Text3");
  part("Label18", QStringLiteral("Вед/Адм"), {levelBox(block, "Check3", QStringLiteral("VVV"), t3, true)}, "Text7");
  part("Label19", QStringLiteral("Доп.кл.дох."),
       {levelBox(block, "Check5", QStringLiteral("VVV"), QStringLiteral("С кодом доп.классификации"), false)}, "Text8");
  part("Label20", QStringLiteral("Подвид дох."), {levelBox(block, "Check7", QStringLiteral("VVVV"), QStringLiteral("С подвидом доходов"), true)},
       "Text9");
  g->addLayout(parts, row++, 0, 1, 8);
  l1->insertWidget(0, block);

  // Report options.
  auto* opts = new QWidget(p);
  opts->setObjectName(QStringLiteral("OptionsBlock"));
  auto* o = new QGridLayout(opts);
  o->setContentsMargins(0, 0, 0, 0);
  ui::OptionGroup* g1 = ui::optionGroup(opts, QStringLiteral("Optiongroup1"), {QStringLiteral("ИсходБюдКоды"), QStringLiteral("ИтогБюдКоды")},
                                        Qt::Vertical);
  g1->setValue(1);
  ui::OptionGroup* g2 = ui::optionGroup(opts, QStringLiteral("Optiongroup2"),
                                        {QStringLiteral("по расчётному счёту"), QStringLiteral("по ПБС"), QStringLiteral("по коду бюджета"),
                                         QStringLiteral("по наименованиям"), QStringLiteral("без учёта организаций")},
                                        Qt::Vertical);
  g2->setValue(1);
  ui::OptionGroup* g4 = ui::optionGroup(opts, QStringLiteral("Optiongroup4"), {QStringLiteral("4"), QStringLiteral("8")}, Qt::Horizontal);
  g4->setValue(1);
  QSpinBox* sp1 = ui::spinner(opts, QStringLiteral("Sp1"), 0, 20, 20);
  sp1->setMaximumWidth(60);
  o->addWidget(g1, 0, 0, 2, 1);
  o->addWidget(ui::label(opts, QStringLiteral("Label21"), QStringLiteral("Организации")), 0, 1);
  o->addWidget(g2, 1, 1, 2, 1);
  o->addWidget(g4, 3, 1);
  o->addWidget(sp1, 3, 0);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ui::button(opts, QStringLiteral("Bcvib1"), QStringLiteral("Список ведомостей"), [f] {
    // An exception must not leave a Qt slot, as the event loop does not pass it on, so the error
    // is shown as a message here.
    try {
      stsets::statementSets(f);
    } catch (const Error& e) {
      ui::interaction().message(e.message());
    }
  }));
  QPushButton* balances = ui::button(opts, QStringLiteral("Command6"), QStringLiteral("Остатки по ведомости"),
                                     [f] { ::orve::ledger::command6Click(f); });
  // With this policy a right click arrives as a signal instead of opening a menu.
  balances->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(balances, &QWidget::customContextMenuRequested, balances, [f] { ::orve::ledger::command6RightClick(f); });
  buttons->addWidget(balances);
  mountStatement(f, opts, buttons);
  mountCard(f, opts, buttons);
  mountRevenueCard(f, opts, buttons);
  mountNotes(f, opts, buttons);
  QPushButton* control = ui::button(opts, QStringLiteral("Command11"), QStringLiteral("Контроль->"));
  control->setToolTip(QStringLiteral("Проверка наличия  счёта ПБС классификаторе "));
  // The address is that of the copy held inside the handler, which lives as long as the
  // connection, and not that of a local variable of this function.
  QObject::connect(control, &QPushButton::clicked, control, [f] { command11Click(&f); });
  control->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(control, &QWidget::customContextMenuRequested, control, [] { command11RightClick(); });
  buttons->addWidget(control);
  buttons->addStretch();
  o->addLayout(buttons, 0, 2, 4, 1);
  auto* switches = new QVBoxLayout;
  // The form's own caption was the control's name; the bookkeeper reads what it switches.
  QCheckBox* c1 = ui::checkBox(opts, QStringLiteral("Check1"), QStringLiteral("Остатки на 01.01"), true);
  QCheckBox* c8 = ui::checkBox(opts, QStringLiteral("Check8"), QString(), true);
  for (QCheckBox* c : {c1, c8, f.check6, f.check9, f.check10, f.check11}) {
    c->setParent(opts);
    switches->addWidget(c);
  }
  switches->addStretch();
  o->addLayout(switches, 0, 3, 4, 1);
  o->setColumnStretch(4, 1);
  l1->insertWidget(1, opts);

  // Handlers.
  for (int i = 0; i < 7; ++i) {
    // Connected to `clicked`, which only user action or an explicit click() emits. The ticks set
    // by setChecked in the handlers, in resetPage1 and in showLevels therefore do not start these
    // functions again.
    QObject::connect(rev[size_t(i)], &QCheckBox::clicked, block, [f, i] { revenueClicked(f, i); });
    QObject::connect(src[size_t(i)], &QCheckBox::clicked, block, [f, i] { sourceClicked(f, i); });
  }
  for (int i = 0; i < 8; ++i) QObject::connect(acc[size_t(i)], &QCheckBox::clicked, block, [f, i] { accountClicked(f, i); });
  const std::pair<const char*, Expense> expense[] = {{"cr1", Expense::Cr1},     {"cr2", Expense::Cr2},     {"cs", Expense::Cs},
                                                     {"Check4", Expense::Check4}, {"csv", Expense::Csv},   {"Check2", Expense::Check2},
                                                     {"Cs1", Expense::Cs1},     {"Cs3", Expense::Cs3}};
  // The widgets are looked up by name, so this must follow their creation. The second name is
  // copied in the capture because a C++17 lambda cannot capture a structured binding directly.
  for (const auto& [name, which] : expense)
    QObject::connect(box(f, name), &QCheckBox::clicked, block, [f, w = which](bool on) { expenseClicked(f, w, on); });
  QObject::connect(box(f, "Check3"), &QCheckBox::clicked, block, [f](bool on) {
    cadm = on ? 4 : 0;
    // The administrator code is blanked whether the box goes on or off, so a typed code does not
    // survive a click.
    radm = blanks(4);
    refreshPage1(f);
  });
  QObject::connect(box(f, "Check5"), &QCheckBox::clicked, block, [f](bool on) {
    cadm1 = on ? 4 : 0;
    check5value = on ? 1 : 0;
  });
  // Unticking `Check5` does not last while `Text8` holds a text: the box is ticked again as soon
  // as it loses the focus. `Check7` and `Text9` behave the same way.
  ui::onEvent(box(f, "Check5"), QEvent::FocusOut, [f] { additionalOn(f); });
  ui::onEvent(box(f, "Check7"), QEvent::FocusOut, [f] { subKindOn(f); });
  for (const char* name : {"Text1", "Text2", "rnd", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8", "Text9"}) {
    const QString n = QString::fromLatin1(name);
    QLineEdit* t = page1Text(f, n);
    // The longer codes and the subkind are cleared by a double click, the remaining boxes as soon
    // as the mouse is pressed in them.
    const bool dbl = n == QLatin1String("Text1") || n == QLatin1String("Text2") || n == QLatin1String("rnd") ||
                     n == QLatin1String("Text9");
    ui::onEvent(t, dbl ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, [f, n] { clearCodeBox(f, n); });
    // Typing goes to the variable behind the box. `textEdited` is not emitted by setText, so the
    // copying in refreshPage1 does not come back through here. `Text9` has no variable and gets no
    // connection.
    if (Var<QString>* v = boundOf(n))
      QObject::connect(t, &QLineEdit::textEdited, block, [f, v, n](const QString& s) {
        *v = s;
        if (n == QLatin1String("rnd") && s.isEmpty()) setBalances(f, true);
      });
  }
  ui::onEvent(page1Text(f, QStringLiteral("Text8")), QEvent::FocusOut, [f] { additionalOn(f); });
  ui::onEvent(page1Text(f, QStringLiteral("Text9")), QEvent::FocusOut, [f] { subKindOn(f); });

  QObject::connect(g2, &ui::OptionGroup::valueChanged, opts, [f] { groupingChanged(f); });
  // Section 5 of the chart of accounts: the conditions on postings and on ledger rows.
  QObject::connect(f.optiongroup7, &ui::OptionGroup::valueChanged, opts, [](int v) {
    ucheck5 = codesel::section5Condition(v);
    ucheck50 = codesel::section5LedgerCondition(v);
  });
  // The budget account: a pick chooses it, a double click brings back all accounts.
  QObject::connect(f.combo1, &QComboBox::activated, opts, [c = f.combo1](int i) {
    // The model is asked for at the time of the pick, since fillAccounts replaces it. The account
    // and the bank come from columns 0 and 1 of the picked row.
    auto* m = c->model();
    rchet1 = m->index(i, 0).data().toString();
    rnomb1 = m->index(i, 1).data().toString();
  });
  // `bchet` is opened again by the layout; an empty list reads it when it is opened.
  ui::onEvent(f.combo1, QEvent::MouseButtonPress, [c = f.combo1] {
    if (c->count() == 0) fillAccounts(c);
  });
  ui::onEvent(f.combo1, QEvent::MouseButtonDblClick, [c = f.combo1] {
    rchet1 = QString();
    rnomb1 = QString();
    c->setCurrentIndex(-1);
  });
  // Kinds of financial provision.
  QObject::connect(f.list3, &QListWidget::itemSelectionChanged, opts,
                   [l = f.list3] { markRows(q400Path(), QStringLiteral("nd"), selectedTexts(l)); });
  ui::onEvent(f.list3, QEvent::FocusOut, [l = f.list3] {
    const QStringList chosen = selectedTexts(l);
    // The marks in the table follow each change of selection, but `myvfo` is set when the list
    // loses the focus. Selecting the items "1" and "2" gives "1,2".
    myvfo = chosen.join(QLatin1Char(','));
    markRows(q400Path(), QStringLiteral("nd"), chosen);
  });
  ui::onEvent(f.list3, QEvent::MouseButtonDblClick, [l = f.list3] {
    l->clearSelection();
    markRows(q400Path(), QStringLiteral("nd"), {});
  });
  // Notes.
  ui::onEvent(f.list1, QEvent::FocusOut, [l = f.list1] {
    // Without the notes table nothing is changed, and the notes chosen before stay in force.
    if (!QFile::exists(qprilPath())) return;
    const QStringList chosen = selectedTexts(l);
    codesel::chosenNotes() = chosen;
    // Each note stands between asterisks, the ends included: "12" and "7" give "*12*7*", in which
    // a whole note can be told from part of a longer one. No selection gives an empty string and
    // not a pair of asterisks.
    mypril = chosen.isEmpty() ? QString() : QStringLiteral("*") + chosen.join(QLatin1Char('*')) + QStringLiteral("*");
    markRows(qprilPath(), QStringLiteral("pri"), chosen);
  });
  ui::onEvent(f.list1, QEvent::MouseButtonDblClick, [l = f.list1] {
    l->clearSelection();
    // The choice is dropped at once, without waiting for the focus to leave the list, and the list
    // is then read again from the table.
    codesel::chosenNotes().clear();
    mypril = QString();
    markRows(qprilPath(), QStringLiteral("pri"), {});
    reloadNotes(l);
  });
  // The closing state is taken when the option loses the focus.
  for (int i = 1; i <= f.optiongroup5->count(); ++i)
    ui::onEvent(f.optiongroup5->option(i), QEvent::FocusOut, [g5 = f.optiongroup5] {
      // Both variables take the same value, and both must be kept in step. Each option button gets
      // this handler, because the focus rests on a single button and not on the group.
      zakr = g5->value();
      optiongroup5 = g5->value();
    });
  // Report switches: a click toggles the box and sets its tip.
  for (QCheckBox* c : {c1, c8, f.check9, f.check11})
    QObject::connect(c, &QCheckBox::clicked, opts, [c](bool on) { c->setToolTip(switchTip(c->objectName(), on, true)); });
}

// Restores the widgets but not the level variables such as `cd1`, `ci` and `ck`: setting the ticks
// does not run the click handlers. A caller that wants both at their defaults has to set the
// variables too.
void resetPage1(const Frame& f) {
  for (int i = 0; i < 7; ++i) {
    box(f, kRevenueBoxes[i].name)->setChecked(i == 6);
    box(f, kSourceBoxes[i].name)->setChecked(i == 6);
  }
  for (int i = 0; i < 8; ++i) {
    box(f, kAccountBoxes[i].name)->setChecked(i == 5);
    // Undoes the mutual disabling of the two account boxes that accountClicked leaves behind.
    box(f, kAccountBoxes[i].name)->setEnabled(true);
  }
  for (const char* n : {"cr2", "cs", "csv", "Cs3", "Check3", "Check7"}) box(f, n)->setChecked(true);
  for (const char* n : {"cr1", "Check4", "Check2", "Cs1", "Check5"}) box(f, n)->setChecked(false);
  page1Text(f, QStringLiteral("Text9"))->clear();
  page1Options(f, QStringLiteral("Optiongroup1"))->setValue(1);
  {
    ui::OptionGroup* g2 = page1Options(f, QStringLiteral("Optiongroup2"));
    // Keeps groupingChanged from running in the middle of the reset; what it would do is done
    // explicitly below, where the "4"/"8" choice is hidden and the page refreshed at the end. The
    // braces end the blocking right after the value is set.
    const QSignalBlocker b(g2);
    g2->setValue(1);
  }
  ui::OptionGroup* g4 = page1Options(f, QStringLiteral("Optiongroup4"));
  g4->setValue(1);
  g4->hide();
  g4->setEnabled(false);
  f.page1->findChild<QSpinBox*>(QStringLiteral("Sp1"))->setValue(20);
  QCheckBox* c1 = box(f, "Check1");
  QCheckBox* c8 = box(f, "Check8");
  c1->setChecked(true);
  c8->setChecked(true);
  c1->setToolTip(switchTip(QStringLiteral("Check1"), true, false));
  c8->setToolTip(switchTip(QStringLiteral("Check8"), true, false));
  f.check9->setToolTip(switchTip(QStringLiteral("Check9"), true, false));
  f.check10->setToolTip(switchTip(QStringLiteral("Check10"), false, false));
  f.check11->setToolTip(QString());
  codesel::chosenNotes().clear();
  fillAccounts(f.combo1);
  refreshPage1(f);
}

// Carries values one way, from the variables to the text boxes. `Text9` is missing from the list
// because no variable stands behind it.
void refreshPage1(const Frame& f) {
  for (const char* name : {"Text1", "Text2", "rnd", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8"}) {
    const QString n = QString::fromLatin1(name);
    QLineEdit* t = page1Text(f, n);
    // The box with the focus is skipped, so that text being typed is not replaced under the
    // cursor.
    if (!t || t->hasFocus()) continue;
    const QString v = boundOf(n)->get();
    if (t->text() != v) t->setText(v);
  }
  // The check of accounts belongs to the grouping in option 2, so its button is shown with that
  // option alone.
  if (QPushButton* b = page1Button(f, QStringLiteral("Command11")))
    b->setVisible(page1Options(f, QStringLiteral("Optiongroup2"))->value() == 2);
  // This can only disable the button. Enabling is left to setBalances, which knows the account
  // level.
  if (QPushButton* b = page1Button(f, QStringLiteral("Command6")); b && observer()) b->setEnabled(false);
}

// Reads the ticks as they stand at the time of the call, so it has to run after the last change to
// the boxes. `counted` decides whether the expense test covers all eight boxes or just `cr1` and
// `cr2`.
void deriveExclusions(const Frame& f, codesel::ExpenseBoxes counted) {
  auto on = [&](const char* n) { return box(f, n)->isChecked(); };
  iskld = codesel::noneOn({on("Cd1"), on("cd2"), on("cd23"), on("Cd3"), on("Cd4"), on("Cd5"), on("Cd6")});
  iskli = codesel::noneOn({on("Ci1"), on("Ci2"), on("Ci3"), on("Ci4"), on("Ci5"), on("Ci6"), on("Ci7")});
  isklr = counted == codesel::ExpenseBoxes::All
              ? codesel::noneOn({on("cr1"), on("cr2"), on("cs"), on("Check4"), on("csv"), on("Check2"), on("Cs1"), on("Cs3")})
              : codesel::noneOn({on("cr1"), on("cr2")});
  op1 = page1Options(f, QStringLiteral("Optiongroup1"))->value();
}

// Sets the ticks from the variables without running the click handlers, so the variables are not
// overwritten on the way. A value that matches no box leaves its group without a tick.
void showLevels(const Frame& f) {
  ipa = 1;
  for (const LevelBox& b : kRevenueBoxes) box(f, b.name)->setChecked(cd1.get() == b.level);
  for (const LevelBox& b : kSourceBoxes) box(f, b.name)->setChecked(ci.get() == b.level);
  for (const AccountBox& b : kAccountBoxes) {
    // An entry with level 0 stands for no level and must not be ticked even when `ck` is 0. `Ck1`
    // is set separately after the loop, from level 1.
    box(f, b.name)->setChecked(b.level != 0 && ck.get() == b.level);
    box(f, b.name)->setEnabled(true);
  }
  box(f, "Ck1")->setChecked(ck.get() == 1);
  // All account boxes were enabled in the loop before, so the exclusion between these two is
  // applied afresh from the ticks just set.
  if (box(f, "Ck3")->isChecked()) box(f, "Ck7")->setEnabled(false);
  if (box(f, "Ck7")->isChecked()) box(f, "Ck3")->setEnabled(false);
  box(f, "cr1")->setChecked(cr.get() == 2);
  box(f, "cr2")->setChecked(cr.get() == 5);
  box(f, "Cs1")->setChecked(cs.get() == 1);
  box(f, "Cs3")->setChecked(cs.get() == 4);
  box(f, "cs")->setChecked(cs8.get() == kolscstNow() + 1);
  box(f, "Check4")->setChecked(cs8.get() == 3);
  box(f, "csv")->setChecked(csv.get() == 4);
  refreshPage1(f);
}

}  // namespace orve::books
