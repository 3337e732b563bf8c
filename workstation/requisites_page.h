// The controls of the settings form's page "Реквизиты", wired to Requisites (requisites.h).
// Control names as the system gives them: grim, grinn, grparol (showing the working copy of the
// code masked), grotdel, Cmb1, Command2 "Сохранить", Command1 "Отменить".
#pragma once

#include <QObject>

#include "workstation/requisites.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace orve::workstation {

class RequisitesPage : public QObject {
  Q_OBJECT
 public:
  // Builds the controls on `page` (the form's page widget, which owns them).
  explicit RequisitesPage(QWidget* page);
  Requisites& logic() { return logic_; }
  // The page became the current page.
  void activate();
  // The controls show the session's requisites anew.
  void show();

 private:
  Requisites logic_;
  QLineEdit *name_, *inn_, *code_, *department_;
  QComboBox* month_;
};

}  // namespace orve::workstation
