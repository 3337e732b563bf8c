// Option 7 of the reports panel: the reconciliation act with the budget department. The
// finance body's outflows posted in td01 are set against the financing the budget department
// booked in its own database (`bd11.dbf` of the folder `vvvput`), organisation by organisation
// and code by code, for the month and from the start of the year; for a budget account whose
// kind of activity in `bchet` is above 1 the organisations' incomes on it come beside them.
//
// Nothing is kept: the act (q24) is computed anew at each click and its breakdown by date (q45)
// at the first drill-down of the act. The department's tables are only read, through
// `books::journals::Department`, which opens them read-only and closes them on every way out.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "docreports/rawrows.h"
#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::aktbo {

inline const char* const kNoDepartment = "Проверьте путь к базе данных бюджетного отдела";
inline const char* const kOrgTotal = " Итого по ПБС";
inline const char* const kGrandTotal = " по бюджету ";
inline const char* const kAll = "Всего";

struct Options {
  Scope scope;
  QString vvvput;          // the budget department's folder as stored
  bool transfers = false;  // "Включать трансферты в акт сверки с БО" (`vvvdbo`)
  bool subkinds = true;    // "Подвиды для ФКР": "Применить"
  bool treasury = false;   // `vvvkaz` 1
  bool cashOnly = false;   // `vvvkar` 1
  QString chetAkk = QStringLiteral("140201900");
};

// One row of the computation: by counterparty, code, transfer code, budget account and date.
struct Line {
  QString nrs;   // counterparty, 23 characters
  QString bk;    // code (no trailing blanks)
  QString dkd;   // transfer code, a single blank without the transfers flag
  QString chet;  // budget account and bank
  QDate dv;
  Decimal sumgod, summes, sumgod1, summes1, sumgodd, summesd;
};

struct Act;
class LinesBuilder;

// The act's rows, held compactly: a summed row (a year holds about as many as postings) as the
// numbers of its texts, each text kept once, its date and its sums in units of one scale, the
// month's sums being those of a row dated in the act's month; the totals of the counterparties
// and "Всего" after them as they are. A row is made whole when it is read.
class Lines {
 public:
  size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }
  Line operator[](size_t i) const;
  // The year's sums of a row: the postings, the orders, the incomes.
  enum { Bux, Bud, Doh, Sums };

  using const_iterator = RowIterator<Lines>;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  friend class LinesBuilder;
  friend void writeAct(const QString& path, const Act& act, bool transfers, const QString& folder);
  friend void writeDetail(const QString& path, const Act& act);
  struct Key {
    uint32_t nrs, bk, dkd, chet;  // into texts_ (dkd without its trailing blanks)
    int32_t dv;                   // yyyymmdd; 0 on a total
  };
  // Sums the year's and the month's sums of the rows from rows[at] on while `same` holds of
  // them; gives where the run ends.
  size_t sumRun(const std::vector<uint32_t>& rows, size_t at, const std::function<bool(const Key&)>& same,
                Decimal::Mantissa* year, Decimal::Mantissa* month) const;
  std::vector<QString> texts_;
  std::vector<Key> keys_;
  std::vector<Decimal::Mantissa> sums_;   // Sums a row
  std::vector<Decimal::Mantissa> month_;  // Sums a total row, of the act's month
  size_t summed_ = 0;                     // the rows before the totals
  int scale_ = 0, actMonth_ = 0;
};

struct Act {
  QString title;  // title, period and account parts
  bool incomes = false;  // the income rows were computed
  Lines lines;           // summed rows, the counterparties' totals and "Всего"
};

// The code of a side of a posting or of an order: administrator part (or "000"), a blank,
// section, target item, kind of expense, sub-kind, KOSGU at their widths, then " кц" and the
// purpose code when it has three characters, else 20 blanks.
QString expenseCode(bool asvadm, const QString& rk, const QString& rasdr, const QString& cst, const QString& cstv,
                    const QString& pvid, const QString& st, const QString& dopkod);
// Characters 22-26 (the sub-kind) replaced by two blanks.
QString withoutSubkind(const QString& code);

// "Акт сверки по выбытиям из бюджета c бюджетным отделом." (or "… c казначейским отделом.").
QString titleOf(bool treasury);

// Computes the act; the department's folder must be set (the caller says otherwise).
Act compute(const Options& o);

// The act's table: q24's fields in order (the transfer column with the flag, the income
// columns with incomes) and its rows.
std::vector<DbfField> actFields(bool transfers, bool incomes);
void writeAct(const QString& path, const Act& act, bool transfers, const QString& folder);
std::vector<DbfField> detailFields(bool incomes);
void writeDetail(const QString& path, const Act& act);

// The click of option 7.
void click();

}  // namespace orve::docreports::aktbo
