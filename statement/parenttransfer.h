// The transfer of receipts and disposals from the parent database into a chief administrator's
// statement ("Перенос П\В за день" / "за месяц", the third open option of `formad`).
//
// The parent's postings of the statement's budget account and date (or month) are selected
// (bound values in a query over the parent's `td01`), re-coded through the second-entry pairs of
// the parent's correspondences, given their code kinds, KOSGU positions and, when asked, second
// entries, and left in the working copy `opinf.dbf`, which the opening then takes over with
// `rfbd` "opinf". Nothing here writes `td01` (only the store does) and no lock is taken for the
// statement: the opening's claim in the journal refuses a second station.
//
// The parent database is only read. The classifiers of the current database change at once
// (the steps of parentsync.h and revkosgu.h, and the row "-" of `bsporg1` for budget 1032) and
// stay whether or not the statement is stored. The working copy is written whole beside its name
// and renamed in (a left-over copy set aside first), so a killed transfer leaves the copy before
// it or after it, never half of one.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::statement::transfer {

inline const char* kTitle = "Внимание!";
inline const char* kKeptQuestion = "Выполнить перенос проводок 121002-121004?";
inline const char* kDashQuestion = "Выполнить замену расчетных счетов на \"-\"?";

// "В исходной базе нет файла td01.dbf."
QString missingFile(const QString& file);
// The period of the questions: "МАРТ месяц" in month mode, else "15/03/2024 дату".
QString period(const QDate& rdv, bool month);
// "Есть оперативная информация по бюджетному счёту   <account> <bank> за <period>. Перезаписать?"
QString earlierQuestion(const QString& chet, const QString& nbank, const QDate& rdv, bool month);
// "В исходной базе нет данных по бюджетному счёту   <account> <bank> за <period> дату.Данные ..."
QString nothingQuestion(const QString& chet, const QString& nbank, const QDate& rdv, bool month);

// What a transfer reads of the working state.
struct Settings {
  QDate rdv;
  QString chet, nbank;
  bool month = false;          // `zoppv` 1
  bool secondEntries = false;  // `zappr` 1
  QString rkr, mf, krn;        // `vvvrkr`, `vvvmf`, `vvvkrn`
  int year = 0;
  QString mbtNdnk, pNrs;
  int kolscst = 10, st = 3;
  bool nineChar = true;
  QString parentReal;  // the parent base folder
  QString td01Real;    // the current postings
  QString ved00Real;   // ispol\ved00.dbf of the current database
  QString opinfReal;   // the working copy
};
Settings fromState();

// The administrator test: a non-blank `rkr` or `mf` equal to one of the posting's six codes
// (the first three characters of `rasdd1`, `rasdd`, `ist1`, `ist`, then `rk`, `rk1`); blank
// settings are not tested, and both blank pass every posting.
bool administratorPasses(const DbfRecord& r, const QString& rkr, const QString& mf);

enum class Outcome {
  Stopped,   // a check or a classifier step stopped it (its message shown)
  Declined,  // No to the earlier transfer's question
  Nothing,   // nothing to transfer: no statement is opened
  Ready,     // the working copy stands for the opening
};
struct Result {
  Outcome outcome = Outcome::Stopped;
  int rows = 0;          // rows of the new working copy
  int transferred = 0;   // of them carried from the parent (second and third entries included)
  QString setAside;      // where a left-over working copy was moved
};

// The transfer up to the hand-over, talking through the interaction layer.
Result run(const Settings& s);

}  // namespace orve::statement::transfer
