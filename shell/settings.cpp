/*
 * Parses ini text into one process-wide table of sections and keys, lowering names both on storing
 * and on lookup so that either case matches.
 */
#include "shell/settings.h"

#include <QFile>

namespace orve::shell::settings {
namespace {

// section (lower case) -> key (lower case) -> value
QHash<QString, QHash<QString, QString>>& store() {
  static QHash<QString, QHash<QString, QString>> s;
  return s;
}

}  // namespace

bool load(const QString& realPath) {
  // Clearing comes before the open, so a file that cannot be read leaves every lookup on its
  // fallback.
  reset();
  QFile f(realPath);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(f.readAll());
  QString current;
  for (QString line : text.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      current = line.mid(1, line.size() - 2).trimmed().toLower();
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Only the first '=' splits: "a = b=c" stores "b=c" under "a". A repeated key keeps its last
    // value.
    if (eq <= 0) continue;
    store()[current].insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
  }
  return true;
}

void reset() { store().clear(); }

QString value(const QString& sectionName, const QString& key, const QString& fallback) {
  auto s = store().constFind(sectionName.toLower());
  if (s == store().constEnd()) return fallback;
  auto v = s->constFind(key.toLower());
  // A key set to nothing yields its empty text, not the fallback.
  return v == s->constEnd() ? fallback : *v;
}

QHash<QString, QString> section(const QString& sectionName) { return store().value(sectionName.toLower()); }

}  // namespace orve::shell::settings
