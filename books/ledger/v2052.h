// The turnover statement of the accounts 205 2x (settlements on revenues) by account, revenue
// code, organisation and contract, with netted subtotals and the totals for form 169, and the
// card of the postings behind one of its rows. Opening balances come from `ispol\ved00.dbf`
// (none when the file is missing; it is not created here), postings from td01, names from
// bsporg1. Amounts stay in roubles. Nothing in the database changes; the statement is the
// work table `q11`, the card `q39`.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::v2052 {

struct Params {
  QString folder;  // database folder (real path)
  QDate ndr, kdr;  // an invalid bound sets no limit
};

struct Row {
  QString ndd, rasdd, korg, ndog, itt, nrs, nomb;
  Decimal sumd, sumk, sumd0, sumk0, sum1d, sum1k, sum0, sum1;
};

inline const char* const kCodeTotal = "ИТОГО по коду дох.";
inline const char* const kAccountTotal = "ИТОГО по коду счета";
inline const char* const kForm169 = "ИТОГИ для ф.169";

// The account of a row: the account without blanks, its characters 7-8 read "00".
QString nddOf(const QString& account);

// The statement rows in their order; throws orve::Error when a table cannot be read.
std::vector<Row> compute(const Params& p);
QString title(const Params& p);
std::vector<DbfField> q11Fields();
void writeQ11(const QString& path, const std::vector<Row>& rows);
Row readRow(const DbfRecord& r);

struct CardRow {
  QString nrs, nomb, korg, nd, nk, rasdd, ndog;
  QDate dv;
  Decimal sumd, sumk;
};

// The card of statement row `row`: the opening rows and postings behind it.
std::vector<CardRow> card(const Params& p, const Row& row);
QString cardTitle(const Params& p, const Row& row);
std::vector<DbfField> q39Fields();
void writeQ39(const QString& path, const std::vector<CardRow>& rows);

}  // namespace orve::books::v2052
