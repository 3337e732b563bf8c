/*
 * Gathers the stored report rows of many budgets into one cross table, with a column per budget, a
 * total column and a title. A BudgetChoice, worked out from the chosen tree node, decides which
 * budgets get a column and which of them count in the total. Rows come from a DBF table, are
 * filtered and keyed by line number or reference code, rounded, and passed to query::crossTabulate
 * together with totals under a code of their own. The consolidation functions touch no files, so
 * reading comes before them and writing the result after them.
 */
#include "exchange/consolidation.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/core/codepage.h"
#include "platform/dbf/dbf.h"

#include <unistd.h>

namespace orve::exchange {
namespace {

const QString kTotal = QStringLiteral("00000000");

// QString::mid gives a shorter or empty string past the end, so a code that is too short simply
// fails the comparisons made with this.
QString mid1(const QString& s, int from, int count) { return s.mid(from - 1, count); }  // 1-based characters

// All four arrays are indexed by part - 1, with part 1 standing for everything. The same number
// means different things in the two reports: part 2 is revenues here but expenses in the reference
// tables.
const char* const kReportParts[] = {"", "Доходы", "Расходы", "ИФДБ"};
const char* const kReferenceParts[] = {"", "Расходы", "ИФДБ", "Расчеты"};
const char* const kReportKinds[] = {"", "1", "2", "4"};
const char* const kReferenceKinds[] = {"", "2", "4", "6"};

// Captions of the budget columns: the total's, else the budget's name or a blank.
QStringList captionsOf(const query::CrossTable& t, const QHash<QString, QString>& budgets, const QString& total) {
  QStringList out;
  for (const QString& c : t.columns) {
    const QString code = query::CrossTable::keyOf(c);
    out << (code == kTotal ? total : budgets.value(code).trimmed());
  }
  return out;
}

// The difference is named only if both the district's own column and the total column exist.
// Either can be absent, because zero amounts are never passed to the cross table.
void setDifference(Consolidation& c, const BudgetChoice& choice) {
  const QString own = QStringLiteral("C_") + choice.prefix;
  if (choice.difference && c.table.column(own) >= 0 && c.table.column(QStringLiteral("C_") + kTotal) >= 0) c.difference = own;
}

QString unitOf(const TitleParts& t) {
  return t.right ? QStringLiteral(" В тыс.руб.") : (t.rub == 1 ? QStringLiteral(" В рублях ") : QStringLiteral(" В тыс.руб. "));
}

QString partOf(const char* const* parts, int part) {
  return part >= 2 && part <= 4 ? QString::fromUtf8(parts[part - 1]) + QStringLiteral(". ") : QString();
}

}  // namespace

Decimal amountOf(const StoredRow& r, Amount a) {
  switch (a) {
    case Amount::Annual: return r.gm;
    case Amount::Current: return r.tm;
    case Amount::Cash: break;
  }
  return r.fm;
}

// With prefix 1005 both "1005" and "10050001" are taken; by districts "1005" with trailing blanks
// is taken and "10050001" is not. An empty prefix takes every budget.
bool BudgetChoice::takes(const QString& krn) const {
  switch (rows) {
    case Rows::Prefix: return krn.startsWith(prefix);
    case Rows::Districts: return rtrim(krn).size() == 4;
    case Rows::All: break;
  }
  return true;
}

// Under a prefix the four-character district row gets a column but stays out of the total, which
// adds up the eight-character budgets only. The prefix itself is not tested here, so callers must
// apply takes() first.
bool BudgetChoice::inTotal(const QString& krn) const {
  switch (rows) {
    case Rows::Prefix: return rtrim(krn).size() == 8;
    case Rows::Districts: return rtrim(krn).size() == 4;
    case Rows::All: break;
  }
  return true;
}

// A node sorting before "1001" counts as no district. When vvvobf is 2 the rows are always chosen
// by prefix, and without a district in the node the prefix comes from vvvkrn and may then be
// longer than four characters.
BudgetChoice budgetChoice(const QString& node, int vvvobf, int vvvbud, const QString& vvvkrn) {
  BudgetChoice c;
  QString prefix = node.left(4);
  if (node.isEmpty() || compareText(prefix, QStringLiteral("1001")) < 0) prefix.clear();
  const bool branch = vvvobf == 2;
  if (branch && prefix.isEmpty()) prefix = rtrim(vvvkrn);
  c.prefix = prefix;
  // A prefix of one to three characters outside a branch matches neither case, so rows keeps the
  // default from its declaration.
  if (prefix.size() == 4 || branch) {
    c.rows = BudgetChoice::Rows::Prefix;
    if (node.size() > 8) c.addition = QStringLiteral(" ") + node.mid(8);
  } else if (prefix.isEmpty()) {
    c.rows = BudgetChoice::Rows::Districts;
  }
  c.difference = prefix.size() == 4 && compareText(prefix, QStringLiteral("1030")) <= 0 && vvvbud == 1 && vvvobf == 1;
  c.ptch = c.difference ? 3 : 2;
  return c;
}

// Gives the code cut to the wanted level of detail, or nullopt for a row that is too detailed.
// Such rows are dropped, not added to their parent. Codes with "8" as fifth character pass at
// every level.
std::optional<QString> revenueCode(const QString& kod, int cd1) {
  if (mid1(kod, 5, 1) == QLatin1String("8")) return kod.mid(4);
  switch (cd1) {
    case 7:
      // For example "000 1 01 02000 01 0000 110" becomes "1 01 02000 00 0000 000", while "000 1 01
      // 02010 01 0000 110" is dropped because characters 12-14 are "010". Unlike the two coarser
      // levels, the groups after them are not tested, so codes differing only there end up alike.
      if (mid1(kod, 12, 3) != QLatin1String("000")) return std::nullopt;
      return mid1(kod, 5, 7) + QStringLiteral("000 00 0000 000");
    case 4:
      if (mid1(kod, 10, 17) != QLatin1String("00000 00 0000 000")) return std::nullopt;
      return mid1(kod, 5, 5) + QStringLiteral("00000 00 0000 000");
    case 1:
      if (mid1(kod, 7, 20) != QLatin1String("00 00000 00 0000 000")) return std::nullopt;
      return mid1(kod, 5, 2) + QStringLiteral("00 00000 00 0000 000");
    default: break;
  }
  return mid1(kod, 5, 22);
}

// A null choice reads the rows of all budgets. Rows marked deleted are skipped, and returning true
// from the callback carries the scan on.
std::vector<StoredRow> readStored(const QString& path, const BudgetChoice* choice) {
  std::vector<StoredRow> out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  auto at = [&](const char* n) { return t->fieldIndex(QString::fromLatin1(n)); };
  const int krn = at("krn"), u = at("u"), vo = at("vo"), kod = at("kod"), ctr = at("ctr"), kodsp = at("kodsp"),
            kodso1 = at("kodso1"), im = at("im"), gm = at("gm"), tm = at("tm"), fm = at("fm");
  // A field the table lacks has a negative index and reads as an empty string or zero. The budget
  // code is read without this guard, so krn must be present.
  auto text = [](const DbfRecord& r, int f) { return f < 0 ? QString() : rtrim(r.text(f)); };
  auto num = [](const DbfRecord& r, int f) { return f < 0 ? Decimal() : r.number(f); };
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    StoredRow s;
    s.krn = r.text(krn);
    if (choice && !choice->takes(s.krn)) return true;
    s.u = static_cast<int>(num(r, u).toInt64());
    s.vo = text(r, vo);
    s.kod = text(r, kod);
    s.ctr = text(r, ctr);
    s.kodsp = text(r, kodsp);
    s.kodso1 = text(r, kodso1);
    s.im = text(r, im);
    s.gm = num(r, gm);
    s.tm = num(r, tm);
    s.fm = num(r, fm);
    out.push_back(std::move(s));
    return true;
  });
  return out;
}

