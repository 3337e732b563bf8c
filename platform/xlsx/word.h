// The tables of Word documents, for the imports: .docx and .rtf are read by our own readers; an
// old binary .doc is first converted to .docx by LibreOffice in headless mode when it is
// installed, otherwise refused with a message. A document is its tables in document order,
// each a list of rows, each row its cells as Word counts them: a cell merged across columns is
// one cell (so that row has fewer cells than its neighbours); a cell continuing a vertical merge
// is there, empty, marked as such. A row that skips grid columns before its first cell or after
// its last (w:gridBefore, w:gridAfter; in RTF the width before the first cell and \trwWidthA)
// has an empty cell for each of them, so that its cells stand under those of the other rows.
//
// Cell text is what Word gives for a cell without its end-of-cell mark: paragraphs separated by
// "\r", tabs as "\t", manual line breaks as "\n".
#pragma once

#include <QString>
#include <vector>

#include "platform/xlsx/workbook.h"

namespace orve::word {

struct DocCell {
  QString text;
  int gridSpan = 1;             // columns of the table grid this cell covers
  bool mergedFromAbove = false; // continues a vertically merged cell
};

struct DocRow {
  std::vector<DocCell> cells;
};

struct DocTable {
  std::vector<DocRow> rows;
  int rowCount() const { return int(rows.size()); }
  // The most cells any row has.
  int columnCount() const;
  // Cell (row, col), both from 1; null when the row has no such cell.
  const DocCell* cell(int row, int col) const;
};

struct Document {
  std::vector<DocTable> tables;
};

Document readDocx(const QString& path);
Document readRtf(const QString& path);
// Reads .docx, .rtf or .doc by what the file holds (an RTF file named .doc reads as RTF).
// Throws orve::Error with a Russian message naming the file.
Document readDocument(const QString& path);

// The program used to convert .doc files: "soffice" from the PATH unless set.
void setOfficeProgram(const QString& program);
QString officeProgram();
// Converts a binary .doc into a .docx in `outDir` and returns its path. Throws orve::Error when
// LibreOffice is not installed or the conversion fails.
QString convertDocToDocx(const QString& path, const QString& outDir);

// Every table of the document on one sheet, one after another without a row between them: one
// table row per sheet row, cell k of a row in column k; texts as read.
xlsx::Workbook tablesToWorkbook(const Document& doc);

}  // namespace orve::word
