// The sheet session of the imports: one source workbook opened over the workbook layer and the
// few things the imports do to its active sheet before they read it. Nothing is ever saved back
// to the source file; closing the session drops the workbook.
//
//   open            .xlsx, .xls and HTML tables saved under an .xls name (readWorkbook)
//   unmerge         a merged range keeps its value in the top left cell, the others empty
//   find            part of a cell, letter case ignored, column after column from after A1,
//                   A1 met last
//   delete/insert   whole rows
//   value           the typed value of a cell: empty, number, date (from its number format), text
//
// Column widths and the text format "@" change nothing a reading sees, so the session has no
// calls for them.
#pragma once

#include <QString>

#include "platform/core/value.h"
#include "platform/xlsx/workbook.h"

namespace orve::import {

class SheetSession {
 public:
  // Reads the workbook at the real path `path`; orve::Error when it cannot be opened.
  explicit SheetSession(const QString& path);
  explicit SheetSession(xlsx::Workbook book);

  xlsx::Sheet& sheet();
  const xlsx::Sheet& sheet() const;

  // Unmerges every merged range that meets columns `firstCol`..`lastCol`.
  void unmergeColumns(int firstCol, int lastCol);
  // The row of the first cell that contains `what`, searched as above; 0 when there is none.
  int findRow(const QString& what) const;
  void deleteRows(int at, int count);
  void insertRows(int at, int count);
  Value value(int row, int col) const;
  void setText(int row, int col, const QString& text);
  // The last column that holds anything (0 for an empty sheet).
  int lastColumn() const;

 private:
  xlsx::Workbook book_;
};

// A cell as the import output holds it: blank for an empty cell, a number with two decimals
// right-aligned in 20 characters, a date "dd/mm/yyyy", any other value its text cut to 234
// characters.
QString outputText(const Value& v);

// The row where data begins or ends: with an empty keyword the given row (key column 0) or 0
// (a key column given); otherwise the row of the first cell holding the keyword, 0 when none.
// The key column does not narrow the search.
int findkey(const SheetSession& s, const QString& keyword, int keyColumn, int row);

}  // namespace orve::import
