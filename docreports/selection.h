// What every statement of the operational-documents form's reports panel shares: the scope
// read from the statement editor at the click (working date, account, the "Сервис" page), the
// common selection of stored postings, the period rule and the parts of the titles.
//
// The statements read the stored postings `td01` of the database folder, never the working
// copy of a statement being edited, and only read: the tables are opened shared and no lock is
// taken. The counterparty condition is a look-up in `bsporg1` read once (an account counts when
// it is listed and none of its rows is marked "-" in `korg1`), never a text put into a query.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "books/ledger/statement_common.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::docreports {

// The scope of one click.
struct Scope {
  QString folder;        // real path of the database folder
  QString station;       // real path of the workstation folder
  QDate rdv;             // working date; invalid: from 1 January to the end of the working month
  int grmes = 1;         // working month
  int grgod = 0;         // year of the database
  QString grmon;         // the working month's name, for titles
  QString rchet, rnbank; // chosen budget account and bank (blank: all)
  QString rimba;         // bank number and the account's name
  QString rnord;         // memorial-order number
  QString vidbud = QStringLiteral("1");
  int kind = 0;          // "Вид фин.обеспечения": 0 all, 1-7 the first character of `nd`
  int section5 = 1;      // 1 "Вкл. 5 разд.", 2 "Искл. 5 разд.", 3 "По 5 разд."
  bool asvadm = true;    // "Учитывать код администратора / ГРБС"
  bool nevpos = false;   // "Включать невыясненные поступл. в МО"
  QString ch510, ch610;  // accounts of the memorial order's cash rule
  int ch26 = 2;          // 1 "26 разрядов ", 2 "9 разрядов + бюджетные коды"
  int kolscst = 10;      // characters of the target item
  QString unidentified;  // code text of unidentified receipts (`zzzzzzznk` of formot.mem)

  bool accountChosen() const { return !rchet.trimmed().isEmpty(); }
  bool bankChosen() const { return !rnbank.trimmed().isEmpty(); }
};

// The scope from the working state: the statement editor's shared values, the "Сервис" page's
// values and the code of unidentified receipts kept in the workstation's `formot.mem`.
Scope currentScope();
// The code of unidentified receipts the books form keeps in the workstation's `formot.mem`
// (`zzzzzzznk`), empty when there is none.
QString unidentifiedCode();

// The positions of a table's fields by name, each looked up once per scan (a name is mostly the
// same literal, so its pointer finds the entry first, and the name confirms it).
class FieldCache {
 public:
  explicit FieldCache(const DbfTable& t) : t_(t) {}
  int index(const char* name) const;

 private:
  struct Known {
    const char* pointer;
    std::string name;
    int index;
  };
  const DbfTable& t_;
  mutable std::vector<Known> known_;
};

// A stored posting's fields by name (a missing field reads blank or zero).
class Posting {
 public:
  Posting(const FieldCache& f, const DbfRecord& r) : f_(f), r_(r) {}
  QString text(const char* field) const;
  Decimal number(const char* field) const;
  QDate date(const char* field) const;
  const DbfRecord& record() const { return r_; }

 private:
  const FieldCache& f_;
  const DbfRecord& r_;
};

// The account of the chosen account and bank: no account chosen, or `chet` and `nbank` equal
// them (trimmed).
bool ofChosenAccount(const Scope& s, const Posting& p);
// The kind of financial provision: spinner 0, or the first character of `nd` read as a number
// equals it.
bool ofKind(const Scope& s, const QString& nd);
// Section 5: "Вкл." none, "Искл." the second character of `nd` not "5", "По" it is "5".
bool ofSection5(int section5, const QString& nd);
// The whole common selection: not deleted (the scan leaves those out), account, counterparty
// counted, kind and section 5.
bool common(const Scope& s, const books::stmt::Organisations& orgs, const Posting& p);

// Calls `f` for every undeleted posting of `td01` of the scope's folder, in stored order. A
// missing table has none.
void eachPosting(const Scope& s, const std::function<void(const Posting&)>& f);

// Text helpers of the statements (1-based positions as the system counts them).
QString chars(const QString& s, int from, int count);
QString noBlanks(QString s);
// The working date as the titles show it ("dd.mm.yyyy").
QString dateText(const QDate& d);
// " По банку " + characters 4 to 21 of `rimba` + " по счету " + `rchet` when a bank or an
// account is chosen, else empty.
QString accountTitle(const Scope& s);

// The real path of work table `name` ("q17") of the workstation folder.
QString workTable(const Scope& s, const QString& name);

}  // namespace orve::docreports
