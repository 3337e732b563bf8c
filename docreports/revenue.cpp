/*
 * Settles for the revenue statements which postings count, what each is worth and how its code
 * reads. The classifier is loaded once: reading sorts the rows, then fills two hashes with indexes
 * into them, so the vector must keep its order afterwards. Lookups by full code go through the
 * hashes, while a prefix is searched row by row.
 */
#include "docreports/revenue.h"

#include <algorithm>

#include "books/ledger/tablerows.h"
#include "platform/core/codepage.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::docreports {

bool inPeriod(const Scope& s, const QDate& dv) {
  if (!dv.isValid()) return false;
  if (s.rdv.isValid()) return dv == s.rdv;
  return dv.month() <= s.grmes;
}

Decimal inUnits(const Posting& p) {
  const Decimal edizm = p.number("edizm");
  return p.number("sumst") * (edizm.isZero() ? Decimal::fromInt(1) : edizm);
}

QString shownRevenue(const QString& code17) {
  // The fallback mask has 1+2+5+2+4+3 = 17 places, one for each character of the code.
  const QString mask = shell::ff_rasdd.get().trimmed().isEmpty() ? QStringLiteral("9 99 99999 99 9999 999") : shell::ff_rasdd.get();
  return shell::f_bbc1(code17, mask, QStringLiteral(" "));
}

RevenueClassifier RevenueClassifier::read(const QString& folder) {
  RevenueClassifier out;
  struct Keyed {
    QString key;
    RevenueRow row;
  };
  std::vector<Keyed> rows;
  tablerows::eachRow(tablerows::tableIn(folder, "tsp2n.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const QString rasd = tablerows::field(t, r, "rasd"), dkd = tablerows::field(t, r, "dkd");
    // Padding to 20 and 50 characters keeps the three parts in fixed columns, so a short code
    // never runs into its classification when keys are compared.
    rows.push_back({rasd.leftJustified(20, u' ') + dkd.leftJustified(50, u' ') + tablerows::field(t, r, "kim"),
                    {rasd.trimmed(), dkd.trimmed(), tablerows::field(t, r, "im").trimmed()}});
  });
  std::stable_sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) { return compareText(a.key, b.key) < 0; });
  for (Keyed& k : rows) out.rows_.push_back(std::move(k.row));
  // The first row of each key wins.
  for (int i = int(out.rows_.size()) - 1; i >= 0; --i) {
    // Inserting replaces the value under an equal key, so walking from the end leaves the lowest
    // index: with equal keys at 4 and 7, 7 is stored first and 4 then takes its place.
    const RevenueRow& r = out.rows_[size_t(i)];
    out.exact_.insert(r.rasd + u'|' + r.dkd, i);
    out.codes_.insert(r.rasd.mid(3, 17), i);
  }
  return out;
}

QString RevenueClassifier::name(const QString& rasd, const QString& dkd) const {
  const auto it = exact_.constFind(rasd.trimmed() + u'|' + dkd.trimmed());
  return it == exact_.constEnd() ? QString() : rows_[size_t(*it)].im;
}

bool RevenueClassifier::hasCode(const QString& code17) const { return codes_.contains(code17); }

// The pointer leads into rows_, so it must not outlive the classifier.
const RevenueRow* RevenueClassifier::firstOfPrefix(const QString& prefix) const {
  for (const RevenueRow& r : rows_)
    if (r.rasd.mid(3).startsWith(prefix)) return &r;
  return nullptr;
}

}  // namespace orve::docreports

namespace orve::docreports {
QString monthGenitive(int month) {
  static const char* const kNames[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                       "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  return month >= 1 && month <= 12 ? QString::fromUtf8(kNames[month - 1]) : QString();
}
}  // namespace orve::docreports

namespace orve::docreports {
// An account chosen with a blank bank matches only postings whose nbank is blank too;
// ofChosenAccount then ignores the bank.
bool ofAccountIfChosen(const Scope& s, const Posting& p) {
  if (!s.accountChosen()) return true;
  return p.text("chet").trimmed() == s.rchet.trimmed() && p.text("nbank").trimmed() == s.rnbank.trimmed();
}
}  // namespace orve::docreports
