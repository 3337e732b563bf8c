// Option 9 of the reports panel, "Ф.0511009": the consolidated register of receipts into and
// disposals from the budget's accounts 202 for the working date (or from 1 January to the end of
// the working month): one row per posting and 202 side under the section of its correspondence
// (`f_009` of `tsp4`: "1" receipts, "2" disposals), totals by code and by section, and the
// balance at the start and at the end of the day, into q40, filled into `f0511009.xlt` by the
// print button.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "docreports/rawrows.h"
#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::f009 {

// A row of `tsp4` as the sections see it.
struct Correspondence {
  QString nd, prd, nk, prk, f009;
};
// The section of each row by the four rules (a later one overwriting an earlier), for rows whose
// two accounts are filled; blank where no rule applies.
QString sectionByRules(const Correspondence& c);

// The sections of the correspondences of the folder in the key order of `tsp4`. When no row has
// `f_009` filled they are computed by the rules and, unless `observer`, stored into every row in
// one transaction under the table's file lock (FileInUse when another workstation holds a row:
// nothing stored, the run goes on with the computed sections).
std::vector<Correspondence> sections(const QString& folder, bool observer);

struct Register;

struct Row {
  QString vo, nbank, chet, kod, ndnk, nd0, pri;
  Decimal sumk, sumd;
  QString inn, kpp, okato, inn1, kpp1;
};

// The rows of a register in their order, held compactly: a listed row (one per posting and 202
// side, so a year holds about a million) as the numbers of its texts, each text kept once, and
// its amount in units of `sumst`'s last decimal; the totals and the two balance rows as they
// are. A row is made whole when it is read.
class Rows {
 public:
  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  Row operator[](size_t i) const;
  Row front() const { return (*this)[0]; }
  Row back() const { return (*this)[size() - 1]; }

  using const_iterator = RowIterator<Rows>;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  friend Register compute(const Scope& s, bool observer);
  friend void writeRegister(const Scope& s, const Register& r);
  struct Listed {  // 32 bytes
    uint32_t account;                       // into accounts_
    uint32_t kod, ndnk, nd0;                // into texts_
    uint32_t tax;                           // into taxes_
    uint32_t vo : 24, pri : 7, credit : 1;  // texts numbered before any other; credit: sumk, else sumd
    int64_t units;
  };
  struct Tax {
    uint32_t inn, kpp, okato;
  };
  struct Account {
    uint32_t nbank, chet;
  };
  std::vector<QString> texts_;
  std::vector<Tax> taxes_;
  std::vector<Account> accounts_;
  std::vector<Listed> listed_;
  std::vector<Row> totals_;
  std::vector<uint32_t> order_;  // below listed_.size() a listed row, else a total
  int scale_ = 2;
  QString inn1_, kpp1_;
};

struct Register {
  Rows rows;     // listed rows, totals and the two balance rows last
  Decimal rrrost00, rrrost1;
  QString zagd;  // the period's title part
};

// The register of the scope (`kg00.dbf` created empty when missing): one pass over the
// postings' bytes, each distinct set of the bytes a filter or a code is read from decoded once.
Register compute(const Scope& s, bool observer);

// " за dd.mm.yyyy г." or " с начала года по <month> месяц".
QString periodPart(const Scope& s);

// Writes the register into the work table q40 of the scope's workstation folder, in blocks of
// records, each distinct text's bytes made once per field.
void writeRegister(const Scope& s, const Register& r);

// The click of button 9.
void click();

}  // namespace orve::docreports::f009
