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
// The swap is noted in a list file in C first (written aside, synced and renamed into place,
// held exclusively by the running correction until the swap is over), so a write-back killed
// half-way is finished from it: at the next start of the program, before the container is
// opened (`recoverWriteBack`, which the entry point sets as the start-up's database check), or
// at the latest by the next correction. Once the list is in place every new file lies copied
// and compared beside its place, so the swap is completed; only when a new file is missing are
// the old files put back. Until the write-back C is only read, apart from the container
// rebuild of the rebuild codes.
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
  // Called in the swap once its list is in place: before the n-th file (from 0) is swapped,
  // and with the number of files once all are (tests: kills).
  std::function<void(int n)> atSwap;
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

// How a write-back stopped half-way was finished.
enum class WriteBackEnd {
  None,        // no list: nothing was stopped
  Completed,   // every new file put in its place
  RolledBack,  // every old file put back
  Failed,      // a file could not be moved (`failedFile` names it); the list stays
};
// Finishes the write-back into the real folder `c` that was stopped half-way (nothing when it
// holds no list): completed when every new file is there (`complete`), else rolled back.
WriteBackEnd finishWriteBack(const QString& c, bool complete = true, QString* failedFile = nullptr);

// The start-up's check of the database folder (stored path): a write-back stopped half-way
// is finished while no other workstation has a file of the tree, and the user is told whether
// the database is in the new structure or the old one. False, after a message, when it cannot
// be finished (the swap is alive on another workstation, a file is held, a file cannot be
// moved): the program then does not start on this database.
bool recoverWriteBack(const QString& databaseFolder);

inline constexpr const char* kWriteBackCompleted =
    "Корректировка структуры базы данных была прервана при записи результатов. Запись завершена: база данных в "
    "новой структуре.";
inline constexpr const char* kWriteBackRolledBack =
    "Корректировка структуры базы данных была прервана при записи результатов. База данных восстановлена в "
    "прежней структуре.";
inline constexpr const char* kWriteBackFailed =
    "Корректировка структуры базы данных была прервана при записи результатов, база данных не восстановлена: файл ";
inline constexpr const char* kWriteBackAlive =
    "Выполняется корректировка структуры базы данных на другой рабочей станции. Работа с базой данных невозможна.";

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
