// The turnover statement of form 0504036 ("Ф.0504036"): for every account, administrator and
// budget code, the opening balance of the year and, month by month up to the report date, the
// debit and credit turnovers with their running totals; a total row closes every account.
//
// Work tables of the workstation folder: `q48` (one row per side of a posting and per opening
// balance, 53 fields), `q47` (summed per administrator, account and code, with the totals) and
// `q33`, the statement shown (`q47` with the administrators' names and the line numbers).
#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "platform/core/decimal.h"
#include "books/ledger/statwork.h"
#include "platform/dbf/dbf.h"

namespace orve::books::f036 {

// The database folder holds td01, bsporg1, tsp11 and ispol\ved00.dbf; the month of `kdr` is
// the last month, `ndr` only names the period.
struct Params : stat::Period {
};

struct Row {
  QString adm, kod, chet, im;
  Decimal dost0, kost0;
  std::array<Decimal, 12> dsum{}, ksum{}, dost{}, kost{};
  int npp = 0;
  bool total() const { return kod == QStringLiteral("ИТОГО"); }
};

struct Statement {
  std::vector<Row> sides;  // q48: sides of postings and opening balances
  std::vector<Row> rows;   // q33: grouped, running totals, account totals, names, line numbers
  QString zagp, zag;
};

// Administrator and code of one side of a posting (`suffix` "" for the debit side, "1" for the
// credit side).
std::pair<QString, QString> sideKey(const DbfTable& t, const DbfRecord& r, const QString& suffix);
// The account as counted: characters 7 and 8 "56", "66", "73" or "83" read "00".
QString mergedAccount(const QString& chet);

Statement compute(const Params& p);
// The same, each side given to `side` as it is made (the credit side of a posting, then its
// debit side; the opening balances after the postings) instead of kept in `sides`. `step`
// hears how many records of td01 have been read of how many, once a percent; false from it
// stops the statement (Error "Запрос прерван пользователем.").
using Step = std::function<bool(uint32_t read, uint32_t total)>;
Statement compute(const Params& p, const std::function<void(const Row&)>& side, const Step& step = {});
// The statement with its sides written into `q48` as they are made, none kept; stopped, it
// leaves `q48` as it was.
Statement computeWritingSides(const Params& p, const QString& q48, const Step& step = {});

// The 53 fields of q48; q47 adds `npp`, q33 also `im`.
std::vector<DbfField> q48Fields();
void writeRows(const QString& path, const std::vector<Row>& rows, bool numbered, bool named);
// The header of an amount column ("dsum4" → "Оборот за апрель,Д-т").
QString header(const QString& field);

}  // namespace orve::books::f036
