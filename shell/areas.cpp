#include "shell/areas.h"

#include <QFileInfo>
#include <set>

namespace orve::shell {

WorkAreas& WorkAreas::session() {
  static WorkAreas s;
  return s;
}

engine::Cursor& WorkAreas::open(const QString& alias, const QString& realPath, OpenMode mode) {
  const QString key = alias.toLower();
  close(key);
  std::unique_ptr<engine::Cursor> c = engine::Cursor::open(realPath, mode);
  c->setAlias(key);
  std::set<int> used;
  for (const auto& [k, a] : areas_) used.insert(a.number);
  int n = 1;
  while (used.count(n)) ++n;
  Area& a = areas_[key];
  a.number = n;
  a.cursor = std::move(c);
  current_ = key;
  return *a.cursor;
}

engine::Cursor* WorkAreas::find(const QString& alias) const {
  auto it = areas_.find(alias.toLower());
  return it == areas_.end() ? nullptr : it->second.cursor.get();
}

QString WorkAreas::aliasOfFile(const QString& realPath) const {
  const QString want = QFileInfo(realPath).absoluteFilePath();
  for (const auto& [k, a] : areas_)
    if (QFileInfo(a.cursor->table().path()).absoluteFilePath() == want) return k;
  return QString();
}

void WorkAreas::select(const QString& alias) {
  const QString key = alias.toLower();
  current_ = areas_.count(key) ? key : QString();
}

int WorkAreas::number(const QString& alias) const {
  auto it = areas_.find(alias.toLower());
  return it == areas_.end() ? 0 : it->second.number;
}

void WorkAreas::close(const QString& alias) {
  const QString key = alias.toLower();
  areas_.erase(key);
  if (current_ == key) current_.clear();
}

void WorkAreas::closeAll() {
  areas_.clear();
  current_.clear();
}

QStringList WorkAreas::aliases() const {
  QStringList out;
  for (const auto& [k, a] : areas_) out << k;
  return out;
}

}  // namespace orve::shell
