// The standard-settings page's controls (see standard_page.h): each control writes its setting
// and asks StandardSettings for the rules; show() puts the settings and the rules back on the
// controls.
#include "workstation/standard_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>

#include "platform/ui/forms.h"
#include "shell/state.h"
#include "workstation/fset.h"

namespace orve::workstation {

using namespace orve::shell;

namespace {

// A text box of at most `width` digits (the settings are digit codes of a fixed width).
QLineEdit* digits(QWidget* parent, const QString& name, int width) {
  QLineEdit* e = ui::textBox(parent, name);
  // The length limit also cuts texts set by code, which the validator does not check: a box of
  // width 4 shows at most four characters of a longer setting.
  e->setMaxLength(width);
  // The count starts at 0, so the user can empty the box; with width 3 the pattern is [0-9]{0,3},
  // which takes "12" and refuses "1a". The box is the validator's parent and deletes it.
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(width)), e));
  e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (width + 3) + 12);
  return e;
}

// The caption frame takes one widget, so several controls must first be put into a container
// widget. The layout makes the frame the parent of `inside`, whatever parent it was created with.
QGroupBox* group(QWidget* parent, const QString& caption, QWidget* inside) {
  auto* g = new QGroupBox(caption, parent);
  auto* l = new QVBoxLayout(g);
  l->setContentsMargins(6, 2, 6, 2);
  l->addWidget(inside);
  return g;
}

// Writes only a differing text, because QLineEdit::setText moves the cursor to the end and show()
// runs after each keystroke. A stored "12 " is compared as "12", equals what the user has typed,
// and leaves the box alone.
void setText(QLineEdit* e, const QString& value) {
  const QString shown = value.trimmed();
  if (e->text() != shown) e->setText(shown);
}

}  // namespace

