// Fuzz harness of the table reader (libFuzzer): the input is taken as a table file, opened
// shared, every field of every record read, then every field written back (the same input standing in for its memo file) with a value of its
// type and the record appended. Whatever a planted file holds, the reader must end in an
// orve::Error or succeed; AddressSanitizer and UndefinedBehaviorSanitizer catch the rest.
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

#include "platform/core/decimal.h"
#include "platform/core/error.h"
#include "platform/dbf/dbf.h"

using namespace orve;

namespace {

Value sampleFor(char type) {
  switch (type) {
    case 'D': return Value(QDate(2024, 12, 31));
    case 'T': return Value(QDateTime(QDate(2024, 12, 31), QTime(23, 59)));
    case 'L': return Value(true);
    case 'N': case 'F': case 'I': case 'Y': case 'B': return Value(Decimal::fromInt(-12345));
    default: return Value(QStringLiteral("Пример"));
  }
}

void put(const QString& path, const uint8_t* data, size_t size) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
}

void exercise(const QString& path) {
  std::unique_ptr<DbfTable> t = DbfTable::open(path, OpenMode::Shared);
  const uint32_t n = std::min<uint32_t>(t->recordCount(), 64);
  for (uint32_t i = 1; i <= n; ++i) {
    DbfRecord r = t->read(i);
    for (int f = 0; f < t->fieldCount(); ++f) {
      try {
        (void)r.get(f);
      } catch (const Error&) {
      }
    }
  }
  DbfRecord r = t->blank();
  for (int f = 0; f < t->fieldCount(); ++f) {
    try {
      r.set(f, sampleFor(t->field(f).type));
    } catch (const Error&) {
    }
  }
  t->append(r);
  (void)t->read(t->recordCount()).get(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/t.dbf");
  // The same bytes serve as the memo file, so memo references are followed into data of the input.
  put(path, data, size);
  put(dir.path() + QStringLiteral("/t.fpt"), data, size);
  try {
    exercise(path);
  } catch (const Error&) {
  }
  return 0;
}
