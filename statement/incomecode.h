#pragma once
// The link of a new expense code of `borgkod` to a revenue code of `tsp2n` (its transfer code
// and additional classification), chosen in the revenue classifier: the kind of funds of the
// expense code's sub-kind is recorded on the revenue side, in the chosen entry when it has no
// kind yet, else in a new variant of its classification marked with one more "*".

#include <QString>
#include <cstdint>

#include "platform/dbf/dbf.h"

namespace orve::statement::incomecode {

// The kind of funds of a five-digit sub-kind as the revenue classifier writes it: 10100 gives
// "01.01.00".
QString kindOfFunds(const QString& pvid);

// The revenue entry the expense code is linked to already (0: none): with a sub-kind the first
// entry of the code and classification whose kind of funds, points removed, holds the sub-kind;
// without one the first of the code and classification with an empty kind.
uint32_t linkedEntry(DbfTable& tsp2n, const QString& rasdd, const QString& dkd, const QString& pvid);

inline const char* kTooLong = "Доп. классификация не помещается в поле dkd.";

// The classification a chosen entry that has a kind of funds links under: its "*" removed and
// trimmed, followed by one "*" more than the most-starred variant of the code whose first 24
// characters are the same. Empty when it would not fit the field.
QString newVariant(DbfTable& tsp2n, const QString& rasd, const QString& dkd);

// The chooser ended on `chosen` of `tsp2n` for the row `row` of `borgkod`, by `endKey`
// (ui::key::CtrlW chooses; anything else gives up). Nothing changes when the user gave up or
// ended on the entry linked already; else the row takes the code and classification and the
// revenue side the row's kind of funds, in one transaction under both tables' file locks.
// Returns the message to show (kTooLong), empty when done.
QString choose(DbfTable& borgkod, uint32_t row, DbfTable& tsp2n, uint32_t chosen, int endKey);

}  // namespace orve::statement::incomecode