// The caller must keep columns within the table's columns and, if names is given, supply one name
// per row in the same order.
void writeCrossTable(const QString& path, const std::vector<DbfField>& lead,
                     const std::function<std::vector<Value>(const query::CrossTable::Row&)>& leadValues,
                     const query::CrossTable& t, int columns, const std::vector<QString>* names) {
  const int width = std::min(std::max(t.width() + 1, 10), 20), decimals = std::min(t.decimals, 4);
  std::vector<DbfField> fields = lead;
  // DBF field names hold ten characters, which "C_" and an eight-character budget code fill
  // exactly.
  for (int j = 0; j < columns; ++j) fields.push_back(DbfField::N(t.columns[j].left(10), std::max(width, decimals + 3), decimals));
  if (names) fields.push_back(DbfField::C(QStringLiteral("im"), 160));
  const int first = static_cast<int>(lead.size());
  // The process number in the temporary name keeps two running programs from writing the same
  // temporary file.
  replaceWhole(path, path + QStringLiteral(".%1.new").arg(::getpid()), fields, [&](DbfTable& table) {
    std::vector<DbfRecord> recs;
    recs.reserve(t.rows.size());
    for (size_t i = 0; i < t.rows.size(); ++i) {
      DbfRecord r = table.blank();
      const std::vector<Value> values = leadValues(t.rows[i]);
      for (int k = 0; k < first && k < static_cast<int>(values.size()); ++k) r.set(k, values[static_cast<size_t>(k)]);
      for (int j = 0; j < columns; ++j) r.set(first + j, Value(t.rows[i].cells[static_cast<size_t>(j)]));
      if (names) r.set(static_cast<int>(fields.size()) - 1, Value((*names)[i]));
      recs.push_back(std::move(r));
    }
    table.append(recs);
  });
}

