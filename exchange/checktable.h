// The check table of transfers to lower budgets ("Проверочная таблица"): the accounts through
// which the finance body passes money to the budgets below it (`ispol\ctab.dbf`), each with the
// report line that must show it, and the transferred sums per account, budget and report line
// computed from the postings into `qtabl.dbf` of the workstation folder (indexed on
// `krn` + `kod` + `vo` as `qtab.idx`). The report entry shows those sums beside the cash
// execution.
//
// Postings count from 1 January to the end of the working month, debit turnovers of a listed
// account less its credit turnovers, summed per counterparty and given the counterparty's
// budget code; an account marked "m" counts the municipal district's sub-base `3_MR` only.
// Every sum is exact.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/decimal.h"

namespace orve::exchange {

struct Transferred {
  QString nd, krn, kod, vo;
  Decimal sumst;
  bool operator==(const Transferred&) const = default;
};

struct CheckSources {
  QString ctab;               // ispol\ctab.dbf (real path)
  QString td01, bsporg1;      // the database's own postings and organisations
  QString subTd01, subBsporg1;  // those of the sub-base 3_MR (may be missing)
  int month = 12;             // the working month
  // Called now and then while the postings are read; returning false stops the reading with
  // an orve::Error.
  std::function<bool()> tick;
};

// The check table made ready: an update `nvers\ctab.dbf` swapped in over it (and erased once it
// is in place), a missing one made from the debit accounts of postings whose counterparty has
// a budget code. True when the table was made now without a row.
bool prepareCheckTable(const QString& dbFolder, const CheckSources& s);

// The transferred sums ordered by account, report code and budget code; a settlement's sum is
// also added to its district's (four characters and four blanks).
std::vector<Transferred> transferredSums(const CheckSources& s);
// The same under a progress window titled `text` that the user may cancel: nullopt then.
std::optional<std::vector<Transferred>> transferredSums(CheckSources s, const QString& text);

// Writes `qtabl.dbf` whole at `realPath` and its index `qtab.idx` beside it.
void writeTransferred(const QString& realPath, const std::vector<Transferred>& rows);

// The sources of the working state (database folder, container, sub-base, working month).
CheckSources checkSources();

// "Проверочная таблица": with `visible` (the left click) the check table is shown for editing
// first and the result afterwards; silent at the form's opening. `qtabl` stays open.
void checkTable(bool visible);
// The right click (F1 in the check table): the report line of the current row from `tsp428`.
void pickReportLine();

}  // namespace orve::exchange
