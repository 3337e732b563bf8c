// The controls of the settings form's page "Стандартные установки", wired to StandardSettings
// (standard.h). Control names as the system gives them: vvvkrn, vvvrkr, bud, obf, Check2, Cmb1,
// vvvmf, prins, brraz, Bcobzor, obzor, Bcdobutton1, obzorf, rcht, Check1, Check7, Check3, Check4,
// Check5, Sp1, vvvel, vvvokpo, text1, Command1, Command2, bcakk.
#pragma once

#include <QWidget>

#include "workstation/standard.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;

namespace orve::ui {
class OptionGroup;
}

namespace orve::workstation {

class StandardPage : public QObject {
  Q_OBJECT
 public:
  // Builds the controls on `page` (the form's page widget, which owns them).
  explicit StandardPage(QWidget* page);
  StandardSettings& logic() { return logic_; }
  // The page became the current page / is left for another page.
  void activate();
  void leave();
  // The controls show the settings and the rules anew.
  void show();

 private:
  void fillAccounts();
  void textEdited(QLineEdit* box, Var<QString>& setting);

  QWidget* page_;
  StandardSettings logic_;
  bool showing_ = false;
  QLineEdit *krn_, *rkr_, *mf_, *el_, *okpo_, *kpp_, *obzor_, *obzorf_;
  ui::OptionGroup *bud_, *obf_, *prins_, *brraz_;
  QCheckBox *check1_, *check2_, *check3_, *check4_, *check5_, *check7_;
  QComboBox *month_, *rcht_;
  QStandardItemModel* accounts_;
  QSpinBox* sp1_;
  QPushButton *save_, *cancel_, *bcobzor_, *bcdo_, *bcakk_;
};

}  // namespace orve::workstation
