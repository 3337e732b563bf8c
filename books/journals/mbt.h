// What the transfer journals (10 and 11) and the notice of form 0504805 read alike: the postings
// of `td01` with both sides' revenue codes, transfer (MBT) codes and types of funds, the opening
// balances of `ispol\ved00.dbf`, and the tests of accounts and codes by character position.
//
// Accounts are stored without separators: character 1 the kind of provision, 2 to 4 the
// synthetic account, 5 and 6 the group, 7 to 9 the analytic code (the KOSGU), and a tenth letter
// "a", "b" or "c" on deferred income of the next three years. Eight-digit patterns are compared
// with characters 2 to 9, five-digit ones with characters 2 to 6; the kind is never tested.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/core/decimal.h"

namespace orve::books::journals::mbt {

// A posting as the transfer journals see it, texts trimmed.
struct Posting {
  QDate dv;
  QString nd, nk;
  Decimal sumst;
  QString rasdd, dkd, kim;     // debit side
  QString rasdd1, dkd1, kim1;  // credit side
};
// Every posting of `td01` not marked deleted, in record order; no table gives none.
void scanPostings(const std::function<void(const Posting&)>& each);

// A row of the opening balances, texts trimmed.
struct Opening {
  QString ndnk, ved, bk, dkd, kim;
  Decimal ost0;
};
// The rows of `ispol\ved00.dbf` not marked deleted; a missing file gives none.
std::vector<Opening> openings();

// Characters 2 to 9 of the account are one of the patterns.
bool is8(const QString& account, std::initializer_list<const char*> patterns);
// Characters 2 to 6 of the account are one of the patterns.
bool is5(const QString& account, std::initializer_list<const char*> patterns);
// Deferred income of a later year: the tenth character, in lower case, is "a", "b" or "c".
bool laterYear(const QString& account);
// Characters 7 to 9: the KOSGU of the account.
QString kosgu(const QString& account);
// A transfer received from another budget ("202" in characters 4 to 6), a return of past years'
// residues ("219" there).
bool code202(const QString& rasdd);
bool code219(const QString& rasdd);
// Dotations ("2021" in characters 4 to 7 of the debit revenue code) are left out unless asked for.
bool dotation(const QString& rasdd);
// Settlements on transfers (20551, 20561), income of the year (40110151, 40110161), the budget's
// cash (21002151, 21002161).
bool settlements(const QString& account);
bool income(const QString& account);
bool cash(const QString& account);

// Whether a check box of page 2 is set now (false without the page).
bool pageOption(const char* name);

}  // namespace orve::books::journals::mbt
