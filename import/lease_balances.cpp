// Lease and penalty accruals into the opening balances (lease_balances.h).
#include "import/lease_balances.h"

#include <QDir>
#include <algorithm>
#include <map>
#include <tuple>

#include <QFileInfo>

#include "import/fields.h"
#include "import/registers.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "import/lease_lists.h"
#include "shell/browsekit.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::import::lease {

namespace {


constexpr int kWorkScale = 12;
// `of` must not be 0. The callers take it from a valid closing date, as the days of its year or
// month, after returning early for an empty one.
Decimal part(const Decimal& rate, int days, int of) {
  return (rate * Decimal::fromInt(days)).divide(Decimal::fromInt(of), kWorkScale);
}
// Removes blanks inside the text too, so a code written in spaced groups compares equal to the
// same code written together.
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }

}  // namespace

// The tests run in order of precedence: under budget code "1032" a name holding both words is
// Land, while under another code it falls through to Penalties. Matching is case-sensitive, and a
// name that fits neither is accrued by months.
BalanceKind balanceKindOf(const QString& name, const QString& budgetCode) {
  if (name.contains(QStringLiteral("земл")) && budgetCode.trimmed() == QStringLiteral("1032")) return BalanceKind::Land;
  if (name.contains(QStringLiteral("пеня"))) return BalanceKind::Penalties;
  return BalanceKind::Months;
}

// An empty end is not replaced by a later year, unlike in `lastDay`. When both dates are empty the
// result is invalid, and the two balance functions then return the imported amount alone.
QDate closingDate(const QDate& end, const QDate& termination) {
  if (termination.isValid() && (!end.isValid() || termination < end)) return termination;
  return end;
}

// Years are counted from 1 January of kStartYear and the closing day itself is included. With
// 36600 a year, closing on 31.03.2020 and 100 imported: two years give 73200, 91 of 366 days give
// 9100, together 82400.
Decimal landBalance(const Decimal& annual, const QDate& closing, const Decimal& amount) {
  if (!closing.isValid()) return amount.withScale(2);
  const Decimal sum = annual * Decimal::fromInt(closing.year() - kStartYear) +
                      part(annual, closing.dayOfYear(), daysOfYear(closing.year())) + amount;
  return sum.round(2).withScale(2);
}

// Full months before the closing month, then that month by its own length. With 3100 a month and
// closing on 15.03.2019 there are 12 + 3 - 1 = 14 months (43400) and 15 of 31 days (1500), so
// 44900 plus the imported amount.
Decimal monthsBalance(const Decimal& monthly, const QDate& closing, const Decimal& amount) {
  if (!closing.isValid()) return amount.withScale(2);
  const Decimal sum = monthly * Decimal::fromInt((closing.year() - kStartYear) * 12 + closing.month() - 1) +
                      part(monthly, closing.day(), closing.daysInMonth()) + amount;
  return sum.round(2).withScale(2);
}

