/*
 * Builds the row of report buttons, works out from the working state what they show, and runs the
 * statement behind a click. registerPanel sets the hooks by which the form creates and refreshes
 * the panel, and the connect functions store a left and a right handler under a button number. A
 * click ends in pressed or ownPressed, which runs the stored handler, shows an Error as a message
 * and then calls refresh. Button numbers start at 1, while the vectors that hold buttons and
 * handlers start at 0.
 */
#include "docreports/panel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>

#include "docreports/acts.h"
#include "docreports/aktbo.h"
#include "docreports/f833.h"
#include "docreports/f009.h"
#include "docreports/fmbt_form.h"
#include "docreports/glknd.h"
#include "docreports/kartdox.h"
#include "docreports/memord.h"
#include "docreports/reepp.h"
#include "docreports/sobdoh.h"
#include "docreports/sprdox.h"
#include "docreports/vedufk.h"
#include "platform/core/error.h"
#include "platform/ui/interaction.h"
#include "shell/commands.h"
#include "shell/state.h"
#include "statement/formad.h"
#include "statement/grid.h"

namespace orve::docreports {

namespace {

struct Fixed {
  const char* caption;
  const char* tooltip;
};
// A row's place here is the button's number less one. panelButtons and the connect functions go by
// that number, so a row moved or inserted puts captions over other statements.
const Fixed kButtons[] = {
    {"Справка о доходах", ""},
    {"Мемориальный ордер", ""},
    {"Главная книга", ""},
    {"Карт. дох.", "Карточка доходов"},
    {"Акт сверки (доходы)", ""},
    {"Акт сверки (расходы)", ""},
    {"Акт сверки с БО", ""},
    {"Ордер по выбытиям",
     "Пустая дата - с начала года, Непустая дата ЛеКнМыши - за дату, Непустая дата ПрКнМыши - за отчетный месяц"},
    {"Ф.0511009", "Сводный реестр поступлений и выбытий ф.0511009"},
    {"Реестр ПП", ""},
    {"Ф.0504833", "Бухгалтерская справка. ПрКнМыши - по учреждениям юстиции"},
};

// The folder name of the budget department's database: the five characters before its final
// separator.
QString departmentName(const QString& vvvput) { return vvvput.trimmed().right(6).left(5).trimmed(); }

}  // namespace

std::vector<PanelButton> panelButtons(const QString& vidbud, int rodiplata, const QString& puth, const QString& vvvput) {
  std::vector<PanelButton> out;
  for (const Fixed& f : kButtons) out.push_back({QString::fromUtf8(f.caption), QString::fromUtf8(f.tooltip)});
  const bool organising = vidbud.trimmed() == u"1";
  for (int n : {1, 4, 5, 9}) out[size_t(n - 1)].enabled = organising;
  if (rodiplata == 1) out[0].caption = QStringLiteral("Контрольная ведомость");
  out[1].caption = statement::optiongroup6Second(puth, out[1].caption);
  // The name is cut from the end of the path: "d:\base1\" gives "base1\" and then "base1". An
  // empty path gives an empty name, which hides button 7 and leaves its caption as in the table.
  const QString dep = departmentName(vvvput);
  out[6].visible = !dep.isEmpty();
  if (!dep.isEmpty()) out[6].caption = QStringLiteral("Акт сверки с базой ") + dep;
  return out;
}

PanelPush::PanelPush(QWidget* parent, const QString& name) : QPushButton(parent) {
  setObjectName(name);
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
}

// The right press stops here, so the base class does not handle it and the event does not go on to
// the parent. The work waits for the release.
void PanelPush::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    e->accept();
    return;
  }
  QPushButton::mousePressEvent(e);
}

void PanelPush::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    e->accept();
    // Letting go outside the button cancels the click, as it does for the left button. The
    // position is in the button's own coordinates, as rect() is.
    if (isEnabled() && rect().contains(e->position().toPoint()) && onRightClick) onRightClick();
    return;
  }
  QPushButton::mouseReleaseEvent(e);
}

ReportsPanel::ReportsPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("reportsPanel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  group_ = new QWidget(this);
  group_->setObjectName(QStringLiteral("Optiongroup6"));
  auto* g = new QHBoxLayout(group_);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(2);
  left_.resize(11);
  right_.resize(11);
  for (int n = 1; n <= 11; ++n) {
    auto* b = new PanelPush(group_, QStringLiteral("Option") + QString::number(n));
    connect(b, &QPushButton::clicked, this, [this, n] { pressed(n, false); });
    b->onRightClick = [this, n] { pressed(n, true); };
    g->addWidget(b);
    buttons_.push_back(b);
  }
  row->addWidget(group_);
  // This button is not checkable and stays out of buttons_, so value() does not count it and
  // refresh leaves its caption alone.
  auto* own = new PanelPush(this, QStringLiteral("Command2"));
  own->setCheckable(false);
  own->setText(QStringLiteral("Собств.дох."));
  own->setToolTip(QStringLiteral("ПрКнМыши - собств.доходы плюс дотация, субсидия, субвенция"));
  connect(own, &QPushButton::clicked, this, [this] { ownPressed(false); });
  own->onRightClick = [this] { ownPressed(true); };
  row->addWidget(own);
  auto* ndn = new QCheckBox(QStringLiteral("НДН"), this);
  ndn->setObjectName(QStringLiteral("Check1"));
  ndn->setToolTip(QStringLiteral("Неденежные расчеты"));
  row->addWidget(ndn);
  row->addStretch(1);
  refresh();
}

