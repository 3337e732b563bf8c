// Journal 7, the report on receipt and spending of inter-budget transfers (`Command25`), and its
// card `f1mbt` (F1 or the choice button on a row of browse "veddkd3").
//
// Per transfer code of the additional classification `tsp17` the journal sets what the budget
// received under it (receipts less refunds, revenue sides) and spent (spending less
// restorations, expense sides) in the period, the remainder and the share used, with control
// sums that show whether each code was caught by the classifier. A posting enters when one of
// its four codes is well formed (45 characters); then every side of it whose code matches the
// classifier gives rows, and every side whose code compresses to 44 characters goes to the
// control sums. Codes are compared after blank compression; classifier codes beginning "000"
// match postings from their 5th character on.
//
// One scan of `td01` gives the malformed codes, the posting set `q15`, the codes with a full stop,
// and the sums of the rows and control sums as it goes: memory follows the journal's rows, not
// the number of postings. The run keeps only its options and the classifier codes; the card
// reads the sides behind a row from `q15` again and never computes the journal.
//
// Work tables of the workstation folder: `q06`/`q08` (classifier codes), `q15` (postings), `q23`
// (control sums), `q12` (the browse), `q37` (the workbook, `basa` while the journal is open),
// `q09` (malformed codes), `q29` (the card).
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::journals::mbtreport {

// One left-to-right pass replacing every two adjacent blanks by one.
QString compressBlanks(const QString& s);
// Whether a classifier code is a transfer code in working year `year`: its trimmed text is
// longer than 30 characters before 2021, longer than 40 from 2021.
bool isTransferCode(const QString& code, int year);
// The transfer code proper `kod_dop` of a code: before 2021 the last 12 characters of the
// trimmed code, from 2021 the code from its 25th character on; trailing blanks dropped.
QString kodDop(const QString& code, int year);
// The revenue code of a receipts row: the administrator (or "000") and characters 4 to 20.
QString revenueRowCode(const QString& rasdd, bool withAdmin);
// The expense code of a spending row: administrator (or "000"), section, target item, the first
// three characters of the kind of expense and of KOSGU, one blank between, at most 30.
QString expenseRowCode(const QString& rk, const QString& rasdr, const QString& cst, const QString& cstv,
                       const QString& st, bool withAdmin);

// The order of the journal's and the card's rows: the tables' code page, trailing blanks not
// significant.
QByteArray sortKey(const QString& s);

// True when a number or date field of `r` holds its value as the table writes it (a number
// right-aligned with exactly its decimals and no leading zero, a valid date or blanks).
bool asWritten(const DbfRecord& r, const DbfField& f);

// A transfer code of the classifier, compressed.
struct ClassCode {
  QString dkd;     // the code, compressed and trimmed
  QString im;      // its name
  QString kodDop;  // the transfer code proper, trimmed
};

// A posting of `q15`, as the journal and the card read it.
struct Posting {
  QDate dv, dd0;
  Decimal sumst;
  QString nd, nk, nrs, nomb, chet, nbank, nd0, dopkod;
  // Sides: 0 refund (`dkd`/`rasdd`), 1 receipt (`dkd1`/`rasdd1`), 2 spending (`dkdr`/`rasddr`),
  // 3 restoration (`dkdr1`/`rasddr1`).
  QString code[4];      // compressed, trimmed
  QString revenue[4];   // the side's revenue code as stored
  QString rk[2], rasdr[2], cst[2], cstv[2], st[2];  // expense code: 0 debit, 1 credit
};

// What one run of the journal used, kept for its card.
struct Run {
  QDate ndr, kdr;
  int year = 0;
  bool withAdmin = false;  // "с Адм."
  bool cash = false;       // `vvvkar` 1: spending only to the accumulation account, sign reversed
  QString accumulation;    // characters 2 to 9 of `chet_akk`
  QStringList kinds;       // chosen kinds of financial provision
  std::vector<ClassCode> whole, patterns;  // q06, q08 in key order
  // The codes by their text: whole codes, and patterns by their text from the 5th character.
  std::map<QString, const ClassCode*> byCode, byTail;
  void index();
  // Whether the posting is of the period and the chosen kinds.
  bool takes(const Posting& p) const;
  // Whether a posting with the debit account `nd` (trimmed) is of the chosen kinds.
  bool takesKind(const QString& nd) const;
  // Whether a spending side (2 or 3) of the posting counts, and its sign (1 or -1).
  int spendingSign(const Posting& p) const;
  // The classifier codes a side's code matches: whole codes exactly, patterns from the 5th
  // character on.
  std::vector<const ClassCode*> matches(const QString& code) const;
  // Whether the side's revenue code is a transfer's for the rows: "202" in characters 4 to 6 and
  // "15" in characters 18 and 19.
  static bool rowRevenue(const QString& rasdd);
};

// The run of the journal shown last (nullptr before the first).
std::shared_ptr<const Run> lastRun();
// The postings of the run's `q15`, with the codes as it holds them (compressed).
struct PostingFields;
class Q15 {
 public:
  Q15();  // opened read-only; empty when the journal has not written it
  ~Q15();
  explicit operator bool() const { return t_ != nullptr; }
  // Every posting in table order with its record number; false from `each` stops.
  void scan(const std::function<bool(uint32_t recno, const Posting&)>& each) const;
  Posting read(uint32_t recno) const;
  // The table itself (for scans on its records' bytes), and a record of it decoded.
  DbfTable* table() const { return t_.get(); }
  Posting decode(const DbfRecord& r) const;

 private:
  std::unique_ptr<DbfTable> t_;
  std::unique_ptr<PostingFields> f_;
};

// The click of `Command25`: false when `tsp17` has no transfer code (after the message).
bool journal7();
// The card of the journal's current row.
void f1mbt();

// Which card a column opens.
enum class CardKind { receipts, spending, all };
CardKind cardKindOf(const QString& column);

// Puts `Command25`'s press into the command registry.
void registerMbt();

}  // namespace orve::books::journals::mbtreport
