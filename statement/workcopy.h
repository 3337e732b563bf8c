#pragma once
// The working copy `opinf.dbf` as the writers of imported documents build it: a copy left in
// the workstation folder that the opening would not replace without a word (a live row of a
// non-zero amount, or a file that cannot be read) is first moved to opinf_<yyyymmddhhmmss>.dbf,
// never lost; then the new copy is written whole beside its name and renamed into place, so an
// interrupted build leaves no half-written copy. The opening takes it over with `rfbd` "opinf".

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::statement {

// Returns the real path the earlier copy was moved to (empty when there was none to keep).
// `nineChar` and `year` are the opening's test of a live row (9-character chart: of the year).
QString buildWorkingCopy(const QString& realPath, const std::vector<DbfField>& fields, bool nineChar, int year,
                         const std::function<void(DbfTable&)>& fill);

// A statement's stored rows copied from `td01` (the opening's copy, `copyStatement`) into the
// file `scratch` and held there exclusively; the file goes when this does.
class StoredAside {
 public:
  StoredAside(const QString& td01Real, const QString& scratch, const QDate& dv, const QString& chet, const QString& nbank,
              int kolscst, int st);
  ~StoredAside();
  StoredAside(const StoredAside&) = delete;
  StoredAside& operator=(const StoredAside&) = delete;
  DbfTable& table() { return *table_; }

 private:
  QString path_;
  std::unique_ptr<DbfTable> table_;
};

// A field of a stored row by name: empty (a blank text, zero, no date) when its table lacks it.
inline QString fieldText(const DbfRecord& r, const char* f) {
  const int i = r.table()->fieldIndex(QString::fromLatin1(f));
  return i < 0 ? QString() : r.get(i).text();
}
inline Decimal fieldNumber(const DbfRecord& r, const char* f) {
  const int i = r.table()->fieldIndex(QString::fromLatin1(f));
  return i < 0 ? Decimal() : r.get(i).number();
}
inline QDate fieldDate(const DbfRecord& r, const char* f) {
  const int i = r.table()->fieldIndex(QString::fromLatin1(f));
  return i < 0 ? QDate() : r.get(i).date();
}

}  // namespace orve::statement
