// The checks of a statement's entries before it is stored: each looks for the first row, in
// the working copy's order with no filter, that is not marked deleted, has a non-zero amount
// and meets its condition. The checks run in a fixed order and the first one that finds a row
// decides what the user sees; rows of amount 0 and rows marked deleted are never reported.
//
// Classifier lookups go through `RowClassifiers`, the keys read from the open classifiers just
// before the checks (after the store has added the statement's debit-side expense codes).
#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "statement/pages.h"

namespace orve::statement {

// The organisation's fields the payers questions read.
struct PayerFields {
  QString nrs1, ndog, ddog;
};

struct CheckSetup {
  int year = 0;
  int ch26 = 2;
  bool freeEntry = true;        // `klassv` ".f.": the typed codes are checked (10-15)
  QString vvvkrn;               // "1032": a missing organisation is only reported
  bool payersPanel = false;     // the payers panel is shown (questions 2a, 2b)
  bool ownDates = false;        // rows keep their own dates: a live row needs one
  const RowClassifiers* rel = nullptr;  // bsporg1, tsp4, tsp2n (rasd+dkd+kim), tsp15, tsp1n,
                                        // tsp12, tsp13, tsp14, tsp16, bsprk
  QHash<QString, PayerFields> payers;   // by trimmed nrs|nomb
};

struct Finding {
  enum Kind { Blocks, Reports, Asks } kind = Blocks;
  QString check;  // "1", "2a" ... "19", "date"
  uint32_t recno = 0;
  QString text;
};

// The order in which the checks run.
const std::vector<QString>& checkOrder();
// The first row that check `check` finds among `rows` (the working copy in its order, rows
// marked deleted included), or nothing.
std::optional<Finding> firstFinding(const QString& check, const std::vector<DbfRecord>& rows, const CheckSetup& s);
// The record numbers of the rows that get the mark "z" (revenue kind, code not in `tsp2n`).
std::vector<uint32_t> revenueMissing(const std::vector<DbfRecord>& rows, const CheckSetup& s);
// The title of a check's message: "См." + record number + " запись.".
QString checkTitle(uint32_t recno);

// The question before the destination of a register import's copy: the first of `shownRows`
// whose sub-kind is filled while its transfer code is empty, on either side.
std::optional<Finding> checkP(const std::vector<DbfRecord>& shownRows);

// Keys of the classifiers the checks read, from the session's work areas (`tsp2n` opened from
// the database folder when the editor has it closed).
RowClassifiers checkClassifiers();

}  // namespace orve::statement
