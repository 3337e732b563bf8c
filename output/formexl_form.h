// The window of the Excel report generator (logic in formexl.h): the template list `Combo1`
// (right click: the catalogue browse) and the buttons Command1 … Command4, Command6.
#pragma once

#include <QDialog>

namespace orve::output {

class ExlGenerator;

class FormExl : public QDialog {
  Q_OBJECT
 public:
  FormExl(ExlGenerator& logic, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ExlGenerator& logic_;
};

// The catalogue browse "Список отчетов для файла." over the rows of `key`, modal.
void catalogueBrowseWindow(const QString& katalReal, const QString& key, bool carryImf);

}  // namespace orve::output
