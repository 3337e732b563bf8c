// The installation's settings file "orvefin.ini" beside the program (in `dfoxus1`): the role
// codes and the external programs. It is read once at start and never written by the program;
// an installation changes it with a text editor. A missing file, section or key gives the
// defaults.
//
// Format: UTF-8 text, one "key = value" a line, grouped under "[section]" lines; blanks around
// keys and values are dropped; lines beginning with '#' or ';' are comments. Keys are compared
// without regard to case. Sections:
//   [roles]     role codes: bbc_parol, bbc_parolo, bbc_parols, bbc_parolr, bbc_parolok and the
//               service codes (see roles.h for the names and their defaults)
//   [programs]  external programs by the file name the system asks for:
//               "Parser.exe = /opt/parser/parser" lets shellexe run that program
#pragma once

#include <QHash>
#include <QString>

namespace orve::shell::settings {

// The file name in the program folder.
inline constexpr const char* kFileName = "orvefin.ini";

// Reads the file at `realPath` (missing: every key at its default) and replaces what an
// earlier load held. Returns false when there was no file.
bool load(const QString& realPath);
// Forgets every loaded key (back to the defaults).
void reset();

// The value of `key` in `section`, or `fallback` when the file does not set it.
QString value(const QString& section, const QString& key, const QString& fallback = QString());
// Every key of a section (lower case) with its value.
QHash<QString, QString> section(const QString& section);

}  // namespace orve::shell::settings
