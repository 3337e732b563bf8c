// "Просмотр ДК в полном объеме" and "Перенос долговой книги" of the debt-book page.
//
// The full view shows the stored book of one report date, budget part, section and subsection
// of the month file `ispol\dolg<mm>.dbf` in the work table `q39`, amounts in the form's unit
// (amount × `edizm` ÷ `drub`, not rounded, shown with `vsp1` places through `svf`), lets the
// user correct it in the browse "dolgp" and stores it back in roubles with `edizm` 1, replacing
// the rows of its key in one transaction under the file's lock (`storeBook`). The right click
// shows a month file of the earlier 20-field layout the same way.
//
// The carry-over copies the section's rows of every date and budget part of the previous
// month's file into the report date of this month's file, in place of the section's rows of
// this month, under one lock of the whole file, and then opens the full view.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "debtbook/dolg.h"

namespace orve::debtbook {

// What the full view selects: the rows of the key (any budget part with `anyPart`) of the
// month file, ordered by creditor, contract number and contract date, amounts in the unit,
// numbered, then the total row. Empty when the file holds no such row.
std::vector<BookRow> storedBook(DbfTable& month, const BookKey& key, bool anyPart, int drub, bool earlier);
// The layout of the full view's `q39`: the month file's, amounts with the places the unit needs.
std::vector<DbfField> viewFields(bool earlier, int drub);

// The button's click (`earlier` false) and right click (true).
void fullView(bool earlier);

enum class Carried { Done, Busy, Empty };
// Carries the section `rasd`/`podrasd` of the month before `dat2dk` from `source` into
// `target`: see the top of this file. Empty: the source holds no row of the section, nothing
// changed; Busy: another workstation holds the target, nothing changed.
Carried carryBook(const QString& source, const QString& target, const QDate& dat2dk, const QString& rasd, const QString& podrasd);
// The rows `carryBook` takes from the source, in their order, dated and numbered anew.
std::vector<BookRow> carriedRows(DbfTable& source, const QDate& dat2dk, const QString& rasd, const QString& podrasd);

// The page's button "Перенос долговой книги".
void carryOver();

}  // namespace orve::debtbook
