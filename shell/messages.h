// Message windows and error reporting shared by the whole program: the general error message
// terr, the administrator's message showmess, the message window vx_wait and shellexe, which
// hands a file to the desktop. Everything is shown through the interaction layer (in tests a
// scripted one); vx_wait builds its own window only under the real desktop.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

namespace orve::shell {

// The general error message: nothing for the numbers 1229 and 1887 (blanks around the number
// allowed); otherwise "<number>.<message>" (the message alone for a number whose value is 0)
// in a box titled `title` ("Возврат" when empty), the text kept in `osch`.
void terr(const QString& number, const QString& message, const QString& title = QString());
inline void terr(int number, const QString& message, const QString& title = QString()) {
  terr(QString::number(number), message, title);
}

// The administrator's message for this user in the journal of current users (`curr_journ`):
// shown once, then emptied. Nothing for a code beginning with the R-role code, a missing or
// unreadable journal, or a user without a row. The user's row is matched on `klient` without
// surrounding blanks and without regard to case.
void showmess();

// The geometry and options of a vx_wait window.
struct VxLayout {
  QStringList lines;   // the three lines (empty when not given)
  QString name;        // window name, "VX_MESSAGE" unless given
  bool modal = true;   // false with "NOWA": shown, and the call returns at once
  bool mini = false;
  int lineCount = 1;
  int height = 50;     // pixels
  int width = 480;     // pixels
  int widthChars = 60;
  QString caption = QStringLiteral("Внимание!");
  QString button;      // "Ok" for a modal window, empty otherwise
};
// args as the routine takes them: first line, second line, third line, options, window name,
// row, column; only the first is required.
VxLayout vxLayout(const QStringList& args);
// Shows the window; returns true (a modal one after it has been closed).
bool vx_wait(const QStringList& args);
inline bool vx_wait(std::initializer_list<QString> args) { return vx_wait(QStringList(args)); }

// Opens a document with the program the desktop associates with it, or runs a program when the
// installation's settings ([programs] of orvefin.ini) name it, with `parameters` split into an
// argument list (no shell). Only documents of the kinds the system makes or reads (.pdf, .xlsx,
// .xls, .docx, .doc, .rtf, .txt, .htm(l), .csv, .xml, .dbf, images) inside the installation are
// handed to the desktop, and addresses (http:, https:, mailto:, ftp:). Results as the desktop
// gives them: above 32 success, 2 the file does not exist, 5 the path leads out of the
// installation, 31 nothing to open it with (any other kind of file, a folder, an executable
// file that the settings do not name: never run), -1 for an empty file name.
int shellexe(const QString& file, const QString& workFolder = QString(), const QString& operation = QString(),
             const QString& parameters = QString());

// Hands a workbook the program has written (a real path) to the desktop's program for it; when
// there is none, a message tells where the file lies, so the user can open it some other way.
// True when a program took the file.
bool showWorkbook(const QString& realPath);

}  // namespace orve::shell
