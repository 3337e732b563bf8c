/*
 * Keeps one workbook in memory and does all its work on the active sheet. Both constructors leave
 * at least one sheet, and sheet() limits the active index to those present. Deleting or inserting
 * rows shifts what value() and findRow() see afterwards, so row numbers found earlier may no
 * longer hold.
 */
#include "import/sheet.h"

#include <algorithm>

#include "platform/xlsx/io.h"

namespace orve::import {

SheetSession::SheetSession(const QString& path) : book_(xlsx::readWorkbook(path)) {
  // std::clamp in sheet() needs an upper bound of at least 1.
  if (book_.sheetCount() == 0) book_.addSheet();
}

SheetSession::SheetSession(xlsx::Workbook book) : book_(std::move(book)) {
  if (book_.sheetCount() == 0) book_.addSheet();
}

xlsx::Sheet& SheetSession::sheet() {
  return book_.sheet(std::clamp(book_.activeSheet(), 1, book_.sheetCount()));
}

const xlsx::Sheet& SheetSession::sheet() const {
  return book_.sheet(std::clamp(book_.activeSheet(), 1, book_.sheetCount()));
}

void SheetSession::unmergeColumns(int firstCol, int lastCol) {
  xlsx::Sheet& s = sheet();
  // A copy, so that unmerging inside the loop cannot disturb the iteration.
  const std::vector<xlsx::Range> merges = s.merges();
  for (const xlsx::Range& r : merges) {
    // One shared column is enough: for columns 4 to 6, a merge over columns 2 to 4 is undone
    // whole.
    if (r.last.col < firstCol || r.first.col > lastCol) continue;
    s.unmerge(r);
    for (int row = r.first.row; row <= r.last.row; ++row)
      for (int col = r.first.col; col <= r.last.col; ++col)
        if ((row != r.first.row || col != r.first.col) && s.cell(row, col)) s.clearContents(row, col);
  }
}

int SheetSession::findRow(const QString& what) const {
  xlsx::FindOptions o;
  o.inFormulas = false;
  o.wholeCell = false;
  o.byRows = false;
  o.matchCase = false;
  o.after = {1, 1};
  const auto at = sheet().find(what, o);
  return at ? at->row : 0;
}

void SheetSession::deleteRows(int at, int count) {
  if (count > 0) sheet().deleteRows(at, count);
}

void SheetSession::insertRows(int at, int count) {
  if (count > 0) sheet().insertRows(at, count, 0);
}

Value SheetSession::value(int row, int col) const {
  const xlsx::Sheet& s = sheet();
  const QString error = s.error(row, col);
  // An error wins over the value: its text is returned as the cell's content.
  return error.isEmpty() ? s.value(row, col) : Value(error);
}

void SheetSession::setText(int row, int col, const QString& text) { sheet().setValue(row, col, text); }

int SheetSession::lastColumn() const { return sheet().lastUsedCell().col; }

QString outputText(const Value& v) {
  switch (v.type()) {
    case ValueType::Null:
      return QString();
    case ValueType::Number:
      // 12.5 becomes 15 blanks and "12.50"; rightJustified() does not cut, so a longer number
      // keeps all its digits.
      return v.number().toString(2).rightJustified(20, QLatin1Char(' '));
    case ValueType::Date:
      return v.date().isValid() ? v.date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    case ValueType::DateTime:
      return v.dateTime().isValid() ? v.dateTime().date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    default:
      return v.text().left(234);
  }
}

int findkey(const SheetSession& s, const QString& keyword, int keyColumn, int row) {
  if (keyword.isEmpty()) return keyColumn == 0 ? row : 0;
  return s.findRow(keyword);
}

}  // namespace orve::import
