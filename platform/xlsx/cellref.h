// Cell addresses of the workbook layer: column letters, A1 references and ranges, and the
// rewriting of references inside formula text when rows or columns move (as a spreadsheet
// adjusts its formulas when rows are inserted or deleted above them).
// Rows and columns are numbered from 1; column 1 is "A", 26 "Z", 27 "AA", 16384 "XFD".
#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace orve::xlsx {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// "A" for 1, "AA" for 27; empty for a number outside 1..16384.
QString columnName(int col);
// 1 for "A" (any case), 0 for anything that is not one to three letters within the limit.
int columnNumber(QStringView letters);

struct CellRef {
  int row = 0;
  int col = 0;
  bool valid() const { return row >= 1 && row <= kMaxRows && col >= 1 && col <= kMaxColumns; }
  QString toString() const { return columnName(col) + QString::number(row); }
  // "B7" or "$B$7"; nullopt for anything else.
  static std::optional<CellRef> parse(QStringView text);
  friend bool operator==(const CellRef&, const CellRef&) = default;
};

struct Range {
  CellRef first;
  CellRef last;
  Range() = default;
  Range(CellRef a, CellRef b);  // normalises so that first is top left
  Range(int r1, int c1, int r2, int c2) : Range(CellRef{r1, c1}, CellRef{r2, c2}) {}
  bool contains(int row, int col) const {
    return row >= first.row && row <= last.row && col >= first.col && col <= last.col;
  }
  bool intersects(const Range& o) const;
  int rows() const { return last.row - first.row + 1; }
  int columns() const { return last.col - first.col + 1; }
  // "A1:C3"; a single cell is written "A1".
  QString toString() const;
  // "A1:C3", "A1" (a one-cell range), "$A$1:$C$3".
  static std::optional<Range> parse(QStringView text);
  friend bool operator==(const Range&, const Range&) = default;
};

// One end of a reference found in a formula, with its absolute marks.
struct RefEnd {
  int row = 0;  // 0 for a whole-column reference ("A:A")
  int col = 0;  // 0 for a whole-row reference ("3:3")
  bool absRow = false;
  bool absCol = false;
};

// Called for every reference of a formula: `sheet` is the sheet named in front of it (empty for
// an unqualified reference), `b` is the second end of a range or null. Return false to turn the
// reference into "#REF!".
using RefVisitor = std::function<bool(const QString& sheet, RefEnd& a, RefEnd* b)>;

// Rewrites every cell and range reference of `formula` (text without the leading "="); string
// literals, function names and defined names are left as they are.
QString rewriteRefs(const QString& formula, const RefVisitor& visit);

// How a formula's references change when rows (or columns) of one sheet move.
// count > 0: `count` rows inserted before row `at`; count < 0: rows at .. at-count-1 deleted.
struct Shift {
  bool rows = true;
  int at = 1;
  int count = 0;
};
// Applies a shift to references of the shifted sheet: `ownSheet` tells whether unqualified
// references belong to it; `sheetName` is its name for qualified ones.
QString shiftFormula(const QString& formula, const Shift& shift, bool ownSheet, const QString& sheetName);
// Moves the relative parts of every reference by the given offsets (a copied formula).
QString offsetFormula(const QString& formula, int dRow, int dCol);

// Shifts one range as the cells move; nullopt when the whole range is deleted.
std::optional<Range> shiftRange(const Range& r, const Shift& shift);
// Shifts one row (or column) number; 0 when it is deleted.
int shiftIndex(int index, const Shift& shift);

}  // namespace orve::xlsx