// A title is dated the first of the following month, so month "12" of 2023 gives 2024.
int titleYear(int grgod, const QString& m2) { return m2 == QLatin1String("12") ? grgod + 1 : grgod; }

Consolidation consolidateReports(const std::vector<StoredRow>& rows, const BudgetChoice& choice, const ReportChoice& how,
                                 const QHash<int, QString>& scheme, const QHash<QString, QString>& kosgu,
                                 const QHash<QString, QString>& budgets, const query::CrossProgress& progress) {
  struct Sel {
    QString krn;
    int u;
    QString vo, code;
    Decimal amount;
  };
  std::vector<Sel> sel;
  const QString kind = how.part >= 2 && how.part <= 4 ? QString::fromLatin1(kReportKinds[how.part - 1]) : QString();
  const bool revenues = how.part == 2;
  for (const StoredRow& r : rows) {
    if (!choice.takes(r.krn) || (!kind.isEmpty() && r.vo.trimmed() != kind)) continue;
    QString code = r.kod;
    if (revenues) {
      const auto c = revenueCode(r.kod, how.cd1);
      if (!c) continue;
      code = *c;
    }
    sel.push_back({r.krn, r.u, r.vo, code, amountOf(r, how.amount)});
  }

  // The expenses by KOSGU as extra lines of section 9800, after the base line's number.
  QHash<int, QString> extraNames;
  // Each extra line is numbered base line plus KOSGU code: base 98100 and code 211 give 98311.
  // Should any sum pass 999 in the last three digits, as 450 + 610 does, no extra line is added at
  // all, since the number would run into the next thousand.
  if (!how.right && (how.part == 1 || how.part == 3)) {
    const auto base = std::find_if(sel.begin(), sel.end(), [](const Sel& s) { return mid1(s.code, 5, 4) == QLatin1String("9800"); });
    if (base != sel.end() && base->u >= 100) {
      std::map<std::pair<QString, int>, Decimal> sums;
      for (const Sel& s : sel)
        if (s.vo.trimmed() == QLatin1String("2") && mid1(s.code, 7, 2) != QLatin1String("00") && mid1(s.code, 22, 3) != QLatin1String("000")) {
          bool ok = false;
          const int k = mid1(s.code, 22, 3).toInt(&ok);
          if (ok) sums[{s.krn, k}] += s.amount;
        }
      // Taken before the loop below appends to sel, because push_back may reallocate the vector
      // and invalidate base.
      const int head = base->u / 1000, tail = base->u % 1000;
      const bool fits = std::all_of(sums.begin(), sums.end(), [&](const auto& e) { return tail + e.first.second <= 999; });
      if (fits)
        for (const auto& [key, sum] : sums) {
          const QString k3 = QString::number(key.second).rightJustified(3, QLatin1Char('0'));
          const int u = head * 1000 + tail + key.second;
          sel.push_back({key.first, u, QStringLiteral("2"), (QStringLiteral("000 9800 0000000 000 ") + k3).leftJustified(27), sum});
          extraNames.insert(u, kosgu.value(k3));
        }
    }
  }
  for (Sel& s : sel)
    if (s.code.trimmed().isEmpty()) s.code = QStringLiteral("Нет");

  Consolidation out;
  // Tested on unrounded amounts, and also true when nothing was selected.
  if (std::none_of(sel.begin(), sel.end(), [](const Sel& s) { return !s.amount.isZero(); })) {
    out.refusal = QStringLiteral("Нет отчета.");
    return out;
  }
  // Totals are summed before rounding.
  std::map<std::tuple<int, QString, QString>, Decimal> totals;
  // With no decimals, two budgets of 0.4 each round to 0 and get no cell, yet their total of 0.8
  // shows as 1. A total can therefore differ from the sum of the visible columns.
  for (const Sel& s : sel)
    if (choice.inTotal(s.krn)) totals[{s.u, s.vo, rtrim(s.code)}] += s.amount;
  // The line number leads the key at a fixed width, so that it can be read back and cut off after
  // tabulation. A number wider than this would be split in the wrong place.
  const int width = how.right ? 5 : 8;
  const int digits = how.right ? 0 : how.sp2;
  std::vector<query::CrossInput> in;
  in.reserve(sel.size() + totals.size());
  auto add = [&](int u, const QString& code, const QString& krn, const Decimal& a) {
    const Decimal v = a.round(digits).withScale(digits);
    if (!v.isZero()) in.push_back({QString::number(u).rightJustified(width) + code, krn, v});
  };
  for (const Sel& s : sel) add(s.u, s.code, s.krn, s.amount);
  for (const auto& [k, sum] : totals) add(std::get<0>(k), std::get<2>(k), kTotal, sum);
  out.table = query::crossTabulate(QStringLiteral("rasd"), in, progress);
  out.names.reserve(out.table.rows.size());
  // The name must be found before the key loses its line number. The scheme's name wins over that
  // of an extra KOSGU line.
  for (auto& row : out.table.rows) {
    const int u = row.key.left(width).trimmed().toInt();
    const auto named = scheme.constFind(u);
    const auto extra = extraNames.constFind(u);
    out.names.push_back(named != scheme.cend() ? *named
                        : extra != extraNames.cend() ? *extra
                                                      : QString(8, QLatin1Char(' ')) + QStringLiteral("Раздела НЕТ в классификаторе !"));
    row.key = row.key.mid(width);
  }
  out.captions = captionsOf(out.table, budgets, QStringLiteral("ВСЕГО"));
  setDifference(out, choice);
  return out;
}

