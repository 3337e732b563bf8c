// The check and reorganisation of the database `reorgd` (the service bar "3 Проверка базы данных
// и таблиц"): for a service code, with the whole database folder tree free, a safety archive
// Copy\fp<MMDD>.zip, then the code values of a new year brought into line (transfer codes of
// the expense codes and of the statements' opening balances, the separated form of the
// additional classification), the import layouts cleaned, the rows marked deleted removed for
// good from the listed tables with their tags rebuilt, the missing operation kinds of postings
// filled from the correspondences, the 45-character classification of postings, and at the end
// the container compacted and checked; each step writes on the main window's text page.
//
// Holding the database: from the moment the tree was found free to the end, the container and
// `td01` stay open exclusively, so no other workstation opens the database meanwhile; both are
// let go only while the archive is written (the archiver must read them) and taken again at
// once. Every other table is held exclusively while its step works on it.
//
// What a kill leaves: every rewrite of rows (the code values, the operation kinds, the
// classification of postings) is one transaction, rolled back by the next open when the program
// dies in it; a pack builds the new file beside the table and swaps it in whole. So a kill at
// any point leaves each table either as it was before its step or as the step left it; the
// archive of the day holds the tables as they were before the first change.
//
// Rows marked deleted take part in every lookup and update (they are visible while the check
// runs); a table list row deleted in the preview is not reorganised.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::service {

enum class ReorgResult {
  Refused,     // the access code is no service code
  Busy,        // a file of the tree is held elsewhere, or the database could not be taken
  Declined,    // No to the confirmation, or to going on without an archive
  KindsEmpty,  // correspondences with empty operation kinds left: ended before the classification
  Stopped,     // the user stopped the reorganisation of the tables
  Done,
};

// The windows of the check, replaceable by tests. Defaults: editable browses in the main window
// (nothing shown without one).
struct ReorgHooks {
  // The table list `dir1` after the confirmation was answered with Ctrl+Q.
  std::function<void(DbfTable& dir1)> preview;
  // The correspondences `tsp4` with an empty operation kind (their record numbers).
  std::function<void(DbfTable& tsp4, const std::vector<uint32_t>& rows)> kinds;
  // Called as each step from 2 on begins (tests: holds, kills).
  std::function<void(int step)> atStep;
};
ReorgHooks& reorgHooks();

// The check; `today` names the archive.
ReorgResult reorgd(const QDate& today = QDate::currentDate());

// The texts the check shows.
inline constexpr const char* kReorgRefused = "Проверка таблиц не выполнена. Обратитесь к администратору базы данных.";
inline constexpr const char* kReorgRefusedTitle = "Нарушение права доступа.";
inline constexpr const char* kReorgBusy = "Проверка таблиц не выполнена. База данных занята.";
inline constexpr const char* kReorgQuestion = "ВЫПОЛНИТЬ ПРОВЕРКУ И РЕОРГАНИЗАЦИЮ ТАБЛИЦ?";
inline constexpr const char* kReorgPreviewTitle = "Будет выполнена реорганизация таблиц.";
inline constexpr const char* kReorgTransferQuestion =
    "Выполнить подстановку кодов трансфертов для кодов расходов из классификатора кодов доходов для текущего года?";
inline constexpr const char* kReorgBalanceQuestion =
    "Выполнить подстановку кодов трансфертов для текущего года в остатках по ведомости из классификатора кодов доходов ?";
inline constexpr const char* kReorgKindsTitle =
    "В классификаторе корреспонденций обнаружены проводки с пустыми видами операций. Проставьте признаки операции: 1 - "
    "доходы, 2 - расходы, 3 - ИФДБ";
inline constexpr const char* kReorgKindsLeft =
    "В классификаторе корреспонденций обнаружены проводки с пустыми видами операций. Проверка таблиц не выполнена. "
    "Откорректируйте классификатор корреспонденций.";
inline constexpr const char* kReorgNoKindField = "Выполните в Сервисе \"Корректировку структуры БД\"";
inline constexpr const char* kReorgIncomplete = "Проверка выполнена не полностью.";
inline constexpr const char* kReorgDone = "Реорганизация базы и  таблиц завершена.Нажмите любую клавишу.";

// The separated form of an additional classification: characters 1-3, a blank, 4-7, a blank,
// 8-17, a blank, the rest, cut to `width`; empty when the cut would lose a character.
QString separatedDkd(const QString& dkd, int width = 50);
// Whether two classifications are equal but for positions 26 and 27 (the year), over 45
// characters.
bool sameButYear(const QString& a, const QString& b);

}  // namespace orve::service
