// Writing and reading saved-variable files; the format is described in memfile.h.
#include "platform/mem/memfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/paths.h"

namespace orve {

namespace {

// The reader looks for this word followed by a blank, so a longer word that merely begins the same
// way is not accepted.
const QByteArray kMagic = "ORVEMEM";
// The reader accepts exactly this number. Raising it makes the files already saved unreadable
// unless readEntries also learns to take the old one.
constexpr int kVersion = 1;
// Settings files are small; anything far larger is not one of ours.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

QString damaged() { return QStringLiteral("Файл сохранённых переменных повреждён"); }

// Tab and line feed separate fields and lines, so they must not appear raw in a value. Escaping
// the backslash as well keeps the result reversible: a backslash followed by the letter t is
// written with two backslashes and does not come back as a tab. Going byte by byte is sound
// because the bytes of multi-byte UTF-8 characters are never ASCII.
QByteArray escape(const QString& s) {
  QByteArray in = s.toUtf8(), out;
  out.reserve(in.size());
  for (char c : in) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<QString> unescape(const QByteArray& in) {
  QByteArray out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // Steps onto the character after the backslash, so a pair is consumed together and the second
    // of two backslashes cannot start another escape. A backslash at the very end has no partner
    // and makes the text invalid.
    if (++i >= in.size()) return std::nullopt;
    switch (in[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return QString::fromUtf8(out);
}

QByteArray encodeLine(const QString& name, const Value& v) {
  QByteArray type, payload;
  switch (v.type()) {
    case ValueType::Text: type = "C"; payload = escape(v.text()); break;
    case ValueType::Number: type = "N"; payload = QByteArray::fromStdString(v.number().toStdString()); break;
    case ValueType::Date:
      type = "D";
      // An invalid date leaves the payload empty, and decodeValue turns that back into an empty
      // value of the same type. Date-times are handled likewise.
      if (v.date().isValid()) payload = v.date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
      break;
    case ValueType::DateTime:
      type = "T";
      if (v.dateTime().isValid()) payload = v.dateTime().toString(Qt::ISODateWithMs).toLatin1();
      break;
    case ValueType::Logical: type = "L"; payload = v.logical() ? "T" : "F"; break;
    case ValueType::Null: type = "X"; break;
    case ValueType::Blob: type = "B"; payload = v.bytes().toBase64(); break;
  }
  return escape(name) + '\t' + type + '\t' + payload + '\n';
}

// False when the value is not one this format writes.
bool decodeValue(const QByteArray& type, const QByteArray& payload, Value& out) {
  // The caller may use out only when the result is true; the null branch assigns it before it has
  // checked the payload.
  if (type == "C") {
    std::optional<QString> s = unescape(payload);
    if (!s) return false;
    out = Value(*s);
    return true;
  }
  if (type == "N") {
    std::optional<Decimal> d;
    try {
      // The view points into payload without copying it, which is fine because payload outlives
      // the call. Overflow is turned into false so that the caller reports a damaged file.
      d = Decimal::parse(std::string_view(payload.constData(), static_cast<size_t>(payload.size())));
    } catch (const DecimalOverflow&) {
      return false;
    }
    if (!d || payload.trimmed().isEmpty()) return false;
    out = Value(*d);
    return true;
  }
  if (type == "D") {
    if (payload.isEmpty()) {
      out = Value(QDate());
      return true;
    }
    QDate d = QDate::fromString(QString::fromLatin1(payload), QStringLiteral("yyyyMMdd"));
    // Impossible dates such as 20240230 give an invalid QDate. They must be refused here, or they
    // would be restored as the empty date.
    if (!d.isValid()) return false;
    out = Value(d);
    return true;
  }
  if (type == "T") {
    if (payload.isEmpty()) {
      out = Value(QDateTime());
      return true;
    }
    QDateTime t = QDateTime::fromString(QString::fromLatin1(payload), Qt::ISODateWithMs);
    if (!t.isValid()) return false;
    out = Value(t);
    return true;
  }
  if (type == "L") {
    if (payload != "T" && payload != "F") return false;
    out = Value(payload == "T");
    return true;
  }
  if (type == "X") {
    out = Value();
    return payload.isEmpty();
  }
  if (type == "B") {
    // Without this option Qt skips characters outside the base64 alphabet, and damaged data would
    // decode to other bytes instead of being refused.
    auto r = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return false;
    out = Value::blob(*r);
    return true;
  }
  return false;
}

struct Entry {
  QString name;
  Value value;
};

// Reads and checks the whole file; throws on the first fault.
std::vector<Entry> readEntries(const QByteArray& data, const QString& file) {
  const qsizetype firstEnd = data.indexOf('\n');
  const QByteArray first = firstEnd < 0 ? data : data.left(firstEnd);
  // Tested before anything else, so an empty or foreign file is reported as not ours and not as
  // damaged.
  if (!first.startsWith(kMagic + ' '))
    throw Error(QStringLiteral("Файл не является файлом сохранённых переменных"), file);
  bool ok = false;
  const int version = first.mid(kMagic.size() + 1).toInt(&ok);
  if (!ok) throw Error(damaged(), file);
  // The version is compared before the checksum and layout, so a file of another version gets its
  // own message even if the rest of it is arranged differently.
  if (version != kVersion)
    throw Error(QStringLiteral("Файл сохранённых переменных записан другой версией программы (версия %1)").arg(version), file);
  if (!data.endsWith('\n')) throw Error(damaged(), file);

  // Searching from the last but one byte skips the final line feed and finds the one before the
  // END line. For a file holding only "ORVEMEM 1" and its line feed nothing is found, endStart
  // becomes 0, and the comparison with firstEnd below rejects it.
  const qsizetype endStart = data.lastIndexOf('\n', data.size() - 2) + 1;
  const QList<QByteArray> end = data.mid(endStart, data.size() - endStart - 1).split('\t');
  if (endStart <= firstEnd || end.size() != 3 || end[0] != "END") throw Error(damaged(), file);
  const QByteArray body = data.left(endStart);
  // The hash covers the first line and the variable lines with their line feeds, the same bytes
  // that saveMem hashes. toHex gives lower-case digits, so a digest in upper case does not match.
  if (QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() != end[2]) throw Error(damaged(), file);
  bool countOk = false;
  const int count = end[1].toInt(&countOk);

  std::vector<Entry> entries;
  // With no variables the END line directly follows the first one. Splitting the empty middle
  // would give one empty line, which would fail the three-field check.
  if (endStart > firstEnd + 1) {
    // The length leaves out the last line feed, which would otherwise add an empty line. With
    // firstEnd 9 and an 11-byte variable line, endStart is 21 and the 10 bytes from 10 to 19 are
    // taken.
    const QList<QByteArray> lines = data.mid(firstEnd + 1, endStart - firstEnd - 2).split('\n');
    for (const QByteArray& line : lines) {
      const QList<QByteArray> f = line.split('\t');
      // Tabs inside names and texts are escaped, so an intact line splits into exactly three
      // fields.
      if (f.size() != 3) throw Error(damaged(), file);
      std::optional<QString> name = unescape(f[0]);
      Value v;
      if (!name || !VarStore::validName(*name) || !decodeValue(f[1], f[2], v)) throw Error(damaged(), file);
      entries.push_back({*name, v});
    }
  }
  if (!countOk || count != static_cast<int>(entries.size())) throw Error(damaged(), file);
  return entries;
}

// Used by both saving and restoring, so that a forgotten pattern is an error and is not taken to
// mean no variables or all of them.
void requirePattern(const QString& pattern, const QString& file) {
  if (pattern.trimmed().isEmpty()) throw Error(QStringLiteral("Не задан шаблон имён переменных"), file);
}

}  // namespace

int saveMem(const QString& storedPath, const QString& pattern, const VarStore& store) {
  // Messages name the file as it lies on this machine.
  const QString shown = paths::shown(storedPath);
  requirePattern(pattern, shown);
  const QStringList names = store.names(pattern);
  QByteArray body = kMagic + ' ' + QByteArray::number(kVersion) + '\n';
  for (const QString& n : names) body += encodeLine(n, store.get(n));
  QByteArray data = body + "END\t" + QByteArray::number(names.size()) + '\t' +
                    QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';

  QSaveFile f(paths::resolve(storedPath));
  // The order matters: commit, which replaces the target, runs only after the complete data was
  // written. If a step fails, the QSaveFile is destroyed uncommitted and the old file stays.
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    throw Error(QStringLiteral("Не удалось записать файл сохранённых переменных"), shown);
  return static_cast<int>(names.size());
}

bool restoreMem(const QString& storedPath, const QString& pattern, VarStore& store) {
  const QString shown = paths::shown(storedPath);
  requirePattern(pattern, shown);
  const QString real = paths::resolve(storedPath);
  QFileInfo info(real);
  if (!info.exists()) return false;
  if (!info.isFile()) throw Error(QStringLiteral("Файл не является файлом сохранённых переменных"), shown);
  if (info.size() > kMaxFileSize)
    throw Error(QStringLiteral("Файл не является файлом сохранённых переменных"), shown);
  QFile f(real);
  if (!f.open(QIODevice::ReadOnly))
    throw Error(QStringLiteral("Не удалось открыть файл сохранённых переменных"), shown);
  // Reads at most one byte over the limit, so memory stays bounded even if the file has grown
  // since its size was checked.
  const QByteArray data = f.read(kMaxFileSize + 1);
  // Must finish before the first set below: it throws on any fault, and the store is then still
  // untouched. Names outside the pattern are checked too, so one bad line anywhere refuses the
  // whole file.
  const std::vector<Entry> entries = readEntries(data, shown);
  for (const Entry& e : entries)
    if (VarStore::matches(e.name, pattern)) store.set(e.name, e.value);
  return true;
}

}  // namespace orve