// Works like consolidateReports but on cash amounts only, keyed by codes instead of line numbers.
// It refuses only when no row is selected, not when all amounts are zero.
Consolidation consolidateReferences(const std::vector<StoredRow>& rows, const BudgetChoice& choice, int part, bool right,
                                    int sp2, const QHash<QString, QString>& budgets, const query::CrossProgress& progress) {
  Consolidation out;
  const QString kind = part >= 2 && part <= 4 ? QString::fromLatin1(kReferenceKinds[part - 1]) : QString();
  std::vector<const StoredRow*> sel;
  for (const StoredRow& r : rows)
    if (choice.takes(r.krn) && (kind.isEmpty() || r.vo.trimmed() == kind)) sel.push_back(&r);
  if (sel.empty()) {
    out.refusal = QStringLiteral("Нет данных");
    return out;
  }
  // Every part is padded or cut to a fixed width, 37 characters in all, so different codes cannot
  // run together into the same key.
  auto keyOf = [](const StoredRow& r) {
    return r.vo.left(1).leftJustified(1) + r.ctr.leftJustified(3, QLatin1Char(' '), true) +
           r.kodsp.leftJustified(30, QLatin1Char(' '), true) + r.kodso1.leftJustified(3, QLatin1Char(' '), true);
  };
  const int digits = right ? 0 : sp2;
  std::map<std::pair<int, QString>, Decimal> totals;  // by line number and key
  QHash<QString, QString> names;
  std::vector<query::CrossInput> in;
  for (const StoredRow* r : sel) {
    if (r->vo.trimmed().isEmpty()) continue;
    const QString key = keyOf(*r);
    if (choice.inTotal(r->krn)) totals[{r->u, key}] += r->fm;
    // The first row met with a key gives its name; later spellings are ignored.
    if (!names.contains(key)) names.insert(key, r->im);
    const Decimal v = r->fm.round(digits).withScale(digits);
    if (!v.isZero()) in.push_back({key, r->krn, v});
  }
  for (const auto& [k, sum] : totals) {
    const Decimal v = sum.round(digits).withScale(digits);
    if (!v.isZero()) in.push_back({k.second, kTotal, v});
  }
  out.table = query::crossTabulate(QStringLiteral("kod"), in, progress);
  for (const auto& row : out.table.rows) out.names.push_back(names.value(row.key));
  out.captions = captionsOf(out.table, budgets, QStringLiteral("ИТОГО"));
  setDifference(out, choice);
  return out;
}

// The amount's numeric value picks the caption, so the enum must start at 1 and follow the order
// of this array.
QString reportTitle(const TitleParts& t, int part, Amount amount, const QString& addition) {
  static const char* const columns[] = {"Кассовое исполнение.", "Назначения на год.", "Текущие назначения."};
  return QStringLiteral("Свод месячных отчетов нижестоящих бюджетов  на 1 ") + t.m3 + QLatin1Char(' ') +
         QString::number(titleYear(t.grgod, t.m2)) + QStringLiteral(". ") + partOf(kReportParts, part) +
         QString::fromUtf8(columns[static_cast<int>(amount) - 1]) + unitOf(t) + addition;
}

QString referenceTitle(const TitleParts& t, int part, const QString& addition) {
  return QStringLiteral("Свод справочных таблиц нижестоящих бюджетов на 1 ") + t.m3 + QLatin1Char(' ') +
         QString::number(titleYear(t.grgod, t.m2)) + QStringLiteral(". ") + partOf(kReferenceParts, part) + unitOf(t) + addition;
}

}  // namespace orve::exchange
