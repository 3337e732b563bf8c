// Journal 1, the balances of inter-budget transfers: per revenue code and transfer code, what
// was left on 1 January, what came in during the period, what the budget department financed,
// what left the budget, and the two remainders, for both kinds of database and the account rules
// of every working year; the work table `q29` shown in the browse `veddkd1`.
//
// The computation reads `td01`, `tsp2n`, `tsp17` and `ispol\ved00.dbf` of the database folder
// and the department's `bd11`, `bsp9`, `bchet` (through `Department`, closed before the rows are
// built); it never writes the database.
#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <vector>

#include "books/journals/frame.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::books::journals::balances {

// Values of the run that stay readable while the browse is open (the card and "!" read them).
inline Var<QString> usl151{"usl151"}, usl55{"usl55"}, usl66{"usl66"}, fput0{"fput0"}, itt4{"itt4"};
inline Var<Decimal> sum000{"sum000"};

struct Options {
  QString vidbud = QStringLiteral("1");
  int year = 0;
  QDate from, to;               // `ndr`, `kdr`
  bool adm = false;             // Check4 "с Адм.": administrator part from the revenue code
  bool admFromDkd = false;      // Check2 "с Адм. из доп.кл.": from the transfer code
  bool dotation = false;        // Check8 " с дотацией"
  bool kosgu151 = true;         // Check12 "151 КОСГУ"
  bool transit = false;         // Check16 money in transit
  bool withoutReturned = false; // Check17 (kind "2")
  bool noCode = false;          // Check6 "Без кода МБТ" (kind "2")
  bool federal = false;         // Check13 "с федер. код."
  bool fullCode = false;        // Check18 "полный код МБТ"
  bool pvr = false;             // Check5 "с ПВР" (read by the card and "!")
  int pkax = 1;                 // 2: financing operations are those of `prvd` "rr"
  QStringList kinds;            // kinds of financial provision chosen (`myvfo`)
  int rub = 1, sp2 = 2;
  QString vvvput;               // the department's folder as stored
  int vvvkar = 0, vvvobf = 0;
  QString chetAkk;
  bool counterparties = false;  // `usl_ustic` is set: organisations of `bsporg1` outside justice

  QString dotationList() const;  // `mdot`
  QString kosguList() const;     // `usl151`
  bool kindTwo() const { return vidbud.trimmed() == QLatin1String("2"); }
  // The options of the journals page and the shared state now.
  static Options fromPage();
  // The options the journal ran with, from its context record; settings as they are now.
  static Options fromContext(const JournalContext& c);
};

struct Row {
  QString nn, rasdd, dkd, im;
  Decimal ost0, prix, sumf, kas, ost, ost1;
};

struct Result {
  enum class Stop { none, declined, noNames } stop = Stop::none;
  bool financing = false;  // `vvvput` filled and `bd11.dbf` there
  std::vector<Row> rows;   // in the order of the browse, totals included
  int start = 0;           // the grand total's row
  Decimal sum000;          // sum of `sumf` over every row
  int rub = 1, sp2 = 2;    // the unit and decimals the rows are rounded to
};

// Computes the journal; asks the question of the opening balances and shows the message of an
// empty classifier through the interaction.
Result compute(const Options& o);
// One amount the journal counted in a cell, with the posting of `td01` or the payment of the
// department's `bd11` behind it (for the card).
struct Trace {
  enum Column { prix, sumf, kas } column;
  QString key, dkd;  // the journal's code key and transfer code (before the row's shortening)
  Decimal amount;    // in roubles, signed as the journal counts it
  QDate dv;
  QString nd, nk, nrs, nomb, chet, nbank, nd0;
  QDate dd0;
  QString kod;             // expense code, parts joined by blanks
  QString lich, nre, vo;   // a payment's account, register (or own) number, operation
  QDate dre;               // its register (or own) date
  QString dopkod;          // the target code (journal 9)
};
// Every amount behind the receipts, financing and disposals of the journal, in the order the
// journal meets them; opening balances are not listed. Asks nothing and shows nothing.
std::vector<Trace> trace(const Options& o);
// The expense code as the cards show it, of the parts `rk`, `rasdr`, `cst`, `cstv`, `pvid`, `st`:
// joined by single blanks, the sub-kind padded to 5 characters and blank unless "с ПВР".
QString expenseCode(const Options& o, const std::array<QString, 6>& parts);
// What a card shows of a payment of the department's `bd11`: its date, the recipient's account
// (`lich`, else `nrs` and `nomb`), the register number and date (else the payment's own), the
// operation, the budget account and bank, the debit account and the expense code.
class PaymentFields {
 public:
  explicit PaymentFields(const DbfTable& bd11);
  void describe(const Options& o, const DbfRecord& r, Trace& t) const;

 private:
  int dv_, lich_, nrs_, nomb_, nd_, nre_, dre_, ndp_, ddp_, vo_, chet_, nbank_;
  std::array<int, 6> expense_;
};
// The transfer code as the journal's row shows it, and as it names it.
QString shownTransfer(const Options& o, const QString& dkd);
QString shortTransfer(const Options& o, const QString& dkd);

// Writes `q29.dbf` of the workstation folder anew.
void writeTable(const Result& r);
// The last day of the month before `arrival`'s, taken back to Friday from a weekend; null in January.
QDate referenceDay(const QDate& arrival);

// The press of `Command6`.
void press();
void registerBalances();

}  // namespace orve::books::journals::balances
