// Entry names of ZIP archives. Inside an archive a name is bytes: UTF-8 when the entry's flag
// (bit 11 of its flags) says so, else the old DOS code page 866, which the DOS and Windows ZIP
// programs of the finance bodies read and write; in memory it is a QString. Folders in a name
// are separated by "\" or "/", both counted alike.
//
// Before an archive is unpacked every name goes through safeParts(): a stored drive ("C:") is
// dropped, and what remains must be a relative path without "..", so that no entry can reach
// outside the destination folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace orve::zip {

// How a name is stored.
enum class NameCoding { Cp866, Utf8 };

// Raw name bytes to text: UTF-8 when the entry's flag says so, else `unflagged`; zero bytes
// removed.
QString decodeEntryName(const QByteArray& raw, bool utf8Flag, NameCoding unflagged = NameCoding::Cp866);
// The name as an entry stores it: folders separated by "/" (the ZIP format allows no other
// separator; a "\\" of a stored path becomes "/"), a folder entry (DOS attribute 0x10) ending
// with "/", so that every unzip program makes it a folder. Readers take either separator.
QString storedEntryName(const QString& name, quint32 attributes);
// Text to the bytes stored in the archive.
QByteArray encodeEntryName(const QString& name, NameCoding coding = NameCoding::Cp866);
// True when a name written in `coding` needs the UTF-8 flag: UTF-8 with a byte beyond ASCII
// (a plain ASCII name reads the same either way and is stored unflagged, as ZIP programs do).
bool needsUtf8Flag(const QString& name, NameCoding coding);

// The folder parts and the file name of an entry, or nullopt when the name is refused:
// absolute after the drive is dropped, holding "..", or empty.
std::optional<QStringList> safeParts(const QString& name);

// What follows the last separator ("\" or "/").
QString lastPart(const QString& name);

}  // namespace orve::zip
