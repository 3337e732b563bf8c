// The 1C import form `fimp_1c` ("Импорт выписки банка. Формат 1С. ($)"): a bank statement in
// the 1C exchange format read into the document list `q50`, corrected with the classifier
// pickers, documents dropped, and the list saved as postings of the statement open in the
// editor (`rdv`, `rchet`, `rnbank`).
//
// Entry: the caller makes `q50` (q50Fields) and the line table `qimp.dbf` (qimpFields) empty
// in the workstation folder, opens both exclusively, sets `vixod` 0 and runs the form modally
// (fimp_1c() does so over the two files). The form returns nothing: after the save `vixod` is
// 100 and the rows stand in `q50`; any other ending (the exit button, Esc, the close box)
// leaves `vixod` as it was. The exit button and Esc ask first when the list holds rows; the
// save does nothing while no file has been read, so a refused file never empties a statement.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <functional>
#include <memory>
#include <optional>

#include "platform/dbf/dbf.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "shell/browsekit.h"
#include "stmtimport/reader1c.h"
#include "stmtimport/rules1c.h"

namespace orve::stmtimport {

inline constexpr const char* kFormName = "fimp_1c";
inline constexpr const char* kFormCaption = "Импорт выписки банка. Формат 1С. ($)";
inline constexpr const char* kNoColumn = "Не выбрана колонка.";
inline constexpr const char* kMemFile = "fimp_1c.mem";
inline constexpr const char* kMemPattern = "s_fimp_1c_*";
inline constexpr const char* kLeaveQuestion = "Выйти без записи? Прочитанные документы не будут перенесены в выписку.";
inline constexpr const char* kLeaveTitle = "Выход";

// One reading of a file into the list (the file button), apart from the window.
struct ReadRun {
  DbfTable& q50;
  DbfTable& qimp;
  Target target;
  bool viewLines = false;     // "Просмотр текстового файла."
  QString folder;             // real folder the dialog starts in (empty: the dialog's own)
  const Candidates& candidates;
  const std::vector<Correspondence>& correspondences;
  std::function<void(const QString& title)> showLines;  // the line table in a browse
};
struct ReadOutcome {
  bool listChanged = false;  // the list was emptied or filled
  QString protocol;          // the new protocol (with listChanged)
};
ReadOutcome readFile(ReadRun& run);

// The list's columns: header and field, in the order shown.
struct ListColumn {
  const char* header;
  const char* field;
  bool typing;
  enum Pick { None, Account, Code, Correspondence, Lines } pick;
};
const std::vector<ListColumn>& listColumns();

class Fimp1c : public ui::Form {
  Q_OBJECT
 public:
  // `q50` and `qimp` are the caller's, open exclusively; they must outlive the form.
  Fimp1c(DbfTable& q50, DbfTable& qimp, QWidget* parent = nullptr);
  ~Fimp1c() override;

  QPushButton *Bcfile, *Bcobzor, *Bcsortaz, *Bcsortza, *Bcfilt, *Bcexl, *Bcsave, *Bcdel, *Bcdeleted, *Bcsoxr, *Bcpovorot;
  QPushButton* Bcexit;  // leaves without saving (as Esc does)
  QLabel* Caption;
  QLineEdit* Txtpath;
  QCheckBox *Check1, *Check2, *Check3;
  QPlainTextEdit* Edit1;  // the protocol
  QListWidget* List1;     // the lines of one document
  ui::BrowseView* grid1;
  QWidget* record;        // the record view

  ui::BrowseModel* model() const { return model_.get(); }
  QString protocol() const { return pprot_; }
  QString folder() const { return folder_; }  // folder of text files (real path), empty: none
  // The active column (-1: none) and the row of the list shown first.
  int activeColumn() const { return active_; }
  // The settings file in the workstation folder (real path).
  QString memPath() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void buildModel();
  void readClick();
  void folderClick();
  void sortClick(bool ascending);
  void filterClick();
  void excelClick();
  void saveClick();
  void exitClick();
  void escape();
  void deleteClick();
  void deletedSwitch();
  void settingsSave();
  void settingsDelete();
  void viewSwitch();
  void optionRefine(bool on);
  void optionExclude(bool on);
  void pick(int column);
  void toggleLines();
  void refreshRecord();
  void refilter();
  void applySettings();
  void refreshButtons();
  int currentRow() const;
  void goFirst(int recno = 0);

  DbfTable& q50_;
  DbfTable& qimp_;
  std::unique_ptr<ui::BrowseModel> model_;
  Candidates candidates_;
  std::vector<Correspondence> correspondences_;
  QString pprot_;
  QString folder_;
  bool showDeleted_ = false;
  int active_ = -1;
  int sorted_ = -1;
  bool ascending_ = true;
  std::optional<std::vector<uint32_t>> order_;
  shell::TableFilter filter_;
  QStackedWidget* stack_;
  int recordRow_ = 0;
  std::vector<QLineEdit*> recordFields_;
  bool reacting_ = true;
};

// Runs the form modally over `q50.dbf` and `qimp.dbf` of the workstation folder.
void fimp_1c();
// Makes both tables anew and empty in the workstation folder (what the statement's hand-over
// does before it runs the form).
void prepareTables(int rasdWidth);

}  // namespace orve::stmtimport
