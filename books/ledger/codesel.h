// Selection by the chosen codes at their levels, the exclusion flags and the codes a statement
// shows: the rules every statement of the books form applies when it runs. A statement takes
// `Selection::fromState()` (or fills one itself), asks `holds*` of each side of a posting and
// `shown*` for the codes of its rows.
//
// Codes are compared as the code tree formats them (blanks included): an account of 14
// characters ("1 302 11 730  "), a revenue code of 22, a source code of 23; the expense parts
// as stored: section and subsection (5), target item (`kolscst` + 1), kind of expense (5 with
// its blanks), KOSGU (4). An empty chosen code or a level of 0 imposes nothing.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

namespace orve::books::codesel {

struct Levels {
  int cd1 = 22, ci = 23, ck = 14;      // revenue, source, account
  int cr = 5, cs8 = 11, csv = 4, cs = 4, cpvid = 0;  // expense parts
  int kolscst = 10;
};

struct Chosen {
  QString kind;  // kind of the chosen node: "1", "2", "3", "_" or empty
  QString rnd, rrasdd, rist, rrasd, rcst, rcstv, rst;
};

// Which expense boxes a command counts for `isklr`.
enum class ExpenseBoxes { All, SectionOnly };

struct Selection {
  Chosen chosen;
  Levels levels;
  bool iskld = false, iskli = false, isklr = false;
  bool ignoreKosgu000 = false;  // a chosen KOSGU of "000" selects every KOSGU
  bool compareKind = true;      // the side's kind must be the kind of the chosen node

  // The shared variables of the form as they stand (`rnode`, `rnd`, ..., the levels and flags).
  static Selection fromState();

  // The account of one side; `kind` is the side's kind ("1", "2", "3").
  bool holdsAccount(const QString& kind, const QString& account) const;
  bool holdsRevenue(const QString& code) const;
  bool holdsSource(const QString& code) const;
  bool holdsExpense(const QString& rasd, const QString& cst, const QString& cstv, const QString& st) const;
};

// 1 when no box of a group is on.
int noneOn(std::initializer_list<bool> boxes);

// The codes of a row with "ИтогБюдКоды": cut to the level and completed from the zero template,
// or the chosen code itself where one is chosen.
QString shownRevenue(const QString& code, const Selection& s);
QString shownSource(const QString& code, const Selection& s);
// The expense parts part by part at their levels.
QString shownSection(const QString& rasd, int cr);
QString shownTarget(const QString& cst, int cs8, int kolscst);
QString shownKind(const QString& cstv, int csv);
QString shownKosgu(const QString& st, int cs);

// The expense parts of a posting side as the statements compare and show them, each padded to
// its width and followed by one blank: section and subsection (5), target item (`kolscst` + 1),
// kind (4), sub-kind (4), KOSGU (4).
struct ExpenseParts {
  QString sec, tgt, kind, sub, kosgu;
};
ExpenseParts expenseParts(const QString& rasdr, const QString& cst, const QString& cstv, const QString& pvid,
                          const QString& st, int kolscst);
// The expense code a row shows: the parts as posted (the sub-kind only when `cpvid` is on), or
// with `atLevels` ("ИтогБюдКоды") part by part at the levels. `withSub` is false for codes that
// carry no sub-kind.
QString shownExpense(const ExpenseParts& e, const Levels& l, bool atLevels, bool withSub = true);

// The account with its characters 10-12 read "000" (the level 9).
QString account9(const QString& account);

// The notes chosen in the notes list, trimmed (the text `mypril` shows them for titles).
QStringList& chosenNotes();
// Whether a posting's note `pri` is one of the chosen notes; every note when none is chosen.
bool notesHold(const QString& pri);

// The section-5 conditions of the option (on postings over `nd`, on ledger rows over `ndnk`),
// as condition texts of the evaluator; empty for "Вкл. 5 разд.". `choice` is 1 to 3.
QString section5Condition(int choice);
QString section5LedgerCondition(int choice);
// The option's choice (1 to 3) from the condition on postings.
int section5Choice(const QString& ucheck5);
// Whether a posting's debit account `nd` passes the condition `ucheck5`.
bool section5Holds(const QString& ucheck5, const QString& nd);

}  // namespace orve::books::codesel
