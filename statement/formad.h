// The operational-documents form `formad`: the window in which a day's statement of one budget
// account is opened, edited and stored. This is its frame: the header (account name box,
// statement date, memorial-order number, budget account) and the page frame; the rules behind
// them are in editor.h.
#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QDateEdit>
#include <QLineEdit>
#include <QTabWidget>

#include <functional>
#include <memory>

#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "shell/browsekit.h"
#include "statement/grid.h"
#include "statement/pages.h"
#include "statement/store.h"

namespace orve::shell {
class formgrid;
}

namespace orve::statement {

class SettingsPanel;
class TemplatePanel;
class PayersPanel;
class PayDocsPage;

class Formad;

// The reports panel of the document-form statements, which their subsystem hangs on the form:
// `mount` builds it on the form, `refresh` runs at every refresh of the form.
struct ReportsPanelHook {
  std::function<QWidget*(Formad&)> mount;
  std::function<void(QWidget*)> refresh;
};
inline ReportsPanelHook reportsPanel;

class Formad : public ui::Form {
  Q_OBJECT
 public:
  Formad();
  // Fills the header from the working state that start() set.
  void fill();
  // Leaving the date field with `entered`: false when it was refused (the focus stays).
  bool leaveDate(const QDate& entered);
  // Entering the date field: the calendar window's date, the calendar closed, the weekday shown.
  void enterDate();
  // Emptying the date (double click): the field turns cyan.
  void clearDate();
  // "Бюджетные счёта": the account chosen in the classifier of budget accounts (Ctrl+W).
  void pickAccount();
  // Choosing row `index` of the account field; -1 clears the account.
  void chooseAccount(int index);
  // White for today, cyan otherwise.
  static QColor dateColor(const QDate& rdv);

  // "Обработка выписки": the opening, then the grid and the editing state. True when opened.
  bool obrvypClick();
  // `Bcsave` of the payment-documents page with "Платёжные документы": the posted orders into
  // a new working copy, then the opening takes it over. True when the statement opened.
  bool saveDocuments();
  // "Выписки" of the payment-documents page: the register import form, then the register's
  // rows of its kind into a new working copy, which the opening takes over when rows were built.
  // True when the statement opened.
  bool importRegister();
  // The third open option: the transfer from the parent database into a new working copy,
  // which the opening takes over. True when the statement opened.
  bool transferClick();
  // `Bcsave` of the payment-documents page with "Ассигнования" or "Лимиты БО" (`right`: its
  // right click): the plan documents of the period into a new working copy, which the opening
  // takes over. True when the statement opened.
  bool saveAssignments(bool right);
  // `Refresh` of the open options.
  void refreshOptions();
  // Activation of page `page` (1-6) as the page frame does it.
  void activatePage(int page);
  // The editing state: a statement is open in the grid.
  bool editing() const { return editing_; }
  shell::formgrid* grid1() const { return grid_; }
  QTabWidget* pageFrame() const { return pages_; }
  // The columns the grid shows, in display order (Column numbers).
  std::vector<int> shownColumns() const;
  // After a move to `column` of the current row (free entry, name boxes).
  void afterMove(int previousColumn);
  // Entering the grid: the working copy current, the keys bound, the closed-date rule.
  void enterGrid();
  // A button of the command row `Commandgroup1` (Command1 to Command15).
  QPushButton* command(int n) const;
  // What a press of Command<n> runs; until a part hangs its press on, the button says it is
  // not connected (Command1 leaves the statement for the choice state, Command3 adds a row).
  void setCommand(int n, std::function<void()> press);
  // "Запись в архив" (Command10): the store, then the grid shows the outcome (the offending
  // row of a failed check, else the first row).
  StoreResult storeClick();
  // Back to the choice state with the working copy left in the workstation folder (offered
  // at the next opening) and the journal row left open for this workstation.
  void leaveStatement();
  // "Выход" (Command1): asks about unsaved changes, releases the journal row, discards the
  // working copy and returns to the choice state. False when the user went back to the
  // statement. `askAnyway`: the question is asked even with equal sums (a failed store).
  bool closeStatement(bool askAnyway = false);
  // "F12" (Command2): the current column's group into or out of the carry list.
  void carryColumn(bool fromKey);
  // "Добавить строку" (Command3).
  void addRow();
  // Command4: the move or deletion (left button) and the copy (right button) of documents,
  // each in two presses.
  void moveDocuments();
  void copyDocuments();
  // Command5 / Command6: the active column becomes the order (ascending / descending), or a
  // sort in force is cancelled; the right button cancels it.
  void sortClick(bool descending);
  void cancelSort();
  // Command7 (Alt+F1): the filter form on the active column, the filter in force kept; the
  // right button cancels the column filter (the page's rows stay).
  void filterClick();
  void cancelFilter();
  // "Расчёт суммы" (Command8, Alt+S): the sums of the rows the grid shows.
  void sumsClick();
  // Command11: the main grid's layout saved for the current page, or (right button) erased.
  void saveLayoutClick();
  void eraseLayoutClick();
  // "Печать выписки" (Command9): the register `reestr` of the working copy through the print
  // button; the table current before is current again.
  void printClick();
  // "exl" (Command13): the report generator on the working copy.
  void excelClick();
  // The header of every column whose field is carried is underlined.
  void markCarried();
  ui::OptionGroup* sideOption() const { return side_; }
  // "Выбор из классификатора" (Command14; F1 and a double click in the grid): the picker of the
  // current column on the current line.
  void pickClick();
  // A button of "Классификаторы" (`Opkl`, 1-9): the picker on the current line while a
  // statement is open, else the classifier to look at.
  void opklClick(int n);
  ui::OptionGroup* classifierButtons() const { return opkl_; }
  // Ctrl+T and a click on the row's deletion mark: the line is marked deleted, or recalled when
  // it is marked (not in a statement closed for changes); -1: the current line.
  void markLine(int row = -1);
  // "Удалить все записи/отменить удаление" (Command15) and its enabling.
  void deleteAllClick();
  void refreshDeleteAll();
  // The page "Платёжные документы" (`Page5`), shown while that page is active.
  PayDocsPage* paymentsPage() const { return paydocs_; }
  // `Cont1`, shown while the page "Сервис" is active.
  SettingsPanel* settingsPanel() const { return settings_; }
  // The input templates (`Optiongroup3`, `tree`, `Bcclea`, `Bctree`) and Command12.
  TemplatePanel* templates() const { return templates_; }
  // The contracts and payers panel `Cont2` with its switch `dog_pl` and the bar `X_`.
  PayersPanel* payersPanel() const { return payers_; }
  // The plain table view of the working copy (Ctrl+Q, then a right click on the header of
  // column 1): every field, writable only for the administrator and never for a statement
  // closed for changes.
  bool plainViewReadOnly() const;
  void plainView();
  // The application window's close handler while the form stands: it refuses while a
  // statement is open, else asks `before`.
  std::function<bool()> closeGuard(std::function<bool()> before);
  ui::KeyBindings& gridKeys() { return *gridKeys_; }

