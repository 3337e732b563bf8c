// Installation of program versions in the start folder, the launcher's "Далее", and the return
// to the previous version from its backup copy.
//
// The source folder is the administrator folder when it holds the list of databases
// (planbasb.dbf), else the nvers\ folder of the database's folder. A package there
// (`arh`, else the program's name with ".arj") newer than the program beside it is extracted
// flat by the ARJ layer, which refuses a package with a member leading outside the folder, and
// deleted once the program came out. A program of the source newer than the installed one, to
// the minute, is installed only when its detached signature checks against the installation's
// key: the installed one is first copied to its backup copy ("0" before the extension), and a
// backup that cannot be written stops the installation; then the new program is written beside
// the installed one and renamed over it, so a failure or a killed process leaves the installed
// program whole. Every name taken from the workstation record stays inside its folder.
#pragma once

#include <QDateTime>
#include <QString>

namespace orve::launcher {

// What the start folder's workstation record holds for the installation, trimmed (a missing
// file or field gives empty values).
struct StartRecord {
  QString ptadm, ptbc, progrust, ptexe, arh, god, arm;
  int ustvers = 0;
  int tese = 0;
};
StartRecord readRecord(const QString& realStartFolder);
// The record's file in the start folder; the launcher never creates it.
QString recordFile(const QString& realStartFolder);
// Writes `ustvers` or `tese` into every record of the start folder's file (none: nothing).
void writeSwitch(const QString& realStartFolder, const QString& field, int value);

// "05/03/2013  14:30".
QString stampOf(const QDateTime& t);
// "Версия 13.3 от 05/03/2013  14:30".
QString versionText(const QDateTime& t);
// The program's file name: `ptexe`, else orve06.exe when it lies in the start folder, else
// orvefin.exe.
QString programName(const QString& realStartFolder, const QString& ptexe);
// "orvefin0.exe" for "orvefin.exe".
QString backupName(const QString& program);
// The package's name: `arh`, else the program's name ending in ".arj".
QString packageName(const QString& program, const QString& arh);
// The real source folder, empty when the record names none.
QString sourceFolder(const StartRecord& r);

// The version button: its caption and whether it stands raised (a backup copy exists).
struct VersionButton {
  QString caption;
  bool raised = false;
};
VersionButton versionButton(const QString& realStartFolder);

enum class NextOutcome { Continue, End };
// "Далее": the preparatory program, the package, the sibling program and the program step.
// End when no program is left in the start folder ("Нет " + name was shown and a key taken).
NextOutcome next(const QString& realStartFolder, bool ask);
// A click on the version button: the backup copy back over the program, when asked and answered.
void restore(const QString& realStartFolder);

}  // namespace orve::launcher
