// Option 10 of the reports panel, "Реестр ПП": the register of payment orders behind the
// budget's revenues, one row per posting and revenue code (refunds with the sign reversed
// first, then receipts), numbered, with the total "Всего " last, into q49, filled into the
// workbook template `reepp6.xlt` by the print button. Nothing is stored.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "docreports/rawrows.h"
#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::reepp {

struct Row {
  int npp = 0;
  QString nd0, dd0;
  Decimal sumst;
  QString pri_plat, rasch, org, nrs, kbk, pri;
};

// The rows in their order, held compactly: a listed row (one per posting and revenue code, so a
// year holds about as many as postings) as its amount in units of `sumst`, its date, the numbers
// of its counterparty's, account's and code's texts, each kept once, and its own texts (number,
// payer, purpose) as their cp1251 bytes in one block; the total "Всего " last. A row is made whole
// when it is read.
class Rows {
 public:
  size_t size() const { return listed_.size() + 1; }
  Row operator[](size_t i) const;
  Row back() const { return (*this)[size() - 1]; }

  using const_iterator = RowIterator<Rows>;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  friend Rows compute(const Scope& s);
  friend void writeRegister(const QString& path, const Rows& rows);
  enum { Nd0, Rasch, Payer, Pri, Own };  // the row's own texts, in this order in `bytes_`
  struct Listed {
    uint64_t at;             // where its own texts begin in bytes_
    uint16_t length[Own];    // their lengths
    int32_t dd0;             // yyyymmdd, 0 when blank
    uint32_t org, nrs, kbk;  // into texts_
    int64_t units;
  };
  std::vector<Listed> listed_;
  std::string bytes_;
  std::vector<QString> texts_;
  int scale_ = 0;
};

Rows compute(const Scope& s);
// Writes q49 anew with the rows, numbered, in blocks of records.
void writeRegister(const QString& path, const Rows& rows);
// " по счету " + account + bank when either is chosen, else empty.
QString accountPart(const Scope& s);
// " за " + date + " г.", or " с начала года по " + month + " месяц".
QString periodPart(const Scope& s);

void click();

}  // namespace orve::docreports::reepp
