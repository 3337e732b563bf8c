// The account statement ("Расчёт ведомости", `Command7` of page 1): the postings of `td01` and
// the statement opening balances of one accounting account, one row per department, budget
// code, additional classification and counterparty, with the balance at the start of the
// period, at the start of the report month, the turnovers of the month and of the period and the
// balance at the report date, and the total "Всего по бюджету" last.
//
// The computation is a plain function of `StatementParams` over the tables of the database
// folder; it writes nothing there. Amounts are exact: each posting group (the postings equal in
// counterparty, every code field of both sides, both accounts, kinds and additional
// classifications) is divided by the unit and rounded to the decimals before it is summed, so
// with thousands the total may differ from the rouble total divided by 1000.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "books/ledger/codesel.h"
#include "books/ledger/statement_common.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::vedsch {

struct StatementParams {
  QString folder;            // database folder (real path): td01, bsporg1, tsp2, ispol\ved00.dbf
  codesel::Selection sel;    // chosen account, codes, levels and exclusion flags
  QString rvo;               // kind of the statement: the first character of `rnode`
  int op1 = 1;               // 1 codes as posted, 2 cut to the levels
  int op3 = 1;               // 1 with codes, 2 without
  int vorg = 1;              // counterparty grouping 1..5
  bool budget4 = false;      // grouping 3 by the first four characters (Optiongroup4 "4", vvvobf 1)
  int sp1 = 20;              // characters of the counterparty account kept
  bool department = true;    // Check3 (`cadm` non-zero)
  bool additional = false;   // `cadm1` = 4
  bool subKind = true;       // Check7
  QString text9;             // chosen revenue sub-kind
  bool opening = true;       // Check1
  QString radm, radm1;
  QString myvfo, ucheck5, rchet1, rnomb1, mypril;
  QString uslorg;            // organisation condition (evaluated per posting)
  QString orgAdministrator;  // the administrator an organisation node chooses ("" none)
  bool orgExcluded = false;  // that node chosen under "Исключить"
  QString uisnd;             // account left out (without blanks)
  QString uisbk;             // codes left out, comma-separated
  Decimal rub = Decimal::fromInt(1);
  int sp2 = 2;
  QDate ndr, kdr;
  QString m2;
  int year = 0;
};

struct StatementRow {
  QString rk, bk, dkd, nrs, nomb, korg;
  Decimal ost0, ost1, debm, krem, debg, kreg, ost2;
};

struct Statement {
  std::vector<StatementRow> rows;  // detail rows, then the total when there are any
  QStringList hidden;              // fields of q10 not shown
  QString rbasa, iscl_exl;
};

inline const char* const kTotalName = "Всего по бюджету";

// The statement of `p`; throws orve::Error when a table cannot be read.
Statement compute(const StatementParams& p);

// The postings a statement takes (and the card with it): not deleted, the section-5 condition,
// the period and the report month, the chosen notes, the account left out, the budget account,
// the kinds of financial provision, a counterparty that counts, the revenue sub-kind and the
// organisation condition. `holds` gives the counterparty's row, or nullptr.
class PostingFilter {
 public:
  PostingFilter(const StatementParams& p, const stmt::Organisations& orgs, const DbfTable& td);
  const stmt::Organisation* holds(const DbfRecord& r) const;

 private:
  const StatementParams& p_;
  const stmt::Organisations& orgs_;
  QStringList kinds_;
  QString subKind_;
  bool subKindChosen_ = false;
  std::shared_ptr<const expr::Node> orgCondition_;
  std::vector<int> f_;
};

// The period holds the date: inside `ndr`..`kdr` (an empty bound is open), month not after `m2`.
bool dateHolds(const QDate& dv, const StatementParams& p);

// Checked before anything: false (with nothing computed) when the account is empty or its first
// 12 characters without blanks are zero.
bool accountChosen(const QString& rnd);

// The picture of amounts: `razdel` for the unit and decimals.
QString amountPicture(int rub, int sp2, const QString& razdel);
// The parts of the title after "Ведомость по счёту " + rnd.
QString periodPart(const QDate& ndr, const QDate& kdr, int year);
QString title(const StatementParams& p);
// The fields of q10 in their order and the table written.
// Amounts carry `decimals` places (the statement's `sp2`, at least 2 kept by the callers' tables).
std::vector<DbfField> q10Fields(int decimals = 2);
void writeQ10(const QString& path, const std::vector<StatementRow>& rows, int decimals = 2);

}  // namespace orve::books::vedsch
