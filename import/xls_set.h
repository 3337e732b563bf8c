// The layouts of the report files lower budgets send, by kind of report, source program and
// sheet: where the data begins and ends on the sheet (a row number or a keyword in a column)
// and, for one kind of report, where the four parts of the expense code stand. Three free tables
// of the database's `nvers` folder, shared by every workstation:
//
//   vid.dbf    kinds of report:     ident N(4), vid C(50)   (made with 1 "Форма 1мм", 2 "Квартальный отчет")
//   ist.dbf    source programs:     ident N(4), ist C(50)   (made with 1 "1с", 2 "Парус")
//   x_set.dbf  layouts, 17 fields:  vid_otch, ist_otch, nl, the six begin and end values, the
//              eight positions ppp, fkr, kccr, kvr ("Номер столбца") and ppp1 … kvr1 ("Номер
//              строки"); made with four empty layouts of sheet 1 (kinds 1, 2 × sources 1, 2)
//
// The editor `xls_set` upgrades an older nine-field x_set.dbf and takes in an `x_setv.dbf` left
// beside it (see prepareReportLayouts); every rewrite is a new file swapped in under an
// exclusive hold of the old one, and x_setv.dbf goes only once the new x_set.dbf is in place.
// A layout row is found and written (or appended) under the table's file lock, so two
// workstations storing the same layout at once leave one row.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <array>
#include <optional>
#include <vector>

#include "import/editors.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/forms.h"

namespace orve::import {

std::vector<DbfField> vidFields();   // ident N(4), vid C(50)
std::vector<DbfField> istFields();   // ident N(4), ist C(50)
std::vector<DbfField> xSetFields();  // the seventeen, in order

// The names of the eight position fields, in the order of xSetFields.
const std::array<const char*, 8>& positionFields();

struct ReportLayout {
  int vid = 0, ist = 0, nl = 1;
  int begPos = 0, begCol = 0;
  QString begKey;
  int endPos = 0, endCol = 0;
  QString endKey;
  std::array<int, 8> pos{};  // ppp, fkr, kccr, kvr, ppp1, fkr1, kccr1, kvr1
};

// An entry of vid.dbf or ist.dbf.
struct ReportEntry {
  int ident = 0;
  QString name;
};

// Opening of the editor: the three tables made when missing, a nine-field x_set.dbf rebuilt
// with the seventeen (rows kept by field name, positions 0), and, while every position of every
// row is 0, an x_setv.dbf beside it merged in: one row per kind, source and sheet in ascending
// order, each number x_set.dbf's when it is not 0, else x_setv.dbf's, the keywords of the last
// row (x_set.dbf's where it has the row); x_setv.dbf is erased once the new x_set.dbf is in
// place. A table another workstation holds is left as it is with a message, and done at a later
// opening.
void prepareReportLayouts();

// The undeleted layout of a kind, source and sheet; nullopt when there is none.
std::optional<ReportLayout> readReportLayout(int vid, int ist, int nl);
// Replaces the six begin and end values and the eight positions of the layout of l's kind,
// source and sheet, or appends a row for it.
void storeReportLayout(const ReportLayout& l);

// The undeleted entries of "vid" or "ist" in stored order.
std::vector<ReportEntry> reportEntries(const QString& table);
// `add_edit`'s "Записать": the entry numbered `ident` gets `name` (cut to 50), or is appended
// when there is none; `adding` always appends, under a number no other entry has (`ident`
// unless another workstation took it meanwhile). Returns the number written.
int storeReportEntry(const QString& table, int ident, const QString& name, bool adding = false);
// Marks the entry numbered `ident` deleted.
void deleteReportEntry(const QString& table, int ident);

// `xls_set` ("Параметры файла excel").
class XlsSet : public ui::Form {
  Q_OBJECT
 public:
  XlsSet(int kind, int source);

  QComboBox *vid, *ist;
  QLineEdit *vid_n, *ist_n;
  QSpinBox* nl;
  EndControls *beg, *end;
  std::array<QSpinBox*, 8> positions{};
  QPushButton *edit_vid, *edit_ist, *add_vid, *add_ist, *del_vid, *del_ist;

  int kind() const;
  int source() const;

 private:
  void fillEntries(QComboBox* box, const QString& table, int ident);
  void kindChosen();
  void sourceChosen();
  void load();
  void apply();
  void correct(const QString& table);
  void add(const QString& table);
  void remove(const QString& table);
  bool filling_ = false;
};

// `add_edit` ("Новая форма отчета") over "vid" or "ist": 0 adds an entry, another number renames it.
class AddEdit : public ui::Form {
  Q_OBJECT
 public:
  AddEdit(const QString& table, int number);
  QLineEdit *ident, *name;

 private:
  QString table_;
  bool adding_;
};

// Modal runs in the main window.
void xls_set(int kind, int source);
void add_edit(const QString& table, int number);

}  // namespace orve::import
