/*
 * Replaces the working copy whole after moving aside any predecessor worth keeping, and lends out
 * stored statement rows through a scratch table tied to its holder's lifetime.
 */
#include "statement/workcopy.h"

#include <QDateTime>
#include <QFile>

#include "statement/opening.h"
#include "statement/store.h"

namespace orve::statement {

QString buildWorkingCopy(const QString& realPath, const std::vector<DbfField>& fields, bool nineChar, int year,
                         const std::function<void(DbfTable&)>& fill) {
  uzap_rasd5.reset();  // it belonged to the copy this one replaces
  QString kept;
  // Must precede the replacement, which takes over the same path.
  if (examineOldCopy(realPath, nineChar, year).kind != OldCopy::None) kept = setAside(realPath, QDateTime::currentDateTime());
  replaceWhole(realPath, realPath + QStringLiteral(".new"), fields, fill);
  return kept;
}

StoredAside::StoredAside(const QString& td01Real, const QString& scratch, const QDate& dv, const QString& chet,
                         const QString& nbank, int kolscst, int st)
    : path_(scratch) {
  {
    // The block closes `td01` once the rows are copied, not at the object's end.
    auto td01 = DbfTable::open(td01Real, OpenMode::Shared);
    copyStatement(*td01, scratch, dv, chet, nbank, kolscst, st);
  }
  table_ = DbfTable::open(scratch, OpenMode::Exclusive);
}

StoredAside::~StoredAside() {
  // Closed explicitly: members outlive this body, and an open file may refuse deletion.
  table_.reset();
  QFile::remove(path_);
}

}  // namespace orve::statement
