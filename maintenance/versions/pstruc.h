// The correction of the database structure `pstruc` (the service bar "5 Корректировка
// структуры базы данных"): for a structure code, with the whole database tree free, the
// structure package (`n0000_` of the program and the database folder) is unpacked into the
// structure folder S beside the data, a backup Copy\fs<MMDD>.zip is made, every table is
// carried over into the new structure (service/carryover.h) and the result is written back into
// the corrected folder C. A database on a network drive is corrected in the local copy `struc\`
// of the program folder and copied back at the end.
//
// The write-back is checked: S's files are first copied into C under temporary names and
// compared; only when every copy is whole are C's files set aside and the new ones renamed into
// place (C's files that S lacks going too, except in `nvers`), and a failure puts every old file
// back; the copying shows its progress and may be stopped, which leaves C as it was and keeps S.
// The swap is noted in a list file in C first, so a write-back killed half-way is put
// back by the next correction (`finishWriteBack`). Until the write-back C is only read, apart
// from the container rebuild of the rebuild codes.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace orve::versions {

enum class PstrucResult {
  Refused,    // the access code is no structure code
  Busy,       // a file of the tree is held elsewhere, or the container does not open exclusively
  NoPackage,  // no structure package
  Escaped,    // Esc on a screen, or No to going on without an archive
  Failed,     // the unpacking or the carry-over failed: nothing written back
  Fatal,      // the program was ended (a busy folder before a write-back, a failed write-back)
  Done,
};

struct PstrucHooks {
  // The first screen (its three lines are on the text page); false for Esc. Default: waits for
  // a key on the page.
  std::function<bool()> firstScreen;
  // The second screen: the structure folder and the corrected folder, editable; false for Esc.
  // Default: the form `StructureFolders`.
  std::function<bool(QString& s, QString& c)> folders;
  // How the program ends after a fatal stop. Default: `realquit`.
  std::function<void()> quit;
  // Called just before the write-back into C (tests: faults, kills).
  std::function<void()> atWriteBack;
};
PstrucHooks& pstrucHooks();

PstrucResult pstruc(const QDate& today = QDate::currentDate());

// The second screen's form: the structure folder and the corrected folder, each with room for
// 26 more characters; Enter passes from the first to the second and ends there, Esc leaves.
bool structureFolders(QString& s, QString& c);

// Copies the files of the database folder `puthi` (root, ispol, platpor, nvers; no deeper
// folders) into `putho` with its `copy` folder, replacing the files there; the target becomes
// the current folder. Folders are stored paths. False, the target as it was, on failure.
bool zapbas(const QString& puthi, const QString& putho);

// The fatal stop: the notice, then the program ends through `realquit`.
void erpstruck();

// Copies the table at the stored path `rtgff` into the work table `qq11` (its structure and all
// its rows, no code-page translation); on success `rtgff` names the work table and `sarf` is
// "q11". A file that is no table is named in a box; any failure leaves `rtgff` as it was.
bool procadm();

// Puts back the files of a write-back into the real folder `c` that was stopped half-way
// (nothing when it holds no list); false when a file could not be put back.
bool finishWriteBack(const QString& c);

inline constexpr const char* kPstrucRefused =
    "Структуры не могут быть откорректированы. Обратитесь к администратору базы данных.";
inline constexpr const char* kPstrucRefusedTitle = "Нарушение права доступа.";
inline constexpr const char* kPstrucBusy = "База данных не доступна для корректировки.";
inline constexpr const char* kPstrucNoChanges = "Нет изменений. Нажмите Enter.";
inline constexpr const char* kPstrucWriteBusy = "База данных не доступна для записи результатов корректировки.";
inline constexpr const char* kPstrucFatalTitle = "Задача снимается.";
inline constexpr const char* kPstrucFatal = "Задача снимается.Восстановите копию.Обратитесь к разработчикам. ";
inline constexpr const char* kPstrucContinue = "     ПРОДОЛЖИТЬ -Enter. ВЫХОД -Esc.";
inline constexpr const char* kPstrucStructureLabel = "ВНИМАНИЕ! ИЗМЕНЕНИЯ ДЛЯ БАЗЫ ДАННЫХ BUDGET записаны в каталог ";
inline constexpr const char* kPstrucCorrectedLabel = "КОРРЕКТИРУЕМАЯ БАЗА НАХОДИТСЯ В КАТАЛОГЕ";
inline constexpr const char* kPstrucWriteStopped = "Запись прервана, база данных не изменена.";
inline constexpr const char* kWriteBackList = "~struc.lst";

}  // namespace orve::versions
