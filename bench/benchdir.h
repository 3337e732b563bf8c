#pragma once
// The folder a benchmark lays its generated files in: $ORVE_BENCH_DIR (or /tmp/orve-bench) / name,
// with the given subfolders made.
#include <QDir>
#include <QString>
#include <QStringList>

namespace orve::bench {

inline QString folder(const QString& name, const QStringList& subfolders = {}) {
  QString d = qEnvironmentVariable("ORVE_BENCH_DIR");
  if (d.isEmpty()) d = QStringLiteral("/tmp/orve-bench");
  d += QLatin1Char('/') + name;
  QDir().mkpath(d);
  for (const QString& s : subfolders) QDir().mkpath(d + QLatin1Char('/') + s);
  return d;
}

}  // namespace orve::bench
