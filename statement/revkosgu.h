// The KOSGU of revenue codes in the accounts of postings transferred from the parent database.
//
// Some accounts of budget accounting carry the KOSGU of the revenue they record in their
// analytic positions (positions counted from 1: 1 the kind of provision, 2-4 the synthetic
// account, 5-6 the group, 7-9 the KOSGU-like part). A transfer sets those positions from the
// KOSGU that the current revenue classifier `tsp2n` records for the posting's revenue code;
// where the classifier holds no single KOSGU for a code (from the working year 2019), the user
// chooses it in a window and may have it stored in the classifier, never over a filled one.
//
// Rows marked deleted take part in every lookup of `tsp2n` here. The classifier is written in
// one transaction per step under its file lock; no lock is held while the window is open.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::ui {
class BrowseWindow;
}

namespace orve::statement {

// A revenue code of `tsp2n` as the account passes read it.
struct RevenueCode {
  QString rasd, dkd, kim, kosgu, kosgu1;
};

// The keys by which a transferred row meets a revenue code.
enum class KosguKey { CreditRevenue, DebitRevenue, DebitTransfer };

// The deferred-income accounts (positions 2-6) of a working year.
QStringList j404(int year);

// The group of a revenue code for the sibling fill: positions 4-13 and 18-20 of `rasd`.
QString siblingGroup(const QString& rasd);

// The sibling fill over the current `tsp2n` (rows marked deleted included, in stored order): the
// first row of each group with `kosgu` or `kosgu1` filled is its source; every row of a group
// with a source takes the source's `kosgu` where its own is empty and its `kosgu1` in every case.
// Nothing happens when the table has no field `kosgu`. Throws FileInUse when another workstation
// holds a row of it (nothing changed). Returns the number of rows changed.
int siblingFill(DbfTable& tsp2n);

// The codes with KOSGU (`kosgu` filled) and, from the working year 2019, the codes needing a
// choice (`kosgu` empty, `kosgu1` empty or a list with a comma) of the current `tsp2n`.
struct KosguCodes {
  std::vector<RevenueCode> withKosgu;
  std::vector<RevenueCode> needChoice;
};
KosguCodes readKosguCodes(DbfTable& tsp2n, int year);
// The same over the current database's `tsp2n` for the working year `grgod`: what the transfer
// reads right after the pre-transfer synchronisation.
KosguCodes currentKosguCodes();

// One account pass: every row whose key of `kind` takes part (its first field filled) and
// equals the key of a code (the first such code) gets that code's KOSGU in its accounts.
// Returns the number of rows changed.
int accountPass(std::vector<DbfRecord>& rows, const std::vector<RevenueCode>& codes, KosguKey kind, int year);

// The year-2019 correction: a debit or credit account whose "0" + positions 2-9 is no `bch` of
// the chart gets "0" in position 9 (blank accounts stay blank).
int correct2019(std::vector<DbfRecord>& rows, DbfTable& pbch);

// The codes needing a choice that the rows use by the given keys, one per distinct `rasd`,
// `dkd`, `kim`, in the order of those fields. `skipEmptyRasd` leaves out codes without `rasd`.
std::vector<RevenueCode> usedCodes(const std::vector<DbfRecord>& rows, const std::vector<RevenueCode>& needChoice,
                                   const std::vector<KosguKey>& uses, bool skipEmptyRasd);

// The titles of the choice window of the first and the second run.
QString choiceTitle(bool firstRun);

// A row of the choice window as the user left it.
struct ChoiceRow {
  QString vib;
  RevenueCode code;
};

// Stores the chosen KOSGU (rows with `kosgu` and a mark in "Выбор") into every row of `tsp2n`
// whose `kosgu` is empty and whose storing key equals the chosen row's: first run positions 4-13
// and 18-20 of `rasd`, second run positions 4-20, each with `dkd` and the first 10 characters of
// `kim`. Throws FileInUse when another workstation holds a row (nothing stored). Returns the
// number of rows stored.
int storeChoices(DbfTable& tsp2n, const std::vector<ChoiceRow>& rows, bool firstRun);

// The choice window over `codes` (work table `qkosgu.dbf` of the workstation folder, every
// column editable, the record tool bar with Excel and without append, delete, add row, end of
// view, filter, column sum, print and save); returns the rows as the user left them.
std::vector<ChoiceRow> showChoiceWindow(const std::vector<RevenueCode>& codes, bool firstRun);
// Runs once as the choice window shows its rows (tests drive the window here); kept.
std::function<void(ui::BrowseWindow&)>& choiceWindowOpened();

// The first KOSGU run (passes credit revenue, debit revenue, debit transfer; the year-2019
// correction; the choice window for codes used as debit transfer, credit revenue or debit
// revenue codes, with passes for the same keys; the codes needing a choice read again after a
// shown window) and the second (passes credit revenue and debit revenue with the codes of the
// first run; the correction; the window for codes used as credit or debit revenue codes).
// False when storing a choice is refused by a held classifier (message shown).
bool firstKosguRun(std::vector<DbfRecord>& rows, KosguCodes& codes);
bool secondKosguRun(std::vector<DbfRecord>& rows, KosguCodes& codes);

}  // namespace orve::statement