// Gives each row it keeps its opening balance in `sumkor`. `total` sums only the accrued rows;
// amounts kept from ended contracts are returned at the end of the list but are not in it.
std::vector<Row> balanceAccruals(BalanceKind kind, const std::vector<Row>& rows, const std::vector<Row>& contracts,
                                 Decimal& total) {
  total = Decimal::fromInt(0, 2);
  std::vector<Row> out, aside;
  const QDate from(kStartYear, 1, 1);
  // Taken by copy, since the row is altered and then moved into the result while the caller's rows
  // stay as they were.
  for (Row r : rows) {
    Decimal accrued;
    switch (kind) {
      case BalanceKind::Penalties:
        // Penalties are carried over as imported; no dates or rates enter.
        accrued = number(r, "sumst");
        break;
      case BalanceKind::Land: {
        // Names and numbers are compared by their first 100 and 50 characters, so a longer text in
        // one of the tables does not break the match. `ident` arrives as text in the row and is
        // compared as a number; a text that does not parse counts as 0.
        const auto c = std::find_if(contracts.begin(), contracts.end(), [&](const Row& k) {
          return text(k, "org").left(100) == text(r, "org").left(100) && text(k, "nd0").left(50) == text(r, "nd0").left(50) &&
                 date(k, "dd0") == date(r, "dd0") && number(k, "ident") == Decimal::parse(text(r, "ident")).value_or(Decimal());
        });
        // A row without a contract in the list is dropped together with its amount, so it reaches
        // neither the statement nor the total.
        if (c == contracts.end()) continue;
        // The contract's rate and dates are copied into the row for the list shown to the user,
        // which has columns for them.
        r[QStringLiteral("gstavka")] = number(*c, "gstavka");
        r[QStringLiteral("dat1")] = date(*c, "dat1");
        r[QStringLiteral("dat2")] = date(*c, "dat2");
        accrued = landBalance(number(*c, "gstavka"), closingDate(date(*c, "dat1"), date(*c, "dat2")), number(r, "sumst"));
        break;
      }
      case BalanceKind::Months: {
        const QDate end = date(r, "dat1"), rast = date(r, "dat2");
        // An end or termination of 31.12.2017 counts as ended, one of 01.01.2018 does not. Past
        // this test the end is valid and not before kStartYear, so the month count below cannot
        // become negative.
        const bool ended = !end.isValid() || end < from || (rast.isValid() && rast < from);
        if (ended) {
          // An empty end date counts as ended: the amount left is kept, nothing else.
          if (!number(r, "sumst").isZero()) {
            r[QStringLiteral("sumkor")] = number(r, "sumst").withScale(2);
            aside.push_back(std::move(r));
          }
          continue;
        }
        // A contract begun on or after the start date has no opening balance and is left out, its
        // imported amount included. An empty start does not exclude the row.
        if (date(r, "dat0").isValid() && date(r, "dat0") >= from) continue;
        // The sign of the monthly sum is ignored, so the accrual adds to the balance; the imported
        // amount keeps its own sign.
        accrued = monthsBalance(number(r, "sumk").abs(), closingDate(end, rast), number(r, "sumst"));
        break;
      }
    }
    r[QStringLiteral("sumkor")] = accrued.withScale(2);
    total += accrued;
    out.push_back(std::move(r));
  }
  out.insert(out.end(), aside.begin(), aside.end());
  return out;
}

// One statement row per organisation, contract number and contract date: rows of 100 and 250 for
// the same contract become one of 350. Only `ost0` accumulates; the other fields are written anew
// by each row, so the last row of a contract decides its account, section and `nrs`.
std::vector<ledger::VedRow> balanceRows(const std::vector<Row>& accrued, const RunValues& run, const BalanceCoding& coding) {
  using Key = std::tuple<QString, QString, int64_t>;
  std::map<Key, size_t> at;
  std::vector<ledger::VedRow> out;
  const QString code = run.kodbk;
  for (const Row& r : accrued) {
    const QString org = text(r, "org").trimmed(), nd0 = text(r, "nd0").trimmed();
    const QDate dd0 = date(r, "dd0");
    // An empty date becomes 0, so undated rows of the same organisation and number fall together.
    const Key key{org, nd0, dd0.isValid() ? dd0.toJulianDay() : 0};
    auto it = at.find(key);
    if (it == at.end()) {
      // The index must be taken before the row is added, while `size()` is still the new row's
      // position. Indexes are kept rather than pointers because the vector may move its rows as it
      // grows.
      it = at.emplace(key, out.size()).first;
      out.emplace_back();
      out.back().ost0 = Decimal::fromInt(0, 2);
    }
    ledger::VedRow& b = out[it->second];
    // An account given in the row itself goes before the account of the description.
    const QString account = text(r, "chet").trimmed().isEmpty() ? run.chet : text(r, "chet").trimmed();
    b.vo = coding.section ? coding.section(account) : QString();
    b.ndnk = shell::f_bbc1(account, coding.accountMask, QStringLiteral(" "));
    // The code is split here: characters 1 to 3 go to `ved`, the 17 after them to `bk`.
    // `ofDescription` cuts the same 17 characters to recognise these rows later, so the two must
    // change together.
    b.ved = code.left(3);
    b.bk = shell::f_bbc1(code.mid(3, 17), coding.codeMask, QStringLiteral(" "));
    b.dkd = run.dkd;
    b.nrs = text(r, "nrs").trimmed();
    b.nomb = text(r, "nomb").trimmed();
    b.korg = org;
    b.ndog = nd0;
    b.ddog = dd0;
    // The name goes into `pri` only when the row has no `nrs`.
    b.pri = b.nrs.isEmpty() ? org : QString();
    b.ost0 += number(r, "sumkor");
  }
  return out;
}

namespace {
// Blanks are stripped because `ndnk` and `bk` were stored through a mask. `ved` is not compared,
// so rows that differ only in the first three characters of the code also belong to the
// description.
bool ofDescription(const ledger::VedRow& r, const RunValues& run) {
  return noBlanks(r.ndnk) == noBlanks(run.chet) && noBlanks(r.bk) == run.kodbk.mid(3, 17) && r.dkd.trimmed() == run.dkd.trimmed();
}
}  // namespace

