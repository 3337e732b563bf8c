// The run of the description-driven import: what "Импорт" of `for_impv` does with the chosen
// description and source. In order:
//
//   checks      a description chosen; the chart of accounts `pbch` with sections; outside the
//               statement of balances (`mgrbrw` "kgf2") a correspondence and a period; the
//               description's account known to the chart (characters 2 to 6)
//   procedure   a description naming a reading procedure (`dproc`) has it fill `q33`, and `q11`
//               becomes its rows with `z_v` and `period_z`; nothing else of the run applies
//   reading     an .rtf or .doc converted into a workbook first (`wd_xl`), the workbook read into
//               `q_vip.dbf`, cleaned (`iskl_chr`) and reworked by the form code (`mproc`)
//   columns     the working column list from the column map and the keyword table
//   preview     with Check1, `q_vip` shown read only; Esc ends the run
//   selection   the source rows that meet the description's conditions into `q33.dbf`, with the
//               accounts, dates and counterparties of the open statement
//
// Before the source is read a stop leaves the form open for another choice (a reading procedure
// or a conversion closes it in any case); from the reading on the form closes. `q11.dbf` of the
// workstation folder is removed first, so a stopped run leaves nothing for the caller to take.
//
// Source values enter the tables only as field values; field names come only from the keyword
// table and source columns only from `n1` to `n100`.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "import/keywords.h"
#include "import/layouts.h"

namespace orve::import {

class ForImpv;

// ---- Cleaning ----

// One value as `iskl_chr` leaves it: the control characters (cp1251 1, 9, 10, 13, 28-31, 127,
// 152 and the no-break space 160) removed, blanks at both ends cut; in a value with exactly one
// full stop a trailing ".00" removed and the blanks cut again ("15.00" is "15", "12.005" stays).
QString cleanedText(QString text);
// Every character field of every row of the table at `realPath` cleaned, the changed rows
// written back in one transaction.
void iskl_chr(const QString& realPath);

// ---- The description ----

// The values of the run taken from a description (all trimmed but the correspondence).
struct RunValues {
  int ident = 0;
  QString vid, kodf, ndnk, period, dproc, kodbk, dkd, chet;
  QDate dat1, dat2;           // read only for the budget code "1032"
  QString debit, credit;      // the correspondence up to and including its first blank; the rest
  bool balances = false;      // the statement of opening balances (`mgrbrw` "kgf2")
};
// The description `ident` of `xl_setv.dbf` at `realPath`, by field name; nullopt when there is
// none (or it is marked deleted).
std::optional<RunValues> runValues(const QString& realPath, int ident);

// ---- The working column list ----

struct WorkColumn {
  int column = 0;  // source column 1..100; 0 for a dependent entry (no source column)
  QString caption;
  QString field;   // the target field, upper case
  QString length;  // the keyword length (digits; may be empty)
  QString dependents;
  QString sourceName() const { return column ? QStringLiteral("N%1").arg(column) : QString(); }
  int width() const { return length.trimmed().toInt(); }
};
// The mapped rows (a target field of the keyword table and a column 1 to 100) in `f_num`
// order; then, when these name dependent fields, the other map rows and the keyword entries
// of the fields named and still missing, as dependent entries. One entry per target field.
// "ЦСР" with an empty length takes `kolscst` + 1.
std::vector<WorkColumn> workingColumns(std::vector<MapRow> map, const std::vector<KeywordEntry>& keywords, int kolscst);

// ---- Selection ----

// The statement the rows are meant for.
struct StatementContext {
  QString rchet, rnbank;  // the budget account and its bank
  QDate rdv;              // the working date
};

// The source rows of `q_vip` at `vipPath` that meet the conditions of `columns` into `q33` at
// `q33Path` (made anew), with the values the description and the statement add. `bsporg1` is
// the organisation classifier the banks of a mapped account come from. The number of rows.
int selectRows(const QString& vipPath, const QString& q33Path, const std::vector<WorkColumn>& columns, const RunValues& run,
               const StatementContext& statement, const QString& bsporg1);

// ---- The run ----

// The run "Импорт" of the form starts (put in place by registerForImpv).
void importByDescription(ForImpv& form);

// The land-lease branches of the run: the contract list made first in the statement of
// balances, and the lease import that replaces the rest of the run elsewhere (true when it
// ran: the run then ends). None set: the run goes on as for any description.
using LeaseStep = std::function<bool(ForImpv&, const RunValues&)>;
void setLeaseSteps(LeaseStep contracts, LeaseStep leaseImport);

// What follows the selection (the checks, the result and its hand-over in `q11`); none set:
// the run ends with `q33` built.
using RunCompletion = std::function<void(ForImpv&, const RunValues&, const std::vector<WorkColumn>&)>;
RunCompletion setRunCompletion(RunCompletion completion);

}  // namespace orve::import
