/*
 * Converts entry names between stored bytes and text, and splits a name into relative parts or
 * refuses it. For writing, storedEntryName() comes first, and its result is both encoded and
 * tested for the flag, so the flag matches the bytes; for reading, decoding is enough. The
 * functions share no state.
 */
#include "platform/zip/names.h"

#include "platform/core/codepage.h"

namespace orve::zip {
namespace {

bool isSep(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

}  // namespace

QString decodeEntryName(const QByteArray& raw, bool utf8Flag, NameCoding unflagged) {
  QByteArray bytes = raw;
  bytes.replace('\0', QByteArray());
  return utf8Flag || unflagged == NameCoding::Utf8 ? QString::fromUtf8(bytes) : decode(CodePage::Cp866, bytes);
}

QByteArray encodeEntryName(const QString& name, NameCoding coding) {
  return coding == NameCoding::Utf8 ? name.toUtf8() : encode(CodePage::Cp866, name);
}

QString storedEntryName(const QString& name, quint32 attributes) {
  QString n = name;
  // Replacing comes before the ending is tested, so a folder "dir\" becomes "dir/" without a
  // second slash.
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if ((attributes & 0x10u) != 0 && !n.isEmpty() && !n.endsWith(QLatin1Char('/'))) n += QLatin1Char('/');
  return n;
}

bool needsUtf8Flag(const QString& name, NameCoding coding) {
  if (coding != NameCoding::Utf8) return false;
  for (QChar c : name)
    if (c.unicode() > 0x7F) return true;
  return false;
}

std::optional<QStringList> safeParts(const QString& name) {
  QString rest = name;
  // A stored drive goes with the separator after it: "C:\data\a.dbf" is "data\a.dbf".
  int colon = rest.indexOf(QLatin1Char(':'));
  if (colon >= 0) {
    // A colon is accepted only after one letter: "ab:c" and "1:x" are refused.
    if (colon != 1 || !rest[0].isLetter()) return std::nullopt;
    rest = rest.mid(2);
    if (!rest.isEmpty() && isSep(rest[0])) rest = rest.mid(1);
    else if (!rest.isEmpty()) return std::nullopt;  // "C:x" is relative to a drive's folder
  } else if (!rest.isEmpty() && isSep(rest[0])) {
    return std::nullopt;
  }
  if (!rest.isEmpty() && isSep(rest[0])) return std::nullopt;  // "C:\\x", "C:/\x"
  QStringList parts;
  QString part;
  // Ends one part: "a//./b" gives "a" and "b", a part ".." refuses the name, and "..a" is an
  // ordinary part.
  auto flush = [&]() -> bool {
    if (part == QLatin1String("..")) return false;
    if (!part.isEmpty() && part != QLatin1String(".")) parts << part;
    part.clear();
    return true;
  };
  for (QChar c : rest) {
    if (isSep(c)) {
      if (!flush()) return std::nullopt;
    } else {
      part += c;
    }
  }
  // No separator need follow the last part, so it is ended here.
  if (!flush()) return std::nullopt;
  if (parts.isEmpty()) return std::nullopt;
  return parts;
}

QString lastPart(const QString& name) {
  int i = name.size();
  while (i > 0 && !isSep(name[i - 1])) --i;
  return name.mid(i);
}

}  // namespace orve::zip
