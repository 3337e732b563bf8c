// The contracts and payers panel `Cont2` of the statement editor on the form: the switch
// `dog_pl`, the payers grid (left) and the contracts grid (right) divided by the bar `Y_`, the
// account choice `flich`, the buttons "Добавить плательщика", "Добавить договор" and
// "Корректировка договоров", and the bar `X_` between the upper area and the main grid. What the
// panel does is statement/payers.h.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/ui/browse.h"
#include "shell/browsekit.h"
#include "statement/payers.h"

namespace orve::shell {
class formgrid;
}

namespace orve::statement {

class Formad;

// A drag bar of our own: follows the mouse within the range `range` gives and reports each place.
class SplitterBar : public QFrame {
  Q_OBJECT
 public:
  SplitterBar(QWidget* parent, const QString& name, Qt::Orientation o);
  // The range of the bar's position along its axis, in the coordinates `moved` receives.
  std::function<payers::Range()> range;
  std::function<void(int)> moved;
  int thickness() const { return 5; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Qt::Orientation o_;
  bool dragging_ = false;
  int place(QMouseEvent* e) const;
};

class PayersPanel : public QWidget {
  Q_OBJECT
 public:
  explicit PayersPanel(Formad& form);
  ~PayersPanel() override;
  QToolButton* toggle() const { return dogPl_; }
  SplitterBar* xBar() const { return x_; }
  SplitterBar* yBar() const { return y_; }
  shell::formgrid* contracts() const { return grid1_; }
  shell::formgrid* payersGrid() const { return grid2_; }
  QComboBox* accounts() const { return flich_; }
  ui::BrowseModel* contractsModel() const { return model1_.get(); }
  ui::BrowseModel* payersModel() const { return model2_.get(); }
  bool built() const { return flich_->count() > 0; }
  // `dog_pl`: on builds the panel at its first switch-on for the statement and shows it; off hides it.
  void switchOn();
  void switchOff();
  // The refresh of `dog_pl`: visible with `rodiplata`, enabled on "Доходы"; elsewhere released.
  void refresh();
  // Closing the statement: grids unbound, `dog_rp` closed, the button released, the choice emptied.
  void statementClosed();
  // The lists follow the line: `typedColumn`/`typed` the cell being typed in (-1: none).
  void follow(int typedColumn = -1, const QString& typed = QString());
  // A choice of `flich` (index -1: the double click, every account).
  void chooseAccount(int index);
  // Double click or F1 in a panel grid (1 contracts, 2 payers): the grid's current row into the line.
  void apply(int grid);
  // The buttons.
  void addContractClick();
  void addPayerClick();
  void correctContractsClick();
  // Command11 from a panel grid: the layout into `sosdogrp.mem`.
  void saveLayoutClick();
  // Command5/6/7 from a panel grid: sort by the active column, filter (the base filter kept).
  void sortClick(int grid, bool descending);
  void cancelSort(int grid);
  void filterClick(int grid);
  void cancelFilter(int grid);
  // The panel grid current by `mgrbrw` (1, 2), else 0.
  static int currentGrid();
  payers::FilterInput filterInput() const;
  // Positions of the bars.
  void placeX(int top);
  void placeY(int left);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void build();
  void bindGrid(int grid);
  void enterPanelGrid(int grid);
  void leavePanelGrid(int grid);
  void panelAction();
  void mainHeaders(bool panel);
  void applyLayout(const payers::PanelLayout& l);
  payers::PanelLayout currentLayout() const;
  QString realFolder() const;
  Formad& form_;
  QToolButton* dogPl_;
  QComboBox* flich_;
  QPushButton* comm1_;
  QPushButton* comm2_;
  QPushButton* comm3_;
  shell::formgrid* grid1_;
  shell::formgrid* grid2_;
  SplitterBar* x_;
  SplitterBar* y_;
  QWidget* left_;
  QPointer<QWidget> mainView_;  // the viewport of the form's grid
  std::unique_ptr<ui::BrowseModel> model1_, model2_;
  shell::TableFilter filt1_, filt2_;  // the column filter of each grid over its base filter
  bool sorted1_ = false, sorted2_ = false;
  void refilter(int grid);
  int typedColumn_ = -1;
  QString typed_;
};

}  // namespace orve::statement
