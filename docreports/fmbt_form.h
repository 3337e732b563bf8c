// The form `fmbt` "Мемориальный ордер по переданным и полученным средствам.": the order over
// q50 (`Grid1`) and the postings behind a row over q05 (`Grid2`), the options of the
// computation, sort, filter and sum of the active column, Excel output, the scheme and the
// saved screen settings (`fmbt.mem` of the workstation folder).
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QSpinBox>
#include <functional>
#include <memory>

#include "docreports/fmbt.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/ui/browse.h"
#include "shell/browsekit.h"
#include "shell/toolbar.h"

namespace orve::docreports::fmbt {

// The active column (its display position, 0 none) and the chosen row behind the detail view.
inline Var<int> acol{"acol"};
inline Var<QString> ndmbt{"ndmbt"}, nkmbt{"nkmbt"}, rbkd{"rbkd"}, rbkk{"rbkk"}, rgrbs{"rgrbs"};

inline const char* kNoColumn = "Не выбрана колонка.";
inline const char* kSaved = "Выполнено сохранение параметров для выбора по умолчанию";
inline const char* kSumText = "Сумма по выбранным строкам, кроме итоговых =";

// How the form and the scheme's browse are run: empty runs them modally; a test drives them.
inline std::function<void(class FmbtForm&)> showForm;
inline std::function<void(ui::BrowseWindow&)> showScheme;

class FmbtForm : public QDialog {
  Q_OBJECT
 public:
  explicit FmbtForm(QWidget* parent = nullptr);
  ~FmbtForm() override;

  // The first activation: lays out and computes.
  void activate();
  bool detailShown() const { return detail_; }
  int computations() const { return computed_; }
  ui::BrowseView* grid1() const { return grid1_; }
  ui::BrowseView* grid2() const { return grid2_; }
  ui::BrowseModel* order() const { return model1_.get(); }
  ui::BrowseModel* detail() const { return model2_.get(); }
  shell::bccommandbutton* button(const QString& name) const;
  QCheckBox* check(int n) const;
  QSpinBox* spinner() const { return spinner_; }
  int sortedColumn() const { return sorted_; }

  // The handlers (the buttons' Click and RightClick).
  void compute();
  void sort(bool descending);
  void filter();
  void toggleDetail();
  void sum();
  void excel();
  void saveSettings();
  void eraseSettings();
  void scheme();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  Scope scope() const;
  Options options() const;
  void restoreOptions();
  void buildOrder();
  void applyLayout();
  void refilterOrder();
  QString memFile() const;
  void setCloseBox(bool enabled);
  int logicalAt(ui::BrowseView* g, int position) const;

  QCheckBox *check1_, *check2_, *check3_;
  QSpinBox* spinner_;
  ui::BrowseView *grid1_, *grid2_;
  std::unique_ptr<DbfTable> table1_, table2_;
  std::unique_ptr<ui::BrowseModel> model1_, model2_;
  shell::TableFilter colFilter_;
  bool activated_ = false, detail_ = false;
  int computed_ = 0, sorted_ = -1;
};

// Opens the form modally (the command "fmbt").
void open();

}  // namespace orve::docreports::fmbt
