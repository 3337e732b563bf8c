/*
 * Reads the budget classifier into a sorted list, computes one month's net transfers per budget
 * code, keeps those sums in a small table, and builds the nodes of a tree from list and sums. The
 * tree builder makes a single pass and hangs each settlement under the district it met last, so it
 * depends on the order the reader gives. Codes are padded to eight characters in the list but
 * carry no trailing blanks as keys of the sums, so lookups have to trim them.
 */
#include "exchange/budtree.h"

#include <QFile>
#include <algorithm>

#include "platform/core/codepage.h"
#include "platform/dbf/dbf.h"
#include "platform/query/query.h"

namespace orve::exchange {

namespace {

// Fixes the code at eight characters, so that positions 5 to 8 can be tested for blanks: "1201"
// becomes "1201" with four blanks, a district.
QString code8(const QString& krn) { return krn.left(8).leftJustified(8, QLatin1Char(' ')); }

}  // namespace

std::vector<Budget> readBudgets(const QString& tsp2Path) {
  std::vector<Budget> out;
  // A missing classifier gives an empty list, from which treeModel makes an empty tree.
  if (!QFile::exists(tsp2Path)) return out;
  auto t = DbfTable::open(tsp2Path, OpenMode::Shared);
  const int krn = t->fieldIndex(QStringLiteral("krn")), org = t->fieldIndex(QStringLiteral("org"));
  t->scan([&](const DbfRecord& r) {
    // The org column is optional: without it the name stays empty and the node key is the code
    // alone.
    if (!r.deleted()) out.push_back({code8(r.text(krn)), org < 0 ? QString() : rtrim(r.text(org))});
    return true;
  });
  // Key order: the texts as the system compares them.
  std::stable_sort(out.begin(), out.end(), [](const Budget& a, const Budget& b) { return compareText(a.krn, b.krn) < 0; });
  return out;
}

QHash<QString, Decimal> transferredSums(const SumsQuery& q) {
  QHash<QString, Decimal> out;
  // Both tables are needed for the join; if either is missing the result is empty, not an error.
  if (!QFile::exists(q.td01) || !QFile::exists(q.bsporg1)) return out;
  query::Database db;
  db.attachTable(QStringLiteral("td01"), q.td01);
  db.attachTable(QStringLiteral("bsporg1"), q.bsporg1);
  if (q.tick) db.setProgress(q.tick);
  // Postings of the months up to the report month take part; only the report month's count.
  // The postings are summed per counterparty first and both sides held as transient tables,
  // so the join goes through an index SQLite builds for it, not a scan per posting.
  const query::Cursor c = db.select(
      QStringLiteral("WITH p AS MATERIALIZED ("
                     "SELECT nrs, nomb, "
                     "SUM(CASE WHEN MONTH(dv) = :m THEN (CASE WHEN nd = :acc THEN sumst ELSE -sumst END) ELSE 0 END) AS sm "
                     "FROM td01 WHERE MONTH(dv) <= :m AND NOT (chet = :bch AND nbank = :bnb) AND (nd = :acc OR nk = :acc) "
                     "GROUP BY nrs, nomb), "
                     "b AS MATERIALIZED (SELECT nrs, nomb, krn FROM bsporg1 WHERE trim(krn) <> '') "
                     "SELECT b.krn AS krn, SUM(p.sm) AS sm FROM p JOIN b ON p.nrs = b.nrs AND p.nomb = b.nomb "
                     "GROUP BY b.krn"),
      query::Params()
          .set(QStringLiteral("m"), q.vids)
          .set(QStringLiteral("acc"), q.account)
          .set(QStringLiteral("bch"), q.branchAccount)
          .set(QStringLiteral("bnb"), q.branchBank),
      QStringLiteral("sm N(16,2)"));
  // Trailing blanks go off the key because treeModel looks the sums up by the trimmed code. As for
  // the value, in the report month 100.00 with the account in nd and 30.00 with it in nk give
  // 70.00.
  for (int i = 0; i < c.size(); ++i) out.insert(rtrim(c.value(i, QStringLiteral("krn")).text()), c.value(i, QStringLiteral("sm")).number());
  return out;
}

void writeSums(const QString& realPath, const QHash<QString, Decimal>& sums) {
  // A QHash has no dependable order, so the codes are sorted to write the same sums in the same
  // order each time.
  QStringList codes = sums.keys();
  std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
  replaceWhole(realPath, realPath + QStringLiteral(".new"),
               {DbfField::C(QStringLiteral("krn"), 8), DbfField::N(QStringLiteral("sumst"), 16, 2)}, [&](DbfTable& t) {
                 for (const QString& k : codes) {
                   DbfRecord r = t.blank();
                   r.set(QStringLiteral("krn"), k);
                   r.set(QStringLiteral("sumst"), sums.value(k));
                   t.append(r);
                 }
               });
}

Decimal sumOf(const QString& realPath, const QString& krn) {
  // No table, or no row of that code, gives a default Decimal and not a failure.
  if (!QFile::exists(realPath)) return {};
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const int k = t->fieldIndex(QStringLiteral("krn")), s = t->fieldIndex(QStringLiteral("sumst"));
  Decimal out;
  t->scan([&](const DbfRecord& r) {
    // Returning true goes on to the next record; the first match returns false and ends the scan.
    if (r.deleted() || compareText(r.text(k), krn) != 0) return true;
    out = r.number(s);
    return false;
  });
  return out;
}

QString rootText() { return QStringLiteral("НИЖЕСТОЯЩИЕ БЮДЖЕТЫ."); }

// Needs `budgets` in key order. A null `sums` leaves the district texts without amounts.
TreeModel treeModel(const std::vector<Budget>& budgets, const QHash<QString, Decimal>* sums, bool branch) {
  TreeModel m;
  QString root, district;
  for (const Budget& b : budgets) {
    const QString first = b.krn.left(1);
    // A change of the first character opens a new root: codes beginning with 1 come under
    // "10000000 Бюджеты", and the first code beginning with 2 starts "20000000 Бюджеты".
    if (root.isEmpty() || root.left(1) != first) {
      root = first + QStringLiteral("0000000 Бюджеты");
      district.clear();  // a settlement before every district of its root sits under the root
      m.nodes.push_back({QString(), root, rootText()});
    }
    // The key joins code and name and is what children name as their parent, so the amount goes
    // into the text only and never into the key.
    const QString key = b.krn + b.org.trimmed();
    // Blank positions 5 to 8 mark a district; anything there makes the code a settlement.
    if (b.krn.mid(4, 4).trimmed().isEmpty()) {
      QString text = key;
      if (sums) {
        // A code without a sum yields zero just as one that nets out does, and neither shows an
        // amount.
        const Decimal s = sums->value(rtrim(b.krn));
        if (!s.isZero()) text += QLatin1Char(' ') + s.toString(2);
      }
      m.nodes.push_back({root, key, text});
      district = key;
    } else {
      // The parent is the district read last; the codes' first four characters are not compared,
      // so unsorted input would put settlements in the wrong place.
      m.nodes.push_back({district.isEmpty() ? root : district, key, key});
    }
  }
  // The root in hand when the classifier ends is the tree's root.
  m.root = root;
  // An empty classifier leaves selection and expansion empty.
  if (!root.isEmpty()) {
    m.selected = root;
    m.expanded << root;
    if (branch) {
      // Walks backwards to find the last district. Roots are passed over by their empty parent,
      // settlements by their filled positions 5 to 8.
      for (auto it = m.nodes.rbegin(); it != m.nodes.rend(); ++it)
        if (!it->parent.isEmpty() && it->key.mid(4, 4).trimmed().isEmpty()) {
          m.selected = it->key;
          m.expanded << it->key;
          break;
        }
    }
  }
  return m;
}

}  // namespace orve::exchange
