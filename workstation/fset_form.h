// The widget of the settings form: a page frame of four pages, page 1 with its controls wired to
// the logic of fset.h. Control names: tadm, obzoradm, tbas, obzorbas, tgod, grid1, vybor,
// check1, mesac, zakr; pages page1 … page4 in the frame pageframe1. Pages 2 and 3 are
// standard_page.h and requisites_page.h.
#pragma once

#include <QPointer>
#include <memory>

#include "platform/dbf/dbf.h"
#include "platform/ui/forms.h"

class QTabWidget;
class QLineEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QCheckBox;
class QComboBox;

namespace orve::ui {
class BrowseModel;
class BrowseView;
}  // namespace orve::ui

namespace orve::workstation {

class StandardPage;
class RequisitesPage;

class FsetForm : public ui::Form {
  Q_OBJECT
 public:
  // Runs the opening of `mode` ("1" or "2").
  explicit FsetForm(const QString& mode, QWidget* parent = nullptr);
  ~FsetForm() override;
  // Selects the first page of the mode (page 1 may start dialogs): call once the form shows.
  void start();
  // Shows the state anew.
  void refresh();
  // The closing of the form, then its release.
  void closeForm();
  ui::BrowseModel* listModel() const { return model_.get(); }
  StandardPage* standardPage() const { return standard_; }
  RequisitesPage* requisitesPage() const { return requisites_; }

 private:
  void bindList(bool bound);
  void pageChanged(int index);
  void yearLeft();
  void syncGridRow();
  void keepWidths();
  void applyWidths();
  void openRawList();

  QTabWidget* pages_ = nullptr;
  QLineEdit* tadm_ = nullptr;
  QLineEdit* tbas_ = nullptr;
  QLabel* tbasCaption_ = nullptr;
  QPushButton* obzorAdm_ = nullptr;
  QPushButton* obzorBas_ = nullptr;
  QSpinBox* year_ = nullptr;
  QCheckBox* check_ = nullptr;
  QComboBox* month_ = nullptr;
  ui::BrowseView* grid_ = nullptr;
  StandardPage* standard_ = nullptr;
  RequisitesPage* requisites_ = nullptr;
  std::unique_ptr<DbfTable> list_;
  std::unique_ptr<ui::BrowseModel> model_;
  bool editable_[6] = {};
  bool closed_ = false;
  bool started_ = false;
};

}  // namespace orve::workstation
