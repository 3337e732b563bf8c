// Adding missing codes to the classifiers: zap_kl and the start-up sync of administrator codes.
#include "statement/zapkl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSet>
#include <map>
#include <vector>

#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "platform/expr/expr.h"
#include "shell/areas.h"
#include "shell/rowresolver.h"

namespace orve::statement {

namespace {

// Evaluates the compiled key with the names in it resolved against `r`, a record of `t`. zapKl
// calls it for source and classifier rows alike, so the results compare directly as text; both
// tables therefore need the fields the expression names.
QString keyOf(const expr::Node& key, const DbfTable& t, const DbfRecord& r) {
  shell::RowResolver res(t, QString());
  res.setRecord(&r);
  return expr::evaluate(key, res).text();
}

// The distinct values of `fields` (named `as`) over every row of the working copy, rows marked
// deleted included, whose first `required` fields are filled, into a work table with a blank
// name `im`.
QString codeList(DbfTable& opinf, const QString& path, const QStringList& fields, const QStringList& as, int required) {
  std::vector<int> fi;
  std::vector<DbfField> out;
  for (int k = 0; k < fields.size(); ++k) {
    const int i = opinf.requireField(fields[k]);
    fi.push_back(i);
    // Each work column takes its width from the source field, so a code fits into it uncut.
    out.push_back(DbfField::C(as[k], opinf.field(i).width));
  }
  out.push_back(DbfField::C(QStringLiteral("im"), 10));
  std::vector<QStringList> seen;
  QSet<QString> keys;
  opinf.scan([&](const DbfRecord& r) {
    QStringList v;
    bool ok = true;
    for (size_t k = 0; k < fi.size(); ++k) {
      v << r.text(fi[k]);
      // Only the first `required` fields can reject a row. With five fields and `required` 4, an
      // empty fifth field passes while an empty third one drops the row.
      if (static_cast<int>(k) < required && r.text(fi[k]).trimmed().isEmpty()) ok = false;
    }
    // The separator keeps the field borders in the key: without it "1" followed by "23" and "12"
    // followed by "3" would count as the same combination.
    const QString key = v.join(QChar(0x1f));
    if (ok && !keys.contains(key)) {
      keys.insert(key);
      seen.push_back(v);
    }
    return true;
  });
  QFile::remove(path);
  auto t = DbfTable::create(path, out);
  for (const QStringList& v : seen) {
    DbfRecord r = t->blank();
    // `v` holds one value fewer than the table has fields; `im` comes last, so it stays blank.
    for (int k = 0; k < v.size(); ++k) r.set(k, Value(v[k]));
    t->append(r);
  }
  return path;
}

}  // namespace

int zapKl(DbfTable& classifier, const QString& klpole, const QString& klgrou, const QString& sourcePath) {
  if (!QFileInfo::exists(sourcePath)) return 0;
  const std::shared_ptr<const expr::Node> key = expr::compile(klpole);
  auto source = DbfTable::open(sourcePath, OpenMode::ReadOnly);
  // Fields copied: those of the list that both tables have.
  std::vector<std::pair<int, int>> copy;  // source field, classifier field
  for (const QString& f : klgrou.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    // A listed name that either table lacks is left out and the others are still copied.
    const int s = source->fieldIndex(f.trimmed()), c = classifier.fieldIndex(f.trimmed());
    if (s >= 0 && c >= 0) copy.emplace_back(s, c);
  }
  // The rows whose key the classifier lacks; found once without the lock (most calls find
  // none and take no lock) and again under it.
  auto missing = [&] {
    // `present` is filled from the classifier alone. Source rows are not compared with each other,
    // so two of them sharing a new key would both be appended.
    QSet<QString> present;
    classifier.refresh();
    classifier.scan([&](const DbfRecord& r) {
      present.insert(keyOf(*key, classifier, r));
      return true;
    });
    std::vector<DbfRecord> rows;
    source->scan([&](const DbfRecord& r) {
      if (present.contains(keyOf(*key, *source, r))) return true;
      // Starting from a blank record leaves each classifier field outside `copy` empty.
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
    // Computed afresh because another workstation may have appended the same keys between the
    // first test and the lock; the first result could add them twice.
    const std::vector<DbfRecord> rows = missing();
    for (const DbfRecord& n : rows) classifier.append(n);
    appended = static_cast<int>(rows.size());
  });
  return appended;
}

int zap_kl(const QString& klpole, const QString& klgrou, const QString& klali, const QString& klbud) {
  auto& areas = shell::WorkAreas::session();
  engine::Cursor* c = areas.find(klali);
  // An alias without a work area and an absent source both end here with 0, before the area's view
  // of deleted rows is changed.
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
    // emplace keeps the first stored form of a code: if a later row differs only in trailing
    // blanks, its form is ignored.
    if (!r.deleted()) wanted.emplace(rtrim(r.text(fb)), r.text(fb));
    return true;
  });
  auto missing = [&] {
    QSet<QString> have;
    bsprk.refresh();
    bsprk.scan([&](const DbfRecord& r) {
      // Unlike in zapKl, a code held only by a row marked deleted counts as missing here, so a new
      // live row is added for it.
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
    // The list is built once, before the first append, so the loop does not see its own rows.
    // `wanted` is not read again under the lock; only `bsprk` is.
    for (const QString& code : missing()) {
      DbfRecord n = bsprk.blank();
      n.set(fr, Value(code));
      bsprk.append(n);
      ++appended;
    }
  });
  return appended;
}

void syncCodes(DbfTable& rows, const QString& folder, const CodeAdder& add) {
  struct Call {
    const char* work;
    // `fields` are the names in `rows`, `as` the names in the work table. They differ for `rasdr`,
    // which becomes `rasd` because the key expression and the copy list use that name.
    QStringList fields, as;
    int required;
    const char *klpole, *klgrou, *classifier;
  };
  const Call calls[] = {
      {"q24", {"rasdr"}, {"rasd"}, 1, "alltrim(rasd)", "rasd", "tsp1n"},
      {"q25", {"cst"}, {"cst"}, 1, "alltrim(cst)", "cst", "tsp12"},
      {"q26", {"cstv"}, {"cstv"}, 1, "alltrim(cstv)", "cstv", "tsp13"},
      {"q28", {"pvid"}, {"pvid"}, 1, "alltrim(pvid)", "pvid", "tsp16"},
      {"q27", {"rk"}, {"rk"}, 1, "alltrim(rk)", "rk", "bsprk"},
      {"q32", {"rk", "rasdr", "cst", "cstv", "pvid"}, {"rk", "rasd", "cst", "cstv", "pvid"}, 4,
       "alltrim(rk)+alltrim(rasd)+alltrim(cst)+alltrim(cstv)+alltrim(pvid)", "rk,rasd,cst,cstv,pvid", "borgkod"},
  };
  shell::KeepArea keep;
  for (const Call& c : calls) {
    // The try stands inside the loop so that an Error at one classifier still lets the following
    // ones be served.
    try {
      const QString path = QDir(folder).filePath(QString::fromLatin1(c.work) + QStringLiteral(".dbf"));
      codeList(rows, path, c.fields, c.as, c.required);
      (add ? add : CodeAdder(zap_kl))(QString::fromLatin1(c.klpole), QString::fromLatin1(c.klgrou),
                                      QString::fromLatin1(c.classifier), path);
    } catch (const Error&) {
      // A classifier that cannot take the codes now is found wanting by the checks of the store.
    }
  }
}

}  // namespace orve::statement
