// The writers of transfer and target codes. The writer of transfer codes (`Command13`): copies the transfer codes of the department's
// payments that the act of reconciliation kept (kActPayments) into the expense postings of the
// period from `ndr` to `kdr`, all in one transaction under the file lock of `td01`.
#pragma once

#include <QDate>
#include <QString>
#include <functional>

namespace orve::books::journals {

struct JournalsPage;

// The question asked before writing, its lines joined by line breaks.
QString transferQuestion(bool byDocuments, bool withSubkind, const QDate& from, const QDate& to);

// Runs the writer with the page's `Cd1` and `Check5`; true when the codes were written (the
// payments table is then removed). False without a change when the payments are missing, the
// user says No, `td01` is held by another workstation, or the write failed and was undone.
bool writeTransferCodes(bool byDocuments, bool withSubkind);

// The writer of target codes (`Command21`): reads the department's payments with a target code
// itself (`bd11.dbf` joined to `platpor\tplat.dbf`) and writes their `dopkod` the same way;
// true when written.
QString targetQuestion(bool byDocuments, bool withSubkind, const QDate& from, const QDate& to);
bool writeTargetCodes(bool byDocuments, bool withSubkind);

void registerCodeWriters();

// The page's rules for the writers' boxes: `Cd1` is enabled only while `Command13` is (it follows
// every change of the button), and a click of `Check5` disables both, since the payments were read
// with the other code strings and journal 8 has to run again.
void wireCodeWriters(JournalsPage& p);

// Test seam: called under the file lock of `td01` after each pass of a writer (1-based).
void setPassHook(std::function<void(int)> hook);

}  // namespace orve::books::journals
