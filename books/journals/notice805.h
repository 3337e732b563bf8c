// The notice of form 0504805 for one transfer of journal 10, or for every transfer of its chapter:
// the entries the budget reports to the other side of the transfer, item by item (number, text,
// both sides' accounts and revenue codes, amount), the total "Итого" and the turnovers for the
// journal of operations, into `q44` of the workstation folder.
//
// It opens over journal 10 as its card (F1 or the choice button on the column of MBT codes) and
// gives journal 10's browse state back when it closes. The dotation filter and full codes are
// those journal 10 was computed with; the items, the chapter and the part of the form are read
// from page 2 when the notice starts.
#pragma once

#include <QString>

#include "books/journals/page.h"

namespace orve::books::journals {

struct NoticeOptions {
  bool byChapter = false;      // `Check19` "По всем кодам по ГРБС"
  bool confirmations = true;   // `Check20`
  bool closing = true;         // `Check21`
  bool allItems = false;       // `Check22`
  bool column4 = false;        // `Check23`
  bool recipient = false;      // `Optiongroup3` on "Получатель"
  bool fullCodes = false;      // `Check18` of journal 10's run
  bool dotations = false;      // `Check8` of journal 10's run
};

// What the notice leaves for its browse and the print button.
struct NoticeResult {
  QString title;  // `zagsw`
  QString rbasa;  // "f_mbt805.xlt" for the sender's part, "f_mbt8051.xlt" for the recipient's
  QString nglav, kod0, kod1, zag1;
};

inline const char* kNoNoticeItems =
    "Не установлен флажки для расчета извещения: подтверждение потребности и/или закрытие года, или по всем колонкам";

// Computes the notice for journal 10's row (`rasdd`, `dkd` trimmed) over the postings of
// `period`; with no item chosen it says so ("Внимание!") and returns false, writing nothing.
bool computeNotice(const QString& rasdd, const QString& dkd, const Period& period, const NoticeOptions& o,
                   NoticeResult& out);
// F1 of journal 10: the notice for the current row when the cursor is on the column of MBT codes;
// elsewhere nothing opens.
void openNotice();

}  // namespace orve::books::journals
