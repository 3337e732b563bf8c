// Adding missing codes to the classifiers: zap_kl and the start-up sync of administrator codes.
#include "statement/zapkl.h"

#include <QFileInfo>
#include <QSet>
#include <map>
#include <vector>

#include "platform/dbf/journal.h"
#include "platform/expr/expr.h"
#include "shell/areas.h"
#include "shell/rowresolver.h"

namespace orve::statement {

namespace {

QString keyOf(const expr::Node& key, const DbfTable& t, const DbfRecord& r) {
  shell::RowResolver res(t, QString());
  res.setRecord(&r);
  return expr::evaluate(key, res).text();
}


}  // namespace

int zapKl(DbfTable& classifier, const QString& klpole, const QString& klgrou, const QString& sourcePath) {
  if (!QFileInfo::exists(sourcePath)) return 0;
  const std::shared_ptr<const expr::Node> key = expr::compile(klpole);
  auto source = DbfTable::open(sourcePath, OpenMode::ReadOnly);
  // Fields copied: those of the list that both tables have.
  std::vector<std::pair<int, int>> copy;  // source field, classifier field
  for (const QString& f : klgrou.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const int s = source->fieldIndex(f.trimmed()), c = classifier.fieldIndex(f.trimmed());
    if (s >= 0 && c >= 0) copy.emplace_back(s, c);
  }
  // The rows whose key the classifier lacks; found once without the lock (most calls find
  // none and take no lock) and again under it.
  auto missing = [&] {
    QSet<QString> present;
    classifier.refresh();
    classifier.scan([&](const DbfRecord& r) {
      present.insert(keyOf(*key, classifier, r));
      return true;
    });
    std::vector<DbfRecord> rows;
    source->scan([&](const DbfRecord& r) {
      if (present.contains(keyOf(*key, *source, r))) return true;
      DbfRecord n = classifier.blank();
      for (const auto& [s, c] : copy) n.set(c, r.get(s));
      rows.push_back(n);
      return true;
    });
    return rows;
  };
  if (missing().empty()) return 0;
  int appended = 0;
  writeUnderFileLock(classifier, [&] {
    const std::vector<DbfRecord> rows = missing();
    for (const DbfRecord& n : rows) classifier.append(n);
    appended = static_cast<int>(rows.size());
  });
  return appended;
}

int zap_kl(const QString& klpole, const QString& klgrou, const QString& klali, const QString& klbud) {
  auto& areas = shell::WorkAreas::session();
  engine::Cursor* c = areas.find(klali);
  if (c == nullptr || !QFileInfo::exists(klbud)) return 0;
  const int n = zapKl(c->table(), klpole, klgrou, klbud);
  c->setShowDeleted(false);
  if (n > 0) areas.select(klali);
  return n;
}

int syncAdministrators(DbfTable& borgkod, DbfTable& bsprk) {
  const int fb = borgkod.requireField(QStringLiteral("rk")), fr = bsprk.requireField(QStringLiteral("rk"));
  std::map<QString, QString> wanted;  // trimmed code -> code as stored, ascending
  borgkod.refresh();
  borgkod.scan([&](const DbfRecord& r) {
    if (!r.deleted()) wanted.emplace(rtrim(r.text(fb)), r.text(fb));
    return true;
  });
  auto missing = [&] {
    QSet<QString> have;
    bsprk.refresh();
    bsprk.scan([&](const DbfRecord& r) {
      if (!r.deleted()) have.insert(rtrim(r.text(fr)));
      return true;
    });
    std::vector<QString> codes;
    for (const auto& [code, stored] : wanted)
      if (!have.contains(code)) codes.push_back(stored);
    return codes;
  };
  if (missing().empty()) return 0;
  int appended = 0;
  writeUnderFileLock(bsprk, [&] {
    for (const QString& code : missing()) {
      DbfRecord n = bsprk.blank();
      n.set(fr, Value(code));
      bsprk.append(n);
      ++appended;
    }
  });
  return appended;
}

}  // namespace orve::statement
