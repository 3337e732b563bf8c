// The journals of inter-budget transfers by chief administrator (GRBS): journal 2 of disposals
// by GRBS (`q45`, browse `zhpetr`), journal 3 of expenses from subventions (`q29`, browse
// `zhars`, template `veddkd4`) and journal 4 of the movement of funds, Appendix 1 (`q18`, browse
// `veddkdpp`, template `veddkdp1`). Each press recomputes its table from `td01` and the
// classifiers over `ndr` to `kdr`; nothing in the database folder is written.
//
// A transfer code is the additional classification of a transfer's revenue code: `dkd`/`dkd1`
// beside `rasdd`/`rasdd1` on the revenue side of a posting, `dkdr`/`dkdr1` beside
// `rasddr`/`rasddr1` on its expense side. Its first three characters are the chief administrator.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "books/journals/frame.h"
#include "books/journals/page.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::books::journals {

// The GRBS name and code journal 4 leaves for the print button (texts 34 and 35 of its form).
inline Var<QString> main1{"main1"}, uslkod{"uslkod"};

namespace grbs {

// A posting of `td01` as these journals read it: any field by name, trimmed (a missing field
// reads empty).
struct Posting {
  const DbfTable& t;
  const DbfRecord& r;
  QString operator()(const char* name) const;
  QString raw(const char* name) const;  // untrimmed
  Decimal sumst() const;
  QDate dv() const;
};

// What every posting of these journals must pass besides its period: the chosen kinds of
// financial provision on the first character of `nd`, and the organisation filter (the
// counterparty stands in `bsporg1` outside the justice group).
class Filters {
 public:
  Filters();
  bool takes(const Posting& p) const { return organisation(p) && kinds(p); }
  bool organisation(const Posting& p) const;
  bool kinds(const Posting& p) const;
  // The cash-expenses setting (`vvvkar` 1): a disposal also needs its own account to differ from
  // the counterparty's and the accumulation account as credit; its amount is then negated.
  bool cashMode() const { return cash_; }
  bool cashTakes(const Posting& p) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> d_;
  bool cash_ = false;
};

// Every posting of `td01` not marked deleted whose `dv` lies in the period.
void scanPeriod(const Period& period, const std::function<void(const Posting&)>& each);

// Characters 18 and 19 of a revenue code are "15": the code of a transfer received.
inline bool transferCode(const QString& rasdd) { return rasdd.mid(17, 2) == QLatin1String("15"); }
// The chief administrator chosen in `Combo1`, empty for all; a double click on it chooses none.
QString chosenGrbs();
void wireGrbsChoice(JournalsPage& p);

}  // namespace grbs

// Runs a journal whose computation decides whether there is a journal at all: it runs as the
// frame's check, before anything of the previous journal is let go, over `ndr` to `kdr`, and its
// false (after its own message or question) ends the journal with no browse.
bool runComputedFirst(Journal j, std::function<bool(JournalRun&)> compute);

bool journalOfDisposals();        // journal 2
bool journalOfSubventions();      // journal 3
bool journalOfFundsMovement();    // journal 4
void registerGrbsJournals();

}  // namespace orve::books::journals
