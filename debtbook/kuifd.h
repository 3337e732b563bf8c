// "Расчет карточки" for the turnover statement of credits and loans (`kuifd`): over the accounts
// of the document kind chosen on the page "Карточки", for the period `dat1kr` … `dat2kr`, the
// incoming balance, the debit and credit turnovers and the outgoing balance, per creditor and
// contract, or with a creditor chosen per document of that creditor. Principal and interest
// (a note holding "%") are kept apart and totalled apart ("ИТОГО" each), followed by the net
// turnover row "С-ДО". The rows go to the work table `q14` and are shown read-only; nothing is
// stored in the database.
//
// Sign of the balances by card kind: "1" (credits raised) credit-positive, the outgoing balance
// incoming + credit − debit, an opening balance of `ved00` entering as −`ost0`; every other card
// kind debit-positive, incoming + debit − credit, `ost0` as it stands.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/rawscan.h"
#include "platform/mem/varstore.h"

namespace orve::ui {
class BrowseWindow;
class MainWindow;
struct BrowseColumn;
}  // namespace orve::ui
namespace orve::shell {
class bcbrwtoolbar;
}
namespace orve::engine {
class Cursor;
}

namespace orve::debtbook {

// What the cards page leaves for the card programs (the marks "*" of `q01` and `q02` name the
// chosen creditor and contract).
inline Var<QString> rr1{"rr1"}, rr2{"rr2"}, rskorg{"rskorg"}, rndog{"rndog"}, rddog{"rddog"};
inline Var<QString> cardZag1{"zag1"}, cardZag2{"zag2"};
inline Var<int> prpr{"prpr"};
// Captions of the two turnover columns and the key of the rows for the report forms.
inline Var<QString> naim1{"naim1"}, naim2{"naim2"}, pisc{"pisc"};

// One row of the statement (the layout of `q14`).
struct TurnoverRow {
  QString nono, krn, korg, ndog;
  QDate ddog;
  Decimal ost1, ndkr, nkkr, ost2;
  QString nrs, nomb, nbank, nd0;
  QDate dv;
  QString pri, dgash;
  QString ndnk;  // the account of the document kind the row is on
  bool interest() const { return pri.contains(u'%'); }
  bool total() const { return nono.trimmed() == QStringLiteral("ИТОГО") || nono.trimmed() == QStringLiteral("С-ДО"); }
};

struct TurnoverInputs {
  QString cardKind, docKind;  // `rr1`, `rr2`
  QDate from, to;             // `dat1kr`, `dat2kr`, both included
  bool creditorChosen = false;
  QString creditor;  // the creditor marked in `q01`
  bool contractChosen = false;
  QString ndog;  // the contract marked in `q02`
  QDate ddog;
};

// The tables the statement reads; any but the settings may be missing (nullptr): a missing
// `ved00` gives no opening balances, a missing `dogovor` blank repayment terms.
struct TurnoverSources {
  DbfTable* ustdolg = nullptr;
  DbfTable* td01 = nullptr;
  DbfTable* ved00 = nullptr;
  DbfTable* bsporg1 = nullptr;
  DbfTable* dogovor = nullptr;
  // Told how far the pass over the postings is; it may throw to stop the computation.
  std::function<void(uint32_t done, uint32_t total)> step;
  // The correspondences of accounts, which name the operations of the cards (may be missing).
  DbfTable* tsp4 = nullptr;
};

// The organisations of `bsporg1` (null: none) by trimmed `nrs`, "|" and trimmed `nomb`.
struct Org {
  QString korg, krn;
};
std::map<QString, Org> organisations(DbfTable* bsporg1);

// The sums of the postings before a period per key (counterparty, contract …) and side, each
// with the record of its earliest posting (date, then document number), which gives its texts.
struct EarlierSum {
  raw::Sum sum = 0;
  int dv = 0;  // yyyymmdd
  std::string nd0;
  uint32_t recno = 0;
  bool debit = false;
};
// Adds a posting's amount to the sums of `key` for each side it is on (`key` gets "D" or "K"
// appended for the side and is given back as it was).
void addEarlier(raw::BytesMap<EarlierSum>& sums, std::string& key, bool debit, bool credit, raw::Sum amount, int dv,
                std::string_view nd0, uint32_t recno);

// What the cards page leaves for its programs: card and document kind, period, the creditor
// (the mark "*" of `q01`, else `rskorg`) and the contract (the mark of `q02`, else `rndog`,
// `rddog`).
TurnoverInputs currentTurnoverInputs();

// Runs `compute` under a progress window titled `title` whose Esc stops the pass through
// `src.step`; false when Esc stopped it (the last key is then Esc).
bool withProgress(const QString& title, const std::function<void(TurnoverSources&)>& compute, TurnoverSources src);

// The accounts of a document kind: the kind "1" settings rows of the card and document kind,
// blanks removed, each once.
QStringList documentAccounts(DbfTable& ustdolg, const QString& cardKind, const QString& docKind);

// The statement: its rows numbered, then (when there is a row) the "ИТОГО" rows, principal
// first, and "С-ДО". Rows with every amount 0 are left out.
std::vector<TurnoverRow> computeTurnover(const TurnoverInputs& in, const TurnoverSources& src);

// The accrued and paid statement: the period's postings (accrued on the debit side, paid on the
// credit side) with the year's opening balances of `ved00` (kind "3"), which come first as
// rows " ОСТ." (credit balances accrued, debit balances paid), then the numbered rows, "ИТОГО"
// and "С-ДО" (these two always, 0 when nothing matches).
std::vector<TurnoverRow> computeAccrued(const TurnoverInputs& in, const TurnoverSources& src);

// One row of the extract of a contract's personal account (`q18`): paid = credit − debit on the
// payment accounts, accrued = debit − credit on the accrual accounts, and the two turnovers
// they came from.
struct ExtractRow {
  QString nono, korg, ndog;
  QDate ddog;
  QString nd0;
  QDate dv;
  QString pri, nrs, nomb, nbank;
  Decimal nkkr, nd1kr, ndkr, nk1kr;
};
// A payment account and the account of its accruals (`ndnk`, `ndnk1` of `q23`).
struct AccountPair {
  QString payments, accruals;
};
// The extract of one creditor's contract over the period of `in`: its rows, then "ИТОГО".
std::vector<ExtractRow> computeExtract(const TurnoverInputs& in, const TurnoverSources& src, const std::vector<AccountPair>& pairs,
                                       const QString& korg, const QString& ndog, const QDate& ddog);
std::vector<DbfField> extractFields();

// The layout of `q14`; the rows written into a new table at `path`.
std::vector<DbfField> turnoverFields();
void writeTurnoverTable(const QString& path, const std::vector<TurnoverRow>& rows);

// The program of "Расчет карточки": reads the page's choices, computes with a progress window
// (Esc cancels: the last key is Esc and nothing is shown), shows the browse "kuifd" of `q14`.
void kuifd();

// "Расчет карточки" for the accrued and paid statement: the browse "kuifd1" of `q14`; in the
// contract layout F1 and the choice button open the extract of the row's contract (`kuifd2`),
// nested, the statement's state restored when it closes.
void kuifd1();

// The record tool bar of a read-only statement or card: exit, print, filter and column sum
// shown, the others hidden (the caller shows its own).
shell::bcbrwtoolbar* statementBar(ui::MainWindow* main);
// Docks `bar`, arms the decorator and the browse kit on `w` over `table` and runs the browse
// until it closes.
void runStatementBrowse(ui::BrowseWindow& w, shell::bcbrwtoolbar* bar, engine::Cursor& table);

// A read-only column of a statement or card: amounts 21 wide with the picture
// "999 999 999 999.99".
ui::BrowseColumn statementColumn(const char* field, const char* header, int width = 0);

// Run once the statement's browse, or the extract's, has opened (tests drive them here).
std::function<void(ui::BrowseWindow&)>& kuifdOpened();
std::function<void(ui::BrowseWindow&)>& kuifd2Opened();

}  // namespace orve::debtbook