// Rows with a zero balance do not raise the question to the user, though `withoutBalancesOf`
// removes them along with the others once the answer is yes.
bool holdsBalancesOf(const std::vector<ledger::VedRow>& q14, const RunValues& run) {
  return std::any_of(q14.begin(), q14.end(), [&](const ledger::VedRow& r) { return !r.ost0.isZero() && ofDescription(r, run); });
}

std::vector<ledger::VedRow> withoutBalancesOf(const std::vector<ledger::VedRow>& q14, const RunValues& run) {
  std::vector<ledger::VedRow> out;
  for (const ledger::VedRow& r : q14)
    if (!ofDescription(r, run)) out.push_back(r);
  return out;
}

// Sums the balances over section, account, code and `dkd`. The first row of each group supplies
// the remaining fields, with everything that names the counterparty replaced by "-" or emptied.
std::vector<ledger::VedRow> withoutCounterparties(const std::vector<ledger::VedRow>& rows) {
  using Key = std::tuple<QString, QString, QString, QString, QString>;
  std::map<Key, size_t> at;
  std::vector<ledger::VedRow> out;
  for (const ledger::VedRow& r : rows) {
    // Total rows are skipped, as their amounts would otherwise be added on top of the rows
    // themselves.
    if (r.total()) continue;
    const Key key{r.vo, r.ndnk, r.ved, r.bk, r.dkd};
    auto it = at.find(key);
    if (it == at.end()) {
      it = at.emplace(key, out.size()).first;
      ledger::VedRow one = r;
      one.nrs = one.korg = QStringLiteral("-");
      one.nomb.clear();
      one.ndog.clear();
      one.ddog = QDate();
      one.pri.clear();
      // Reset because the first row of a group is added below like the others; keeping its balance
      // here would count it twice.
      one.ost0 = Decimal::fromInt(0, 2);
      out.push_back(one);
    }
    out[it->second].ost0 += r.ost0;
  }
  return out;
}

// Only joins and sorts: rows with equal keys stay separate. The stable sort leaves the rows
// already in the statement ahead of the new ones.
std::vector<ledger::VedRow> mergedStatement(std::vector<ledger::VedRow> kept, const std::vector<ledger::VedRow>& added) {
  kept.insert(kept.end(), added.begin(), added.end());
  // As the fields compare in the table: trailing blanks do not count (the rows read from q14
  // carry their fields' widths, the new ones not).
  const auto key = [](const ledger::VedRow& r) {
    return std::make_tuple(rtrim(r.vo), rtrim(r.ndnk), rtrim(r.ved), rtrim(r.bk), rtrim(r.dkd), rtrim(r.korg), rtrim(r.ndog),
                           r.ddog.isValid() ? r.ddog.toJulianDay() : 0);
  };
  std::stable_sort(kept.begin(), kept.end(), [&](const ledger::VedRow& a, const ledger::VedRow& b) { return key(a) < key(b); });
  return kept;
}

// False means that the lock was refused or a write failed, not that nothing changed: `ved00` is
// written first and may already be new when `ved00p` fails. Without counterparties `ved00p` is
// left as it was.
bool writeBalances(const QString& ispolFolder, const std::vector<ledger::VedRow>& rows, bool counterparties) {
  const QDir dir(ispolFolder);
  QDir().mkpath(ispolFolder);
  const QString ved00 = dir.filePath(QStringLiteral("ved00.dbf")), ved00p = dir.filePath(QStringLiteral("ved00p.dbf"));
  std::unique_ptr<ledger::VedLock> lock;
  // A lock this program already holds is not requested a second time. One taken here lives until
  // the function returns and so covers both writes.
  if (!ledger::VedLock::heldHere(ved00)) {
    lock = std::make_unique<ledger::VedLock>(ved00);
    if (!lock->owns()) return false;
  }
  try {
    ledger::writeVed(ved00, rows);
    if (counterparties) ledger::writeVed(ved00p, rows);
  } catch (const Error&) {
    return false;
  }
  return true;
}

