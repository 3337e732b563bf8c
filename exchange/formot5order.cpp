// The export form's memorial order: the year's turnover up to the working month of every pair
// of accounts of the postings of known counterparties, shown in the browse `memord2` and
// printed through the report form `memord`.
#include <QFile>
#include <algorithm>
#include <map>
#include <unordered_map>

#include "docreports/memord.h"
#include "docreports/statbrowse.h"
#include "exchange/formot5.h"
#include "exchange/formotra.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::exchange {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// The kind of a side: "1" with a revenue code, "3" without a section code, else "2".
QChar kindOfSide(const QString& rasdd, const QString& rasdr) {
  // The revenue code is tested first, so a side that has both codes gives "1"; the section code
  // matters only when the revenue code is blank. A field holding nothing but blanks counts as
  // empty.
  if (!rasdd.trimmed().isEmpty()) return QLatin1Char('1');
  if (rasdr.trimmed().isEmpty()) return QLatin1Char('3');
  return QLatin1Char('2');
}

}  // namespace

QString orderTitle(const Formot5& f) { return u8("Мемориальный ордер за период") + u8(" с 01.01 по ") + f.dmg; }

// Sums the postings of `td01` by debit and credit account, adds the names from `tsp4`, sorts the
// rows and puts the total last. An empty optional means only that the user cancelled the scan:
// with no matching posting the result still holds the total row. Table errors are not caught here;
// `memorialOrderButton` shows them.
std::optional<std::vector<docreports::memord::Row>> memorialOrder(int cut) {
  shell::rdv = QDate();
  // Counterparties that count: known, and not marked "-" in `inn1`.
  std::unordered_map<QString, bool> counted;
  {
    const QString path = tableOf(QStringLiteral("bsporg1"));
    if (QFile::exists(path)) {
      auto t = DbfTable::open(path, OpenMode::Shared);
      const int nrs = t->requireField(QStringLiteral("nrs")), nomb = t->requireField(QStringLiteral("nomb")),
                inn1 = t->requireField(QStringLiteral("inn1"));
      t->scan([&](const DbfRecord& r) {
        // The separator keeps the two parts apart: "12" with "3" gives "12|3", while "1" with "23"
        // gives "1|23". The lookup in the scan of `td01` has to trim both parts the same way or it
        // finds nothing. Of repeated counterparties `emplace` keeps the first. Without `bsporg1`
        // the map stays empty and no posting counts.
        if (!r.deleted()) counted.emplace(rtrim(r.text(nrs)) + QLatin1Char('|') + r.text(nomb).trimmed(), r.text(inn1).trimmed() != QStringLiteral("-"));
        return true;
      });
    }
  }
  struct Pair {
    Decimal sum;
    QChar kind;
  };
  std::map<std::pair<QString, QString>, Pair> pairs;
  const int month = shell::grmes.get().toInt();
  auto td01 = DbfTable::open(tableOf(QStringLiteral("td01")), OpenMode::Shared);
  auto at = [&](const char* n) { return td01->requireField(QString::fromLatin1(n)); };
  const int dv = at("dv"), nd = at("nd"), nk = at("nk"), sumst = at("sumst"), nrs = at("nrs"), nomb = at("nomb"), rasdd = at("rasdd"),
            rasdd1 = at("rasdd1"), rasdr = at("rasdr"), rasdr1 = at("rasdr1");
  // At least 1, so that an empty table still gives the progress window a range.
  const int total = std::max(1, static_cast<int>(td01->recordCount()));
  auto progress = ui::interaction().progress(u8("Мемориальный ордер"), u8("Проводки"), total, true);
  bool cancelled = false;
  int seen = 0;
  td01->scan([&](const DbfRecord& p) {
    // The window is touched once per 2000 records, which keeps the scan quick. The flag is needed
    // because a scan that was stopped otherwise looks like one that reached the end.
    if (++seen % 2000 == 0 && (!progress->step(seen) || progress->cancelled())) {
      cancelled = true;
      return false;
    }
    if (p.deleted()) return true;
    auto o = counted.find(rtrim(p.text(nrs)) + QLatin1Char('|') + p.text(nomb).trimmed());
    if (o == counted.end() || !o->second) return true;
    QString d = p.text(nd), k = p.text(nk);
    // Shortening before the map lookup merges the pairs that differ only after the ninth
    // character: 123456789012 and 123456789345 both become 123456789000 and share one sum.
    if (cut == 2 && d.trimmed().size() >= 10) {
      d = d.trimmed().left(9) + QStringLiteral("000");
      k = k.trimmed().left(9) + QStringLiteral("000");
    }
    Pair& pair = pairs[{d, k}];
    // The smaller character wins, so a posting with kind "2" on its debit side and "1" on its
    // credit side is of kind "1".
    pair.kind = std::min(kindOfSide(p.text(rasdd), p.text(rasdr)), kindOfSide(p.text(rasdd1), p.text(rasdr1)));
    const QDate date = p.date(dv);
    // A posting without a valid date counts in whatever month is worked on; otherwise month 3
    // takes January to March. The pair is already in the map at this point, so one with later
    // postings only stays there with a zero sum.
    if (!date.isValid() || date.month() <= month) pair.sum += p.number(sumst);
    return true;
  });
  td01.reset();
  progress->finish();
  if (cancelled) return std::nullopt;

  // The correspondences' names, each pair named once.
  std::map<std::pair<QString, QString>, QString> names;
  {
    const QString path = tableOf(QStringLiteral("tsp4"));
    if (QFile::exists(path)) {
      auto t = DbfTable::open(path, OpenMode::Shared);
      const int fnd = t->requireField(QStringLiteral("nd")), fnk = t->requireField(QStringLiteral("nk")),
                fim = t->requireField(QStringLiteral("im"));
      t->scan([&](const DbfRecord& r) {
        // Keyed by trimmed accounts, because the rows below look their names up with trimmed `nd`
        // and `nk`. With shortened accounts the name must therefore stand under the account ending
        // in 000.
        if (!r.deleted()) names.emplace(std::pair{r.text(fnd).trimmed(), r.text(fnk).trimmed()}, r.text(fim).trimmed());
        return true;
      });
    }
  }
  std::vector<docreports::memord::Row> rows;
  Decimal all;
  for (const auto& [accounts, pair] : pairs) {
    // Drops pairs whose postings cancel out as well as those with nothing up to the month.
    if (pair.sum.isZero()) continue;
    docreports::memord::Row r;
    r.vo = pair.kind;
    r.nd = accounts.first.trimmed();
    r.nk = accounts.second.trimmed();
    r.dsum = pair.sum;
    auto n = names.find({r.nd, r.nk});
    if (n != names.end()) r.im = n->second;
    all += pair.sum;
    rows.push_back(std::move(r));
  }
  // The map is ordered by accounts alone; this puts the kind first. The total row is appended
  // after the sort, since its empty kind and accounts would otherwise move it to the top.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::tie(a.vo, a.nd, a.nk) < std::tie(b.vo, b.nd, b.nk);
  });
  docreports::memord::Row t;
  t.im = QString::fromUtf8(docreports::memord::kTotal);
  t.dsum = all;
  rows.push_back(std::move(t));
  return rows;
}

void memorialOrderButton(const Formot5& f) {
  std::optional<std::vector<docreports::memord::Row>> rows;
  try {
    rows = memorialOrder(f.digits);
  } catch (const Error& e) {
    ui::interaction().message(e.message(), u8("Ошибка"), ui::Icon::Critical);
    return;
  }
  // A cancelled scan ends quietly and leaves the earlier `q17` as it was.
  if (!rows) return;
  docreports::Scope s;
  s.station = paths::resolve(shell::dfoxus.get());
  // The browse below shows `q17`, so an area still open on it from an earlier press is closed
  // before the new rows are written.
  shell::WorkAreas::session().close(QStringLiteral("q17"));
  docreports::memord::writeOrder(s, *rows);
  docreports::StatementBrowse b;
  b.mgrbrw = QStringLiteral("memord2");
  b.table = QStringLiteral("q17");
  b.rbasa = QStringLiteral("memord");
  b.title = orderTitle(f);
  b.columns = {docreports::column("vo", "ВО"), docreports::column("im", "Содержание записи", 40), docreports::column("nd", "Дебет"),
               docreports::column("nk", "Кредит"), docreports::amountColumn("dsum", "Сумма")};
  docreports::showReadOnly(b);
}

}  // namespace orve::exchange
