#include "statement/workcopy.h"

#include <QDateTime>

#include "statement/opening.h"

namespace orve::statement {

QString buildWorkingCopy(const QString& realPath, const std::vector<DbfField>& fields, bool nineChar, int year,
                         const std::function<void(DbfTable&)>& fill) {
  QString kept;
  if (examineOldCopy(realPath, nineChar, year).kind != OldCopy::None) kept = setAside(realPath, QDateTime::currentDateTime());
  replaceWhole(realPath, realPath + QStringLiteral(".new"), fields, fill);
  return kept;
}

}  // namespace orve::statement
