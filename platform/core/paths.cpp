#include "platform/core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <map>

namespace orve::paths {
namespace {

QMutex g_mutex;
QString g_root;
std::map<char16_t, QString> g_drives;

bool isSep(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

QString rootOr(const QString& folder) {
  if (!folder.isEmpty()) return folder;
  return g_root.isEmpty() ? QStringLiteral("/") : g_root;
}

// Finds `component` in the real folder `dir`: exact name first, then without regard to case.
QString lookup(const QString& dir, const QString& component, bool* found) {
  QString exact = dir.endsWith(QLatin1Char('/')) ? dir + component : dir + QLatin1Char('/') + component;
  if (QFileInfo::exists(exact) || component == QLatin1String(".") || component == QLatin1String("..")) {
    *found = true;
    return exact;
  }
  QDir d(dir);
  const QStringList entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& e : entries) {
    if (e.compare(component, Qt::CaseInsensitive) == 0) {
      *found = true;
      return dir.endsWith(QLatin1Char('/')) ? dir + e : dir + QLatin1Char('/') + e;
    }
  }
  *found = false;
  return exact;
}

}  // namespace

void setInstallRoot(const QString& dir) {
  QMutexLocker l(&g_mutex);
  g_root = QDir::cleanPath(QDir(dir).absolutePath());
}

QString installRoot() {
  QMutexLocker l(&g_mutex);
  return rootOr(QString());
}

void setDrive(QChar letter, const QString& folder) {
  QMutexLocker l(&g_mutex);
  char16_t key = letter.toUpper().unicode();
  if (folder.isEmpty()) g_drives.erase(key);
  else g_drives[key] = QDir::cleanPath(QDir(folder).absolutePath());
}

bool driveAssigned(QChar letter) {
  QMutexLocker l(&g_mutex);
  return g_drives.count(letter.toUpper().unicode()) != 0;
}

bool isAbsoluteStored(const QString& s) {
  if (s.size() >= 2 && s[1] == QLatin1Char(':') && s[0].isLetter()) return true;
  return !s.isEmpty() && isSep(s[0]);
}

QString resolve(const QString& stored) {
  QString s = stored.trimmed();
  QString base;
  int pos = 0;
  if (s.size() >= 2 && s[1] == QLatin1Char(':') && s[0].isLetter()) {
    QMutexLocker l(&g_mutex);
    auto it = g_drives.find(s[0].toUpper().unicode());
    base = rootOr(it == g_drives.end() ? QString() : it->second);
    pos = 2;
  } else if (s.size() >= 2 && isSep(s[0]) && isSep(s[1])) {
    base = installRoot();  // a network share "\\server\share\..." lies under the root
    pos = 2;
  } else if (!s.isEmpty() && s[0] == QLatin1Char('\\')) {
    base = installRoot();
    pos = 1;
  } else if (!s.isEmpty() && s[0] == QLatin1Char('/')) {
    base = QStringLiteral("/");  // already a real absolute path
    pos = 1;
  } else {
    base = QDir::currentPath();
  }
  return resolveIn(base, s.mid(pos));
}

QString resolveIn(const QString& dir, const QString& name) {
  QString cur = dir.isEmpty() ? QStringLiteral(".") : dir;
  bool trailing = !name.isEmpty() && isSep(name.back());
  QStringList parts;
  QString part;
  for (QChar c : name) {
    if (isSep(c)) {
      if (!part.isEmpty()) parts << part;
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.isEmpty()) parts << part;
  bool found = true;
  for (const QString& p : parts) {
    if (found) {
      cur = lookup(cur, p, &found);
    } else {
      cur += QLatin1Char('/') + p;
    }
  }
  if (trailing && !cur.endsWith(QLatin1Char('/'))) cur += QLatin1Char('/');
  return cur;
}

QString toStored(const QString& real) {
  QString abs = QDir::cleanPath(QFileInfo(real).absoluteFilePath());
  bool trailing = real.endsWith(QLatin1Char('/')) || real.endsWith(QLatin1Char('\\'));
  QString root = installRoot();
  QString out;
  if (root != QLatin1String("/") && (abs == root || abs.startsWith(root + QLatin1Char('/')))) {
    out = QStringLiteral("C:") + abs.mid(root.size());
    if (out == QLatin1String("C:")) out += QLatin1Char('/');
  } else if (root == QLatin1String("/")) {
    out = QStringLiteral("C:") + abs;
  } else {
    out = abs;
  }
  out.replace(QLatin1Char('/'), QLatin1Char('\\'));
  if (trailing && !out.endsWith(QLatin1Char('\\'))) out += QLatin1Char('\\');
  return out;
}

QString joinStored(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return name;
  if (isSep(folder.back())) return folder + name;
  return folder + QLatin1Char('\\') + name;
}

QString folderOf(const QString& path) {
  for (qsizetype i = path.size() - 1; i >= 0; --i)
    if (isSep(path[i]) || (i == 1 && path[i] == QLatin1Char(':'))) return path.left(i + 1);
  return QString();
}

QString fileName(const QString& path) { return path.mid(folderOf(path).size()); }

QString baseName(const QString& path) {
  QString f = fileName(path);
  qsizetype dot = f.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? f : f.left(dot);
}

QString extension(const QString& path) {
  QString f = fileName(path);
  qsizetype dot = f.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : f.mid(dot + 1);
}

QString withExtension(const QString& path, const QString& ext) {
  QString folder = folderOf(path);
  QString base = baseName(path);
  return ext.isEmpty() ? folder + base : folder + base + QLatin1Char('.') + ext;
}

bool exists(const QString& stored) { return QFileInfo::exists(resolve(stored)); }

QString withSlash(const QString& folder) {
  QString f = folder.trimmed();
  if (!f.isEmpty() && !isSep(f.back())) f += QLatin1Char('\\');
  return f;
}

}  // namespace orve::paths
