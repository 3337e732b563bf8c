// Registration of the workstation's user at every opening of a database (`admpr`).
//
// Three tables, all shared by every workstation and opened shared:
//   registr.dbf  (`registr_journ`, administrator folder) one row per network user with the code
//                assigned to it; the first row in physical order counts, deleted rows do not;
//   current.dbf  (`curr_journ`, database folder) one row per user working today, without its
//                code (`parol` kept in the layout, empty; the access form shows the journal's);
//   rabmest.dbf  (`c_rabmest`, database folder) workplace rights, kept in their 24-field layout.
//
// How the session's code is decided (every role test goes through shell::roles):
//   the journal alone gives the code, whatever the workstation record holds or the user typed
//   (the R role too is given only where the journal holds it), and no journal row is ever
//   rewritten from such a code;
//   a user known to the journal works with the code registered there;
//   a user unknown to it is registered as observer, except the first user of a journal that
//   has no rows (rows marked deleted do not count), who becomes administrator, so that a new
//   installation can be set up; typing the administrator code alone gives nothing;
//   when the journal row cannot be written the session works as observer ("Режим чтения").
// Codes never reach a message, a log or a caption.
//
// Tables of an older layout are replaced by a new file swapped in; when another workstation
// holds such a table open it stays, and the step that needed it is skipped until a later
// registration finds it free.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::workstation {

std::vector<DbfField> registrFields();  // klient parol dat otdel
std::vector<DbfField> currentFields();  // klient otdel parol dat tim_begin mesage
std::vector<DbfField> rabmestFields();  // the 24 fields of workplace rights

// The network user name of the session (`r_sys0`, else the system's), and whether two names
// in the journals are one user (surrounding blanks and letter case aside).
QString sessionUser();
bool sameUser(const QString& a, const QString& b);

// The session row of `user` in the journal of current users at `realPath` with the session's
// department (its `parol` left empty: no code is written into the shared database folder): this user's rows and every row of another day removed and the new row
// appended, in one transaction under the table's file lock. Throws orve::Error, the journal
// left as it was, when the lock cannot be had or the table cannot be written.
void writeSessionRow(const QString& realPath, const QString& user, const QDate& today, const QTime& now);

// Creates the registration journal at `registr_journ` when it is missing (false when it
// cannot be made).
bool ensureJournal();

// The code an unknown user is registered with: the administrator code for the first user of a
// journal without rows, the observer code otherwise.
QString codeForNewUser(bool journalEmpty);

// What the journal says about the network user `user`.
struct JournalEntry {
  bool readable = false;   // the journal could be opened
  bool found = false;
  bool journalEmpty = true;  // no row not marked deleted
  QString parol;           // as stored, trailing blanks kept
  QString otdel;
};
JournalEntry findUser(const QString& journalReal, const QString& user);
// Appends a journal row; false when it cannot be written.
bool insertUser(const QString& journalReal, const QString& user, const QString& code, const QString& otdel,
                const QDate& today);

// The registration. Reads and writes the shared state (see the file comment).
void admpr(const QDate& today = QDate::currentDate(), const QTime& now = QTime::currentTime());

}  // namespace orve::workstation
