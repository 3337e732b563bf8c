// The reports panel of the operational-documents form `formad`: the option group
// `Optiongroup6` of eleven push-style buttons, `Command2` "Собств.дох." and `Check1` "НДН".
// Each button computes one statement from the stored postings and holds the user in its
// browse; a left click gives the main statement, a right click a variant. No button stays
// pressed after a statement or any refresh of the form.
//
// The statement editor knows none of this: `registerPanel` hangs the panel on the form through
// `statement::reportsPanel`.
#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace orve::docreports {

// What a button of the panel shows.
struct PanelButton {
  QString caption, tooltip;
  bool enabled = true, visible = true;
};

// The eleven buttons in order for a base of kind `vidbud`, with `rodiplata`, the database
// folder `puth` and the budget department's folder `vvvput`.
std::vector<PanelButton> panelButtons(const QString& vidbud, int rodiplata, const QString& puth, const QString& vvvput);

// A push-style button of the panel that tells its right click from its left one.
class PanelPush : public QPushButton {
  Q_OBJECT
 public:
  PanelPush(QWidget* parent, const QString& name);
  std::function<void()> onRightClick;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class ReportsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ReportsPanel(QWidget* parent);
  // The number of the pressed button, 0 when none.
  int value() const;
  PanelPush* button(int n) const;  // 1-based
  // Captions, tooltips and enabling from the working state; no button pressed.
  void refresh();
  // What button n's left and right clicks run (buttons without a statement yet say so).
  void setPress(int n, std::function<void()> left, std::function<void()> right);
  // What `Command2`'s left and right clicks run.
  void setOwnRevenues(std::function<void()> left, std::function<void()> right);

 private:
  void pressed(int n, bool right);
  void ownPressed(bool right);
  std::function<void()> ownLeft_, ownRight_;
  QWidget* group_;
  std::vector<PanelPush*> buttons_;
  std::vector<std::function<void()>> left_, right_;
};

// Buttons 1, 4, 10 and 11: the revenue statements ("НДН" read at the click).
void connectRevenueButtons(ReportsPanel& p);

// Buttons 3 and 9: the general ledger of the date and the consolidated register 0511009.
void connectLedgerButtons(ReportsPanel& p);

// Buttons 5, 6 and 7: the reconciliation acts of receipts and of expenses with the treasury and
// the act with the budget department; `Command2`, own revenues against the plan.
void connectActButtons(ReportsPanel& p);

// Hangs the panel on the statement editor and connects its buttons.
void registerPanel();

}  // namespace orve::docreports
