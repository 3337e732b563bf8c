// Dates written as text by the files the program reads: registers, statements, sheets and the
// tables of Word documents. One reader for all of them, so that a date means the same whatever
// file brought it.
#pragma once

#include <QDate>
#include <QString>

namespace orve {

// A date of a source file: day, month and year separated by ".", "/", "," or "-" ("05.03.2026",
// "5/3/2026", "05,03,2026" as a converted Word table writes it, "05-03-26"), a two-digit year
// in this century; or "yyyy-mm-dd". Blanks around it and text after it ("05.03.2026 г.", a
// time) are ignored. Anything else, and a day that does not exist, is the empty date.
QDate dayMonthYear(const QString& text);

}  // namespace orve
