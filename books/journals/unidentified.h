// Unidentified receipts on the journals page of a database of kind "1": the code of unidentified
// receipts (`Text2`), their balances on 1 January (`Command23`, `ispol\nev00.dbf`), their journal
// (`Command17`, `q26`), the statement of form 0511015 (`Command24`, `q27`), the statement of
// off-balance account 19 (`Command31`, `q11`, saved as `ispol\nevtek.dbf`), the statement for the
// carry-over of its balances (`Command32`, `q11`, whose "МО" writes next year's `nev00.dbf`), and
// the card `zhur19` behind a cell of either statement.
//
// Amounts are roubles as stored, whatever unit page 1 names: every title ends "(В руб.)".
// The typed code and the chosen accounts are compared as values, never built into a query.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "books/journals/card.h"
#include "books/ledger/orders.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::journals::nev {

// `zzzzzzznk` without blanks (the variable and `Text2` take that form too).
QString cleanCode();
// The code, or empty after "Введите код доходов невыясненных поступлений".
QString requireCode();
// Whether a revenue code `rasdd` carries the code: characters 4 to 20 anywhere when the code
// begins with "000", else the whole code anywhere.
bool carries(const QString& rasdd, const QString& code);

// One side of a posting that carries the code.
struct Side {
  QDate dv, dd0;
  QString nrs, nomb, korg, inn, kpp, okato, pri, nd0, chet, nbank, kodd, kodk;
  Decimal receipt, disposal;
  Decimal signedAmount() const { return receipt - disposal; }
};
// The sides of the postings of `td01` dated `in`, carrying `code`, whose counterparty `bsporg1`
// knows outside the justice group and, when accounts are given, whose `nd` or `nk` holds one.
std::vector<Side> sides(const QString& code, const std::function<bool(const QDate&)>& in, const QStringList& accounts);
// `mychet` as a list of accounts.
QStringList chosenAccounts();

// ---- Balances on 1 January ----
QString nev00Path();  // `puth` + "ispol\nev00.dbf", on disk
// Rows of `nev00.dbf` without "ИТОГО" (`ost` = `ost_nv`); `layout` false when the file is
// missing or has no field `chet` (an older layout).
std::vector<orders::CarryRow> readNev00(const QString& path, bool* layout = nullptr);
// The seed: rows of `bchet` with a non-zero `ost_nv`.
std::vector<orders::CarryRow> seedFromBchet();
// `Command23`: writes the file anew (rows and "ИТОГО") under an exclusive hold and opens it
// for editing. False after a message when it is held elsewhere or the role only views.
bool balances();

// ---- Journal and statement 0511015 ----
bool journal();
bool statement0511015();

// ---- Account 19 ----
struct YearCode {
  QString god, kod;  // year (four digits, or empty), code without blanks
};
YearCode readNote19(const QString& pri);
YearCode readNoteCarry(const QString& pri);
// A code without blanks in the display form: administrator, blank, the rest through `ff_rasdd`.
QString displayCode(const QString& kod);
// The layout of the statement of account 19 and of `ispol\nevtek.dbf`, which the export to the
// reporting program reads: `god` C(5), `kod` C(30), `ost0`, `sumpri`, `sumras`, `ost1` N(16,2).
std::vector<DbfField> nevtekFields();
QString nevtekPath();
bool statement19();
// Writes the statement `q11` as `nevtek.dbf` (swapped in); false after a message when held.
bool saveNevtek();
bool carryStatement();

// The card `zhur19` on the current cell of `zh19` or `zhu19`.
void card19();
// The card's table `q25` for a row and column of the statement the journal context names;
// false (after the message) on a column that leads to no card.
bool cardRows(const CardContext& ctx, CardRun& run);

void registerUnidentified();

}  // namespace orve::books::journals::nev