// Creates the controls first, then places them, then connects them. The controls hold no settings
// until activate() has run, since nothing here calls show().
StandardPage::StandardPage(QWidget* page) : QObject(page), page_(page) {
  auto* g = new QGridLayout(page);
  g->setVerticalSpacing(4);

  krn_ = digits(page, QStringLiteral("vvvkrn"), 4);
  rkr_ = digits(page, QStringLiteral("vvvrkr"), 3);
  mf_ = digits(page, QStringLiteral("vvvmf"), 3);
  el_ = digits(page, QStringLiteral("vvvel"), 2);
  okpo_ = digits(page, QStringLiteral("vvvokpo"), 8);
  kpp_ = digits(page, QStringLiteral("text1"), 9);

  bud_ = ui::optionGroup(page, QStringLiteral("bud"), {QStringLiteral("Бюджет субъекта"), QStringLiteral("МO")},
                         Qt::Horizontal);
  obf_ = ui::optionGroup(page, QStringLiteral("obf"), {QStringLiteral("Центр"), QStringLiteral("Филиал")}, Qt::Horizontal);
  check2_ = ui::checkBox(page, QStringLiteral("Check2"), QStringLiteral("Муниципальное казначейство"));
  month_ = ui::comboBox(page, QStringLiteral("Cmb1"), monthNames());
  const QStringList separators = {QStringLiteral("С разделителями разрядов"), QStringLiteral("Без разделителей разрядов")};
  prins_ = ui::optionGroup(page, QStringLiteral("prins"), separators, Qt::Horizontal);
  brraz_ = ui::optionGroup(page, QStringLiteral("brraz"), separators, Qt::Horizontal);

  // show() does not touch the OKPO and KPP boxes, so they are filled here from the settings just
  // read; text typed into them but not saved is replaced.
  bcobzor_ = ui::button(page, QStringLiteral("Bcobzor"), QStringLiteral("Путь к данным бюджетного отдела"), [this] {
    logic_.chooseBudgetFolder();
    okpo_->setText(vvvokpo.get().trimmed());
    kpp_->setText(vvvkpp.get().trimmed());
    show();
  });
  obzor_ = ui::textBox(page, QStringLiteral("obzor"));
  // The path can be changed only through the button beside it; the box shows `vvvput`.
  obzor_->setReadOnly(true);
  bcdo_ = ui::button(page, QStringLiteral("Bcdobutton1"), QStringLiteral("Путь к реестрам от филиалов"), [this] {
    logic_.chooseBranchFolder();
    show();
  });
  obzorf_ = ui::textBox(page, QStringLiteral("obzorf"));
  obzorf_->setReadOnly(true);

  rcht_ = ui::comboBox(page, QStringLiteral("rcht"));
  // Column 0 holds the bank number with the account, column 1 the account's name. The closed combo
  // box shows column 0 only, while the table used as its drop-down list shows both.
  accounts_ = new QStandardItemModel(0, 2, rcht_);
  auto* list = new QTableView(rcht_);
  list->horizontalHeader()->hide();
  list->verticalHeader()->hide();
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setShowGrid(false);
  rcht_->setModel(accounts_);
  rcht_->setView(list);
  rcht_->setModelColumn(0);
  rcht_->setMinimumContentsLength(26);

  check1_ = ui::checkBox(page, QStringLiteral("Check1"), QStringLiteral("Выбытия по кассовым расходам из ОФК"));
  // The list is filled before show(), because show() looks for the current account among the rows
  // of the model.
  bcakk_ = ui::button(page, QStringLiteral("bcakk"), QStringLiteral("Запись аккумуляции по лицевым счетам"), [this] {
    logic_.changeOver();
    fillAccounts();
    show();
  });
  check7_ = ui::checkBox(page, QStringLiteral("Check7"), QStringLiteral("Детализация подстатей кодов расходов бюджета"));
  check3_ = ui::checkBox(page, QStringLiteral("Check3"), QStringLiteral("Запись платёжных документов по контрагентам"));
  check4_ = ui::checkBox(page, QStringLiteral("Check4"), QStringLiteral("Запись ПлатДок с единого счёта на лицевой "));
  check5_ = ui::checkBox(page, QStringLiteral("Check5"), QStringLiteral("Закрывать  для изменений предыдущие даты -"));
  sp1_ = ui::spinner(page, QStringLiteral("Sp1"), 0, 9, 0);
  sp1_->setToolTip(QStringLiteral("количество дней"));

  // The result of save() is not used: show() redraws from the logic whether or not anything was
  // asked.
  save_ = ui::button(page, QStringLiteral("Command1"), QStringLiteral("Сохранить"), [this] {
    logic_.save(okpo_->text().trimmed(), kpp_->text().trimmed());
    show();
  });
  cancel_ = ui::button(page, QStringLiteral("Command2"), QStringLiteral("Отменить"), [this] {
    logic_.cancel();
    okpo_->setText(vvvokpo.get().trimmed());
    kpp_->setText(vvvkpp.get().trimmed());
    show();
  });

  // Layout: codes, kind of budget, month and pictures on the left; folders, account and the
  // switches on the right; the two buttons below.
  auto* codes = new QGridLayout;
  codes->addWidget(new QLabel(QStringLiteral("Код бюджета"), page), 0, 0);
  codes->addWidget(krn_, 0, 1);
  codes->addWidget(new QLabel(QStringLiteral("Код ГРБС"), page), 1, 0);
  codes->addWidget(rkr_, 1, 1);
  codes->addWidget(new QLabel(QStringLiteral("Код МФ РФ"), page), 2, 0);
  codes->addWidget(mf_, 2, 1);
  codes->addWidget(new QLabel(QStringLiteral("Элемент бюджета"), page), 3, 0);
  codes->addWidget(el_, 3, 1);
  codes->addWidget(new QLabel(QStringLiteral("ОКПО"), page), 4, 0);
  codes->addWidget(okpo_, 4, 1);
  codes->addWidget(new QLabel(QStringLiteral("КПП"), page), 5, 0);
  codes->addWidget(kpp_, 5, 1);
  codes->addWidget(new QLabel(QStringLiteral("Перевод месяца"), page), 6, 0);
  codes->addWidget(month_, 6, 1);
  codes->setColumnStretch(2, 1);

  // A plain widget that joins the two option groups and Check2, since group() accepts a single
  // widget. Its margins are zero because the frame adds its own.
  auto* kind = new QWidget(page);
  auto* kl = new QVBoxLayout(kind);
  kl->setContentsMargins(0, 0, 0, 0);
  kl->addWidget(bud_);
  kl->addWidget(obf_);
  kl->addWidget(check2_);

  auto* left = new QVBoxLayout;
  left->addLayout(codes);
  left->addWidget(group(page, QStringLiteral("ВИД БЮДЖЕТА"), kind));
  left->addWidget(group(page, QStringLiteral("Печать сумм "), prins_));
  left->addWidget(group(page, QStringLiteral("Ввод данных"), brraz_));
  left->addStretch(1);

  auto* right = new QGridLayout;
  right->addWidget(bcobzor_, 0, 0);
  right->addWidget(obzor_, 0, 1, 1, 2);
  right->addWidget(bcdo_, 1, 0);
  right->addWidget(obzorf_, 1, 1, 1, 2);
  right->addWidget(new QLabel(QStringLiteral("Бюджетный счет для  филиалов"), page), 2, 0);
  right->addWidget(rcht_, 2, 1, 1, 2);
  right->addWidget(check1_, 3, 0, 1, 2);
  right->addWidget(bcakk_, 4, 0, 1, 2);
  right->addWidget(check7_, 5, 0, 1, 3);
  right->addWidget(check3_, 6, 0, 1, 3);
  right->addWidget(check4_, 7, 0, 1, 3);
  auto* closing = new QHBoxLayout;
  closing->addWidget(check5_);
  closing->addWidget(sp1_);
  closing->addStretch(1);
  right->addLayout(closing, 8, 0, 1, 3);
  // Row 9 lies below the last used row 8 and takes the spare height, which keeps the rows above it
  // together at the top.
  right->setRowStretch(9, 1);
  right->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);

  g->addLayout(left, 0, 0);
  g->addLayout(right, 0, 1);
  g->addLayout(buttons, 1, 0, 1, 2);
  g->setColumnStretch(1, 1);

  // Bound settings: each edit is in force at once.
  auto bindText = [this](QLineEdit* box, Var<QString>& setting) {
    // textEdited comes only from the user's typing, not from setText, so show() needs no signal
    // blocker for the text boxes. The handler keeps a reference to the setting, which must
    // therefore outlive the page.
    connect(box, &QLineEdit::textEdited, this, [this, box, &setting] { textEdited(box, setting); });
  };
  bindText(krn_, vvvkrn);
  bindText(rkr_, vvvrkr);
  bindText(mf_, vvvmf);
  bindText(el_, vvvel);
  // OKPO and KPP are not written to their settings while typing; the edit only reports a change,
  // and the texts reach the logic as arguments of save().
  connect(okpo_, &QLineEdit::textEdited, this, [this] { logic_.changed(); show(); });
  connect(kpp_, &QLineEdit::textEdited, this, [this] { logic_.changed(); show(); });
  connect(bud_, &ui::OptionGroup::valueChanged, this, [this](int v) {
    // A group with nothing chosen reports 0, which must not reach the setting; `showing_` keeps a
    // value put there by show() from counting as an edit.
    if (showing_ || v == 0) return;
    logic_.setBudgetKind(v);
    show();
  });
  connect(obf_, &ui::OptionGroup::valueChanged, this, [this](int v) {
    if (showing_ || v == 0) return;
    logic_.setCentreBranch(v);
    show();
  });
  connect(prins_, &ui::OptionGroup::valueChanged, this, [this](int v) {
    if (showing_ || v == 0) return;
    vvvprn = v;
    logic_.changed();
    show();
  });
  connect(brraz_, &ui::OptionGroup::valueChanged, this, [this](int v) {
    if (showing_ || v == 0) return;
    vvvbrw = v;
    logic_.changed();
    show();
  });
  // clicked is sent for the user's clicks and not for setChecked, so show() can set the boxes
  // without starting these handlers.
  connect(check2_, &QCheckBox::clicked, this, [this](bool on) {
    vvvkaz = on ? 1 : 0;
    logic_.changed();
    logic_.refresh();
    show();
  });
  connect(check1_, &QCheckBox::clicked, this, [this](bool on) {
    vvvkar = on ? 1 : 0;
    logic_.changed();
    logic_.refresh();
    show();
  });
  // Qt has already flipped the box when this runs. If the logic does not accept the change, show()
  // sets the box back from `vvv_st`.
  connect(check7_, &QCheckBox::clicked, this, [this](bool on) {
    logic_.toggleDetail(on);
    show();
  });
  // These two write the setting and nothing more: no change is reported and no redraw is needed,
  // as the click itself already shows the new state.
  connect(check3_, &QCheckBox::clicked, this, [](bool on) { vvv_pol = on; });
  connect(check4_, &QCheckBox::clicked, this, [](bool on) { vvv_lic = on; });
  // The closing of earlier dates and its days are protected: the change is judged on leaving.
  connect(ui::FieldKeys::of(check5_), &ui::FieldKeys::left, this, [this](int endKey) {
    // The value goes to the logic together with the key that ended the field; when the change is
    // refused, show() brings the kept value back from dat().
    logic_.leaveDat(check5_->isChecked() ? 1 : 0, endKey);
    show();
  });
  connect(ui::FieldKeys::of(sp1_), &ui::FieldKeys::left, this, [this](int endKey) {
    logic_.leaveSp1(sp1_->value(), endKey);
    show();
  });
  // The list counts from 0 and months from 1: the third row gives i = 2 and month 3. activated is
  // not sent by setCurrentIndex, so show() does not come back here.
  connect(month_, &QComboBox::activated, this, [this](int i) {
    logic_.setMonth(i + 1);
    show();
  });
  // The row number serves as index into logic_.accounts(), which holds because fillAccounts() adds
  // the rows in that order.
  connect(rcht_, &QComboBox::activated, this, [this](int i) {
    logic_.chooseAccount(i);
    show();
  });
}

