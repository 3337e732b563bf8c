// Financial help and own funds: journal 5 (`Command15`, expenses by budget code), journal 6
// (`Command22`, expenses by organisation) and journal 6's card `vdkdforg` (one organisation's
// expenses by budget code). Each splits the disposals of `ndr` to `kdr`, and the budget
// department's plan where it is known, into the part paid from the transfers of the saved list
// `zzzzzzzdoh` and the part paid from own funds.
//
// The three read the postings and the plan through one selection (`cashSides`, `planRows`), so
// that the card's totals row is the journal's row it explains. Membership in the saved list is a
// containment test in its text; the department's tables are closed before anything is built.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "platform/core/decimal.h"

namespace orve::books::journals::sources {

// What the selection reads: the page's options and the settings of the run.
struct Options {
  QDate ndr, kdr;
  QString saved;          // `zzzzzzzdoh` as saved
  bool check11 = false;   // "с кодами доп.классификации"
  bool pdd = false;       // "с ПДД"
  bool admin = false;     // "с Адм." or "с Адм. из доп.кл."
  bool subKind = false;   // "с ПВР"
  QStringList kinds;      // kinds of financial support chosen (`myvfo`)
  bool cash = false;      // `vvvkar` 1
  QString accumulation;   // characters 2 to 9 of `chet_akk`
  bool branch = false;    // `vvvobf` 2
  int rub = 1, sp2 = 2;
};
// The options on the page and in the settings now.
Options pageOptions();

// A budget code as the rows show it: the administrator and the sub-kind blank unless shown,
// the KOSGU cut to three characters.
struct Code {
  QString rk, rasdr, cst, cstv, pvid, st;
  auto tie() const { return std::tie(rk, rasdr, cst, cstv, pvid, st); }
  bool operator<(const Code& o) const { return tie() < o.tie(); }
  bool operator==(const Code& o) const { return tie() == o.tie(); }
};

// The first 20 characters of a transfer code, without blanks, occur in the saved list.
bool inSavedList(const Options& o, const QString& code);
// The additional-code condition of "с кодами доп.классификации" (always true without it).
bool classificationTaken(const Options& o, const QString& dkd);

// Every expense side of a qualifying posting: the counterparty (`orgKey`), the code, the
// disposal and its part financed by the saved transfers, both with their sign.
using CashSide = std::function<void(const QString& org, const Code&, const Decimal& kas, const Decimal& kas1)>;
void cashSides(const Options& o, const CashSide& each);

// Which plan rows a journal takes: journal 5 by `vvvobf` on the administrator of `borgkod` and
// with `cstv` filled; journal 6 and its card leave "181" out and need `st` filled.
enum class PlanRules { ByCode, ByOrganisation };
// Every qualifying plan row of `bd01` to `bd03`: its organisation (by `lich` when filled), code,
// amount and whether it is financed by the saved transfers. False, with no row, when there is
// no plan (no `vvvput`, or one of `bd01`, `bsp9`, `bchet`, `borgkod` missing).
using PlanRow = std::function<void(const QString& org, const Code&, const Decimal& sum, bool financed)>;
bool planRows(const Options& o, PlanRules rules, const PlanRow& each);

// The six amounts of a row.
struct Amounts {
  Decimal plan, plan1, plan2, kas, kas1, kas2;
  void add(const Amounts& a);
  bool zero() const { return plan.isZero() && kas.isZero() && kas1.isZero(); }
};
// Raw sums divided by `rub` and rounded, `plan2` and `kas2` taken before the rounding.
Amounts rounded(const Amounts& raw, int rub, int sp2);

// The rows of journal 5 and of the card from their rounded detail rows: subtotals at every level
// of the code above what they total, then "ИТОГО " and the totals by KOSGU.
std::vector<std::pair<Code, Amounts>> codeRows(const std::map<Code, Amounts>& details);

bool journal5();
bool journal6();
// F1 on journal 6: the card of the current row's organisation.
void card6();
void registerSources();

}  // namespace orve::books::journals::sources