  QLineEdit* text1() const { return text1_; }
  QLineEdit* dateField() const { return date_; }
  QLineEdit* orderField() const { return nord_; }
  QComboBox* accountField() const { return account_; }
  // `Optiongroup1` and its buttons in order ("Обработка выписки", "Архив данных", "Перенос ПостВыб").
  ui::OptionGroup* openOptionGroup() const { return options_; }
  QPushButton* accountButton() const { return bccomch_; }
  // "Архив данных" (the right click: the parent's receipts and disposals).
  void archiveClick(bool right);
  // `Opdok`, the document registers: 1 "Выбор за дату", 2 "за период".
  ui::OptionGroup* registerGroup() const { return opdok_; }
  void registerClick(int n);
  // The name lines Tex1, Tex2, Tex4, Tex12, Tex13, Tex14.
  QLineEdit* nameBox(const QString& name) const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void paintDate();
  void setUpGrid();
  void enterEditing();
  void showColumns(const std::vector<int>& order, const std::map<int, int>& widths);
  const GridColumn* columnAt(int logical) const;
  // The widths that fit each column's header words, a value of its field's full width and the
  // widest value of the statement's rows; a column without a saved width takes it.
  void fitColumns();
  std::vector<int> fitted_;
  // The name lines for `row` on `side`; `field` is the column's (empty: one without a side).
  void showNames(const DbfRecord& row, Side side, const QString& field);
  void clearNames();
  uint32_t namesRecno_ = 0;  // the record the name lines show
  QLineEdit* text1_;
  QLineEdit* date_;
  QLineEdit* nord_;
  QComboBox* account_;
  QTabWidget* pages_;
  QWidget* corrections_ = nullptr;  // "Корректировка архива данных" of the page "Сервис"
  ui::OptionGroup* options_;
  ui::OptionGroup* opdok_ = nullptr;
  QPushButton* bccomch_;
  QList<QLineEdit*> names_;
  shell::formgrid* grid_ = nullptr;
  QWidget* commands_ = nullptr;
  std::vector<QPushButton*> buttons_;
  std::vector<std::function<void()>> presses_;
  ui::OptionGroup* side_ = nullptr;
  ui::OptionGroup* view_ = nullptr;
  ui::OptionGroup* opkl_ = nullptr;
  // Builds "Классификаторы" and hangs the pickers on Command14 and Command15.
  QWidget* setUpPickers();
  // After a pick: the grid shows the line again with the focus, the carry list and keys back.
  void afterPick(uint32_t recno, int column);
  ui::KeyBindings* gridKeys_ = nullptr;
  QPushButton* exit_ = nullptr;
  QPushButton* mbt_ = nullptr;
  QWidget* reports_ = nullptr;  // the reports panel, when its subsystem hung one on
  SettingsPanel* settings_ = nullptr;
  PayDocsPage* paydocs_ = nullptr;
  friend class TemplatePanel;
  TemplatePanel* templates_ = nullptr;
  friend class PayersPanel;
  PayersPanel* payers_ = nullptr;
  // The panel grid the grid commands act on (1 contracts, 2 payers), 0 for the main grid.
  int panelGrid() const;
  // "Запись в архив" enabled unless the statement is closed by its age.
  void enableStore();
  std::unique_ptr<ui::BrowseModel> model_;
  std::vector<GridColumn> columns_;
  std::vector<int> present_;
  RowClassifiers rel_;
  QSet<int> readded_;
  bool editing_ = false;
  bool closed_ = false;
  bool shown_ = false;
  void documentsPress(int kind);  // 1 a move, 2 a copy
  bool documentsSecond(int kind);
  bool sorted_ = false;
  // The first column whose header is not neutral gets its resting colour back.
  void restHeader();
  void documentsBack();
  // The grid's rows: the page's filter (pages 2-4) and the column filter over it.
  std::function<bool(const DbfRecord&)> pageFilter_;
  shell::TableFilter colFilter_;
  void refilterGrid();
  // A page's filter in force; the column filter goes.
  void setPageFilter(std::function<bool(const DbfRecord&)> page);
  // The first filtered header gets its resting colour back.
  void restFiltered();
};

// The menu's command: start, the form as a working area of the main window, close.
void formad();

}  // namespace orve::statement
