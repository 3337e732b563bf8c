#include "maintenance/arj/members.h"

#include "platform/zip/names.h"
#include "platform/core/codepage.h"

#include <QFile>
#include <QStringDecoder>
#include <zlib.h>

namespace orve::arj {
namespace {

constexpr int kMaxBasic = 2600;
constexpr uint8_t kDirectoryType = 3;

uint16_t u16(const QByteArray& b, qsizetype at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t u32(const QByteArray& b, qsizetype at) {
  return static_cast<uint32_t>(u16(b, at)) | (static_cast<uint32_t>(u16(b, at + 2)) << 16);
}
uint32_t crcOf(const QByteArray& b, qsizetype at, qsizetype len) {
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(b.constData() + at), static_cast<uInt>(len)));
}

// A header starting at `at` whose basic header checks out; its basic part's size, else -1.
int validHeaderAt(const QByteArray& b, qsizetype at) {
  if (at + 4 > b.size() || static_cast<uint8_t>(b[at]) != 0x60 || static_cast<uint8_t>(b[at + 1]) != 0xEA) return -1;
  int size = u16(b, at + 2);
  if (size == 0) return 0;
  if (size > kMaxBasic || at + 4 + size + 4 > b.size()) return -1;
  return crcOf(b, at + 4, size) == u32(b, at + 4 + size) ? size : -1;
}

// Names from DOS and Windows archivers are in the OEM code page; others wrote their own bytes,
// which on the systems that make our archives are UTF-8.
QString decodeName(const QByteArray& raw, uint8_t host) {
  const bool dos = host == 0 || host == 10 || host == 11;
  if (!dos) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(raw);
    if (!utf8.hasError()) return s;
  }
  return decode(CodePage::Cp866, raw);
}

}  // namespace

std::optional<std::vector<Member>> members(const QString& realArchive, QString* reason) {
  auto fail = [&](const QString& why) -> std::optional<std::vector<Member>> {
    if (reason) *reason = why + QStringLiteral(": ") + realArchive;
    return std::nullopt;
  };
  QFile f(realArchive);
  if (!f.exists()) return fail(QStringLiteral("Архив не найден"));
  if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Архив не открывается"));
  // Mapped, not read: only the headers are looked at, however large the archive.
  const qint64 length = f.size();
  const uchar* mapped = length > 0 ? f.map(0, length) : nullptr;
  const QByteArray b = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), length) : f.readAll();

  // The main header: the first marker whose header checks out.
  qsizetype at = 0;
  int size = -1;
  for (; at + 4 <= b.size(); ++at) {
    at = b.indexOf("\x60\xEA", at);
    if (at < 0) break;
    if ((size = validHeaderAt(b, at)) > 0) break;
  }
  if (at < 0 || size <= 0) return fail(QStringLiteral("Файл не является архивом ARJ"));

  std::vector<Member> out;
  bool main = true;
  for (;;) {
    size = validHeaderAt(b, at);
    if (size < 0) return fail(QStringLiteral("Архив ARJ повреждён"));
    if (size == 0) break;  // end of archive
    const qsizetype basic = at + 4;
    const int first = static_cast<uint8_t>(b[basic]);
    if (first < 30 || first >= size) return fail(QStringLiteral("Архив ARJ повреждён"));
    qsizetype pos = basic + size + 4;
    // Extended headers.
    for (;;) {
      if (pos + 2 > b.size()) return fail(QStringLiteral("Архив ARJ повреждён"));
      const uint16_t ext = u16(b, pos);
      pos += 2;
      if (ext == 0) break;
      pos += ext + 4;
    }
    if (!main) {
      const qsizetype nameAt = basic + first;
      qsizetype end = b.indexOf('\0', nameAt);
      if (end < 0 || end >= basic + size) return fail(QStringLiteral("Архив ARJ повреждён"));
      Member m;
      m.name = decodeName(b.mid(nameAt, end - nameAt), static_cast<uint8_t>(b[basic + 3]));
      m.folder = static_cast<uint8_t>(b[basic + 6]) == kDirectoryType;
      m.size = u32(b, basic + 16);
      out.push_back(m);
      pos += u32(b, basic + 12);  // the compressed data
    }
    main = false;
    if (pos > b.size()) return fail(QStringLiteral("Архив ARJ повреждён"));
    at = pos;
  }
  return out;
}

bool safeName(const QString& name) {
  if (name.contains(QLatin1Char(':'))) return false;
  return zip::safeParts(name).has_value();
}

}  // namespace orve::arj
