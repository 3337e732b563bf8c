// The settings panel `Cont1` of the statement editor, shown while the page "Сервис" is active:
// its controls wired to the options of settings.h. A change takes effect at once; the save
// button writes the options file.
#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QLabel;
class QSpinBox;

namespace orve::ui {
class OptionGroup;
}

namespace orve::statement {

class SettingsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPanel(QWidget* parent);
  // The controls from the options, and what the kind of database shows.
  void refresh();
  // Runs after the transfer period changed (the form enables its commands by `zoppv`).
  std::function<void()> onPeriodChanged;
  // "Сохранить установки текущего сеанса " and "Запись сетки".
  void save();
  void copyGridClick();

 private:
  ui::OptionGroup *klassv_, *kset_, *ch26_, *zappr_, *zoppv_, *zappvid_, *rasd5_;
  QCheckBox *zap_, *dopd_, *traktd_, *nevpos_, *asvadm_, *dbo_, *kddo_, *kdra_;
  QLineEdit *us510_, *us610_, *ch510_, *ch610_;
  QSpinBox* vfo_;
  QWidget *sources_, *accounts_, *second_, *period_;
};

}  // namespace orve::statement
