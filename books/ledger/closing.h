// The memorial orders of the year closing and the ledger after closing. The order of closing by
// accounts and budget codes turns every marked December ledger row with a balance into one
// entry against the closing account; it is stored as `ispol\memord.dbf` for the export, and its
// entries, added to the December ledger, give the ledger after closing `ispol\kg13.dbf`.
//
// Plain functions over rows and files; the browse owners call them. Amounts are exact.
#pragma once

#include <QSet>
#include <QString>
#include <vector>

#include "books/ledger/ledger.h"
#include "platform/core/decimal.h"

namespace orve::books::closing {

// One entry of an order (`q29`, `q39`): debit side 1, credit side 2.
struct OrderLine {
  QString vo1, vo2, ved1, bk1, ndnk1, ved2, bk2, ndnk2;
  Decimal ost2;
  bool total() const { return bk1.contains(QStringLiteral("Итого")); }
};

// The marks of `q18`: kind + account of every row with a non-empty `priz`.
using Marks = QSet<QString>;
QString markKey(const QString& vo, const QString& ndnk);
Marks readMarks(const QString& q18Path);
// The rows of a ledger file not marked deleted.
std::vector<ledger::Row> readLedger(const QString& path);

// `chetzak`: the closing account after its first character.
QString closingSuffix(const QString& vidbud);

// The order by accounts and budget codes, every line (`q29`).
std::vector<OrderLine> yearOrder(const std::vector<ledger::Row>& kg12, const Marks& marks, const QString& chetzak);
// The lines shown (`q39`): those whose accounts differ, and the "Итого" row.
std::vector<OrderLine> shownLines(const std::vector<OrderLine>& q29);
// The order by accounts alone ("мо9"), grouped, with the "Итого" row.
std::vector<OrderLine> nineDigitOrder(const std::vector<ledger::Row>& kg12, const Marks& marks, const QString& chetzak);

// Title and report form of the order browses.
QString orderTitle();
inline constexpr const char* kOrderForm = "memeord";

// `ispol\memord.dbf`: the shown lines but "Итого", one row per distinct pair of sides. Written to
// a new file and swapped in; FileInUse when another workstation holds the file.
void writeMemord(const QString& path, const std::vector<OrderLine>& q39);
QString memordPath(const QString& folder);

// The ledger after closing from the order's lines and the December ledger.
std::vector<ledger::Row> closedLedger(const std::vector<OrderLine>& q29, const std::vector<ledger::Row>& kg12);
// Writes `ispol\kg13.dbf`; the old file is held exclusively from the test through the swap.
// FileInUse when another workstation holds it (nothing written); any failure keeps the old file.
void writeClosedLedger(const QString& path, const std::vector<ledger::Row>& rows);
QString closedLedgerPath(const QString& folder);

// The save button in the order: reads `ispol\kg12.dbf`, writes `ispol\kg13.dbf`. On a busy file
// shows "Файл занят. Повторите попытку." and returns false; an error is shown and false returned.
bool saveClosedLedger(const QString& folder, const std::vector<OrderLine>& q29);
// Title of the view of the ledger after closing.
QString closedLedgerTitle(int year);

}  // namespace orve::books::closing
