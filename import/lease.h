// Land lease for the budget code "1032": the accrual rules of a lease term, the register of
// land lease contracts an outside program keeps (`es_3.dbf` lessees, `es_8.dbf` contracts,
// `es_9.dbf` rates, in the folder of the source file), the contract list `q23` of the contracts
// in force at the start of the lease accounting, and the postings the land lease import makes
// of the contracts and the workbook's rows.
//
// Day counts are whole numbers and amounts exact decimals; an accrual is rounded to kopecks once,
// at the end. A year counts 366 days when its number is divisible by 4 (2100 included, which the
// last-year count of the whole-term rule makes up for).
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "platform/core/decimal.h"

namespace orve::import::lease {

// The year the lease accounting starts: contracts in force on 1 January of it are listed, and
// the opening balances count whole years from it.
inline constexpr int kStartYear = 2018;

int daysOfYear(int year);

// A lease term: start S, end E (empty: 31 December of the year after the working year) and
// termination T (empty: none).
struct Term {
  QDate start, end, termination;
};
// The last day accrued: E, or T when T is filled and not after E.
QDate lastDay(const Term& t, int workingYear);

// The whole term: W whole years between the first and the last, the days of the last year and
// of the first year each at the daily share of its own year. Negative when the last day is
// before the start; not clamped.
Decimal wholeTerm(const Decimal& annual, const Term& t, int workingYear);
// The additional accrual: the whole years between (at least 0), the first year's part only when
// there are such years, and the part of the last year from its 1 January.
Decimal additional(const Decimal& annual, const Term& t, int workingYear);

// ---- The register ----

struct Contract {
  int ident = 0;
  QString org, number;  // lessee's name, contract number
  QDate date;           // contract date
  Term term;
  std::optional<Decimal> annual;  // `GStavka` of the rate valid longest; none without a rate
  bool paying() const { return annual && !annual->isZero(); }
};
// The contracts of `es_8.dbf` in `folder` with their lessee's name from `es_3.dbf` and the
// annual payment of their last rate by `d_end` in `es_9.dbf`. nullopt, with the missing file in
// `missing`, when one of the three is not there.
std::optional<std::vector<Contract>> readRegister(const QString& folder, QString* missing = nullptr);
// The contracts in force on 1 January of kStartYear that pay something: ended on or after it
// (an empty end counts as ended before), not terminated before it, started before it.
std::vector<Contract> inForce(const std::vector<Contract>& all);
// `q23` at `path` made anew: `org`, `nd0`, `dd0`, `gstavka`, `dat1` (end), `dat2`
// (termination), `ident`.
void writeContractList(const QString& path, const std::vector<Contract>& contracts);

// ---- The postings of the land lease import ----

// Which postings the correspondence asks for: A future-period income ("205" and "40149"),
// B current income ("205" and "40141"), C income brought into the year ("40141" and "40110").
enum class LandCase { None, A, B, C };
LandCase landCaseOf(const QString& correspondence);

// The income code of the number 1 to 5 a row's `rasdd` holds; empty for any other.
QString fixedIncomeCode(int number);
// A row's income code in the cases B and C: empty takes the description's code, a number 1 to 5
// its fixed code, any other text stays.
QString rowIncomeCode(const QString& rasdd, const QString& descriptionCode);

// The last digit of the debit account by the institution type `tip_u` and the note `pri`; none
// when no rule applies. A later rule that applies replaces an earlier one.
enum class TypeRules {
  Matched,     // a contract's row in case A: "3" (note "МУП" or type holding 4), "6", "4", "7"
  Additional,  // an additional accrual: "4", "6", "7", "3" (type holding 4 or note "МУП")
  ByValue,     // cases B and C: "3" (note "МУП"), then the type's value 3 "6", 2 "4", 1 "7"
};
std::optional<QChar> typeDigit(const QString& type, const QString& note, TypeRules rules);
// The debit account's first eight characters followed by `digit`.
QString withDigit(const QString& debit, QChar digit);
// The credit account of a lease posting: its characters 1 to 6, "1" and the debit account's
// characters 5 and 6.
QString leaseCredit(const QString& credit, const QString& debit);
// An account holding "401" and "**" as its first six characters followed by `kosgu`; any
// other stays.
QString withKosgu(const QString& account, const QString& kosgu);

// ---- The steps of the import run ----

// The contract list of the run in the statement of balances: `q23` of the workstation folder
// made anew from the register beside the source file `sourcePath` (empty when the register is
// missing). The number of contracts listed.
int makeContractList(const QString& sourcePath);

// Puts the land lease steps in place in the import run (beside registerCompletion).
void registerLease();

}  // namespace orve::import::lease