namespace {

// `vo` of an account: the section of the chart's account of the second character "2" or "3"
// whose "1" + characters 2 to 6 + "000" is the account's first nine characters.
std::function<QString(const QString&)> sectionsOfChart() {
  std::map<QString, QString> byKey;
  // Without the chart of accounts the map stays empty and each account gets an empty section.
  const QString path = databaseTable(QStringLiteral("pbch.dbf"));
  if (QFileInfo::exists(path))
    for (const Row& r : readRows(path)) {
      const QString bch = text(r, "bch"), rasdel = text(r, "rasdel").trimmed();
      if (rasdel.isEmpty() || (bch.mid(1, 1) != QStringLiteral("2") && bch.mid(1, 1) != QStringLiteral("3"))) continue;
      // "120521" in `bch` gives the key "120521000". When several chart rows give the same key,
      // the first one's section is kept.
      byKey.emplace(QStringLiteral("1") + bch.mid(1, 5) + QStringLiteral("000"), rasdel);
    }
  // The map is captured by value, since the returned function is used after this one has ended.
  return [byKey](const QString& account) {
    const auto it = byKey.find(account.left(9));
    return it == byKey.end() ? QString() : it->second;
  };
}

// The land lease accruals shown under the statement's shared title, which comes back after.
std::vector<Row> showLand(std::vector<Row> rows, const Decimal& total) {
  // Without a program window nothing can be shown, so the accruals go on unchanged.
  if (!ui::programWindow()) return rows;
  // The browse takes these values from shared state, so the caller's are saved here and put back
  // once it is closed.
  const QString zag = shell::zag.get(), rbasa = shell::rbasa.get(), mgrbrw = shell::mgrbrw.get();
  shell::zag = QStringLiteral("Остатки по арендной плате за землю на 01.01.%1 г").arg(kStartYear);
  shell::rbasa = QStringLiteral("q44");
  shell::mgrbrw = QStringLiteral("u111");
  std::vector<Row> listed = rows;
  // This row exists only for display. It is known again by the text in `org` when the table is
  // read back, so that text and the filter at the end must stay the same.
  Row totalRow{{QStringLiteral("org"), QStringLiteral("ИТОГО")}, {QStringLiteral("sumkor"), total}};
  Decimal imported;
  for (const Row& r : rows) imported += number(r, "sumst");
  totalRow[QStringLiteral("sumst")] = imported;
  listed.push_back(totalRow);
  const QString path = stationTable(QStringLiteral("q44.dbf"));
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("u111");
  spec.title = QStringLiteral("Всего по документу ") + total.toString(2).rightJustified(20, QLatin1Char(' '));
  spec.columns = writeList(path, std::move(listed),
                           {{"org", 'C', "Наименование", 50},
                            {"nd0", 'C', "№ дог"},
                            {"dd0", 'D', "Дата дог"},
                            {"gstavka", 'N', "Год.ставка"},
                            {"dat1", 'D', "Дата окончания"},
                            {"dat2", 'D', "Дата расторжения"},
                            {"sumst", 'N', "Входящий ост"},
                            {"sumkor", 'N', "Сумма"}});
  // The user may change the rows here. They are read again from the table afterwards, so the
  // edited sums are the ones that reach the statement.
  showEditable(path, spec);
  shell::zag = zag;
  shell::rbasa = rbasa;
  shell::mgrbrw = mgrbrw;
  std::vector<Row> back;
  for (Row& r : readRows(path))
    if (!text(r, "org").contains(QStringLiteral("ИТОГО"))) back.push_back(std::move(r));
  return back;
}

// `q14` given the rows `rows` in place, in one write under its file lock: the statement browse
// has it open, so its rows are written over one for one, those left over marked deleted and
// the further ones appended; the browse then reads its table anew.
void replaceStatementRows(const QString& q14Path, const std::vector<ledger::VedRow>& rows) {
  // A missing table is first made empty with the statement's layout, so the code below always has
  // one to open.
  if (!QFileInfo::exists(q14Path)) replaceWhole(q14Path, aside(q14Path), ledger::vedWorkLayout(), [](DbfTable&) {});
  auto t = DbfTable::open(q14Path, OpenMode::Shared);
  writeUnderFileLock(*t, [&] {
    // Record numbers are collected inside the lock, so another workstation cannot add or delete
    // rows between this scan and the writes that rely on it.
    std::vector<uint32_t> old;
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted()) old.push_back(r.recno());
      return true;
    });
    const DbfRecord blank = t->blank();
    std::vector<DbfRecord> over, added;
    for (size_t k = 0; k < rows.size(); ++k) {
      const ledger::VedRow& v = rows[k];
      DbfRecord r = blank;
      if (k < old.size()) {
        r = t->read(old[k]);
        // The old record is read to keep its place in the table, then each field is blanked, so
        // nothing of the former row remains in fields not set below.
        for (int f = 0; f < t->fieldCount(); ++f) r.set(f, blank.get(f));
      }
      const auto put = [&](const char* name, const Value& value) {
        // A field the table does not have is passed over, and text is cut to the width of its
        // column.
        const int at = t->fieldIndex(QString::fromLatin1(name));
        if (at >= 0) r.set(at, t->field(at).type == 'C' ? Value(value.text().left(t->field(at).width)) : value);
      };
      put("vo", v.vo);
      put("ndnk", v.ndnk);
      put("ved", v.ved);
      put("bk", v.bk);
      put("dkd", v.dkd);
      put("kim", v.kim);
      put("nrs", v.nrs);
      put("nomb", v.nomb);
      put("ost0", v.ost0);
      put("korg", v.korg);
      put("ndog", v.ndog);
      put("ddog", v.ddog);
      put("pri", v.pri);
      put("dv", v.dv);
      put("fff", v.fff);
      put("pr2", v.pr2);
      put("pr6", v.pr6);
      put("pol1", v.pol1);
      put("pol2", v.pol2);
      (k < old.size() ? over : added).push_back(std::move(r));
    }
    if (!over.empty()) t->write(over);
    // With 5 old rows and 3 new ones, three are written over and two marked deleted; with 3 old
    // and 5 new, this loop does nothing and two are appended.
    for (size_t k = rows.size(); k < old.size(); ++k) t->setDeleted(old[k], true);
    if (!added.empty()) t->append(added);
  });
  if (shell::Browse* b = shell::browseNamed(QStringLiteral("kgf2"))) b->model().reload();
}

}  // namespace

