// The demo's reference data: one municipal district with its finance body, chief
// administrators, organisations, banks, accounts and budget codes, and the generator of a
// month of postings that uses only these codes. Internal to the demo library.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::engine {
class Cursor;
}

namespace orve::demo {

struct Org {
  const char* nrs;
  const char* nomb;
  const char* korg;
  const char* org;
  const char* inn;
  const char* kpp;
  const char* rk;
  const char* grup;
  const char* krn;
};

struct RevenueCode {
  const char* rasd;  // administrator 3 + code 17
  const char* im;
  int weight;        // how often the code turns up in the month
  int64_t minKop, maxKop;
};

struct ExpenseCode {
  const char* rk;
  const char* rasdr;
  const char* cst;
  const char* cstv;
  const char* st;
  const char* im;
  int org;           // index of the recipient in orgs()
  const char* note;  // note of the posting; %1 stands for a document number
  int weight;
  int64_t minKop, maxKop;
};

struct SourceCode {
  const char* ist;
  const char* im;
  bool total;
};

struct Correspondence {
  const char* nd;
  const char* prd;
  const char* nk;
  const char* prk;
  const char* im;
  const char* vo;
};

struct ChartAccount {
  const char* bch;
  const char* rasdel;
  const char* im;
  const char* pr;
};

const std::vector<Org>& orgs();
const std::vector<RevenueCode>& revenueCodes();
const std::vector<ExpenseCode>& expenseCodes();
const std::vector<SourceCode>& sourceCodes();
// The correspondences: the first kPlainCorrespondences go into `tsp4`, both sides of each of
// the same kind; the rest, the whole installation's, book the single account's side on a source
// (`withSourceSides`, from kPlainCorrespondences) or the debts of the year (from
// kDebtCorrespondences); the last, from kPlanCorrespondences, are the plan's (assignments and
// limits), which the plans of the budget department bring into `tsp4`.
const std::vector<Correspondence>& correspondences();
inline constexpr size_t kPlainCorrespondences = 6;
inline constexpr size_t kDebtCorrespondences = 9;
inline constexpr size_t kPlanCorrespondences = 17;
const std::vector<ChartAccount>& chart();

// Fixed values of the demo budget.
inline constexpr const char* kBudgetAccount = "03231643706100006600";
// The sources of the budget's remaining funds: receipts ("510") and disposals ("610").
inline constexpr const char* kReceiptSource = "80201050201050000510";
inline constexpr const char* kDisposalSource = "80201050201050000610";
inline constexpr const char* kTreasuryBank = "001";
inline constexpr const char* kBudgetCode = "1010";
inline constexpr const char* kFinanceBody = "802";
inline constexpr const char* kStation = "ZARFIN-01#buh1";

// Writes one row; a text longer than its field is refused, so the demo never cuts a name.
struct FieldValue {
  const char* field;
  Value value;
};
void put(DbfTable& t, std::initializer_list<FieldValue> values);

// Fills every classifier table of the container except `td01`.
void fillClassifier(const QString& table, DbfTable& t, const std::vector<QString>& usedRevenue,
                    const std::vector<QString>& usedSources, int year);

// One generated posting (the fields that vary; the rest is blank or fixed).
struct Posting {
  QDate dv;
  int nZap = 0;
  int corr = 0;  // index in correspondences()
  Decimal sumst;
  int org = 0;
  int revenue = -1, expense = -1, source = -1;
  QString nd0;
  QDate dd0;
  QString pri;
  // Fields of `td01` set last, over what the kinds give (a contract, a source of its own).
  std::vector<std::pair<QString, Value>> fields;
};

// The month's postings: `count` rows over the working days of the month up to `lastDay`.
std::vector<Posting> generatePostings(int year, int month, int lastDay, int count, uint32_t seed);
// Writes them into `td01` (open exclusively): each side carries the code its kind asks for (a
// revenue code, an expense code, a source); a source side of a revenue or expense posting takes
// the source of remaining funds, of receipts on a "510" account, of disposals on a "610" one.
void writePostings(DbfTable& td01, const std::vector<Posting>& postings);
// The receipts, refunds and payments moved onto the correspondences whose single-account side
// carries a source, and those correspondences appended to `tsp4` (open exclusively, its tags
// kept).
void withSourceSides(std::vector<Posting>& postings);
// The first working day on or after `d`.
QDate workingDay(QDate d);
// Orders the postings by date (stably) and numbers them day by day.
void orderByDay(std::vector<Posting>& postings);
// The month's budget credit drawn from the region, and the one repaid.
bool isBorrowing(const Posting& p);
bool isRepayment(const Posting& p);
void appendSourceCorrespondences(engine::Cursor& tsp4, int year);

// The change stamp of a row written on `day` at `time`.
QString stamp(const QDate& day, const QString& time);

}  // namespace orve::demo
