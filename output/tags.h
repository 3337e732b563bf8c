// The tag language of the workbook templates, as pure functions over cell texts: date masks,
// text and list slots, format-line markers and font tags. The writer (exp_exl.h) applies them
// to the cells of a sheet.
//
//   "<DATE>=mask", "<DATE1>=mask"  tokens DD weekday, dd day, d0 two-digit day, mm month,
//                                  MM1 month name, MM2 month name in the genitive, YY year,
//                                  yy two-digit year; an empty date turns each into a blank
//   "<TEXTn>"                      replaced by text slot n (1..40), anywhere, any number; the
//                                  text filled in is never read for tags again
//   "<LISTn>"                      list slot n cut into pieces across the row
//   "<FormatLineN>"                the whole cell: row N (1..10) is a model of formats
//   "<Ж>", "<Кур>", "<ЖКур>", "<Об>", "<Под0>".."<Под4>", "<ШрРазмер=n>"
//                                  font of the text after the tag, up to the next tag of its kind
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/xlsx/style.h"
#include "platform/xlsx/workbook.h"

namespace orve::output::tags {

// A cell's text without its trailing white space (blanks, tabs, line breaks), as the sheet
// shows it; table fields are trimmed of blanks only (orve::rtrim).
QString rtrimmed(const QString& s);

// The mask with its date tokens replaced, every occurrence, letter case told apart.
QString dateMask(const QString& mask, const QDate& date);

// The slot number of a tag starting at `pos` of `text` ("<TEXT" or "<LIST" then the leading
// digits of what stands before the next ">"): 1..40, or 0 when the tag is not valid (no closing
// ">", no digits, a number outside 1..40). `end` gets the position after the ">".
int slotAt(const QString& text, int pos, int tagLength, int* end = nullptr);

// What one workbook cell holds at most.
constexpr qsizetype kMaxCellText = 32767;

// Replaces every valid "<TEXTn>" of `text`, left to right, by the trimmed slot(n); invalid ones
// stay. What a slot fills in is literal text, never searched for tags. A result longer than
// kMaxCellText is cut there, and `cut` (when given) says so. Returns whether anything was
// replaced.
bool replaceTexts(QString& text, const std::function<QString(int)>& slot, bool* cut = nullptr);

// The slot of the first valid "<LISTn>" of `text`, or 0.
int firstListSlot(const QString& text);
// The pieces a list text fills the cells with: `width` characters each, until the rest is
// empty or blank.
std::vector<QString> listPieces(const QString& text, int width);

// N when the text is exactly "<FormatLineN>" with N 1..10, else 0.
int formatLineNumber(const QString& text);

// Whether the text holds a font tag.
bool hasFontTags(const QString& text);
// The text without its font tags as runs, each with the font that the tags before it give
// (starting from `base`).
std::vector<xlsx::RichRun> fontRuns(const QString& text, const xlsx::Font& base);

}  // namespace orve::output::tags
