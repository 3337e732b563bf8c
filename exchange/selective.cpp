/*
 * Builds cross-tables from stored report rows: one of picked lines by budget, and a set of export
 * tables by district for reports and for reference tables. Each builder filters the rows, turns
 * them into inputs of row key, column and rounded amount, and leaves the layout to
 * `crossTabulate`. Totals are gathered from unrounded amounts on the way and added as inputs of
 * their own at the end. Names and captions are attached after the tabulation, since they must
 * follow the order of its rows or columns.
 */
#include "exchange/selective.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "platform/core/codepage.h"

namespace orve::exchange {
namespace {

// Indexed by the part less one: parts 2, 3 and 4 give the kinds "1", "2" and "4".
const char* const kReportKinds[] = {"", "1", "2", "4"};

// The number is padded with blanks to eight places, so that keys compare as text in the order of
// their numbers and `finish` can cut the number off again by its fixed width.
QString lineKey(int u, const QString& code) { return QString::number(u).rightJustified(8) + code; }
// A blank code gets a visible word, because the code is all that remains of the row key after the
// cut.
QString codeOf(const QString& kod) { return kod.trimmed().isEmpty() ? QStringLiteral("Нет") : kod; }

// Fixed widths of 3, 30 and 3 make every key 36 characters long. Longer parts are cut, so codes
// that differ only after their thirtieth character fall into one row.
QString referenceKey(const QString& ctr, const QString& kodsp, const QString& kodso1) {
  return ctr.leftJustified(3, QLatin1Char(' '), true) + kodsp.leftJustified(30, QLatin1Char(' '), true) +
         kodso1.leftJustified(3, QLatin1Char(' '), true);
}

QStringList districts() {
  QStringList out;
  for (int d = kFirstDistrict.toInt(); d <= kLastDistrict.toInt(); ++d) out << QString::number(d);
  return out;
}

// The settlements' rows by their district's code, and the districts' own rows, in one pass.
struct ByDistrict {
  QHash<QString, std::vector<const StoredRow*>> settlements;
  std::vector<const StoredRow*> districts;
  explicit ByDistrict(const std::vector<StoredRow>& rows) {
    for (const StoredRow& r : rows) {
      // The length of the trimmed code decides: eight characters are a settlement, filed under its
      // first four, and four are a district. Other lengths are left out. The pointers lead into
      // `rows`, which must outlive this object.
      const qsizetype n = rtrim(r.krn).size();
      if (n == 8) settlements[r.krn.left(4)].push_back(&r);
      else if (n == 4) districts.push_back(&r);
    }
  }
};

// Without a callback the work goes on; a callback that returns false stops it.
bool goOn(const query::CrossProgress& progress, qsizetype done, qsizetype total) { return !progress || progress(done, total); }

// The rows of one report export file: the inputs of its budgets, the totals by line under
// `totalKey`, cross-tabulated, named from the scheme and cut to the code.
struct ReportInputs {
  std::vector<query::CrossInput> in;
  std::map<std::tuple<int, QString, QString>, Decimal> totals;
  int digits = 2;
  void add(int u, const QString& vo, const QString& code, const QString& column, const Decimal& amount, bool total) {
    // The total takes the unrounded amount and is rounded once in `finish`. With no decimals, two
    // amounts of 0.4 show as nothing each, while their total 0.8 shows as 1.
    if (total) totals[{u, vo, code}] += amount;
    const Decimal v = amount.round(digits).withScale(digits);
    // Zero amounts are not passed on, so a row with nothing but zeros does not appear in the
    // table.
    if (!v.isZero()) in.push_back({lineKey(u, code), column, v});
  }
  ExportTable finish(const QString& name, const QString& totalKey, const QHash<int, QString>& names) {
    // Totals are kept apart by kind as well, though the row key has no kind in it. One line and
    // code under two kinds therefore gives two inputs for the same cell, each rounded by itself.
    for (const auto& [k, sum] : totals) {
      const Decimal v = sum.round(digits).withScale(digits);
      if (!v.isZero()) in.push_back({lineKey(std::get<0>(k), std::get<2>(k)), totalKey, v});
    }
    ExportTable out;
    out.name = name;
    out.table = query::crossTabulate(QStringLiteral("rasd"), in);
    for (auto& row : out.table.rows) {
      // The line number must be read before the key is cut to the code below. A number the scheme
      // does not know gets the notice in place of a name.
      const int u = row.key.left(8).trimmed().toInt();
      const auto n = names.constFind(u);
      out.names.push_back(n != names.cend() ? *n : QString(8, QLatin1Char(' ')) + QStringLiteral("Раздела НЕТ в классификаторе !"));
      row.key = row.key.mid(8);
    }
    return out;
  }
};

struct ReferenceInputs {
  std::vector<query::CrossInput> in;
  std::map<std::pair<QString, QString>, Decimal> totals;  // by kind and key
  QHash<QString, QString> names;
  void add(const QString& vo, const QString& key, const QString& column, const Decimal& amount, const QString& im, bool total) {
    if (total) totals[{vo, key}] += amount;
    // The first row met under a key gives its name; later names for the same key are ignored. It
    // is stored even for a zero amount, so a later row can rely on it.
    if (!names.contains(key)) names.insert(key, im);
    const Decimal v = amount.round(0).withScale(0);
    if (!v.isZero()) in.push_back({key, column, v});
  }
  ExportTable finish(const QString& name, const QString& totalKey) {
    for (const auto& [k, sum] : totals) {
      const Decimal v = sum.round(0).withScale(0);
      if (!v.isZero()) in.push_back({k.second, totalKey, v});
    }
    ExportTable out;
    out.name = name;
    out.reference = true;
    out.table = query::crossTabulate(QStringLiteral("kod"), in);
    for (const auto& row : out.table.rows) out.names.push_back(names.value(row.key));
    return out;
  }
};

}  // namespace

std::vector<PickedLine> pickedLines(const std::vector<ListLine>& list) {
  std::vector<PickedLine> out;
  for (const ListLine& l : list)
    if (l.marked())
      out.push_back({l.u, l.kod, l.krim.trimmed().isEmpty() ? QString::number(l.u).rightJustified(20) : l.krim, l.im});
  // The stable sort keeps lines with the same number in the order of the list.
  std::stable_sort(out.begin(), out.end(), [](const PickedLine& a, const PickedLine& b) { return a.u < b.u; });
  return out;
}

// With no node chosen and `vvvobf` other than 2, the ordinary choice is widened to all rows. In
// the other cases it stands as `budgetChoice` made it.
BudgetChoice selectiveChoice(const QString& node, int vvvobf, int vvvbud, const QString& vvvkrn) {
  BudgetChoice c = budgetChoice(node, vvvobf, vvvbud, vvvkrn);
  if (node.isEmpty() && vvvobf != 2) c.rows = BudgetChoice::Rows::All;
  return c;
}

Selective consolidateSelected(const std::vector<StoredRow>& rows, const std::vector<Budget>& budgets,
                              const std::vector<PickedLine>& picked, const BudgetChoice& choice, const ReportChoice& how,
                              const query::CrossProgress& progress) {
  Selective out;
  // A part outside 2 to 4 leaves the kind empty, which means no filter by kind.
  const QString kind = how.part >= 2 && how.part <= 4 ? QString::fromLatin1(kReportKinds[how.part - 1]) : QString();
  std::set<int> lines;
  for (const PickedLine& p : picked) lines.insert(p.u);
  // The report rows of each budget and picked line.
  QHash<QString, std::vector<const StoredRow*>> byPair;
  // Rows are grouped once, so each budget and line finds its own without a new pass over
  // everything. The bar keeps code and number apart: "12|34" and "123|4" would otherwise be the
  // same key.
  for (const StoredRow& r : rows)
    if (lines.count(r.u) && choice.takes(r.krn)) byPair[rtrim(r.krn) + QLatin1Char('|') + QString::number(r.u)].push_back(&r);
  auto passes = [&](const StoredRow& r) {
    if (kind.isEmpty()) return true;
    if (r.vo.trimmed() != kind) return false;
    if (how.part != 2) return true;
    // Part 2 has two more conditions: the fifth character of the code must not be "8", and
    // `revenueCode` must accept the code under `cd1`.
    return r.kod.mid(4, 1) != QLatin1String("8") && revenueCode(r.kod, how.cd1).has_value();
  };
  const int width = how.right ? 5 : 8;
  const int digits = how.right ? 0 : how.sp2;
  auto column = [width](int u) { return QString::number(u).rightJustified(width, QLatin1Char('0')); };
  std::map<int, Decimal> totals;
  std::vector<query::CrossInput> in;
  for (const Budget& b : budgets) {
    if (!choice.takes(b.krn)) continue;
    const QString key = b.krn.leftJustified(8) + QLatin1Char(' ') + b.org;
    for (const PickedLine& p : picked) {
      // Without a filter a budget gets a cell for every picked line, zero if it has no rows. With
      // a filter it needs at least one passing row, so that a missing report does not look like a
      // zero one.
      bool taken = kind.isEmpty();
      Decimal amount;
      for (const StoredRow* r : byPair.value(rtrim(b.krn) + QLatin1Char('|') + QString::number(p.u)))
        if (passes(*r)) {
          taken = true;
          amount += amountOf(*r, how.amount);
        }
      if (!taken) continue;
      // A budget can be shown and still not count in the total, which keeps amounts already
      // contained in another budget's figure from being added again.
      if (choice.inTotal(b.krn)) totals[p.u] += amount;
      in.push_back({key, column(p.u), amount.round(digits).withScale(digits)});
    }
  }
  // Tested before the total row is added, since that row would make the list non-empty.
  if (in.empty()) {
    out.refusal = QStringLiteral("Нет отчета.");
    return out;
  }
  // Every picked line gets a total, even one without any cell; `totals[p.u]` then creates a zero.
  // So each picked line keeps its column.
  for (const PickedLine& p : picked)
    in.push_back({QStringLiteral("00000000  ВСЕГО"), column(p.u), totals[p.u].round(digits).withScale(digits)});
  out.table = query::crossTabulate(QStringLiteral("krn"), in, progress);
  QHash<int, QString> krim;
  for (const PickedLine& p : picked) krim.insert(p.u, p.krim.trimmed());
  for (const QString& c : out.table.columns) out.captions << krim.value(query::CrossTable::keyOf(c).toInt());
  return out;
}

std::vector<ExportTable> exportReports(const std::vector<StoredRow>& rows, const std::vector<RegionRow>& own,
                                       const std::vector<SchemeLine>& scheme, Amount amount, int sp2,
                                       const query::CrossProgress& progress) {
  QHash<int, QString> names;
  std::set<int> taken;
  for (const SchemeLine& l : scheme) {
    // The first scheme line of a number supplies its name, and later ones do not replace it. A
    // number is taken when at least one of its lines is not of kind "9".
    if (!names.contains(l.u)) names.insert(l.u, l.im);
    if (l.vo.trimmed() != QLatin1String("9")) taken.insert(l.u);
  }
  for (int u : kExcludedLines) taken.erase(u);
  auto takes = [&](int u) { return taken.count(u) > 0; };
  std::vector<ExportTable> out;
  const ByDistrict by(rows);
  const QStringList codes = districts();
  // Progress counts one step more than there are districts, for the closing table `q1000`. A stop
  // returns an empty list and gives up the tables already built.
  for (qsizetype i = 0; i < codes.size(); ++i) {
    if (!goOn(progress, i, codes.size() + 1)) return {};
    ReportInputs in;
    in.digits = sp2;
    // Notes that a row was found, not that its amount differs from zero. A district whose rows are
    // all zero still gets its table.
    bool any = false;
    for (const StoredRow* r : by.settlements.value(codes[i])) {
      if (!takes(r->u)) continue;
      any = true;
      in.add(r->u, r->vo, codeOf(r->kod), rtrim(r->krn), amountOf(*r, amount), true);
    }
    if (any) out.push_back(in.finish(QStringLiteral("q") + codes[i], QStringLiteral("0000"), names));
  }
  if (!goOn(progress, codes.size(), codes.size() + 1)) return {};
  ReportInputs in;
  in.digits = sp2;
  bool any = false;
  for (const StoredRow* r : by.districts) {
    if (!takes(r->u)) continue;
    any = true;
    in.add(r->u, r->vo, codeOf(r->kod), rtrim(r->krn), amountOf(*r, amount), true);
  }
  // The region's own figures do not make a table by themselves; without a district row `q1000` is
  // left out.
  if (!any) return out;
  for (const RegionRow& r : own) {
    if (!takes(r.u)) continue;
    // The region's two figures go in with `total` false, so column "0002" holds the sum of the
    // districts alone. They are used as given, whatever `amount` says, so the caller must supply
    // rows that match it.
    in.add(r.u, r.vo, codeOf(r.kod), QStringLiteral("    0000"), r.consolidated, false);
    in.add(r.u, r.vo, codeOf(r.kod), QStringLiteral("    0001"), r.own, false);
  }
  out.push_back(in.finish(QStringLiteral("q1000"), QStringLiteral("    0002"), names));
  return out;
}

// Follows the same path as `exportReports`, but reads only `fm`, rounds to whole numbers and needs
// no scheme, because the names come from the rows themselves.
std::vector<ExportTable> exportReferences(const std::vector<StoredRow>& rows, const std::vector<RegionRow>& own,
                                          const query::CrossProgress& progress) {
  std::vector<ExportTable> out;
  const ByDistrict by(rows);
  const QStringList codes = districts();
  for (qsizetype i = 0; i < codes.size(); ++i) {
    if (!goOn(progress, i, codes.size() + 1)) return {};
    ReferenceInputs in;
    bool any = false;
    for (const StoredRow* r : by.settlements.value(codes[i])) {
      if (r->vo.trimmed() == QLatin1String("9")) continue;
      any = true;
      if (r->vo.trimmed().isEmpty()) continue;  // counted as a row, but dropped before the cross-tabulation
      in.add(r->vo, referenceKey(r->ctr, r->kodsp, r->kodso1), rtrim(r->krn), r->fm, r->im, true);
    }
    if (any) out.push_back(in.finish(QStringLiteral("q") + codes[i], QStringLiteral("0000")));
  }
  if (!goOn(progress, codes.size(), codes.size() + 1)) return {};
  ReferenceInputs in;
  for (const StoredRow* r : by.districts) in.add(r->vo, referenceKey(r->ctr, r->kodsp, r->kodso1), rtrim(r->krn), r->fm, r->im, true);
  if (by.districts.empty()) return out;
  for (const RegionRow& r : own) {
    const QString vo = r.vo.trimmed();
    // The region's rows of kinds "1" and "9" stay out of the reference table.
    if (vo == QLatin1String("1") || vo == QLatin1String("9")) continue;
    const QString key = referenceKey(r.ctr, r.kodsp, r.kodso1);
    in.add(r.vo, key, QStringLiteral("    0000"), r.consolidated, r.im, false);
    in.add(r.vo, key, QStringLiteral("    0001"), r.own, r.im, false);
  }
  out.push_back(in.finish(QStringLiteral("q1000"), QStringLiteral("    0002")));
  return out;
}

QString exportTitle(const TitleParts& t, Amount amount) {
  // The order must match the values of `Amount`, which count from 1: value 1 picks cash execution,
  // 2 annual and 3 current assignments. Any other value would read outside the array.
  static const char* const parts[] = {"Кассовое исполнение. ", "Годовые назначения. ", "Текущие назначения. "};
  return QStringLiteral("Свод отчетов на 1 ") + t.m3 + QLatin1Char(' ') + QString::number(titleYear(t.grgod, t.m2)) +
         QStringLiteral(" г. ") + QString::fromUtf8(parts[static_cast<int>(amount) - 1]);
}

QString exportName(Amount amount, const QString& m2) {
  // Uses the same order as the parts in `exportTitle`, so a change to `Amount` touches both lists.
  // With `m2` "03" and the first amount the name is "ОТЧЕТ_03".
  static const char* const names[] = {"ОТЧЕТ_", "ПЛ_ГОД_", "ПЛ_КВ_"};
  return QString::fromUtf8(names[static_cast<int>(amount) - 1]) + m2;
}

QString referenceExportTitle(const TitleParts& t) {
  return QStringLiteral("Свод справочных таблиц на 1 ") + t.m3 + QLatin1Char(' ') + QString::number(titleYear(t.grgod, t.m2)) +
         QStringLiteral(" г. ");
}

}  // namespace orve::exchange
