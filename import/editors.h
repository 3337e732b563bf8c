// The editors of import layout descriptions: `x_set` ("Параметры файла excel") over
// xl_set.dbf / xl_comp.dbf and `x_setv` ("Параметры файла с исходными данными") over
// xl_setv.dbf / xl_compv.dbf. Each edits one description and its column map in a working copy
// of the workstation's own and stores both at "Применить"; "Отменить" stores nothing.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <vector>

#include "import/layouts.h"
#include "platform/ui/forms.h"

namespace orve::import {

// The begin or the end of the data: a row spinner, the column spinner of the keyword and the
// keyword box. A row other than 0 sets the column to 0, empties the keyword and disables both
// (a row of 0 enables both); a column other than 0 sets the row to 0 and disables it and
// enables the keyword (a column of 0 enables the row, empties the keyword and disables it).
class EndControls : public QWidget {
  Q_OBJECT
 public:
  EndControls(QWidget* parent, const QString& prefix, const QString& caption);
  QSpinBox* row() const { return row_; }
  QSpinBox* column() const { return col_; }
  QLineEdit* keyword() const { return key_; }
  void set(int row, int column, const QString& keyword);

 private:
  void rowChanged(int v);
  void columnChanged(int v);
  QSpinBox *row_, *col_;
  QLineEdit* key_;
};

// The description an editor shows: its number, the name box and the begin and end controls.
Description described(int number, const QLineEdit* vid, const EndControls& begin, const EndControls& end);

// One entry of the keyword table of the description-driven import: a field's caption and the
// result field it fills.
struct Keyword {
  QString caption, field;
};

// The working copy of a column map: the map table's fields and the label of each field.
struct WorkRow {
  MapRow map;
  QString fName;
};

class XSet : public ui::Form {
  Q_OBJECT
 public:
  // `number` 0: a new description, which takes `tipf` (the calling form's file type).
  XSet(int number, const QString& tipf);
  QTableWidget* grid() const { return grid_; }
  const std::vector<WorkRow>& work() const { return work_; }
  // The number stored by "Применить", 0 until then.
  int stored() const { return stored_; }

 private:
  void fillGrid();
  void takeGrid();
  void addField();
  void deleteField();
  void apply();
  int number_;
  QString tipf_;
  int stored_ = 0;
  int fieldRow_ = -1;  // the row whose "Поле" cell last had the focus
  std::vector<WorkRow> work_;
  QLineEdit* vid_;
  EndControls *begin_, *end_;
  QTableWidget* grid_;
};

class XSetv : public ui::Form {
  Q_OBJECT
 public:
  XSetv(int number, const QString& type, const QString& kodf, std::vector<Keyword> keywords);
  QTableWidget* grid() const { return grid_; }
  const std::vector<WorkRow>& work() const { return work_; }
  int number() const { return number_; }
  bool stored() const { return stored_; }

 private:
  void fromKeywords();
  void fillGrid();
  void refreshButtons();
  void letterEntered(int row, const QString& entry);
  void apply();
  int number_;
  QString type_;
  bool stored_ = false;
  bool filling_ = false;
  std::vector<Keyword> keywords_;
  std::vector<WorkRow> work_;
  QLineEdit *vid_, *kodf_;
  EndControls *begin_, *end_;
  QPushButton *all_, *create_, *remove_;
  QTableWidget* grid_;
};

// Modal runs in the main window; `x_set` returns the number stored (0: nothing stored).
int x_set(int number, const QString& tipf = QString());
bool x_setv(int number, const QString& type, const QString& kodf, const std::vector<Keyword>& keywords);

}  // namespace orve::import
