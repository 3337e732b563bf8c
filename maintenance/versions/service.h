// The page "Сервисные функции" of the settings form, without widgets: the on-demand copy of
// the database into a ZIP archive, its restore (or that of a daily backup), the return to the
// previous version of the sibling payment program and the classifier update.
//
// The copy and the restore close every table of the workstation first and open them again
// afterwards. Both test, just before the archive work, that no other workstation holds a file
// of the database (`dirall`). The copy is written under a temporary name and put in place only
// when complete. The restore unpacks the whole archive into a temporary folder of the copy
// folder and only then moves each file over the database file it replaces, so a damaged archive
// leaves every database file as it was. Restoring and the classifier update are the
// administrator's: each operation asks the role itself, whatever the controls allow.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <vector>

#include "platform/mem/varstore.h"

namespace orve::versions {

inline Var<QString> exp_txt{"exp_txt"};  // the copy folder, or the archive to restore

// Database folder followed by "COPY\".
QString copyFolder();
// The on-demand copy's file name: the database folder's last name, "_" and the year unless the
// name ends with it, ".ZIP".
QString copyArchiveName(const QString& dbFolder, const QString& year);

// The page became current: `exp_txt` is the copy folder (created when missing).
void activateService();
bool choiceEnabled();  // Optiongroup1: the administrator role
bool saveEnabled();    // Command2: every role but the observer's
int serviceChoice();   // 1 copying, 2 restoring
// 2 builds the restore list anew; 1 returns `exp_txt` to the copy folder.
void setServiceChoice(int choice);
QString saveTip();

// The restore list qprotcop.dbf of the workstation folder.
struct RestoreRow {
  QString im, dat, tim, klient;
};
QString restoreListFile();
std::vector<RestoreRow> restoreRows();
void takeRestoreRow(int index);  // moving to a row of Grid1

void browseService();  // "Обзор"
void saveService();    // Command2: copy or restore by the choice

// With an empty `exp_txt` nothing happens and false is returned.
bool copyDatabase();
bool restoreDatabase();

// The previous-version button of the payment program of the working year.
struct VersionButton {
  QString caption;
  bool enabled = false;
  QColor colour;  // invalid: the usual colour
};
QString payProgram();      // "orvepdoc.exe" from 2009, else "orveplat.exe"
QString previousCopy(const QString& program);  // "orvepd0.exe" for "orvepdoc.exe"
// "23.11" for a file of 15 November 2023.
QString versionOf(const QDateTime& t);
VersionButton versionButton();
// The click; `button` gets the new caption when the question was answered.
void returnVersion(VersionButton& button);

// Command3.
QString classifierCaption();
bool classifierEnabled();
void updateClassifiers();

}  // namespace orve::versions
