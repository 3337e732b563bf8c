// The controls of the settings form's page "Сервисные функции", wired to service.h. Control
// names as the system gives them: Optiongroup1, the container Cont1 with Command1 ("Обзор"),
// exp_txt and Command2, Grid1 (columns "Путь", "Дата", "Время"), and on the page Command1
// (previous version of the payment program) and Command3 (classifier update).
#pragma once

#include <QObject>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace orve::ui {
class OptionGroup;
}

namespace orve::versions {

class ServicePage : public QObject {
  Q_OBJECT
 public:
  explicit ServicePage(QWidget* page);
  void activate();
  // The controls show the state anew.
  void show();

 private:
  QWidget* page_;
  ui::OptionGroup* choice_;
  QLineEdit* path_;
  QPushButton *browse_, *save_, *version_, *classifiers_;
  QTableWidget* grid_;
};

}  // namespace orve::versions
