/*
 * Builds the settings controls and keeps them in step with the global options. A user's change
 * goes from the control's signal straight into its option, while refresh goes the other way and
 * loads the controls with their signals blocked, so that showing a value never counts as a change.
 * Grid and chart choices pass through rules that may turn them down, and the control is then set
 * back. Saving hands over the section-5 group and the spinner as the page shows them; the other
 * values are taken from the options. The kind of database decides which groups are visible.
 */
#include "statement/settings_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/gridcmds.h"
#include "statement/opening.h"
#include "statement/settings.h"

namespace orve::statement {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The layout makes `inner` a child of the group box, although it was created as a child of the
// panel; hiding the box therefore hides the control with it.
QGroupBox* box(QWidget* parent, const char* title, QWidget* inner) {
  auto* g = new QGroupBox(u(title), parent);
  auto* l = new QVBoxLayout(g);
  l->setContentsMargins(4, 2, 4, 2);
  l->addWidget(inner);
  return g;
}

QLineEdit* field(QWidget* parent, const char* name, const char* tip, int chars) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setToolTip(u(tip));
  e->setMaxLength(chars);
  // Room for two characters more than the limit: a field of 14 is as wide as 16 zeros in its own
  // font.
  e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(chars + 2, QLatin1Char('0'))));
  return e;
}

}  // namespace

