// The exchange archive a branch leaves in its exchange folder for the higher body, and the
// register run that feeds it.
//
// The archive is packed by the ARJ layer, which builds after this folder: the program's entry
// point sets `telPacker()`. It is packed under a temporary name in the workstation folder,
// counted as built only when every archiver run succeeded and the archive lists every member
// offered, in order, then renamed to `marx.arj` and copied into the exchange folder under a
// temporary name renamed over the archive there: a failed or killed build leaves the earlier
// archive whole.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "exchange/telfiles.h"

namespace orve::exchange {

// Packs the files (real paths, in order) into the new archive, each without its folder, and
// returns the member names the archive then lists; nullopt when the archiver is missing or a
// run failed.
using TelPacker = std::function<std::optional<QStringList>(const QString& realArchive, const QStringList& realFiles)>;
TelPacker& telPacker();

// Whether the archiver is there, and the ARJ copy of the database folder (real archive, real
// folder: every file below it but *.exe and *.arj, with relative paths); true when it was made.
std::function<bool()>& telArchiverFound();
std::function<bool(const QString& realArchive, const QString& realFolder)>& telBaseCopy();

// True for a plain file name: not empty, no folder separator, no "..".
bool plainFileName(const QString& name);

// Packs `files` of the workstation folder (missing ones left out) into `marx.arj` there and
// copies it into `exchangeFolder` (real path) as `name`. Shows "Файл <PATH> готов для
// передачи." or "Сбой при записи архива." under `title`; true when the archive is in place.
bool buildExchangeArchive(const QStringList& files, const QString& exchangeFolder, const QString& name,
                          const QString& title);

// The register run of the transfer form: the month `m2`, the report date, the exchange folder
// (stored form), the archive name and `ppp` (2 while the exchange archive is built).
struct RegisterRun {
  QString m2;
  QDate rdv;
  QString obzo;
  QString ima;
  int ppp = 0;
};
// Builds the register, shows its summary, writes `reestr.dbf` and, with `ppp` 0, the copy
// `bu<krn><mm>.dbf` and the register's own archive in the exchange folder. Sets `prer` 1 when
// the register could not be written.
bool runRegister(const RegisterRun& run);

// The transfer form's archive button: the report file, the reference-table file (`imf`, `ims`
// of `v`), `ts2.dbf` when present and, for a subject's budget, the register of month `run.m2`,
// packed into `run.ima` in the exchange folder; then the offer of the database copy
// `copy\otmes.arj`. `run.ppp` is set to 2 while the parts are written. True when the archive
// was built.
bool buildTransferArchive(const TransferValues& v, RegisterRun run);
// The question and the database copy, whatever the archive came to.
void offerBaseCopy();

// The summary browse `rees` of a register with its record tool bar (regview.cpp), modal; F1 and
// "Вед" show the full register `rees1`, "МО" the month's memorial order. Nothing without a main
// window.
void showRegisterSummary(const QString& summaryPath, const QString& workPath, const QString& title);
// A view in its place (tests); unset: showRegisterSummary.
using RegisterView = std::function<void(const QString& summaryPath, const QString& workPath, const QString& title)>;
RegisterView& registerView();

}  // namespace orve::exchange
