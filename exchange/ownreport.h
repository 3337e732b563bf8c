// "Просмотр отчёта об исполнения бюджета": the own budget's monthly report computed from the
// month's general ledger `ispol\kg<mm>.dbf` on the rows of the scheme `tsp3n`, completed by the
// control formulas of the formula table in force, shown in the browse `fot` for correction and,
// on request, stored as `ispol\f50<mm>.dbf`.
//
// The computation is plain functions: the ledger's values by report code (`ledgerValues`), the
// scheme's rows filled from them (`fillRows`) and the control formulas (`applyFormulas`). Amounts
// are exact and rounded to whole units half away from zero, each value once, before its
// roll-ups add it.
#pragma once

#include <QHash>
#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "exchange/schemes.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::exchange {

// One row of the ledger as the report reads it.
struct LedgerLine {
  QString vo, bk;
  Decimal ost2, debg, kreg;
};

// The ledger's values by report code (trailing blanks cut), each kind with its roll-ups.
struct LedgerValues {
  // Revenue: codes with administrator "000" and programme "0000", then article, subgroup and
  // group totals; searched in that order.
  std::vector<QHash<QString, Decimal>> revenue;
  // Expenses: subsections ("0104") and sections ("0100").
  QHash<QString, Decimal> subsections, sections;
  // Sources: own values, then the subgroup totals, subgroups by operation class, groups by
  // operation and group totals.
  std::vector<QHash<QString, Decimal>> sources;
  // The value of a scheme row of kind `vo` and code `kod`; zero without one.
  Decimal of(const QString& vo, const QString& kod) const;
};

// The operation kinds of `tspgs` by operation code ("k", "o", other).
using OperationKinds = QHash<QString, QString>;

// The values of the ledger's rows (rows whose `bk` holds "Всего" left out) in units of `rub`.
LedgerValues ledgerValues(const std::vector<LedgerLine>& rows, const OperationKinds& kinds, int rub);

// A row of the report.
struct OwnRow {
  int u = 0;
  QString vo, kod, im;
  Decimal fk, fc, fm;
  bool any() const { return !fk.isZero() || !fc.isZero() || !fm.isZero(); }
};

// The scheme's rows with the ledger's values in `fm` (`vvvbud` 2) or `fc`, and `fk` = `fm` + `fc`.
std::vector<OwnRow> fillRows(const std::vector<Line>& scheme, const LedgerValues& values, int vvvbud);

// The control formulas of form "50" not excluded, level by level in ascending `uf`. A row enters
// the value set once, with the value its row shows: its own non-zero value, else the first
// level's result for it; later levels read that value. Each row in the set shows its value.
void applyFormulas(std::vector<OwnRow>& rows, const std::vector<Term>& terms);

// Readers of the tables, rows marked deleted left out. `step`, when given, hears every 10,000th
// row read (and the count of the file's rows); false from it stops the reading.
std::vector<LedgerLine> readLedger(const QString& path, const std::function<bool(uint32_t row, uint32_t rows)>& step = {});
OperationKinds readKinds(const QString& tspgsPath);

// The layout of `ispol\f50<mm>.dbf`: that of `ispol\f50.dbf` when it exists, else `u`, `kod`,
// `im` as the scheme types them, `vo` C(1) and the nine amounts N(16,2).
std::vector<DbfField> reportFields(const QString& dbFolder, const QString& schemePath);
// The browse's title.
QString ownTitle(const QDate& rdv);

// Writes `rows` as the whole report file `path` (layout `fields`): the old file is held
// exclusively from the start until the new one has its name, so a file another workstation has
// open is refused (FileInUse) and stays as it was, and a failure or a killed writer leaves it too.
void storeReport(const QString& path, const std::vector<DbfField>& fields,
                 const std::function<void(DbfTable&)>& fill);

// The command: the question, the computation, the browse `fot` and the storing.
void ownReport();

}  // namespace orve::exchange
