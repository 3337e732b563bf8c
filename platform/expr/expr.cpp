// Resolvers, the cache of compiled texts and the helpers that walk a tree.
#include <QMutex>

#include "platform/expr/detail.h"
#include "platform/expr/expr.h"

namespace orve::expr {

MapResolver::MapResolver(std::initializer_list<std::pair<QString, Value>> values) {
  for (const auto& [name, v] : values) set(name, v);
}

std::optional<Value> MapResolver::lookup(const QString& alias, const QString& name) const {
  if (!alias.isEmpty() && alias != QLatin1String("m")) return std::nullopt;
  auto it = values_.constFind(name.toLower());
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

std::optional<Value> Resolver::rowFunction(const QString&, const std::vector<Value>&) const { return std::nullopt; }

std::optional<Value> ChainResolver::rowFunction(const QString& function, const std::vector<Value>& args) const {
  for (const Resolver* r : chain_)
    if (r)
      if (std::optional<Value> v = r->rowFunction(function, args)) return v;
  return std::nullopt;
}

std::optional<Value> ChainResolver::lookup(const QString& alias, const QString& name) const {
  for (const Resolver* r : chain_)
    if (r)
      if (std::optional<Value> v = r->lookup(alias, name)) return v;
  return std::nullopt;
}

namespace {

// Conditions are few and evaluated per row; a bounded hash that starts afresh when full is
// all the cache they need.
constexpr qsizetype kCacheSize = 512;
QMutex g_cacheMutex;
QHash<QString, std::shared_ptr<const Node>> g_cache;

QString literalText(const Value& v) {
  switch (v.type()) {
    case ValueType::Text: {
      QString t = v.text();
      if (!t.contains(QLatin1Char('\''))) return QLatin1Char('\'') + t + QLatin1Char('\'');
      if (!t.contains(QLatin1Char('"'))) return QLatin1Char('"') + t + QLatin1Char('"');
      return QLatin1Char('[') + t + QLatin1Char(']');
    }
    case ValueType::Date:
      return v.date().isValid() ? v.date().toString(QStringLiteral("{^yyyy-MM-dd}")) : QStringLiteral("{}");
    case ValueType::DateTime: return v.dateTime().toString(QStringLiteral("{^yyyy-MM-dd hh:mm:ss}"));
    default: return v.display();
  }
}

void collectNames(const Node& n, QStringList& out) {
  if (n.kind == Node::Kind::Name) {
    QString full = n.alias.isEmpty() ? n.name : n.alias + QLatin1Char('.') + n.name;
    if (!out.contains(full)) out << full;
  }
  for (const auto& a : n.args) collectNames(*a, out);
}

}  // namespace

std::shared_ptr<const Node> compile(const QString& text) {
  {
    QMutexLocker l(&g_cacheMutex);
    auto it = g_cache.constFind(text);
    if (it != g_cache.constEnd()) return *it;
  }
  std::shared_ptr<const Node> n = parse(text);
  QMutexLocker l(&g_cacheMutex);
  if (g_cache.size() >= kCacheSize) g_cache.clear();
  g_cache.insert(text, n);
  return n;
}

void clearCache() {
  QMutexLocker l(&g_cacheMutex);
  g_cache.clear();
}

QString functionName(const QString& written) {
  const detail::Function* f = detail::findFunction(written.trimmed().toUpper());
  return f ? QLatin1String(f->name) : QString();
}

std::optional<FunctionSql> functionSql(const QString& upperName) {
  const detail::Function* f = detail::findFunction(upperName);
  if (!f || QString::fromLatin1(f->name) != upperName) return std::nullopt;
  FunctionSql s;
  s.type = f->type;
  if (f->sql) {
    s.form = QString::fromLatin1(f->sql);
    s.sqlFirst = f->sqlFirst;
    while (s.form.contains(QLatin1Char('%') + QString::number(s.places + 1))) ++s.places;
  }
  return s;
}

QStringList functionNames() {
  QStringList out;
  for (const detail::Function& f : detail::functions()) out << QLatin1String(f.name);
  return out;
}

QStringList namesUsed(const Node& node) {
  QStringList out;
  collectNames(node, out);
  return out;
}

QString dump(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Literal: return literalText(n.literal);
    case Node::Kind::Name: return n.alias.isEmpty() ? n.name : n.alias + QLatin1Char('.') + n.name;
    default: break;
  }
  QStringList parts;
  for (const auto& a : n.args) parts << dump(*a);
  return (n.kind == Node::Kind::Call ? n.name : n.op) + QLatin1Char('(') + parts.join(QLatin1Char(',')) +
         QLatin1Char(')');
}

}  // namespace orve::expr
