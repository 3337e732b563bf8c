// The panel "Корректировка архива данных" of the page "Сервис" and its lists: the expense codes
// in use with their picker, the organisations of expense postings with the chief-administrator
// picker, and the postings left without their payment document. The decisions and the writes
// are corrections.h; here the lists are browses with the record tool bar (exit, filter and the
// choice button), named "pbs", and the pickers "mmtsp11".
#pragma once

#include <QGroupBox>
#include <functional>

class QPushButton;

namespace orve::ui {
class BrowseWindow;
}

namespace orve::statement::corrections {

// "Ведомственная структура расходов ": the list of codes, then the re-coding.
void codesClick();
// Its right click and F1 in the list: the expense-code picker (only while a list "pbs" is open).
void codePicker();
// "Ведомственная структура ПБС": the organisations, their administrators into `bsporg1`, then
// into the postings.
void orgsClick();
// Its right click and F1 in the list: the chief-administrator picker.
void chiefPicker();
// "Сверка с платежными документами".
void reconcileClick();

// Runs once each list or picker has opened (tests drive the window from here).
std::function<void(ui::BrowseWindow&)>& listOpened();

class CorrectionsPanel : public QGroupBox {
  Q_OBJECT
 public:
  explicit CorrectionsPanel(QWidget* parent);
  QPushButton* codes() const { return codes_; }
  QPushButton* orgs() const { return orgs_; }
  QPushButton* reconcile() const { return reconcile_; }

 private:
  QPushButton *codes_, *orgs_, *reconcile_;
};

}  // namespace orve::statement::corrections
