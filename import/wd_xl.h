// `wd_xl`: the tables of a Word or RTF document as an HTML table under the document's name with
// the ending ".XLS", which the imports then open like any workbook (the HTML reader of the
// workbook layer). The file's lines, place and name are what callers and saved paths rely on:
//
//   every line preceded by CR LF, no line break after the last; windows-1251
//   <html> / <body> / <meta … charset=windows-1251"> / <table border="1" cellspacing="0" >
//   per row of every table, in document order: <tr>, one line per cell, </tr>
//   a cell: <td height="20" width="        70"> + no-break space + text + </td>
//   </table>
//
// A cell's text loses its carriage returns and end-of-cell marks, every full stop becomes a
// comma and the blanks around go; "&", "<" and ">" are written as entities (the HTML reader
// decodes them), so a cell's text can never add cells or rows. A character windows-1251 lacks is
// written as a numeric entity rather than lost. The leading no-break space keeps a long code
// or a leading zero a text; the imports remove it after reading.
//
// Failure: an earlier file of ours (it begins with CR LF "<html>") is erased before the document
// is read, so it can never be imported in place of this one; when the document cannot be read
// nothing is written and the reader's message is shown. A file of that name that is not ours is
// left untouched: "Файл <path> уже существует." and nothing is converted.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "platform/xlsx/word.h"

namespace orve::import {

// The path the tables of a document go to: its folder, its name without the ending, ".XLS".
QString wd_xlPath(const QString& documentPath);

// The file's bytes for the tables of `doc`; `onRow` is told of every row written (the row count
// of its table, the row from 0).
QByteArray wordTablesHtml(const word::Document& doc, const std::function<void(int rows, int row)>& onRow = {});

// Converts the document at the real path `documentPath` and returns the path written; nullopt
// (after its message) when nothing was written. A progress window shows a row of dots that
// shrinks as the rows of the current table go by.
std::optional<QString> wd_xl(const QString& documentPath);

}  // namespace orve::import
