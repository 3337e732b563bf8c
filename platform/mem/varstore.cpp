// The variable store: one hash of values by lower-case name, and the pattern matching of names.
#include "platform/mem/varstore.h"

#include <QtGlobal>
#include <algorithm>

#include "platform/core/error.h"

namespace orve {

VarStore::VarStore() : resolver_(*this) {}

VarStore& VarStore::global() {
  static VarStore store(std::this_thread::get_id());
  return store;
}

VarStore::VarStore(std::thread::id owner) : resolver_(*this), owner_(owner) {}

// The program's store is the working state of the GUI thread (made there, at start-up): another
// thread touching it would race the forms, so it stops the program at once, in every build.
void VarStore::checkThread() const {
  if (owner_ != std::thread::id() && std::this_thread::get_id() != owner_)
    qFatal("VarStore::global() used outside the GUI thread");
}

bool VarStore::validName(const QString& name) {
  if (name.isEmpty() || name.size() > 128) return false;
  if (!name[0].isLetter() && name[0] != QLatin1Char('_')) return false;
  return std::all_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); });
}

void VarStore::set(const QString& name, const Value& v) {
  checkThread();
  if (!validName(name)) throw Error(QStringLiteral("Недопустимое имя переменной «%1»").arg(name));
  values_.insert(name.toLower(), v);
}

Value VarStore::get(const QString& name) const {
  checkThread();
  auto it = values_.constFind(name.toLower());
  if (it == values_.constEnd()) throw Error(QStringLiteral("Переменная «%1» не найдена").arg(name));
  return *it;
}

std::optional<Value> VarStore::find(const QString& name) const {
  checkThread();
  auto it = values_.constFind(name.toLower());
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

bool VarStore::has(const QString& name) const {
  checkThread();
  return values_.contains(name.toLower());
}

void VarStore::remove(const QString& name) {
  checkThread();
  values_.remove(name.toLower());
}

void VarStore::clear() {
  checkThread();
  values_.clear();
}

namespace {

// '*' any run of characters, '?' one character, others themselves without regard to case.
bool glob(QStringView name, QStringView pattern) {
  qsizetype n = 0, p = 0, star = -1, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == QLatin1Char('?') ||
                               QString(pattern[p]).compare(QString(name[n]), Qt::CaseInsensitive) == 0)) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
      star = p++;
      mark = n;
    } else if (star >= 0) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
  return p == pattern.size();
}

}  // namespace

bool VarStore::matches(const QString& name, const QString& pattern) {
  const QStringList parts = pattern.split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const QString& p : parts) {
    QString t = p.trimmed();
    if (!t.isEmpty() && glob(name, t)) return true;
  }
  return false;
}

QStringList VarStore::names(const QString& pattern) const {
  checkThread();
  QStringList out;
  for (auto it = values_.constBegin(); it != values_.constEnd(); ++it)
    if (matches(it.key(), pattern)) out << it.key();
  out.sort();
  return out;
}

std::optional<Value> VarStore::StoreResolver::lookup(const QString& alias, const QString& name) const {
  if (!alias.isEmpty() && alias != QLatin1String("m")) return std::nullopt;
  return s_.find(name);
}

}  // namespace orve
