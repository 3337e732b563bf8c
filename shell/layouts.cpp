#include "shell/layouts.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <QSettings>
#include <QTemporaryFile>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "shell/state.h"

namespace orve::shell {

namespace {

QString layoutFile() { return QDir(paths::resolve(dfoxus.get())).filePath(QStringLiteral("orvelay.ini")); }

// The layout file is also the launcher's claim of the workstation folder: it holds a lock on
// this very file while the program runs, so the file is rewritten in place and never replaced
// by a new one (a new file would not carry the lock). The settings are edited on a copy beside
// it; the copy's bytes then go over the file, padded with blank lines to the old length before
// the file is cut to its new size, so a program killed in between leaves only blank lines.
void writeInPlace(const QString& file, const std::function<void(QSettings&)>& edit) {
  QTemporaryFile copy(file + QStringLiteral(".XXXXXX"));
  if (!copy.open()) return;
  QFile current(file);
  if (current.open(QIODevice::ReadOnly)) copy.write(current.readAll());
  copy.close();
  {
    QSettings s(copy.fileName(), QSettings::IniFormat);
    edit(s);
    s.sync();
  }
  QFile in(copy.fileName());
  QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  in.close();
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const qint64 size = bytes.size();
  const off_t old = ::lseek(fd, 0, SEEK_END);
  if (old > size) bytes.append(QByteArray(static_cast<qsizetype>(old - size), '\n'));
  if (fileops::writeAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0)) fileops::truncate(fd, size);
  ::close(fd);
}

}  // namespace

std::map<QString, int> storedLayout(const QString& name) {
  std::map<QString, int> out;
  if (name.isEmpty() || dfoxus.get().trimmed().isEmpty()) return out;
  QSettings s(layoutFile(), QSettings::IniFormat);
  s.beginGroup(name);
  for (const QString& k : s.childKeys()) out[k.toUpper()] = s.value(k).toInt();
  return out;
}

void saveLayout(const QString& name, ui::BrowseWindow& w) {
  if (name.isEmpty() || dfoxus.get().trimmed().isEmpty()) return;
  writeInPlace(layoutFile(), [&](QSettings& s) {
    s.beginGroup(name);
    s.remove(QString());
    const ui::BrowseModel& m = w.model();
    for (int c = 0; c < m.columnCount(); ++c)
      if (!m.column(c).field.isEmpty()) s.setValue(m.column(c).field.toUpper(), w.view().columnWidth(c));
    s.endGroup();
  });
}

void restoreLayout(const QString& name, ui::BrowseWindow& w) {
  if (name.isEmpty()) return;
  const std::map<QString, int> widths = storedLayout(name);
  const ui::BrowseModel& m = w.model();
  for (int c = 0; c < m.columnCount(); ++c) {
    auto it = widths.find(m.column(c).field.toUpper());
    if (it != widths.end() && it->second > 0) w.view().setColumnWidth(c, it->second);
  }
}

}  // namespace orve::shell
