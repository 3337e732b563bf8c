// `v_imp` ("Импорт выписки из казначейства "): a treasury register of revenue kept as a
// workbook read document after document into the five-field `q_vipis.dbf` of the workstation
// folder, after which the user may give each document a corrected number.
//
// The sheet holds one document after another. A document begins at the first of rows 1–99
// whose cell in the begin key column contains the begin keyword (any letter case); its number
// is the cell right of it, its date the cell four columns right of it (day, month, year). It
// ends at the first of rows 1–999, counted from the begin row, whose end key column contains
// the end keyword. Column A holds the 20-character revenue codes, column C the amounts. Of the
// chosen description of `xl_set.dbf` only the keywords and their columns count.
//
// Each document's stretch of columns A to C goes to `q_vip<n>.dbf` of the workstation folder
// (n from 1; fields A, B, C; a column of numbers only as N, any other as C as wide as its
// longest text; the files stay), and the rows of it whose code has exactly 20 characters are
// taken from there into `q_vipis.dbf`. The documents are listed in the work table q10 (ndp,
// idp) for the corrections, which go into `idp` of their rows when the browse closes. Nothing
// is written back to the workbook. The path and the description stay in `path_vip.mem`.
//
// The user reaches it from the register import `fot_imp` ("Выписка казначейства"), which the
// statement editor opens for its statements: the rows it leaves are what that caller reads.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/core/value.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/ui/forms.h"

namespace orve::import {

class SheetSession;

// q_vipis.dbf in the form this import writes: idp C(6), ndp C(6), ddp D, kod C(20), sumpl N(16,2).
std::vector<DbfField> qVipisShortFields();
// The work table of the documents: ndp C(6), idp C(6).
std::vector<DbfField> documentFields();

// An amount of column C: a number as it is; a text with a comma and no full stop takes the
// comma for the decimal point, any other loses its blanks and commas; read from its start,
// rounded to two decimals.
Decimal treasuryAmount(const Value& cell);

// Columns A to C of rows `firstRow`..`lastRow` written as a table at `realPath`: row `firstRow`
// gives the field names, the rows after it the records; a column of numbers only (blanks
// allowed) becomes N as wide as they need, any other C as wide as its longest text (1 to 254).
void saveRangeAsTable(const SheetSession& s, int firstRow, int lastRow, const QString& realPath);

class VImp : public ui::Form {
  Q_OBJECT
 public:
  VImp();
  ~VImp() override;

  int nastr_id = 0;

  QLineEdit* path_txt;
  QPushButton *imp_fil, *Command2;
  QComboBox* vid;
  QPushButton *add_but, *edit_but, *del_but;
  QPushButton* obzor_com;
  QLineEdit* obzor_arj_txt;

  // "Импорт".
  void importprog();
  // True once an import has handed its rows over in `q_vipis.dbf`.
  bool imported() const { return imported_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fillList();
  void chooser();
  void chooseFolder();
  void addDescription();
  void editDescription();
  void deleteDescription();
  // Reads the documents; false when the workbook could not be opened.
  bool readDocuments(const QString& path, Decimal& total);
  void review(const Decimal& total);
  void handOver();
  void saveSettings();
  QString memPath() const;
  VarStore mem_;
  bool saved_ = false;
  bool imported_ = false;
};

// Opens `v_imp` modally in the main window; true when it imported (`q_vipis.dbf` written).
// The register import offers it with its button "Выписка казначейства".
bool v_imp();
// Puts the commands "xls_set" (kind, source) and "v_imp" into the shell's registry.
void registerStatementImport();

}  // namespace orve::import
