// The service programs "4 Создание базы на следующий год" (`tpsozd`: the next year's database
// beside the current one, with its sub-bases) and "2 Чистка временных файлов" (`chistka`: the
// workstation folder's temporary files).
#pragma once

#include <QDate>
#include <QString>
#include <array>

namespace orve::service {

// The sub-bases of a database folder, the database itself first.
inline const std::array<const char*, 4> kSubBases = {"", "2_grbs", "3_MR", "4_grmr"};

// The proposed folder of the next year's database, by the year closing's rule: the innermost
// folder ending in the year takes the next ("C:\B2023\F2023\" gives "C:\B2023\F2024\");
// empty when the path names no year folder (the user types one).
QString nextYearFolder(const QString& storedFolder, int year);

enum class NextYearResult {
  Left,         // Esc on a screen, or the interruption asked for: nothing written
  Refused,      // the target is the current database or one of its sub-bases
  NotCreated,   // a file could not be copied or emptied: "База не создана"
  Created,
};

// The routine. `today` names nothing; the year is `grgod`.
NextYearResult tpsozd();

// The patterns erased in the workstation folder, in their order (a report form ".frx" and its
// memo ".frt" among them).
extern const std::array<const char*, 19> kTemporaryPatterns;

// Erases the workstation folder's temporary files as of `today`.
void chistka(const QDate& today);

}  // namespace orve::service
