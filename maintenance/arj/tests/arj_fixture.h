// Helpers of the ARJ tests: the PATH the layer searches, stand-in programs, independent
// listings by `arj` itself and by 7-Zip (`7zz`), and archives whose member names are patched
// by hand (names no archiver would write).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace orve::test {

// The real archiver (the one Debian installs), found before any test changes the PATH.
QString realArj();

// Sets PATH for the scope and puts it back.
class PathGuard {
 public:
  explicit PathGuard(const QString& path);
  ~PathGuard();
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;

 private:
  QByteArray old_;
};

// Writes an executable /bin/sh script.
void writeScript(const QString& path, const QByteArray& body);

// Member names as `arj v` lists them (paths kept), as 7-Zip lists them.
QStringList arjListed(const QString& archive);
QStringList sevenZipListed(const QString& archive);
// The exit status of "7zz t".
int sevenZipTest(const QString& archive);

// An archive made by the real archiver holding one member whose stored name is then replaced
// by `name` (header checksum fixed), so the archive stays valid for `arj t`; `others` are
// stored after it under their own names.
void writeArchiveWithName(const QString& archive, const QString& name, const QByteArray& data = "patched",
                          const std::vector<std::pair<QString, QByteArray>>& others = {});

// Sets a file's modification time.
void touch(const QString& path, const QDateTime& when);

}  // namespace orve::test
