// The input templates on the statement editor's form: the switch `Optiongroup3` ("Полный",
// "Краткий", "Проводки") and the buttons `Bcclea` and `Bctree` in the command row, the tree
// `tree` at the form's left edge, the double click that fills the current row, and the grid
// size button Command12.
#pragma once

#include <QObject>
#include <memory>

#include "platform/dbf/dbf.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orve::ui {
class OptionGroup;
}

namespace orve::statement {

class Formad;

class TemplatePanel : public QObject {
  Q_OBJECT
 public:
  explicit TemplatePanel(Formad& form);
  ~TemplatePanel() override;
  QTreeWidget* tree() const { return tree_; }
  ui::OptionGroup* switcher() const { return switch_; }
  QPushButton* hideButton() const { return bcclea_; }
  QPushButton* sizeButton() const { return bctree_; }
  // Choosing an option: the set built and shown (1 "Полный", 2 "Краткий", 3 "Проводки").
  void show(int set);
  // `Bcclea`: the tree hidden, no option chosen.
  void hide();
  // `Bctree`: the tree 195 or 590 pixels wide.
  void toggleWidth();
  // Command12: the grid wide (the tree hidden) or normal (the tree back while it has a set).
  void toggleGrid();
  bool gridWide() const { return gridWide_; }
  // A click keeps the node's key in `rnode`; the double click fills the current row.
  void nodeClicked(QTreeWidgetItem* item);
  bool fill();
  // The statement opened (the switch shown, nothing chosen) and closed (everything hidden).
  void opened();
  void closed();
  // The tree's place: the form's left edge below the header, the rest of the form beside it.
  void place();
  // Command12's picture for the grid's state.
  void gridPicture();

 private:
  Formad& form_;
  ui::OptionGroup* switch_;
  QPushButton* bcclea_;
  QPushButton* bctree_;
  QTreeWidget* tree_;
  std::unique_ptr<DbfTable> table_;
  int set_ = 0;
  bool wide_ = false;      // the tree at 590 pixels
  bool gridWide_ = false;  // Command12
  int margin_ = -1;        // the form's own left margin
};

}  // namespace orve::statement