int ReportsPanel::value() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isChecked()) return int(i) + 1;
  return 0;
}

PanelPush* ReportsPanel::button(int n) const { return n >= 1 && n <= 11 ? buttons_[size_t(n - 1)] : nullptr; }

// setChecked does not emit clicked, so releasing the buttons here starts no statement.
void ReportsPanel::refresh() {
  const auto shown = panelButtons(shell::vidbud.get(), shell::rodiplata.get(), shell::puth.get(), shell::vvvput.get());
  for (size_t i = 0; i < buttons_.size(); ++i) {
    PanelPush* b = buttons_[i];
    b->setText(shown[i].caption);
    b->setToolTip(shown[i].tooltip);
    b->setEnabled(shown[i].enabled);
    b->setVisible(shown[i].visible);
    b->setChecked(false);
  }
}

// n must be 1 to 11, as it indexes the vectors without a test. With an empty left handler the
// click reports the button as not built; with an empty right one the right click runs nothing and
// only refreshes the panel.
void ReportsPanel::setPress(int n, std::function<void()> left, std::function<void()> right) {
  left_[size_t(n - 1)] = std::move(left);
  right_[size_t(n - 1)] = std::move(right);
}

void ReportsPanel::setOwnRevenues(std::function<void()> left, std::function<void()> right) {
  ownLeft_ = std::move(left);
  ownRight_ = std::move(right);
}

void ReportsPanel::ownPressed(bool right) {
  const auto& f = right ? ownRight_ : ownLeft_;
  try {
    if (f) f();
    else shell::Commands::instance().notBuilt(QStringLiteral("Собств.дох."));
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
  }
  refresh();
}

void ReportsPanel::pressed(int n, bool right) {
  PanelPush* b = button(n);
  // A right click does not reach the base class's toggling, so the button is checked by hand here;
  // value() then gives n while the statement runs.
  for (PanelPush* o : buttons_) o->setChecked(o == b);
  const auto& f = right ? right_[size_t(n - 1)] : left_[size_t(n - 1)];
  // An Error is caught here so that it does not leave through Qt's event handling and the refresh
  // below still runs.
  try {
    if (f) f();
    else if (!right) shell::Commands::instance().notBuilt(b->text().trimmed());
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
  }
  // The statement is over: the form's refresh releases the button.
  refresh();
}

void connectRevenueButtons(ReportsPanel& p) {
  p.setPress(1, [] { sprdox::click(); }, [] { sprdox::click(); });
  p.setPress(4, [] { kartdox::click(); }, nullptr);
  p.setPress(10, [] { reepp::click(); }, nullptr);
  // The check box is a child of the panel that also holds the handlers, so the captured pointer
  // lasts as long as they do. Its state is read at each click, not when the buttons are connected.
  auto* ndn = p.findChild<QCheckBox*>(QStringLiteral("Check1"));
  p.setPress(11, [ndn] { f833::click(false, ndn->isChecked()); }, [ndn] { f833::click(true, ndn->isChecked()); });
}

void connectLedgerButtons(ReportsPanel& p) {
  p.setPress(3, [] { glknd::click(); }, nullptr);
  p.setPress(9, [] { f009::click(); }, nullptr);
}

void connectActButtons(ReportsPanel& p) {
  p.setPress(5, [] { acts::clickReceipts(); }, nullptr);
  p.setPress(6, [] { acts::clickExpenses(); }, nullptr);
  p.setPress(7, [] { aktbo::click(); }, nullptr);
  p.setOwnRevenues([] { sobdoh::click(false); }, [] { sobdoh::click(true); });
}

void registerPanel() {
  statement::reportsPanel.mount = [](statement::Formad& f) -> QWidget* {
    auto* p = new ReportsPanel(&f);
    p->setPress(2, [] { memord::click(); }, [] { memord::rightClick(); });
    p->setPress(8, [] { vedufk::click(false); }, [] { vedufk::click(true); });
    connectLedgerButtons(*p);
    connectActButtons(*p);
    connectRevenueButtons(*p);
    return p;
  };
  // qobject_cast gives null for a null pointer or a widget of another class, and the call then
  // does nothing.
  statement::reportsPanel.refresh = [](QWidget* w) {
    if (auto* p = qobject_cast<ReportsPanel*>(w)) p->refresh();
  };
  // "МБТ и Кред." of the same form.
  shell::Commands::instance().add(QStringLiteral("fmbt"), [](const shell::CommandArgs&) { fmbt::open(); });
}

}  // namespace orve::docreports
