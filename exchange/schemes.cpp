/*
 * Turns scheme and formula tables into lists in memory, recalculates the totals in them and tests
 * the balance line. The caller reads the lines first, then runs `totalsByCodes` or
 * `totalsByLevels` on them according to the scheme, and calls `inBalance` last, on the finished
 * amounts. The totals change the lines in place and touch no table. Both ways gather sums apart
 * from the lines before writing them, so the order of the lines within one step does not affect a
 * sum.
 */
#include "exchange/schemes.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <set>

namespace orve::exchange {

namespace {

// Field positions are looked up once for each table rather than for each row. A negative position
// stands for a field the table lacks, and the helpers below turn it into a blank or a zero.
struct Fields {
  int u, vo, kod, im, u1, u2, vidbud, gm, tm, fm;
  std::array<int, 15> itog;
  explicit Fields(const DbfTable& t)
      : u(t.fieldIndex(QStringLiteral("u"))), vo(t.fieldIndex(QStringLiteral("vo"))), kod(t.fieldIndex(QStringLiteral("kod"))),
        im(t.fieldIndex(QStringLiteral("im"))), u1(t.fieldIndex(QStringLiteral("u1"))), u2(t.fieldIndex(QStringLiteral("u2"))),
        vidbud(t.fieldIndex(QStringLiteral("vidbud"))), gm(t.fieldIndex(QStringLiteral("gm"))),
        tm(t.fieldIndex(QStringLiteral("tm"))), fm(t.fieldIndex(QStringLiteral("fm"))) {
    for (int i = 0; i < 15; ++i) itog[size_t(i)] = t.fieldIndex(QStringLiteral("itog") + QString::number(i + 1));
  }
};

QString text(const DbfRecord& r, int f) { return f < 0 ? QString() : r.text(f); }
Decimal number(const DbfRecord& r, int f) { return f < 0 ? Decimal() : r.number(f); }
int integer(const DbfRecord& r, int f) { return f < 0 ? 0 : static_cast<int>(r.number(f).truncated().toInt64()); }

// Columns that are not selected stay zero in the result, so adding it leaves those columns of the
// target alone.
Amounts scaled(const Amounts& a, const Columns& c, int sign) {
  Amounts out;
  if (c.gm) out.gm = sign < 0 ? -a.gm : a.gm;
  if (c.tm) out.tm = sign < 0 ? -a.tm : a.tm;
  if (c.fm) out.fm = sign < 0 ? -a.fm : a.fm;
  return out;
}

void add(Amounts& to, const Amounts& a) {
  to.gm += a.gm;
  to.tm += a.tm;
  to.fm += a.fm;
}

// An expense section line: "00" in positions 3 and 4 of the code.
bool sectionCode(const QString& kod) { return kod.mid(2, 2) == QLatin1String("00"); }

}  // namespace

std::vector<Line> readLines(DbfTable& t) {
  const Fields f(t);
  std::vector<Line> out;
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    Line l;
    l.u = integer(r, f.u);
    l.vo = text(r, f.vo);
    l.kod = text(r, f.kod);
    l.im = text(r, f.im);
    l.u1 = text(r, f.u1);
    l.u2 = text(r, f.u2);
    l.vidbud = text(r, f.vidbud);
    l.a = {number(r, f.gm), number(r, f.tm), number(r, f.fm)};
    for (size_t i = 0; i < 15; ++i) l.itog[i] = number(r, f.itog[i]);
    out.push_back(std::move(l));
    return true;
  });
  return out;
}

std::vector<Term> readTerms(DbfTable& t) {
  const auto idx = [&](const char* n) { return t.fieldIndex(QString::fromLatin1(n)); };
  const int f5051 = idx("f5051"), uf = idx("uf"), nf = idx("nf"), u = idx("u"), gr = idx("gr"), zn = idx("zn"),
            isk = idx("isk"), vo = idx("vo");
  std::vector<Term> out;
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    out.push_back({text(r, f5051), integer(r, uf), integer(r, nf), integer(r, u), text(r, gr), text(r, zn), text(r, isk),
                   text(r, vo)});
    return true;
  });
  return out;
}

// The sign is dropped here and applied by the caller. For -1200.13 the fraction .13 gives 13
// hundredths, which selects `gm` and `tm` but not `fm`.
Columns columnsOf(const Decimal& code) {
  const Decimal a = code.abs();
  const int64_t hundredths = ((a - a.truncated()) * Decimal::fromInt(100)).round(0).toInt64();
  switch (hundredths) {
    case 0:
    case 3: return {true, true, true};
    case 10:
    case 13: return {true, true, false};
    case 20:
    case 23: return {false, false, true};
    default: return {};
  }
}

