// Saved statement sets: the selection of the books form kept as a numbered set with an account
// and a note, in the common list of the database folder (changed by the administrator only) or
// the personal list of the workstation folder, and brought back by choosing its row.
//
// The list is the table "VEDSP.DBF" (`vednom` I, `vednd` C(12), `vedpri` C(100), `maket` C(20));
// a set is the saved-variable file "vedsp<n>.mem" beside it, holding the 32 selection values
// under names of the prefix `aaa`. A row counts as a set only while its file exists: closing the
// list removes the rows without one. The list is opened shared and its rows are changed without
// record locks; removing rows needs exclusive use and waits for a later closing while another
// workstation holds the list.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dbf/dbf.h"

class QPushButton;

namespace orve::ui {
class OptionGroup;
class BrowseView;
class BrowseModel;
}  // namespace orve::ui

namespace orve::books {

struct Frame;

namespace stsets {

enum class List { Personal = 1, Common = 2 };

// The list table's fields.
std::vector<DbfField> listFields();
// The folder of a list (a real path) and its table.
QString listFolder(List list);
QString listPath(List list);
// The set file of number `n` in `folder`.
QString setFile(const QString& folder, int n);
// Creates the list when it is missing; a list of an older layout (fewer than four fields) is
// rebuilt with its rows.
void ensureList(const QString& path);
// Whether this workstation may change the list.
bool mayChange(List list);

// The 32 selection variables and the names they are kept under in a set file.
struct Kept {
  const char* kept;
  const char* variable;
};
extern const Kept kKept[32];
// Copies the selection into the kept names (what a save writes).
void keepSelection();
// Writes the kept names to a set file.
void writeSet(const QString& file);
// Restores a set file's kept names and copies them into the selection; false when it is missing.
bool readSet(const QString& file);
// The number a new row gets: the highest of the list, rows marked deleted included, plus 1.
int nextNumber(DbfTable& list);
// Closing: rows without a set file are marked deleted, the set files of rows marked deleted are
// erased, and the list is packed when it can be held exclusively. Returns whether it was packed.
bool tidyList(const QString& path);

inline const char* const kFull = "Список ведомостей заполнен: не более 99 ведомостей.";
inline const char* const kNotChosen = "Ведомость не выбрана";

// The list form `fff`.
class SetsForm : public QDialog {
  Q_OBJECT
 public:
  explicit SetsForm(QWidget* parent = nullptr);
  ~SetsForm() override;
  // Opens the list of `Op` (also on each change of the option).
  void openList();
  void enterGrid();
  void leaveGrid();
  void add();
  void choose();
  void save();
  void remove();
  // Closing by choosing or by the window; also the destructor's when neither ran.
  void finish();
  void rowChanged();

  List list() const;
  bool chosen() const { return chosen_; }
  ui::OptionGroup* op = nullptr;
  ui::BrowseView* grid = nullptr;
  QPushButton *addButton = nullptr, *chooseButton = nullptr, *saveButton = nullptr, *deleteButton = nullptr;
  ui::BrowseModel* model() const { return model_.get(); }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void closeList();
  int acg1_ = 0;
  bool chosen_ = false, finished_ = false, changeable_ = false;
  QString path_;
  std::unique_ptr<DbfTable> table_;
  std::unique_ptr<ui::BrowseModel> model_;
  QObject* gridFocus_ = nullptr;  // tells the form when the grid takes and loses the focus
};

// Shows the form modally; tests replace it to drive the form.
inline std::function<void(SetsForm&)> showSets;

// "Список ведомостей" on page 1: the option groups and flags read, the list form shown, and
// on its closing the options and level boxes put back from the selection.
void statementSets(const Frame& f);

}  // namespace stsets
}  // namespace orve::books
