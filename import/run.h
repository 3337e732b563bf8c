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
//   completion  the completion of the rows (hooks), a stop when none remains, the classifier
//               checks (a refusal ends the run), the totals message `soob`
//   result      `q11.dbf` built from the rows not excluded (result.cpp), the account rules and
//               accruals (hooks), the kinds of expenses, the contract fields of "1032"
//   preview     with Check2, `q11` shown read only; Esc leaves Esc as the last key, which the
//               caller takes for a refusal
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
#include <utility>
#include <vector>

#include "import/keywords.h"
#include "platform/core/decimal.h"
#include "import/layouts.h"
#include "import/registers.h"

namespace orve::import {

class ForImpv;

// `z_v` and `period_z` of a description's period: "G" for "с начала года", "M" for "за месяц",
// else "D" with "за дату".
std::pair<QString, QString> periodMarks(const QString& period);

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
// `asRead` takes every row (the header row too) with its values as the source gives them: no row
// terms, no cut to the keyword's width, no section field added, the fourth column unchanged and
// the second trimmed. A row left out only because its amounts are not numbers ("сто рублей") is
// counted in `dropped` when given.
int selectRows(const QString& vipPath, const QString& q33Path, const std::vector<WorkColumn>& columns, const RunValues& run,
               const StatementContext& statement, const QString& bsporg1, bool asRead = false, Dropped* dropped = nullptr);

// ---- The run ----

// The run "Импорт" of the form starts (put in place by registerForImpv).
void importByDescription(ForImpv& form);

// The land-lease branches of the run: the contract list made first in the statement of
// balances, and the lease import that replaces the rest of the run elsewhere (true when it
// ran: the run then ends). None set: the run goes on as for any description.
using LeaseStep = std::function<bool(ForImpv&, const RunValues&)>;
void setLeaseSteps(LeaseStep contracts, LeaseStep leaseImport);

// ---- After the selection ----

// What the steps after the selection share: the form (closed by then), the description's values,
// the working column list and the real paths of the run's work tables.
struct RunContext {
  ForImpv& form;
  const RunValues& run;
  const std::vector<WorkColumn>& columns;
  QString q33, q11;
  QString codeSide;  // the kind of the code side ("1" revenue, "2" expense, "3" source), if known
  QString soob;      // the totals message
  Dropped dropped;   // the source rows the selection left out that held an amount
};
using RunStep = std::function<void(RunContext&)>;
using RunCheck = std::function<bool(RunContext&)>;

// The steps filled in by the completion of imported postings and by the accruals; each does
// nothing until set.
struct RunHooks {
  RunStep completeFirst;       // on q33 right after the selection, before it is checked for rows
  RunStep completeSecond;      // on q33 once rows are known to remain
  RunCheck classifierChecks;   // on q33, outside the statement of balances; false ends the run
  RunStep organisations;       // on q33 after the checks
  RunStep accountRules;        // on q11 once it is built
  RunStep balanceAccruals;     // the statement of balances: its accruals instead of a hand-over
  RunStep leaseAccruals;       // a description with an income code under the budget code "1032"
};
// Puts the hooks in place; the ones before are returned.
RunHooks setRunHooks(RunHooks hooks);

// The amounts of `q33` at `q33Path` (rows marked deleted are the excluded ones). With `sumk`
// and no account in the description, `sumk` is added to `sumst` and cleared in every row
// first. An excluded row whose `st` is a total row of `tsp14` (`tsp14Path`) counts 0.
struct Totals {
  bool amounts = false;  // the rows carry a numeric `sumst`
  Decimal total, accepted, excluded;
};
Totals totalsOf(const QString& q33Path, const RunValues& run, const QString& tsp14Path);
// "Передано 10.00; Принято 7.50; Не принято 2.50", the last part only when something was
// excluded; empty without amounts.
QString soobOf(const Totals& t);

// Which names the code fields of the result carry: debit-side only (no suffix), credit-side
// only (suffix "1"), or both, the credit-side copies after all other fields.
enum class Sides { Debit, Credit, Both };
Sides sidesOf(const QString& debit, const QString& credit);

// `q11` at `q11Path` from the rows of `q33` not marked deleted, in the posting record's layout:
// the fields of `q33` in order but those left out in the mode, the code fields as wide as their
// longest trimmed value under the names of their side(s), the composite expense codes
// `rasd`/`rasd1`, the description's income code and additional classification, `z_v`,
// `period_z` and `edizm` 1. A 20-character `rasdd` takes a 3-character `rk` as its first three
// characters.
void buildResult(const QString& q33Path, const QString& q11Path, const RunValues& run, int kolscst, int st);

// With `cstv` in `q11` and some 3-character value: only rows whose `cstv` is a kind of
// `tsp13` (`tsp13Path`) that is not a total row stay; a `tsp13` without `it_str` gives the
// message and keeps every row.
void keepKindsOfExpenses(const QString& q11Path, const QString& tsp13Path);
// With `nd0` in `q11`: `ndog` and `ddog` take `nd0` and `dd0`, which are cleared.
void contractFields(const QString& q11Path);
// `q11` shown read only under `soob` + " Esc -отказ от импорта."; false when left with Esc.
bool previewResult(const QString& q11Path, const QString& soob);

}  // namespace orve::import