void StandardPage::textEdited(QLineEdit* box, Var<QString>& setting) {
  // Codes keep their width: an emptied ГРБС code is three blanks again, as at start.
  QString v = box->text();
  // The addresses are compared, not the values, to find which setting the box belongs to. "12" is
  // stored as "12 " here, while `vvvkrn` and `vvvmf` are stored as typed.
  if (&setting == &vvvrkr) v = v.leftJustified(3, QLatin1Char(' '));
  if (&setting == &vvvel) v = v.leftJustified(2, QLatin1Char(' '));
  setting = v;
  logic_.changed();
  logic_.refresh();
  show();
}

// The logic goes first, as it reads the file from which the boxes are then filled; the account
// rows must be there before show() selects one.
void StandardPage::activate() {
  logic_.activate();
  okpo_->setText(vvvokpo.get().trimmed());
  kpp_->setText(vvvkpp.get().trimmed());
  fillAccounts();
  show();
}

void StandardPage::leave() { logic_.leave(); }

void StandardPage::fillAccounts() {
  // Removing and adding rows moves the combo box's current index, so its signals are held back;
  // every caller runs show() afterwards, which selects the right row.
  const QSignalBlocker b(rcht_);
  accounts_->removeRows(0, accounts_->rowCount());
  for (const BranchAccount& a : logic_.accounts()) {
    QList<QStandardItem*> row{new QStandardItem(a.shown()), new QStandardItem(a.im)};
    accounts_->appendRow(row);
  }
  if (auto* list = qobject_cast<QTableView*>(rcht_->view())) list->resizeColumnsToContents();
}