void balanceStep(RunContext& c) { addOpeningBalances(c.q11, c.run); }

// The order matters: accrue, let the user correct land rows, group them into statement rows,
// settle what happens to older balances, then write `q14` and last the shared statement.
void addOpeningBalances(const QString& q11Path, const RunValues& run) {
  const BalanceKind kind = balanceKindOf(run.vid, shell::vvvkrn.get());
  const QString q23 = stationTable(QStringLiteral("q23.dbf"));
  // The contract list must have been made earlier in the run. Without `q23` no land row finds a
  // contract, and the accruals come out empty.
  const std::vector<Row> contracts = kind == BalanceKind::Land && QFileInfo::exists(q23) ? readRows(q23) : std::vector<Row>{};
  Decimal total;
  std::vector<Row> accrued = balanceAccruals(kind, readRows(q11Path), contracts, total);
  if (kind == BalanceKind::Land) {
    accrued = showLand(std::move(accrued), total);
    // Summed anew from the rows that came back, because the user may have changed them; the
    // earlier total would no longer agree with what is written.
    total = Decimal::fromInt(0, 2);
    for (const Row& r : accrued) total += number(r, "sumkor");
  }
  std::vector<ledger::VedRow> added =
      balanceRows(accrued, run, {sectionsOfChart(), shell::f_ndnk.get(), shell::ff_rasdd.get()});

  const QString q14Path = stationTable(QStringLiteral("q14.dbf"));
  std::vector<ledger::VedRow> q14 = ledger::readVed(q14Path);
  const QString what = run.chet + QStringLiteral(" по коду БК ") + run.kodbk + QLatin1Char(' ') + run.dkd;
  // Answering no keeps the old rows, and the new balances are then added beside them as separate
  // rows.
  if (holdsBalancesOf(q14, run) &&
      ui::interaction().confirm(QStringLiteral("В ведомости обнаружены данные по счету ") + what +
                                    QStringLiteral(". Удалить данные по этому счету?"),
                                QStringLiteral("Внимание!"), false))
    q14 = withoutBalancesOf(q14, run);
  const bool plain = ui::interaction().confirm(QStringLiteral("Записать ведомость без учета контрагентов?"), QString(), false);
  // Only the new rows are condensed; those already in `q14` keep their counterparties.
  if (plain) added = withoutCounterparties(added);
  const std::vector<ledger::VedRow> merged = mergedStatement(q14, added);
  // Written before the shared tables, so the result is not lost when `ved00` is held by someone
  // else.
  replaceStatementRows(q14Path, merged);
  const QString ispol = databaseTable(QStringLiteral("ispol"));
  if (!writeBalances(ispol, merged, !plain)) {
    // q14 keeps the rows: the statement browse writes them at its own close.
    ui::interaction().message(QStringLiteral("Не удалось записать ведомость ") +
                                  paths::shown(QDir(ispol).filePath(QStringLiteral("ved00.dbf"))) +
                                  QStringLiteral(": файл занят другим пользователем."),
                              QStringLiteral("Внимание!"));
    return;
  }
  ui::interaction().message(QStringLiteral("Добавлены остатки по счету ") + what + QStringLiteral(" на сумму ") +
                            total.toString(2).rightJustified(22, QLatin1Char(' ')));
}

}  // namespace orve::import::lease
