#include "platform/core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <algorithm>
#include <map>
#include <vector>

#include "platform/core/error.h"

namespace orve::paths {
namespace {

QMutex g_mutex;
QString g_root;
std::map<char16_t, QString> g_drives;
std::vector<QString> g_allowed;

bool isSep(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

QString rootOr(const QString& folder) {
  if (!folder.isEmpty()) return folder;
  return g_root.isEmpty() ? QStringLiteral("/") : g_root;
}

QString clean(const QString& real) { return QDir::cleanPath(QDir(real).absolutePath()); }

// The folder as the file system names it, symbolic links followed; as written when it does not
// exist yet.
QString canonical(const QString& real) {
  const QString c = QFileInfo(real).canonicalFilePath();
  return c.isEmpty() ? clean(real) : c;
}

bool within(const QString& path, const QString& folder) {
  if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

[[noreturn]] void outside(const QString& stored, const QString& folder = QString()) {
  if (folder.isEmpty()) throw Error(QStringLiteral("Путь выходит за пределы папки установки"), stored);
  throw Error(QStringLiteral("Путь выходит за пределы папки %1").arg(toStored(folder)), stored);
}

// The listings of a ListingCache: for each folder, its entries by case-folded name.
thread_local QHash<QString, QHash<QString, QString>>* t_listings = nullptr;

QStringList entriesOf(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Finds `component` in the real folder `dir`: exact name first, then without regard to case.
// A name that exists only as a broken symbolic link is found too, so that it can be refused.
QString lookup(const QString& dir, const QString& component, bool* found) {
  QString exact = dir.endsWith(QLatin1Char('/')) ? dir + component : dir + QLatin1Char('/') + component;
  QFileInfo fi(exact);
  if (fi.exists() || fi.isSymLink()) {
    *found = true;
    return exact;
  }
  if (t_listings) {
    auto it = t_listings->find(dir);
    if (it == t_listings->end()) {
      QHash<QString, QString> names;
      for (const QString& e : entriesOf(dir)) names.insert(e.toCaseFolded(), e);
      it = t_listings->insert(dir, names);
    }
    const QString key = component.toCaseFolded();
    const auto hit = it->constFind(key);
    if (hit != it->constEnd()) {
      const QString path = dir.endsWith(QLatin1Char('/')) ? dir + *hit : dir + QLatin1Char('/') + *hit;
      const QFileInfo hfi(path);
      // What a previous lookup only planned counts once it exists; until then it names the
      // path the first caller will create.
      *found = hfi.exists() || hfi.isSymLink();
      return path;
    }
    it->insert(key, component);
    *found = false;
    return exact;
  }
  for (const QString& e : entriesOf(dir)) {
    if (e.compare(component, Qt::CaseInsensitive) == 0) {
      *found = true;
      return dir.endsWith(QLatin1Char('/')) ? dir + e : dir + QLatin1Char('/') + e;
    }
  }
  *found = false;
  return exact;
}

}  // namespace

ListingCache::ListingCache() : owner_(t_listings == nullptr) {
  if (owner_) t_listings = new QHash<QString, QHash<QString, QString>>;
}

ListingCache::~ListingCache() {
  if (!owner_) return;
  delete t_listings;
  t_listings = nullptr;
}

namespace {

QStringList partsOf(const QString& name) {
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
  return parts;
}

// Walks `name` down from the real folder `base`, which lies in `bound`: each component looked
// up without regard to case, ".." going up no higher than `bound`, a symbolic link followed only
// when it leads to a place inside `bound`. `stored` names the path in the refusal, `folder` the
// folder it must stay in (empty: the installation).
QString walk(const QString& base, const QString& bound, const QString& name, const QString& stored,
             const QString& folder = QString()) {
  QString cur = base.isEmpty() ? QStringLiteral(".") : base;
  const bool trailing = !name.isEmpty() && isSep(name.back());
  bool found = true;
  for (const QString& p : partsOf(name)) {
    if (p == QLatin1String(".")) continue;
    if (p == QLatin1String("..")) {
      QString c = QDir::cleanPath(cur);
      if (c != QDir::cleanPath(bound) && within(c, QDir::cleanPath(bound))) {
        cur = c.left(std::max<qsizetype>(c.lastIndexOf(QLatin1Char('/')), 1));
        if (!within(cur, QDir::cleanPath(bound))) cur = QDir::cleanPath(bound);
        found = QFileInfo::exists(cur);
      }
      continue;
    }
    if (!found) {
      cur += QLatin1Char('/') + p;
      continue;
    }
    cur = lookup(cur, p, &found);
    const QFileInfo fi(cur);
    if (found && fi.isSymLink()) {
      QString target = fi.canonicalFilePath();
      if (target.isEmpty()) target = QDir::cleanPath(fi.symLinkTarget());
      if (!within(target, QDir::cleanPath(bound)) && !within(target, canonical(bound))) outside(stored, folder);
    }
  }
  if (trailing && !cur.endsWith(QLatin1Char('/'))) cur += QLatin1Char('/');
  return cur;
}

// The folders a real path may lie in: the root, the folders of drives and the folders let in by
// allowFolder(); the whole file system when no root is set.
std::vector<QString> areas() {
  QMutexLocker l(&g_mutex);
  std::vector<QString> a;
  a.push_back(rootOr(QString()));
  for (const auto& [letter, folder] : g_drives) a.push_back(folder);
  for (const QString& f : g_allowed) a.push_back(f);
  return a;
}

// The area holding the real path `p` (compared as written and with links followed), in the
// form that `p` uses; empty when none does.
QString areaOf(const QString& p) {
  const std::vector<QString> all = areas();
  QString best;
  for (const QString& area : all)
    if (within(p, area) && area.size() > best.size()) best = area;
  if (!best.isEmpty()) return best;
  for (const QString& area : all) {
    const QString form = canonical(area);
    if (within(p, form) && form.size() > best.size()) best = form;
  }
  return best;
}

}  // namespace

void setInstallRoot(const QString& dir) {
  QMutexLocker l(&g_mutex);
  g_root = dir.isEmpty() ? QString() : clean(dir);
  g_allowed.clear();
}

QString installRoot() {
  QMutexLocker l(&g_mutex);
  return rootOr(QString());
}

void setDrive(QChar letter, const QString& folder) {
  QMutexLocker l(&g_mutex);
  char16_t key = letter.toUpper().unicode();
  if (folder.isEmpty()) g_drives.erase(key);
  else g_drives[key] = clean(folder);
}

bool driveAssigned(QChar letter) {
  QMutexLocker l(&g_mutex);
  return g_drives.count(letter.toUpper().unicode()) != 0;
}

void allowFolder(const QString& real) {
  if (real.isEmpty()) return;
  QMutexLocker l(&g_mutex);
  const QString c = clean(real);
  if (std::find(g_allowed.begin(), g_allowed.end(), c) == g_allowed.end()) g_allowed.push_back(c);
}

bool insideInstallation(const QString& real) {
  if (real.isEmpty()) return false;
  const QFileInfo fi(real);
  QString c = fi.canonicalFilePath();
  if (c.isEmpty()) c = fi.isSymLink() ? QDir::cleanPath(fi.symLinkTarget()) : clean(real);
  return !areaOf(c).isEmpty();
}

bool isAbsoluteStored(const QString& s) {
  if (s.size() >= 2 && s[1] == QLatin1Char(':') && s[0].isLetter()) return true;
  return !s.isEmpty() && isSep(s[0]);
}

QString resolve(const QString& stored) {
  const QString s = stored.trimmed();
  if (s.size() >= 2 && s[1] == QLatin1Char(':') && s[0].isLetter()) {
    QString base;
    {
      QMutexLocker l(&g_mutex);
      auto it = g_drives.find(s[0].toUpper().unicode());
      base = rootOr(it == g_drives.end() ? QString() : it->second);
    }
    return walk(base, base, s.mid(2), stored);
  }
  if (!s.isEmpty() && s[0] == QLatin1Char('\\')) {
    // "\x" and a network share "\\server\share\x" both lie under the root.
    const QString root = installRoot();
    return walk(root, root, s.mid(1), stored);
  }
  if (!s.isEmpty() && s[0] == QLatin1Char('/')) {
    // A real path, as the program writes the folders it was given outside the root; only inside
    // one of the areas of the installation.
    QString p = s;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString c = QDir::cleanPath(p);
    const QString area = areaOf(c);
    if (area.isEmpty()) outside(stored);
    return walk(area, area, c.mid(area == QLatin1String("/") ? 1 : area.size()) + (p.endsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString()), stored);
  }
  const QString cwd = QDir::currentPath();
  const QString area = areaOf(cwd);
  return walk(cwd, area.isEmpty() ? QStringLiteral("/") : area, s, stored);
}

QString resolveIn(const QString& dir, const QString& name) {
  const QString base = dir.isEmpty() ? QDir::currentPath() : dir;
  return walk(base, base, name, name, base);
}

QString nameIn(const QString& dir, const QString& name) {
  const QString n = name.trimmed();
  const QString folder = dir.isEmpty() ? QDir::currentPath() : dir;
  if (isAbsoluteStored(n) || n.contains(QLatin1Char(':'))) outside(n, folder);
  for (const QString& p : partsOf(n))
    if (p == QLatin1String("..")) outside(n, folder);
  return resolveIn(dir, n);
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
    // Outside the root the real path stands as it is: "\\x" would name a folder below the root.
    if (trailing && !abs.endsWith(QLatin1Char('/'))) abs += QLatin1Char('/');
    return abs;
  }
  out.replace(QLatin1Char('/'), QLatin1Char('\\'));
  if (trailing && !out.endsWith(QLatin1Char('\\'))) out += QLatin1Char('\\');
  return out;
}

QString chosenFolder(const QString& real) {
  if (real.trimmed().isEmpty()) return QString();
  const QString stored = withSlash(toStored(real));
  allowChosen(stored);
  return stored;
}

void allowChosen(const QString& stored) {
  const QString s = stored.trimmed();
  if (s.startsWith(QLatin1Char('/'))) allowFolder(QString(s).replace(QLatin1Char('\\'), QLatin1Char('/')));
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

QString shown(const QString& path) {
  const QString t = path.trimmed();
  if (t.isEmpty() || !isAbsoluteStored(t)) return path;
  // A real path that picked up a stored name's backslashes reads with slashes.
  if (t.startsWith(QLatin1Char('/'))) return QString(t).replace(QLatin1Char('\\'), QLatin1Char('/'));
  try {
    return resolve(t);
  } catch (const Error&) {
    return path;
  }
}

QString withSlash(const QString& folder) {
  QString f = folder.trimmed();
  if (!f.isEmpty() && !isSep(f.back())) f += f.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
  return f;
}

}  // namespace orve::paths