void totalsByCodes(std::vector<Line>& lines) {
  for (size_t col = 0; col < 15; ++col) {
    // Every source contributes the value it had before this column was applied: the sums are
    // gathered first and written after.
    std::map<int, Amounts> sums;
    for (const Line& l : lines) {
      const Decimal& code = l.itog[col];
      if (code.isZero()) continue;
      const int target = static_cast<int>(code.abs().truncated().toInt64());
      add(sums[target], scaled(l.a, columnsOf(code), code.sign()));
    }
    for (Line& l : lines) {
      const auto s = sums.find(l.u);
      // The sum replaces all three amounts, including columns no code selected, which become zero.
      // Lines that are nobody's target, or whose `vidbud` is filled, keep what they had.
      if (s != sums.end() && l.vidbud.trimmed().isEmpty()) l.a = s->second;
    }
  }
}

bool totalsByLevels(std::vector<Line>& lines, const std::vector<Term>& all) {
  std::vector<Term> terms;
  for (const Term& t : all)
    if (t.f5051.trimmed() == QLatin1String("50") && t.isk.trimmed().isEmpty() && t.u != 0 && t.uf != 0) terms.push_back(t);
  // This test must come before any amount is cleared, so that a false return leaves the lines as
  // they were.
  if (terms.empty()) return false;
  // Sorting by level puts equal levels side by side, which the loop over groups below relies on.
  std::stable_sort(terms.begin(), terms.end(),
                   [](const Term& a, const Term& b) { return a.uf != b.uf ? a.uf < b.uf : a.nf < b.nf; });
  std::set<int> results;
  for (const Term& t : terms) results.insert(t.nf);
  const auto expense = [](const Line& l) { return l.vo.trimmed() == QLatin1String("2"); };
  // Results and section lines start from nothing.
  for (Line& l : lines)
    if (results.count(l.u) || (expense(l) && sectionCode(l.kod))) l.a = {};
  // Section sums of the expenses.
  QHash<QString, Amounts> sections;
  // Sums go by the first two characters: "0104" and "0113" both add to "01", which the line "0100"
  // then takes. Section lines are left out, so a section never adds itself.
  for (const Line& l : lines)
    if (expense(l) && !sectionCode(l.kod) && l.a.any()) add(sections[l.kod.left(2)], l.a);
  for (Line& l : lines)
    if (expense(l)) {
      const QString k = l.kod.trimmed();
      if (k.size() == 4 && k.endsWith(QLatin1String("00")) && sections.contains(k.left(2))) l.a = sections.value(k.left(2));
    }
  // The working set: what the formulas read, by line number, the first line of a number first.
  std::multimap<int, Amounts> work;
  // Result lines stay out even if they have just taken a section sum; they enter only through
  // their formula. A result no formula produces therefore keeps that section sum.
  for (const Line& l : lines)
    if (l.u != 0 && !results.count(l.u) && l.a.any()) work.emplace(l.u, l.a);
  for (size_t i = 0; i < terms.size();) {
    const int level = terms[i].uf;
    size_t end = i;
    while (end < terms.size() && terms[end].uf == level) ++end;
    // Groups with a negative level are passed over; level zero was already filtered out.
    if (level > 0) {
      std::map<int, Amounts> sums;
      for (size_t k = i; k < end; ++k) {
        const Term& t = terms[k];
        if (t.nf == 0) continue;
        const QString gr = t.gr.trimmed().toUpper();
        // Such a term adds nothing but still creates the entry in `sums`. The result line thus
        // becomes zero when the term has a source, instead of being left out.
        const bool none = gr == QLatin1String("FK") || gr == QLatin1String("FC");
        const int sign = t.zn.trimmed() == QLatin1String("-") ? -1 : 1;
        // A number may have several entries, and all of them are added.
        const auto [from, to] = work.equal_range(t.u);
        for (auto w = from; w != to; ++w) {
          Amounts& s = sums[t.nf];
          if (!none) add(s, scaled(w->second, {true, true, true}, sign));
        }
      }
      // Results join the working set only after their whole level is done, so terms of one level
      // cannot read each other. A result formed at level 1 can be a source from level 2 on.
      for (const auto& [nf, s] : sums) work.emplace(nf, s);
    }
    i = end;
  }
  // The first entry of a number wins, so lines that share a number all receive the same amounts,
  // and a result formed at two levels shows the lower one.
  for (Line& l : lines) {
    const auto w = work.lower_bound(l.u);  // equal numbers keep their order of insertion
    if (w != work.end() && w->first == l.u) l.a = w->second;
  }
  return true;
}

// Only the first balance line counts, and a list without one is in balance. Cash execution must be
// exactly zero in both schemes. Assignments may differ from zero only in the newer scheme while
// the plan is not shown.
bool inBalance(const std::vector<Line>& lines, Scheme scheme, bool planShown) {
  const Line* b = nullptr;
  for (const Line& l : lines) {
    if (scheme == Scheme::F428 ? l.vo.trimmed() == QLatin1String("9") : l.u == 90000) {
      b = &l;
      break;
    }
  }
  if (!b) return true;
  if (!b->a.fm.isZero()) return false;
  if (b->a.gm.isZero() && b->a.tm.isZero()) return true;
  return scheme == Scheme::F3n && !planShown;
}

}  // namespace orve::exchange