void StandardPage::show() {
  // A handler started during the redraw may call show() again; that nested call ends here, and the
  // flag falls only after the last control is set.
  if (showing_) return;
  showing_ = true;
  const StandardView v = logic_.view();
  {
    const QSignalBlocker b1(bud_), b2(obf_), b3(prins_), b4(brraz_), b5(month_), b6(rcht_), b7(sp1_);
    setText(krn_, vvvkrn.get());
    setText(rkr_, vvvrkr.get());
    setText(mf_, vvvmf.get());
    setText(el_, vvvel.get());
    bud_->setValue(vvvbud.get());
    obf_->setValue(vvvobf.get());
    check2_->setChecked(vvvkaz.get() == 1);
    // A month of 0 gives index -1, which leaves the combo box without a selection.
    month_->setCurrentIndex(logic_.month() - 1);
    prins_->setValue(vvvprn.get());
    brraz_->setValue(vvvbrw.get());
    setText(obzor_, vvvput.get());
    setText(obzorf_, vvvfput.get());
    check1_->setChecked(vvvkar.get() == 1);
    check7_->setChecked(vvv_st.get());
    check3_->setChecked(vvv_pol.get());
    check4_->setChecked(vvv_lic.get());
    check5_->setChecked(logic_.dat() != 0);
    sp1_->setValue(logic_.sp1());

    const QString shown = logic_.accountShown();
    int at = -1;
    // With an empty account the loop does not run and `at` stays -1. If two rows had the same
    // text, the later one would be selected.
    for (int i = 0; i < accounts_->rowCount() && !shown.isEmpty(); ++i)
      if (accounts_->item(i, 0)->text() == shown) at = i;
    rcht_->setCurrentIndex(at);
    // An account missing from the list can't be selected, so its text appears as the placeholder,
    // which Qt shows only while the index is -1.
    rcht_->setPlaceholderText(at < 0 ? shown : QString());
  }
  save_->setEnabled(v.save);
  cancel_->setEnabled(v.cancel);
  month_->setEnabled(v.month);
  obf_->setEnabled(v.obf);
  check2_->setVisible(v.check2Visible);
  check2_->setEnabled(v.check2Enabled);
  bcdo_->setEnabled(v.branch);
  obzorf_->setEnabled(v.branch);
  rcht_->setEnabled(v.branch);
  check1_->setVisible(v.check1Visible);
  bcakk_->setVisible(v.bcakkVisible);
  bcakk_->setEnabled(v.bcakkEnabled);
  check7_->setEnabled(v.check7Enabled);
  sp1_->setEnabled(v.sp1Enabled);
  showing_ = false;
}

}  // namespace orve::workstation
