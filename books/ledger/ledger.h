// The general ledger of a month by budget codes ("По бюдж. кодам"): the postings of `td01` and
// the opening balances of the year (`ispol\kg00.dbf`) reduced to one row per department, kind,
// budget code and account, with a "Всего" row per department and account, and stored as the
// month's ledger file `ispol\kg<mm>.dbf` that the statements and the year closing read.
//
// The computation is a plain function over its parameters and the tables of the database
// folder; the form only fills the parameters from its shared variables. Amounts are exact.
#pragma once

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::ledger {

// Section-5 option of the selection panel.
enum class Section5 { Include = 1, Exclude = 2, Only = 3 };  // "Вкл. 5 разд.", "Искл. 5 разд.", "По 5 разд. плана счетов"

struct Params {
  QString folder;          // real path of the database folder (td01, bsporg1, pbch, tsp2n, ispol\)
  QString m2;              // report month "01".."12"
  QDate kdr;               // report date; empty: the last day of m2
  int year = 0;            // grgod
  QString grmes;           // working month "01".."12"
  Decimal rub = Decimal::fromInt(1);
  int sp2 = 2;
  QString rchet1, rnomb1;  // chosen budget account and bank (empty: all)
  QString myvfo;           // chosen kinds of financial provision, "1,2" (empty: all)
  Section5 section5 = Section5::Include;
  bool x00 = false;        // the "00x" box
  QStringList kos00x;      // prefixes collapsed by "00x"
  int zakr = 1;            // 2: after closing
  QString vidbud;          // "1" body organising execution, "2" chief administrator
  int kolscst = 10;        // digits of the target item
  QString vvvkrn;          // budget code of the installation
  bool observer = false;   // the workstation is in the observer role
};

// The report date the computation uses: kdr, or the last day of m2 when kdr is empty.
QDate reportDate(const Params& p);
// The default list of "00x" prefixes.
QStringList defaultKos00x();

struct Row {
  QString ved, vo, bk, ndnk;
  Decimal ost0, debg, kreg, ost1, debm, krem, debd, kred, ost2;
  int pr2 = 0;
  QString pol1, pol2;
  bool total() const { return bk.trimmed() == QStringLiteral("Всего"); }
};

struct Ledger {
  std::vector<Row> shown;  // the table shown and marked (q16)
  std::vector<Row> full;   // the table written (q17 with "00x", else the same as shown)
  bool afterClosing = false;
  int combinations = 0;    // distinct code and account sides (debit and credit) of the selected postings
};

// The field list of a ledger file, declared once for every writer of it.
std::vector<DbfField> ledgerFields();
// Path of `ispol\kg<mm>.dbf` in the database folder.
QString ledgerPath(const QString& folder, const QString& mm);

// The opening balances of `ispol\kg00.dbf` that a ledger of these parameters takes (none after
// "По 5 разд. плана счетов" or without the file): rows not deleted, not totals, with an account
// of more than four characters, of the chosen budget account and kinds of financial provision.
// `visit` gets the kind digit, the department, the code and the account trimmed, and the balance.
void forEachOpeningBalance(const Params& p, const std::function<void(const QString& vo, const QString& ved, const QString& bk,
                                                                     const QString& ndnk, const Decimal& ost0)>& visit);

// The row of the ledger one side of a posting goes to: its department, kind digit, code (in
// the ledger's layout) and account, from the side's code fields and account as `td01` holds them.
struct SideKey {
  QString ved, vo, bk, ndnk;
};
struct SideFields {
  QString rasdd, rasdr, cst, cstv, st, ist, rk, account;
};
SideKey sideKey(const SideFields& side, int kolscst);
// The counterparties the ledger leaves out: those whose `korg1` in `bsporg1` is "-". A
// counterparty missing from the classifier counts.
class LeftOut {
 public:
  explicit LeftOut(const QString& folder);
  bool contains(const QString& nrs, const QString& nomb) const;

 private:
  QSet<QString> keys_;
};

// Steps of the computation. Appends missing counterparties to `bsporg1` unless in the observer
// role. Throws orve::Error when a table cannot be read.
Ledger compute(const Params& p);

// Whether the computed ledger may replace the month's file (the write conditions).
bool writeAllowed(const Params& p);

// Writes `rows` as a ledger file at `path`: the old file is held exclusively from the test
// through the swap, a new complete file is built beside it and renamed over it. Throws
// FileInUse when another workstation holds the old file (nothing changed), orve::Error when an
// amount does not fit its field (naming the row) or a write fails; the old file then stays.
void writeLedgerFile(const QString& path, const std::vector<Row>& rows);
// Writes a work table (q16, q17) of the same layout without the exclusive test.
void writeWorkTable(const QString& path, const std::vector<Row>& rows);

// True in 2018 when `tsp14` holds no KOSGU of expenses beginning "1" with "255" in its document.
bool kosguOutdated(const Params& p);

// The title of the browse "kgp".
QString title(const Params& p);
// The amount picture `svf` of the browse (digit separators on).
QString amountPicture(const Decimal& rub, int sp2);

// The whole call as the button runs it, silent or not, without the browse: computes, writes
// when allowed (messages through interaction()), leaves `pet` and `mongj`.
struct Outcome {
  Ledger ledger;
  bool written = false;
  int pet = 0;
  QString mongj;
};
// `shortMessage`: "Выполнена запись книги главной" after a write (not during the year closing).
Outcome run(const Params& p, bool shortMessage = true);

// The kinds of financial provision chosen (`myvfo`, "1,2"), one character each; empty: all; and
// whether an account's kind (its first character) is among them.
QStringList kindsOf(const QString& myvfo);
bool kindChosen(const QStringList& kinds, const QString& account);

}  // namespace orve::books::ledger