// The controls are created first, then placed, then connected, and refresh runs last. Values set
// while the controls are being created therefore reach no option.
SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Cont1"));
  auto* lay = new QGridLayout(this);
  klassv_ = ui::optionGroup(this, QStringLiteral("klassv"), {u("Шаблоны и классификаторы"), u("Ручной ввод,шаблоны,классиф.")});
  zap_ = ui::checkBox(this, QStringLiteral("mtuszap"), u("Запомнить бюджетный счёт"));
  kset_ = ui::optionGroup(this, QStringLiteral("kset"), {u("Применить"), u("Отменить")}, Qt::Horizontal);
  ch26_ = ui::optionGroup(this, QStringLiteral("ch26"), {u("26 разрядов "), u("9 разрядов + бюджетные коды")});
  zappr_ = ui::optionGroup(this, QStringLiteral("zappr"), {u("Применить"), u("Отменить")}, Qt::Horizontal);
  zoppv_ = ui::optionGroup(this, QStringLiteral("zoppv"), {u("за месяц"), u("ежедневно")}, Qt::Horizontal);
  zoppv_->setToolTip(u("По умолчанию ежедневно"));
  zappvid_ = ui::optionGroup(this, QStringLiteral("zappvid"), {u("Применить"), u("Отменить")}, Qt::Horizontal);
  rasd5_ = ui::optionGroup(this, QStringLiteral("rasd5"), {u("Вкл. 5 разд."), u("Искл. 5 разд."), u("По 5 разд.")}, Qt::Horizontal);
  dopd_ = ui::checkBox(this, QStringLiteral("dopd"), u("Печать документов с доп.класс.доходов"));
  traktd_ = ui::checkBox(this, QStringLiteral("traktd"), u("Включать трансферты в акт сверки дох."));
  nevpos_ = ui::checkBox(this, QStringLiteral("nevpos"), u("Включать невыясненные поступл. в МО"));
  asvadm_ = ui::checkBox(this, QStringLiteral("asvadm"), u("Учитывать код администратора / ГРБС"));
  dbo_ = ui::checkBox(this, QStringLiteral("vvvdbo"), u("Включать трансферты в акт сверки с БО"));
  kddo_ = ui::checkBox(this, QStringLiteral("mtuskddo"), u("Выбор кода доходов для дебета и кредита"));
  kddo_->setToolTip(u("Выбор кода доходов происходит одновременно для дебета и кредита"));
  kdra_ = ui::checkBox(this, QStringLiteral("mtuskdra"), u("Выбор кода раходов для дебета и кредита"));
  kdra_->setToolTip(u("Выбор кода расходов происходит одновременно для дебета и кредита"));
  vfo_ = ui::spinner(this, QStringLiteral("vfo"), 0, 7, 0);
  us510_ = field(this, "us510", "ИФДБ", 23);
  us610_ = field(this, "us610", "ИФДБ", 23);
  ch510_ = field(this, "ch510", "Счет для увеличения остатка", 14);
  ch610_ = field(this, "ch610", "Счет для уменьшения остатка", 14);
  auto* saveButton = ui::button(this, QStringLiteral("Bcsave"), u("Сохранить установки текущего сеанса "), [this] { save(); });
  saveButton->setToolTip(u("Сохранить установки"));
  auto* gridButton = ui::button(this, QStringLiteral("Bcsetka"), u("Запись сетки"), [this] { copyGridClick(); });
  gridButton->setToolTip(u("Расчет контрольной сетки"));

  // The labels and fields share one container so that refresh can hide them in one call;
  // `accounts_` below is built for the same reason.
  sources_ = new QWidget(this);
  {
    auto* g = new QGridLayout(sources_);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(u("Использовать по умолчанию ИФДБ "), sources_), 0, 0, 1, 2);
    g->addWidget(new QLabel(u("для увеличения остатков"), sources_), 1, 0);
    g->addWidget(us510_, 1, 1);
    g->addWidget(new QLabel(u("для уменьшения  остатков "), sources_), 2, 0);
    g->addWidget(us610_, 2, 1);
  }
  accounts_ = new QWidget(this);
  {
    auto* g = new QHBoxLayout(accounts_);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(u("Расчет мемориального ордера"), accounts_));
    g->addWidget(ch510_);
    g->addWidget(ch610_);
    g->addStretch(1);
  }
  second_ = box(this, "Запись вторых проводок ", zappr_);
  period_ = box(this, "Перенос поступлений и выбытий", zoppv_);
  auto* vfoRow = new QWidget(this);
  {
    auto* g = new QHBoxLayout(vfoRow);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(u("Вид фин.обеспечения"), vfoRow));
    g->addWidget(vfo_);
    g->addStretch(1);
  }
  lay->addWidget(box(this, "Режим заполнения НСИ при вводе", klassv_), 0, 0);
  lay->addWidget(zap_, 1, 0);
  lay->addWidget(box(this, "Контроль кодов расходов по  сетке", kset_), 2, 0);
  lay->addWidget(vfoRow, 3, 0);
  lay->addWidget(sources_, 0, 1, 2, 1);
  lay->addWidget(box(this, "Ввод №счёта бюджетного учёта", ch26_), 2, 1);
  lay->addWidget(accounts_, 3, 1);
  lay->addWidget(second_, 0, 2);
  lay->addWidget(period_, 1, 2);
  lay->addWidget(box(this, "Подвиды для ФКР", zappvid_), 2, 2);
  lay->addWidget(kddo_, 4, 0);
  lay->addWidget(kdra_, 5, 0);
  lay->addWidget(dopd_, 4, 1);
  lay->addWidget(traktd_, 5, 1);
  lay->addWidget(nevpos_, 6, 1);
  lay->addWidget(asvadm_, 7, 1);
  lay->addWidget(dbo_, 8, 1);
  lay->addWidget(rasd5_, 6, 0);
  lay->addWidget(saveButton, 9, 0);
  lay->addWidget(gridButton, 9, 1, Qt::AlignLeft);
  // Row 10 and column 3 hold nothing and take up the spare space, which keeps the controls
  // together at the top left.
  lay->setRowStretch(10, 1);
  lay->setColumnStretch(3, 1);

  connect(klassv_, &ui::OptionGroup::valueChanged, this,
          [](int v) { klassv = v == 1 ? QStringLiteral(".t.") : QStringLiteral(".f."); });
  // `clicked` comes only from the user, while the `toggled` used for other boxes also fires on
  // setChecked. This is why refresh must block signals before it sets the boxes.
  connect(zap_, &QCheckBox::clicked, this, [](bool on) { mtuszap = on ? 1 : 0; });
  connect(kset_, &ui::OptionGroup::valueChanged, this, [this](int v) {
    // The rule may answer 2 to a choice of 1 when there is no grid. The control is then set back
    // with its signals blocked, as setValue would otherwise run this handler again.
    const int k = chooseGridControl(v);
    if (k != v) {
      QSignalBlocker b(kset_);
      kset_->setValue(k);
    }
  });
  connect(ch26_, &ui::OptionGroup::valueChanged, this, [this](int v) {
    // From 2016 or under `vvv_st` a click on the first variant comes back as 2, and the control
    // has to show that.
    const int c = chooseChart(v);
    if (c != v) {
      QSignalBlocker b(ch26_);
      ch26_->setValue(c);
    }
  });
  connect(zappr_, &ui::OptionGroup::valueChanged, this, [](int v) { zappr = v; });
  connect(zoppv_, &ui::OptionGroup::valueChanged, this, [this](int v) {
    // The option is set before the callback runs, because the form reads `zoppv` in it. The
    // callback may be unset, and calling an empty std::function would throw.
    zoppv = v;
    if (onPeriodChanged) onPeriodChanged();
  });
  connect(zappvid_, &ui::OptionGroup::valueChanged, this, [](int v) { zappvid = v; });
  connect(dopd_, &QCheckBox::toggled, this, [](bool on) { dopd = on ? 1 : 0; });
  connect(traktd_, &QCheckBox::toggled, this, [](bool on) { traktd = on ? 1 : 0; });
  connect(nevpos_, &QCheckBox::toggled, this, [](bool on) { nevpos = on ? 1 : 0; });
  connect(asvadm_, &QCheckBox::toggled, this, [](bool on) { asvadm = on ? 1 : 0; });
  // This and the spinner change only the live values `rasd5` and `vfo`. The saved pair `mtusrasd5`
  // and `mtusvfo` changes when the options are saved.
  connect(rasd5_, &ui::OptionGroup::valueChanged, this, [](int v) { rasd5 = v; });
  connect(vfo_, qOverload<int>(&QSpinBox::valueChanged), this, [](int v) { vfo = v; });
  connect(dbo_, &QCheckBox::toggled, this, [](bool on) { vvvdbo = on ? 1 : 0; });
  connect(kddo_, &QCheckBox::clicked, this, [](bool on) { mtuskddo = on ? 1 : 0; });
  connect(kdra_, &QCheckBox::clicked, this, [](bool on) { mtuskdra = on ? 1 : 0; });
  // The options hold padded text: `1 202 01 510` has 12 characters and is kept with two blanks
  // more in a field of 14. textEdited does not fire for setText, so the trimmed text that refresh
  // shows does not come back here.
  connect(us510_, &QLineEdit::textEdited, this, [](const QString& t) { us510 = t.leftJustified(23, QLatin1Char(' ')); });
  connect(us610_, &QLineEdit::textEdited, this, [](const QString& t) { us610 = t.leftJustified(23, QLatin1Char(' ')); });
  connect(ch510_, &QLineEdit::textEdited, this, [](const QString& t) { ch510 = t.leftJustified(14, QLatin1Char(' ')); });
  connect(ch610_, &QLineEdit::textEdited, this, [](const QString& t) { ch610 = t.leftJustified(14, QLatin1Char(' ')); });
  refresh();
}

