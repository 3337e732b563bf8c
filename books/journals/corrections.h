// The journal of corrections of past years (`ff_009`, work table `q20`): the postings of the
// period on the correction account groups, by group, account key (KOSGU 7xx and 8xx together)
// and code, with the opening and closing balances of each; printed into `fispot.xlt`.
#pragma once

#include <QString>

namespace orve::books::journals {

// The correction groups (characters 2 to 6 of an account).
bool correctionGroup(const QString& account, QString* group = nullptr);
// "Журнал по исправлению ошибок прошлых лет".
bool journalOfCorrections();
void registerCorrections();

}  // namespace orve::books::journals
