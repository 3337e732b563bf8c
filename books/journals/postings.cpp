/*
 * Reads the tables the journals share and turns them into small lookups: organisations by account
 * and bank, operation names by account pair, and opening balances handed row by row to a callback.
 * The loaders go through openData and give an empty result when the table is absent. The
 * counterparty choice is read from the page once into a Counterparty, whose test is then applied
 * to postings; it points to the caller's organisations, so that map must outlive it.
 */
#include "books/journals/postings.h"

#include <QFile>

#include "books/journals/page.h"
#include "platform/core/paths.h"
#include "shell/state.h"

namespace orve::books::journals {

QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }

std::unique_ptr<DbfTable> openData(const QString& name) {
  // `puth` is a stored path ("C:\F2026\"): resolved before the name is looked up in it.
  const QString p = paths::resolveIn(paths::resolve(shell::puth.get()), name);
  if (p.isEmpty() || !QFile::exists(p)) return nullptr;
  return DbfTable::open(p, OpenMode::Shared);
}

std::unique_ptr<DbfTable> createWork(const QString& name, const std::vector<DbfField>& fields) {
  return DbfTable::create(paths::resolve(paths::joinStored(shell::dfoxus.get(), name)), fields);
}

QString orgKey(const QString& nrs, const QString& nomb) { return nrs.trimmed() + QLatin1Char('|') + nomb.trimmed(); }

Organisations organisations() {
  Organisations out;
  auto t = openData(QStringLiteral("bsporg1.dbf"));
  if (!t) return out;
  Fields f{*t};
  const int nrs = f("nrs"), nomb = f("nomb"), korg = f("korg"), org = f("org"), korg1 = f("korg1");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString k = orgKey(text(r, nrs), text(r, nomb));
    // For a repeated account and bank the first undeleted record stands; later ones are ignored.
    if (!out.count(k))
      out[k] = {text(r, korg).trimmed(), text(r, org).trimmed(), text(r, nrs).trimmed(),
                text(r, korg1).trimmed() == QStringLiteral("-")};
    return true;
  });
  return out;
}

const Organisation* organisationOf(const Organisations& orgs, const QString& nrs, const QString& nomb) {
  auto it = orgs.find(orgKey(nrs, nomb));
  return it == orgs.end() ? nullptr : &it->second;
}

bool Counterparty::takes(const QString& nrs, const QString& nomb) const {
  // The chosen organisation is compared as trimmed account and bank run together, just as
  // counterpartyChoice builds `one`; both places must join them alike.
  if (justice && !one.isEmpty()) return nrs.trimmed() + nomb.trimmed() == one;
  const Organisation* o = organisationOf(*orgs, nrs, nomb);
  // A counterparty unknown to the table belongs to neither group, so both settings of the box
  // refuse it.
  if (!o) return false;
  return justice ? o->justice : !o->justice;
}

Counterparty counterpartyChoice(const Organisations& orgs, bool leadingBlank, QString& suffix) {
  Counterparty c;
  c.orgs = &orgs;
  JournalsPage* p = currentPage();
  QCheckBox* check9 = p ? p->check(QStringLiteral("Check9")) : nullptr;
  c.justice = check9 && check9->isChecked();
  suffix.clear();
  if (!c.justice) return c;
  if (!unrs1.get().trimmed().isEmpty()) {
    c.one = unrs1.get().trimmed() + unomb1.get().trimmed();
    suffix = QStringLiteral("по ") + ukorg1.get().trimmed();
  } else {
    suffix = leadingBlank ? QStringLiteral(" по Юстиции") : QStringLiteral("по Юстиции");
  }
  return c;
}

void ledgerOpenings(const std::function<void(const QString& account, const Decimal& ost0)>& row) {
  auto t = openData(QStringLiteral("ispol/kg00.dbf"));
  if (!t) return;
  Fields f{*t};
  const int bk = f("bk"), ndnk = f("ndnk"), ost0 = f("ost0");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || text(r, bk).contains(QStringLiteral("ИТОГО"))) return true;
    const Decimal o = number(r, ost0);
    if (o.sign() != 0) row(noBlanks(text(r, ndnk)), o);
    return true;
  });
}

std::map<std::pair<QString, QString>, QString> operationNames() {
  std::map<std::pair<QString, QString>, QString> out;
  if (auto t = openData(QStringLiteral("tsp4.dbf"))) {
    Fields f{*t};
    const int nd = f("nd"), nk = f("nk"), im = f("im");
    t->scan([&](const DbfRecord& r) {
      // emplace keeps the first name found for a debit and credit pair.
      if (!r.deleted()) out.emplace(std::make_pair(noBlanks(text(r, nd)), noBlanks(text(r, nk))), text(r, im).trimmed());
      return true;
    });
  }
  return out;
}

QString shownAccount(const QString& a) {
  bool digits = !a.isEmpty();
  for (QChar c : a) digits = digits && (c.isDigit() || c.isLetter());
  // Letters are allowed after the first character, so "1302A" is grouped, while an empty text, or
  // one with a dot or a leading letter, is returned as it came.
  return digits && a[0].isDigit() ? accountDisplay(a) : a;
}

}  // namespace orve::books::journals
