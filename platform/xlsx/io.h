// Reading and writing workbooks in files.
//   .xlsx (Office Open XML): read and written with values, formulas, formats, merges, geometry,
//         view, page setup and pictures;
//   .xls (BIFF, Excel 5 to 2003): converted by LibreOffice and read as .xlsx, or values only
//         through freexl in a child process where there is no LibreOffice;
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

// What one read of a workbook or document may take, so that a small hostile file cannot
// exhaust the memory or the time of the workstation. A file over a cap is refused with
// "Книга слишком велика: …" ("Документ слишком велик: …" for Word documents).
struct ReadLimits {
  int64_t inflatedBytes = int64_t(1) << 30;  // every part of the package unpacked, together
  int64_t treePartBytes = int64_t(32) << 20; // one part read whole (styles, workbook, drawing, document)
  int64_t cells = 4'000'000;                 // cells of all sheets (and formats, string entries)
  int64_t textChars = 256'000'000;           // characters of text kept (strings, formulas)
  // memory the cells read keep, as the workbook holds them (64 bytes a cell, a formula's block,
  // each text of its own)
  int64_t heldBytes = int64_t(768) << 20;
  int64_t mergesPerSheet = 65'536;           // merged ranges of one sheet
  int64_t sheets = 10'000;                   // sheets of a workbook
  int depth = 1'000'000;                     // elements inside elements in a streamed part
  int64_t tokenBytes = int64_t(4) << 20;     // one tag or comment of a streamed part
};
// What the workbook keeps in memory, as a read counts it against heldBytes.
struct Held {
  static constexpr int64_t cell = 64;   // a cell with its column
  static constexpr int64_t block = 48;  // a formula's block, or the block of an error value and runs
  // a text of its own: its header, its characters and what malloc adds
  static int64_t text(const QString& s) { return s.isEmpty() ? 0 : 32 + 2 * int64_t(s.size()); }
};
ReadLimits readLimits();
void setReadLimits(const ReadLimits& limits);  // for tests: smaller caps, reached with small files

// The sheets are read as a stream of their XML, never as a whole tree; rows keep only the cells
// they have. Every failure, running out of memory included, is an orve::Error naming the file.
Workbook readXlsx(const QString& path, const Progress& progress = {});
// Writes the workbook as .xlsx (whatever the name's ending). The file is written under a
// temporary name and swapped in when complete. A workbook without sheets gets one empty sheet.
void writeXlsx(const Workbook& book, const QString& path, const Progress& progress = {});

// A BIFF workbook (.xls of Excel 5 to 2003). Its workbook stream is scanned first in a child
// process: a file with a password, a damaged one and a compound file of no workbook are refused
// there, each with its message. Where LibreOffice is installed it converts the file to .xlsx
// (a private profile, a time limit, its Excel filter named), which is then read as above:
// error values, times and formats come through. Without LibreOffice, or when it fails, freexl
// reads the cell values in a child process, so that a damaged or crafted file cannot take the
// program down. Either way every formula's result is the one the file caches.
Workbook readXls(const QString& path);
// The same through freexl only (the fall-back above), for tests.
Workbook readXlsWithFreexl(const QString& path);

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
