// The access form's window (see fadm.h): a modeless window of three pages in the frame
// pageframe1: Page1 "Текущий сеанс" with the grid grid1 over current.dbf, Page2 "Регистрация"
// with the grid grid2 over registr.dbf and the buttons Bcsave (edit mode) and Bcsortaz (sort by
// the recorded column), Page3 "Отправка сообщений" with the edit box MessWin and the button
// SentMess. The grids stand in for the system's one-column grid class `browgrid`: the browse
// view of the desktop kit with the columns of accessColumns().
#pragma once

#include <QPointer>
#include <memory>

#include "platform/dbf/dbf.h"
#include "platform/ui/forms.h"
#include "workstation/fadm.h"

class QPlainTextEdit;
class QTabWidget;

namespace orve::shell {
class bccommandbutton;
}
namespace orve::ui {
class BrowseModel;
class BrowseView;
}  // namespace orve::ui

namespace orve::workstation {

class FadmForm;
FadmForm* openAccessForm(QWidget* parent);

class FadmForm : public ui::Form {
  Q_OBJECT
 public:
  explicit FadmForm(QWidget* parent = nullptr);
  ~FadmForm() override;

  AccessAdmin& logic() { return logic_; }
  // The page shown (1..3) and choosing one, as a click on its tab does.
  int page() const { return page_; }
  void choosePage(int page);
  ui::BrowseModel* sessionsModel() const { return sessions_.get(); }
  ui::BrowseModel* journalModel() const { return journal_.get(); }
  // A click on a column header of the grid of the page shown.
  void headerClicked(int column);
  // The closing steps, then the window goes.
  void closeForm();

  // The one open access form, or nullptr.
  static FadmForm* openForm();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void setUpSessions();
  void setUpJournal();
  void unbind();
  void showEditMode();
  void applyOrder(ui::BrowseModel* model, AccessPage page, const std::optional<std::vector<uint32_t>>& order);

  AccessAdmin logic_;
  QTabWidget* pages_ = nullptr;
  ui::BrowseView* grid1_ = nullptr;
  ui::BrowseView* grid2_ = nullptr;
  shell::bccommandbutton* bcsave_ = nullptr;
  shell::bccommandbutton* bcsortaz_ = nullptr;
  QPlainTextEdit* messWin_ = nullptr;
  QPushButton* sentMess_ = nullptr;
  std::unique_ptr<DbfTable> currentTable_, registrTable_;
  std::unique_ptr<ui::BrowseModel> sessions_, journal_;
  std::map<QString, QString> sessionCodes_;  // the journal's codes the sessions page shows
  int page_ = 0;
  bool closed_ = false;
  bool owned_ = false;  // made by openAccessForm: it deletes itself once closed
  friend FadmForm* openAccessForm(QWidget* parent);
};

// Opens the access form, or brings the open one to the front (`parent`: the main window).
FadmForm* openAccessForm(QWidget* parent = nullptr);
// Closes the open access form with its closing steps (the database choice does so first).
void closeAccessForm();

// The settings form keeps and gives back `blokirovka` as the access form does; when one of the
// two opens or closes while the other is open, the last to close would give back the value the
// other had set, and the menu would stay locked or come free too early. Made before the
// settings form opens and destroyed after it has closed, this sets both right.
class KeepAccessBlock {
 public:
  KeepAccessBlock();
  ~KeepAccessBlock();
  KeepAccessBlock(const KeepAccessBlock&) = delete;
  KeepAccessBlock& operator=(const KeepAccessBlock&) = delete;

 private:
  bool wasOpen_;
  int outer_;
};

}  // namespace orve::workstation
