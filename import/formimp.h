// The import base form `formimp`: the user names a source workbook, chooses a stored layout
// description of xl_set.dbf and presses "Импорт"; the stretch of the active sheet between the
// description's begin and end becomes `<outalias>.dbf` of the workstation folder (100 text
// columns n1..n100, record 1 the header row "n1".."n81"), and the form closes. The path, the
// description and the file-type filter are kept per caller in `<memalias>.mem`.
//
// Derived forms replace `headfootvar`, `importprog` or `importproc`, hide controls and offer
// the file-type positions 4 and 5; the rest behaves as here. `for_imp` is the plain instance.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <memory>
#include <optional>

#include "import/layouts.h"
#include "import/sheet.h"
#include "platform/ui/forms.h"

namespace orve::import {

// The output table's layout: n1..n100, each C(234).
std::vector<DbfField> outputFields();

// Which descriptions a file-type position lists and what the chooser offers: 1 "Word",
// 2 "Excel", 3 "Криста", 4 and 5 of derived forms, 0 none.
bool listedAt(int position, const QString& tipf, const QString& kodf);
QString maskAt(int position);

class FormImp : public ui::Form {
  Q_OBJECT
 public:
  FormImp(const QString& name, const QString& caption, const QString& memalias, const QString& outalias,
          const QString& pathtype = QString());
  ~FormImp() override;

  int nastr_id = 0;
  QString pathtype;
  QString memalias;
  QString outalias;

  QLineEdit* path_txt;
  QPushButton* imp_fil;
  QPushButton* Command2;
  QComboBox* vid;
  QPushButton *add_but, *edit_but, *del_but;
  QComboBox* Combo1;
  QPushButton* obzor_com;
  QLineEdit* obzor_arj_txt;

  // The begin and end rows of the chosen description for this run (set by importprog).
  int begRow = 0, endRow = 0;

  // The whole import of the file in `path_txt` under the description `nastr_id`: the sheet read
  // into the output table (readSheet), then the form closes.
  virtual void importprog();
  // The base reader: the file in `path_txt` read under the description `nastr_id` into the
  // output table, calling headfootvar. False when it stopped early (the chooser opened, the
  // workbook could not be opened or written out); the form stays open either way.
  bool readSheet();
  // The sheet of the workbook at the real path `path` read under the description `use` (its
  // begin and end, `rrasd` from its section): unmerged, then importproc. False after its
  // message when the workbook cannot be opened or the output table not written.
  bool readSheetAt(const QString& path, const Description& use);
  // Reshapes the open sheet and writes the output table.
  virtual void importproc(const QString& begKey, int begCol, const QString& endKey, int endCol);
  // Called once the begin row is known, before any row is removed; nothing in the base.
  virtual void headfootvar(int beginRow, int beginKeyColumn);
  int findkey(const QString& keyword, int keyColumn, int row) const;

  // The sheet of the running import (null outside one).
  SheetSession* session() { return session_.get(); }
  // The real path of the output table.
  QString outputPath() const;
  QString memPath() const;

 protected:
  // Finishes the opening; a derived form calls it from its own constructor after it has set
  // what the opening depends on (offerPositions, the initial position).
  void init();
  // Adds file-type positions after "Криста" (4, 5).
  void offerPositions(const QStringList& entries);
  int initialPosition = 0;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Lists the descriptions the file-type position lets through, the chosen one current.
  void fillList();
  // Saves the form's choices once, when it finishes or goes; a derived form with a settings
  // file of its own replaces saveSettings and calls destroy() from its own destructor.
  void destroy();
  virtual void saveSettings();
  QString setPath() const;
  int position() const { return Combo1->currentIndex() + 1; }
  // "Обзор": the file (or folder) chooser; a choice replaces the path box.
  void chooser();

 private:
  void chooseFolder();
  void applyPosition(int position);
  void entryChosen(int index);
  void listLeft();
  void clearEntry();
  void addDescription();
  void editDescription();
  void deleteDescription();
  void openDescriptions();
  void addRasdel();

  std::unique_ptr<SheetSession> session_;
  QStandardItemModel* listModel_;
  bool destroyed_ = false;
};

// `for_imp` ("Импорт данных из таблиц Excel"), which reads the report workbooks of lower
// budgets; its button "Параметры отчетов" opens the report-file layouts `xls_set` (the first
// kind and source; the editor's lists choose others).
class ForImp : public FormImp {
  Q_OBJECT
 public:
  ForImp(const QString& memalias, const QString& outalias);
  QPushButton* xls_set_but;
};

// Opens `for_imp` modally in the main window.
void for_imp(const QString& memalias, const QString& outalias);

}  // namespace orve::import
