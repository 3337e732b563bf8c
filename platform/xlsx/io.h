// Reading and writing workbooks in files.
//   .xlsx (Office Open XML): read and written with values, formulas, formats, merges, geometry,
//         view, page setup and pictures;
//   .xls (BIFF, Excel 97-2003): cell values only, read through freexl;
//   HTML tables saved under an .xls name (how a Word document's tables reach the import and how
//         other programs hand out "Excel" files): the cells of every <table>, read by our reader.
// Paths here are real paths of this machine; callers resolve stored paths through orve::paths
// first. Every failure throws orve::Error with a Russian message naming the file.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/xlsx/workbook.h"

namespace orve::xlsx {

// Called now and then during long reads and writes with the work done and the whole.
using Progress = std::function<void(int64_t done, int64_t total)>;

Workbook readXlsx(const QString& path, const Progress& progress = {});
// Writes the workbook as .xlsx (whatever the name's ending). The file is written under a
// temporary name and swapped in when complete. A workbook without sheets gets one empty sheet.
void writeXlsx(const Workbook& book, const QString& path, const Progress& progress = {});

// Cell values of every sheet of a BIFF workbook (numbers, texts, dates); no formats.
Workbook readXls(const QString& path);

// Every <table> of an HTML file, one after another on one sheet: one table row per sheet row,
// one cell per <td>/<th> (colspan and rowspan leave their cells empty and merged). Cell texts
// are kept as they stand (a leading no-break space included); a cell the spreadsheet marks as a
// number (x:num) becomes a number. The code page comes from the file's meta tag, a byte order
// mark, or is windows-1251 when the bytes are not UTF-8.
Workbook readHtml(const QString& path);

enum class FileKind { Unknown, Xlsx, Xls, Html, Docx, Doc, Rtf, Zip };
// What a file holds, by its first bytes (an .xls name may hold HTML, a .doc name RTF).
FileKind sniffFile(const QString& path);

// Reads .xlsx, .xls or HTML by what the file holds.
Workbook readWorkbook(const QString& path, const Progress& progress = {});

}  // namespace orve::xlsx
