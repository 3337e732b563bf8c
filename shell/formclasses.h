// The classes of the shell's class library that forms place on their pages.
//
//   formgrid       grid of two columns (headers "Header1"), row height 17; moving down past the
//                  last row appends a row when the grid shows a browse model
//   browgrid       grid of one column (header "Header1")
//   mycombobox     combo box in a grid column: validating it writes the list position (numeric
//                  field) or the text shown into the field of the column, in the current row
//   browtext       text box, disabled and hidden when made, a null shown as blanks; a click
//                  gives it the focus and refreshes its form
//   listkod        list of four columns over the expense codes `borgkod` (rasd, cst, cstv, korg)
//   bcsingletabsql form "ОРГАНИЗАЦИЯ  ПРОИЗВОЛЬНЫХ  ЗАПРОСОВ  ИЗ  БАЗЫ  ДАННЫХ.", no controls
//
// Each takes its instance name as object name, like every control of ui::forms.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "platform/core/value.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"

namespace orve::shell {

class formgrid : public ui::BrowseView {
  Q_OBJECT
 public:
  formgrid(QWidget* parent, const QString& name, int columns = 2);
  static constexpr int kRowHeight = 17;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};

class browgrid : public formgrid {
  Q_OBJECT
 public:
  browgrid(QWidget* parent, const QString& name) : formgrid(parent, name, 1) {}
};

class mycombobox : public QComboBox {
  Q_OBJECT
 public:
  mycombobox(QWidget* parent, const QString& name, const QStringList& items = {});
  // The grid column it stands in (the model must be a ui::BrowseModel).
  void placeIn(ui::BrowseView* grid, int column);
  // Valid: writes the value into the field of the column in the current row; the error text
  // of the write, empty when stored.
  QString valid();

 private:
  ui::BrowseView* grid_ = nullptr;
  int column_ = -1;
};

class browtext : public QLineEdit {
  Q_OBJECT
 public:
  browtext(QWidget* parent, const QString& name);
  void setValue(const Value& v);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

class listkod : public QTreeWidget {
  Q_OBJECT
 public:
  listkod(QWidget* parent, const QString& name);
  // Fills the list from the rows of `borgkod` not marked deleted.
  void load(DbfTable& borgkod);
  // No incremental search: typed letters do not move the selection.
  void keyboardSearch(const QString&) override {}
};

class bcsingletabsql : public ui::Form {
  Q_OBJECT
 public:
  explicit bcsingletabsql(QWidget* parent = nullptr);
};

}  // namespace orve::shell
