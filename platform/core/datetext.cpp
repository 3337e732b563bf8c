#include "platform/core/datetext.h"

#include <QRegularExpression>

namespace orve {

namespace {
QDate valid(const QDate& d) { return d.isValid() ? d : QDate(); }
}  // namespace

QDate dayMonthYear(const QString& text) {
  const QString t = text.trimmed();
  // The date ends where a blank or a letter begins; a digit or separator more is another text.
  static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[./,-](\\d{1,2})[./,-](\\d{4}|\\d{2})(?![\\d./,-])"));
  static const QRegularExpression ymd(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?![\\d./,-])"));
  if (const auto m = dmy.match(t); m.hasMatch()) {
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2) year += 2000;
    return valid(QDate(year, m.captured(2).toInt(), m.captured(1).toInt()));
  }
  if (const auto m = ymd.match(t); m.hasMatch()) return valid(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()));
  return QDate();
}

}  // namespace orve
