/*
 * Builds the journal of corrections in the work table `q20` and describes it to the journal frame.
 * `journalOfCorrections` passes `compute` to `run` as a callback; `compute` scans `td01` once,
 * gathering detail rows for the period and signed balances per group, account key and code. The
 * balances are then summed on three levels, turned into total rows and sorted in among the
 * details. Debit counts as plus and credit as minus until the balances are split into their two
 * columns.
 */
#include "books/journals/corrections.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "books/journals/frame.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "platform/dbf/dbf.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

// Receives the period's title each time `compute` runs.
Var<QString> zagp{"zagp"};

// Compared with characters 2 to 6 of an account, so the first character, the kind of financial
// support, does not matter.
const char* const kGroups[] = {"40118", "40119", "40128", "40129", "30484", "30494", "30486", "30496"};

// The budget code of one side of a posting, put together from the fields its kind (`prd` or `prk`)
// calls for. Credit fields carry the suffix "1" (`rasdd1`), but `rk` serves both sides. The blanks
// at the end keep the result from being empty even when the fields are, and the totals rely on
// this: an empty `chet2` there means "all codes".
QString codeOf(const DbfRecord& r, const DbfTable& t, bool debit) {
  const QString sfx = debit ? QString() : QStringLiteral("1");
  auto get = [&](const char* n) { return text(r, t.fieldIndex(QLatin1String(n) + sfx)).trimmed(); };
  const QString kind = text(r, t.fieldIndex(debit ? QStringLiteral("prd") : QStringLiteral("prk"))).trimmed();
  if (kind == u"1") return get("rasdd") + QString(8, QLatin1Char(' '));
  if (kind == u"3") return get("ist") + QString(7, QLatin1Char(' '));
  return text(r, t.fieldIndex(QStringLiteral("rk"))).trimmed() + get("rasdr") + get("cst") + get("cstv") + get("st") +
         QString(7, QLatin1Char(' '));
}

// The account with its 7th character made "*" when it is "7" or "8".
QString accountKey(const QString& account) {
  // "130484730" and "130484830" both become "130484*30", so increases and decreases share one
  // balance. Shorter accounts pass unchanged.
  QString a = noBlanks(account);
  if (a.size() > 6 && (a[6] == QLatin1Char('7') || a[6] == QLatin1Char('8'))) a[6] = QLatin1Char('*');
  return a;
}

// A line of the journal, either a posting or a total. `ost0` and `ost1` are filled for totals
// only; `sumst` is the amount as stored in a posting but a signed net in a total.
struct Row {
  QString chet, chet1, chet2, nd0, korg, pri, nd, nk, kod, kod1;
  QDate dv, dd0;
  Decimal ost0, sumst, ost1;
  bool total = false;
};

// Opening balance, closing balance and the net movement of the period, all with debit as plus.
struct Balances {
  Decimal ost0, ost1, sum;
};

