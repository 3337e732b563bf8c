// "Расчет карточки" for the account cards of the month of the report date `dat2kr`:
//   `kuifd057`   the card of issued budget loans (form 0504057, section 1; card kind "4" with
//                document kind "1") and the card of state debt (form 0504058; card kind "5",
//                section 1 for document kind "1", section 2 for any other);
//   `kuifd0572`  section 2 of form 0504057: interest, fines and penalties on issued loans (card
//                kind "4", document kind "2").
// A card lists, per organisation and contract, the opening balance of the month (the year's
// balances of `ved00` and every posting of the earlier months of the year on the card's
// accounts), the month's operations, the balance after each line, totals per organisation (or
// per contract) and a grand total. The rows go to the work table `q17` of the workstation folder
// and are shown read-only in the browse "kuifd057"; the print button fills the card's Excel form
// from `q17`, one workbook per personal account or per contract. Nothing is stored in the
// database: the inputs are read shared without locks.
//
// Balances are signed: a loan card (kind "4") counts debits positive, a debt card (kind "5")
// credits positive, and an opening balance of `ved00` (debit-positive) enters with that sign.
// Missing `ved00.dbf` or `dogovor.dbf` count as empty tables.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "debtbook/kuifd.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::ui {
class BrowseWindow;
}

namespace orve::debtbook {

// The card's titles and paying accounts, left for the print button's text slots.
inline Var<QString> zag000{"zag000"}, mes11{"mes11"}, ndnk1{"ndnk1"}, ndnk2{"ndnk2"}, ndnk3{"ndnk3"}, cardItt1{"itt1"};

// What the card page's choices make of a card.
struct CardInputs {
  QString kind;      // `rasdkr`: "4" loans, "5" state debt
  QString cardKind;  // `rr1`: the card kind of the settings rows
  QString docKind;   // `rr2`
  QDate reportDate;  // `dat2kr`: the card is its calendar month
  QDate start;       // `dat1kr`: only its year, in the titles
  QString creditor;  // `rskorg`: empty for all
  bool contractChosen = false;
  QString ndog;  // the agreement marked in `q02`
  QDate ddog;
};

// The variant of `kuifd057` by card kind and document kind.
struct CardVariant {
  QString rbasa;   // the Excel form
  QString zag000;  // the title
  bool debt = false;      // kind "5": columns, signs and totals per contract
  bool section2 = false;  // the layout of the debt's section 2 (the column "Номер счета")
  QString vo;             // contracts of `dogovor` of this kind
  QStringList paying;     // a debit account holding one of these pays the card (source B)
};
CardVariant cardVariant(const QString& kind, const QString& docKind);

// One row of the card of issued loans or of state debt (the layout of `q17`).
struct LoanCardRow {
  QString nrs, nomb, srokp, kName, ndog, dgash;
  QDate ddog;
  Decimal ost1, sum1, sum2, sum3, ost2;
  QString nd01, nd02, nd03;
  QString nd, nk, ndnk, pri, dd0nd0, nomsch;
  int npp = 0;
  QDate dv, dv0;
  QString org;
  bool named = false;  // the counterparty is in `bsporg1`
};

struct LoanCard {
  std::vector<LoanCardRow> rows;  // in the display order, "ВСЕГО" last
  QString ndnk1, ndnk2, ndnk3;    // the paying accounts of the card
};

// The card of `kuifd057` over the tables of `src` (`tsp4` names the operations).
LoanCard computeLoanCard(const CardInputs& in, const TurnoverSources& src);

// One row of the card of interest, fines and penalties (the layout of `q17` of `kuifd0572`).
struct InterestCardRow {
  QString nrs, nomb, kName, ndog, nchet, ddnd, org;
  QDate ddog, dv;
  Decimal procst, ost1d, ost1k, sumd, sumk, ost2d, ost2k;
  bool named = false;
};
std::vector<InterestCardRow> computeInterestCard(const CardInputs& in, const TurnoverSources& src);

// The layouts of `q17`, and the rows written into a new table at `path`.
std::vector<DbfField> loanCardFields();
std::vector<DbfField> interestCardFields();
void writeLoanCard(const QString& path, const std::vector<LoanCardRow>& rows);
void writeInterestCard(const QString& path, const std::vector<InterestCardRow>& rows);

// The programs of "Расчет карточки": read the page's choices, compute under a progress window
// (Esc cancels: the last key is Esc and no browse opens), write `q17` and show it.
void kuifd057();
void kuifd0572();

// Run once the card's browse has opened (tests drive it here).
std::function<void(ui::BrowseWindow&)>& kartotOpened();

}  // namespace orve::debtbook
