#pragma once
// The folder a benchmark lays its generated files in: $ORVE_BENCH_DIR (or /tmp/orve-bench) / name,
// with the given subfolders made.
#include <QDir>
#include <QFile>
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

// Resets the peak resident memory of the process, and reads it (megabytes).
inline void resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}
inline double peakMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

}  // namespace orve::bench