void compute(JournalRun& run) {
  // After the period words: an empty or early report date becomes today or `rdv`.
  const int year = shell::grgod.get().trimmed().toInt();
  if (!kdr.get().isValid() || kdr.get() < QDate(year, 1, 1))
    kdr = shell::grmes.get().trimmed().toInt() == QDate::currentDate().month() ? QDate::currentDate() : shell::rdv.get();
  const Organisations orgs = organisations();
  std::vector<Row> rows;
  // Balances by group, key and code: + debit sides, − credit sides.
  std::map<std::tuple<QString, QString, QString>, Balances> codes;
  if (auto t = openData(QStringLiteral("td01.dbf"))) {
    Fields f{*t};
    const int dv = f("dv"), nd = f("nd"), nk = f("nk"), sumst = f("sumst"), nrs = f("nrs"), nomb = f("nomb"), nd0 = f("nd0"),
              dd0 = f("dd0"), pri = f("pri");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QDate d = r.date(dv);
      const bool in = run.period.in(d), before = run.period.before(d), upTo = run.period.upToEnd(d);
      if (!in && !before && !upTo) return true;
      const Decimal s = number(r, sumst);
      const QString kd = codeOf(r, *t, true), kk = codeOf(r, *t, false);
      // Each side is tested by itself, so a posting with both accounts in correction groups gives
      // two rows and enters two balances with opposite signs.
      for (bool debit : {true, false}) {
        const QString acc = text(r, debit ? nd : nk);
        QString g;
        if (!correctionGroup(acc, &g)) continue;
        const QString key = accountKey(acc), code = debit ? kd : kk;
        // The entry is created before the date tests, so a code with an opening balance and no
        // movement in the period still gets its totals.
        Balances& b = codes[{g, key, code}];
        // With 100 debit before the period, then 30 debit and 50 credit within it, `ost0` is 100
        // and `sum` is -20; `ost1` is 80 when `upToEnd` takes in all three.
        const Decimal signedSum = debit ? s : -s;
        if (before) b.ost0 += signedSum;
        if (upTo) b.ost1 += signedSum;
        if (!in) continue;
        b.sum += signedSum;
        Row x;
        x.chet = g, x.chet1 = key, x.chet2 = code;
        x.dv = d, x.nd0 = text(r, nd0).trimmed(), x.dd0 = r.date(dd0);
        const Organisation* o = organisationOf(orgs, text(r, nrs), text(r, nomb));
        x.korg = o ? o->korg : QString();
        x.pri = text(r, pri).trimmed();
        x.nd = text(r, nd).trimmed(), x.nk = text(r, nk).trimmed();
        x.kod = kd, x.kod1 = kk;
        // The stored amount without the sign of the side; `signedSum` goes into the balances
        // alone.
        x.sumst = s;
        rows.push_back(x);
      }
      return true;
    });
  }
  // Totals by group, by group and key, by group, key and code.
  std::map<std::tuple<QString, QString, QString>, Balances> totals;
  for (const auto& [k, b] : codes) {
    const auto& [g, key, code] = k;
    // Every code is added to its group, to its group and key, and to itself. Empty strings stand
    // for the parts summed over.
    for (const auto& t : {std::make_tuple(g, QString(), QString()), std::make_tuple(g, key, QString()), k}) {
      Balances& x = totals[t];
      x.ost0 += b.ost0, x.ost1 += b.ost1, x.sum += b.sum;
    }
  }
  for (const auto& [k, b] : totals) {
    Row x;
    x.total = true;
    std::tie(x.chet, x.chet1, x.chet2) = k;
    // The level is recognised by which parts are empty: no key means the group, no code means the
    // key, otherwise the total of one code.
    x.pri = x.chet1.isEmpty() ? QStringLiteral("ИТОГО по счету ")
                              : x.chet2.isEmpty() ? QStringLiteral("ИТОГО по коду счета ") : QStringLiteral("ИТОГО по номеру счета ");
    x.ost0 = b.ost0, x.ost1 = b.ost1, x.sumst = b.sum;
    rows.push_back(x);
  }
  // Empty strings and null dates sort first, so each total stands above the rows it sums up:
  // group, then key, then code, then the postings by date. Rows equal in all these fields keep the
  // order of the scan.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.chet, a.chet1, a.chet2, a.dv, a.nd0, a.dd0, a.korg, a.pri) <
           std::tie(b.chet, b.chet1, b.chet2, b.dv, b.nd0, b.dd0, b.korg, b.pri);
  });
  auto out = createWork(
      QStringLiteral("q20.dbf"),
      {DbfField::C(QStringLiteral("chet"), 5),      DbfField::C(QStringLiteral("chet1"), 17),
       DbfField::C(QStringLiteral("chet2"), 40),    DbfField::D(QStringLiteral("dv")),
       DbfField::C(QStringLiteral("nd0"), 10),      DbfField::D(QStringLiteral("dd0")),
       DbfField::C(QStringLiteral("korg"), 60),     DbfField::C(QStringLiteral("pri"), 210),
       DbfField::C(QStringLiteral("nd"), 17),       DbfField::C(QStringLiteral("nk"), 17),
       DbfField::C(QStringLiteral("kod"), 40),      DbfField::C(QStringLiteral("kod1"), 40),
       DbfField::N(QStringLiteral("ost0d"), 16, 2), DbfField::N(QStringLiteral("ost0k"), 16, 2),
       DbfField::N(QStringLiteral("sumst"), 16, 2), DbfField::N(QStringLiteral("ost1d"), 16, 2),
       DbfField::N(QStringLiteral("ost1k"), 16, 2), DbfField::C(QStringLiteral("chet00"), 80)});
  // Splits a signed balance into two columns, both non-negative: -250 gives 0 in debit and 250 in
  // credit. Zero counts as debit.
  auto split = [](DbfRecord& r, const char* d, const char* k, const Decimal& v) {
    r.set(QString::fromLatin1(d), v.sign() >= 0 ? v : Decimal());
    r.set(QString::fromLatin1(k), v.sign() < 0 ? -v : Decimal());
  };
  for (const Row& x : rows) {
    DbfRecord r = out->blank();
    r.set(QStringLiteral("chet"), x.chet);
    r.set(QStringLiteral("chet1"), x.chet1);
    r.set(QStringLiteral("chet2"), x.chet2);
    r.set(QStringLiteral("dv"), x.dv);
    r.set(QStringLiteral("nd0"), x.nd0);
    r.set(QStringLiteral("dd0"), x.dd0);
    r.set(QStringLiteral("korg"), x.korg);
    r.set(QStringLiteral("pri"), x.pri);
    r.set(QStringLiteral("nd"), x.nd);
    r.set(QStringLiteral("nk"), x.nk);
    r.set(QStringLiteral("kod"), x.kod);
    r.set(QStringLiteral("kod1"), x.kod1);
    r.set(QStringLiteral("sumst"), x.sumst);
    if (x.total) {
      split(r, "ost0d", "ost0k", x.ost0);
      split(r, "ost1d", "ost1k", x.ost1);
    }
    r.set(QStringLiteral("chet00"), x.chet + QLatin1Char(' ') + x.chet1 + QLatin1Char(' ') + x.chet2);
    out->append(r);
  }
  out.reset();
  run.zag = QStringLiteral("Журнал операций по исправлению ошибок прошлых лет ");
  run.title = run.zag + run.period.title;
  zagp = run.period.title;
  // The headings are Cyrillic narrow literals and need `fromUtf8`; the field names are plain Latin
  // and must match the columns of `q20` created above.
  auto c = [](const char* f, const char* h, int w = 0) { return column(f, QString::fromUtf8(h), w); };
  run.columns = {c("dv", "Дата оп."), c("dd0", "Дата док."), c("nd0", "№ док."), c("korg", "Наименование показателя", 28),
                 c("pri", "Содержание операции", 29), c("chet00", "Номер счета", 50),
                 c("ost0d", "Остаток на начало по дебету", 19), c("ost0k", "Остаток на начало по кредиту", 19),
                 c("nd", "Код счета по дебету", 16), c("kod", "Код БК по дебету", 25), c("nk", "Код счета по кредиту", 16),
                 c("kod1", "Код БК по кредиту", 25), c("sumst", "Сумма"), c("ost1d", "Остаток на конец по дебету", 19),
                 c("ost1k", "Остаток на конец по кредиту", 19)};
}

}  // namespace

// Blanks are removed before cutting, so "1 304 84 730" gives "30484". `group` may be null and is
// left untouched when the answer is false; an account too short to hold a group matches none.
bool correctionGroup(const QString& account, QString* group) {
  const QString g = noBlanks(account).mid(1, 5);
  for (const char* k : kGroups)
    if (g == QLatin1String(k)) {
      if (group) *group = g;
      return true;
    }
  return false;
}

bool journalOfCorrections() {
  Journal j;
  j.mgrbrw = QStringLiteral("ff_009");
  // Has to be the name under which `compute` creates the work table.
  j.basa = QStringLiteral("q20.dbf");
  j.rbasa = QStringLiteral("fispot.xlt");
  j.itt = QStringLiteral("ИТОГО");
  j.itt1 = QStringLiteral("ВСЕГО");
  j.periodChoice = true;
  j.compute = compute;
  return run(j);
}

void registerCorrections() {
  shell::Commands::instance().add(QStringLiteral("journal.Command33"),
                                  [](const shell::CommandArgs&) { journalOfCorrections(); });
}

}  // namespace orve::books::journals
