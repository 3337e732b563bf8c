// The role module: every test of an access code against a role code goes through here.
//
// Role codes are settings of the installation (section [roles] of orvefin.ini, see settings.h)
// with the defaults of the table in roles.cpp; they are read anew at each question, so a
// changed setting changes every answer. Two forms of test, whose difference matters:
//   beginsWith  the first n characters of the code (nine unless a caller says otherwise)
//               equal the role code, trailing blanks not significant;
//   is          the code equals the role code exactly, trailing blanks not significant.
// Codes are never written to a log, a message or a caption by this module.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace orve::shell::roles {

// Setting keys.
inline constexpr const char* kBase = "bbc_parol";             // "KOVRIDAN"
inline constexpr const char* kObserver = "bbc_parolo";        // "KOVRIDANO"
inline constexpr const char* kAdmin = "bbc_parols";           // "KOVRIDANS"
inline constexpr const char* kRRole = "bbc_parolr";           // "KOVRIDANR"
inline constexpr const char* kCreditsViewer = "bbc_parolok";  // "KOVRIDANOK"
// Service codes of the table check (lists compared on seven and on nine characters), of the
// structure correction and of its container rebuild, and the code accepted whole by both.
inline constexpr const char* kCheckList7 = "srv_check7";      // "LOMVARS,DARNEKSW,KOVRIDANS"
inline constexpr const char* kCheckList9 = "srv_check9";      // "DARNEKSW,KOVRIDANS,KOVRIDADS"
inline constexpr const char* kStruct = "srv_struct";          // "LOMVARS"
inline constexpr const char* kStructRebuild = "srv_structw";  // "LOMVARSW"
inline constexpr const char* kAdminRebuild = "srv_adminw";    // "KOVRIDANSW"
inline constexpr const char* kServiceWhole = "srv_whole";     // "DARNEKSW"
inline constexpr const char* kServiceBase = "srv_base";       // "LOMVAR"
// Service codes of the classifier cleanup, each compared whole.
inline constexpr const char* kCleanup = "srv_cleanup";       // "LOMVARS,KOVRIDANS,DARNEKSW"

// The code set for `key` (the installation's, else the default); empty for an unknown key.
QString code(const QString& key);
// A setting holding a list, split at commas.
QStringList codeList(const QString& key);

QString base();
QString observer();
QString admin();
QString rRole();
QString creditsViewer();

bool beginsWith(const QString& access, const QString& roleCode, int n = 9);
bool is(const QString& access, const QString& roleCode);

// The common questions.
bool beginsAdmin(const QString& access);     // administrator role
bool isAdmin(const QString& access);         // exactly the administrator code
bool beginsObserver(const QString& access);  // observer role (the credits viewer included)
bool isObserver(const QString& access);
bool creditsViewerRole(const QString& access);  // first ten characters equal the credits viewer code
bool beginsRRole(const QString& access);

// The table check of the database: its entry (the 7th or the 9th character of the code, filled
// with blanks, is "S"); the reorganisation of the database folder's tables (the first seven
// characters equal those of a code of the seven-character list); and of `ispol` and `platpor`
// as well (the first nine characters equal a code of the nine-character list).
bool tableCheckEntry(const QString& access);
bool tableCheckDatabase(const QString& access);
bool tableCheckFolders(const QString& access);
// The structure correction: the first seven characters equal the structure code's, the first
// nine the administrator's, or the whole code is the code accepted whole.
bool structureCorrection(const QString& access);
// The container rebuild of the structure correction: the first eight characters equal the
// structure code's, the first ten the administrator's rebuild code, or the whole code is the
// code accepted whole.
bool structureRebuild(const QString& access);

// Where a role comes from. Only the registration (admpr, and the list building of the settings
// form) decides the session's code, from the registration journal; it records here the code it
// gave. A code read from the workstation record or typed by a user raises nothing until the
// journal has given it: the administrator's tools ask adminSession(), which needs both the
// session code and the registered one to be the administrator's.
void setRegistered(const QString& code);
QString registered();
bool adminSession(const QString& access);    // beginsAdmin, and the registration gave it
bool isAdminSession(const QString& access);  // isAdmin, and the registration gave it

// The role letter of the rights flags: 's' or 'r' from the ninth character (either case),
// 'o' otherwise (also for a code shorter than nine characters).
QChar letter(const QString& access);

}  // namespace orve::shell::roles
