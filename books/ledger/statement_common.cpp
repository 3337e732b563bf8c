/*
 * Loads the dBASE classifiers into memory and gives the statements their lookups, condition
 * resolvers and a writer for work tables. Organisations::read fills a sorted vector and a hash
 * from account key to row index; find and counted then answer from memory without touching the
 * file. orgKey builds the key for sorting, indexing and lookup alike, so a change to it reaches
 * all three. The two resolvers share orgField to turn a field name in a condition into a value of
 * the organisation.
 */
#include "books/ledger/statement_common.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include "platform/core/codepage.h"
#include "shell/routines.h"

namespace orve::books::stmt {

namespace {

// Both parts are cut or filled to fixed widths, 20 + 3 characters, so trailing blanks do not
// matter and the boundary cannot shift: "12" with "3" and "1" with "23" give different keys.
QString orgKey(const QString& nrs, const QString& nomb) { return padded(nrs, 20) + padded(nomb, 3); }

// Names are matched case-sensitively against the lower-case list; an unknown one gives nullopt,
// not an empty value.
std::optional<Value> orgField(const Organisation& o, const QString& name) {
  const std::pair<const char*, const QString*> fields[] = {{"nrs", &o.nrs},     {"nomb", &o.nomb},   {"korg", &o.korg},
                                                           {"org", &o.org},     {"korg1", &o.korg1}, {"nrs1", &o.nrs1},
                                                           {"nomb1", &o.nomb1}, {"krn", &o.krn},     {"rk", &o.rk},
                                                           {"grup", &o.grup}};
  for (const auto& [n, v] : fields)
    if (name == QLatin1String(n)) return Value(*v);
  return std::nullopt;
}

}  // namespace

Decimal scaled(const Decimal& v, const Decimal& rub, int sp2) {
  // A unit of 1 needs no division and a zero unit must not reach divide, so both only round. With
  // sp2 = 2, 12345.678 gives 12345.68 at unit 1 and 12.35 at unit 1000.
  if (rub == Decimal::fromInt(1) || rub.isZero()) return v.round(sp2);
  return v.divide(rub, sp2);
}

Organisations Organisations::read(const QString& folder) {
  Organisations out;
  const QString path = QDir(folder).filePath(QStringLiteral("bsporg1.dbf"));
  if (!QFile::exists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  auto idx = [&](const char* n) { return t->fieldIndex(QString::fromLatin1(n)); };
  const int nrs = idx("nrs"), nomb = idx("nomb"), korg = idx("korg"), org = idx("org"), korg1 = idx("korg1"),
            nrs1 = idx("nrs1"), nomb1 = idx("nomb1"), krn = idx("krn"), rk = idx("rk"), grup = idx("grup");
  // An absent field has a negative index and reads as empty text, so a table lacking some of these
  // columns still loads.
  auto txt = [](const DbfRecord& r, int f) { return f < 0 ? QString() : r.text(f); };
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    Organisation o{txt(r, nrs),  txt(r, nomb), txt(r, korg).trimmed(), txt(r, org).trimmed(), txt(r, korg1), txt(r, nrs1),
                   txt(r, nomb1), txt(r, krn), txt(r, rk),             txt(r, grup)};
    out.rows_.push_back(std::move(o));
    return true;
  });
  // Stability keeps the rows of one account in file order, so the index built below points at the
  // one that comes first in the file.
  std::stable_sort(out.rows_.begin(), out.rows_.end(), [](const Organisation& a, const Organisation& b) {
    return compareText(orgKey(a.nrs, a.nomb), orgKey(b.nrs, b.nomb)) < 0;
  });
  for (int i = 0; i < int(out.rows_.size()); ++i) {
    const QString k = orgKey(out.rows_[size_t(i)].nrs, out.rows_[size_t(i)].nomb);
    const bool minus = out.rows_[size_t(i)].korg1.trimmed() == QStringLiteral("-");
    const auto it = out.index_.find(k);
    if (it == out.index_.end()) out.index_.insert(k, i);
    // The mark goes to the account's first row, whichever row carries the "-", because find
    // returns that one. If rows 4 and 5 share a key and only 5 has "-", rows_[4].minus is set and
    // rows_[5].minus stays false.
    if (minus) out.rows_[size_t(out.index_.value(k))].minus = true;
  }
  return out;
}

const Organisation* Organisations::find(const QString& nrs, const QString& nomb) const {
  const auto it = index_.find(orgKey(nrs, nomb));
  return it == index_.end() ? nullptr : &rows_[size_t(it.value())];
}

const Organisation* Organisations::counted(const QString& nrs, const QString& nomb) const {
  const Organisation* o = find(nrs, nomb);
  return o && !o->minus ? o : nullptr;
}

QHash<QString, QString> names(const QString& folder, const QString& table, const QString& keyField, const QString& nameField,
                              int keyWidth) {
  QHash<QString, QString> out;
  const QString path = QDir(folder).filePath(table);
  if (!QFile::exists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  const int key = t->requireField(keyField), name = t->requireField(nameField);
  t->scan([&](const DbfRecord& r) {
    // Lookups in the result must use the same form of key, blanks included when keyWidth is above
    // 0.
    const QString k = keyWidth > 0 ? padded(r.text(key), keyWidth) : r.text(key).trimmed();
    if (!r.deleted() && !out.contains(k)) out.insert(k, r.text(name).trimmed());
    return true;
  });
  return out;
}

QHash<QString, QString> budgets(const QString& folder) {
  return names(folder, QStringLiteral("tsp2.dbf"), QStringLiteral("krn"), QStringLiteral("org"), 8);
}

// The resolver holds references, so the posting and the organisation must outlive it.
expr::FunctionResolver postingResolver(const DbfRecord& posting, const Organisation& org) {
  return expr::FunctionResolver([&posting, &org](const QString& alias, const QString& name) -> std::optional<Value> {
    if (alias == QLatin1String("bsporg1")) return orgField(org, name);
    // A name without an alias is looked up in the posting, never in the organisation, whose fields
    // need their alias.
    if (!alias.isEmpty() && alias != QLatin1String("td01")) return std::nullopt;
    const DbfTable* t = posting.table();
    if (!t) return std::nullopt;
    const int f = t->fieldIndex(name);
    if (f < 0) return std::nullopt;
    return posting.get(f);
  });
}

// Refers to org, which must outlive the resolver. A name without the alias stays unresolved here.
expr::FunctionResolver organisationResolver(const Organisation& org) {
  return expr::FunctionResolver([&org](const QString& alias, const QString& name) -> std::optional<Value> {
    if (alias == QLatin1String("bsporg1")) return orgField(org, name);
    return std::nullopt;
  });
}

void writeWork(const QString& path, const std::vector<DbfField>& fields, size_t count,
               const std::function<void(size_t, DbfRecord&)>& fill) {
  // The old file goes first, so no rows of an earlier run remain; with count 0 the new table has
  // its fields but no rows.
  QFile::remove(path);
  auto t = DbfTable::create(path, fields);
  for (size_t i = 0; i < count; ++i) {
    DbfRecord r = t->blank();
    fill(i, r);
    t->append(r);
  }
}

}  // namespace orve::books::stmt
