// Entry names of ZIP archives. Inside an archive a name is code page 866 (the flag for UTF-8
// names stays clear, so other ZIP programs read it as the old DOS code page); in memory it is
// a QString. Folders in a name are separated by "\" or "/", both counted alike.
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

// Raw name bytes to text: UTF-8 when the entry's flag says so, else cp866; zero bytes removed.
QString decodeEntryName(const QByteArray& raw, bool utf8Flag);
// Text to the cp866 bytes stored in the archive.
QByteArray encodeEntryName(const QString& name);

// The folder parts and the file name of an entry, or nullopt when the name is refused:
// absolute after the drive is dropped, holding "..", or empty.
std::optional<QStringList> safeParts(const QString& name);

// What follows the last separator ("\" or "/").
QString lastPart(const QString& name);

}  // namespace orve::zip