void SettingsPanel::refresh() {
  const bool chief = shell::vidbud.get().trimmed() == QLatin1String("2");
  const QList<QWidget*> all{klassv_, kset_, ch26_, zappr_, zoppv_, zappvid_, rasd5_, zap_, dopd_, traktd_,
                            nevpos_, asvadm_, dbo_, kddo_, kdra_, vfo_, us510_, us610_, ch510_, ch610_};
  // The blockers live until refresh returns. Without them the calls below would write the shown
  // values back into the options and run onPeriodChanged.
  std::vector<std::unique_ptr<QSignalBlocker>> quiet;
  for (QWidget* w : all) quiet.push_back(std::make_unique<QSignalBlocker>(w));
  klassv_->setValue(klassv.get().trimmed().compare(QLatin1String(".t."), Qt::CaseInsensitive) == 0 ? 1 : 2);
  kset_->setValue(kset.get() == 1 ? 1 : 2);
  ch26_->setValue(ch26.get() == 1 ? 1 : 2);
  // Under `vvv_st` chooseChart gives 2 whatever is picked, so the first variant is not offered.
  ch26_->option(1)->setEnabled(!shell::vvv_st.get());
  zappr_->setValue(zappr.get() == 1 ? 1 : 2);
  zoppv_->setValue(zoppv.get() == 1 ? 1 : 2);
  // Here 1 is the fallback, unlike in the two-way groups above, where anything other than 1 shows
  // as 2.
  zappvid_->setValue(zappvid.get() == 2 ? 2 : 1);
  const int r5 = mtusrasd5.get();
  // A saved value outside 1-3, such as 0, shows as 1.
  rasd5_->setValue(r5 >= 1 && r5 <= 3 ? r5 : 1);
  zap_->setChecked(mtuszap.get() == 1);
  dopd_->setChecked(dopd.get() == 1);
  traktd_->setChecked(traktd.get() == 1);
  nevpos_->setChecked(nevpos.get() == 1);
  asvadm_->setChecked(asvadm.get() == 1);
  dbo_->setChecked(vvvdbo.get() == 1);
  kddo_->setChecked(mtuskddo.get() == 1);
  kdra_->setChecked(mtuskdra.get() == 1);
  vfo_->setValue(mtusvfo.get());
  // With the signals blocked the handlers did not run, so the live values are taken from the
  // controls here. They are read after setValue and so match what the page shows, including a
  // value the control has corrected.
  rasd5 = rasd5_->value();
  vfo = vfo_->value();
  // Only the shown text loses its padding; the option keeps it.
  us510_->setText(us510.get().trimmed());
  us610_->setText(us610.get().trimmed());
  ch510_->setText(ch510.get().trimmed());
  ch610_->setText(ch610.get().trimmed());
  // A chief's database shows the second-entry and transfer period groups and the two code
  // selection boxes in place of the default sources and accounts.
  sources_->setVisible(!chief);
  accounts_->setVisible(!chief);
  second_->setVisible(chief);
  period_->setVisible(chief);
  kddo_->setVisible(chief);
  kdra_->setVisible(chief);
  dbo_->setVisible(boShown(shell::vvvput.get()));
}

void SettingsPanel::save() {
  try {
    saveOptions(rasd5_->value(), vfo_->value());
  } catch (const Error& e) {
    // On an Error the user sees its text, and the note of a successful save is not shown.
    ui::interaction().message(e.message());
    return;
  }
  ui::interaction().wait(u(kOptionsSaved), 0, true);
}

void SettingsPanel::copyGridClick() {
  try {
    // copyGrid gives false when it finds no source, and then no note appears.
    if (copyGrid()) ui::interaction().wait(u(kGridCopied), 0, true);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
}

}  // namespace orve::statement
