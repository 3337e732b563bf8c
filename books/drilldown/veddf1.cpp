/*
 * Lists the disposals of one target code, or of all of them, over a report that has offered the
 * card. `arm` keeps the report's period, path and options in one static `Report` and binds F1 to
 * the registered command. That command runs `open`, whose callback reads the static back, has
 * `compute` scan the postings into a sorted sheet, writes the sheet to `q21` and names that table
 * for the browse. Arming must therefore come before opening: with nothing armed the path is empty
 * and the card holds only a zero total row.
 */
#include "books/drilldown/veddf1.h"

#include <QFile>
#include <algorithm>
#include <tuple>

#include "books/journals/card.h"
#include "books/journals/postings.h"
#include "platform/core/codepage.h"
#include "refdata/widths.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::books::drilldown::veddf1 {

namespace {

// The toolbar button that `arm` shows and the opened card hides, so both must use the same name.
const QString kChoice = QStringLiteral("bcctrlwbutton1");

// The report that armed the card last.
Report& armed() {
  // One instance serves the whole program, so each `arm` replaces what the previous report left.
  static Report r;
  return r;
}

// Positions count from 1: `at("12345", 2, 3)` gives "234".
QString at(const QString& s, int from, int n) { return s.mid(from - 1, n); }

// The fields of one side of a posting: debit (`st`, `rasdr`, `rk`, ...) or credit (`st1`, ...).
struct Side {
  // Column numbers in `td01`. The two sides are filled by position in `compute`, so the order here
  // must stay that of the initialisers there.
  int rk, rasdr, cst, cstv, pvid, st;
};

}  // namespace

// One posting can give two lines, one for each side that has expense codes. The total row is
// present even when nothing was found.
Sheet compute(const Report& r, const QString& dopkod) {
  Sheet s;
  const QString code = dopkod.trimmed();
  const QString fmt = QStringLiteral("dd/MM/yyyy");
  s.title = (code.isEmpty() ? QStringLiteral("Карточка выбытий по кодам цели ")
                            : QStringLiteral("Карточка выбытий по коду цели ") + code) +
            QStringLiteral(" за период с ") + r.from.toString(fmt) + QStringLiteral(" по ") + r.to.toString(fmt) +
            QStringLiteral(" . ");
  std::vector<Line> body;
  // Without a path or a file the body stays empty and the card still opens, with a total of zero.
  if (!r.td01.isEmpty() && QFile::exists(r.td01)) {
    auto td = DbfTable::open(r.td01, OpenMode::Shared);
    const journals::Fields f{*td};
    const int dv = f("dv"), nk = f("nk"), sumst = f("sumst"), nrs = f("nrs"), nomb = f("nomb"), chet = f("chet"),
              nbank = f("nbank"), nd0 = f("nd0"), dd0 = f("dd0"), code_ = f("dopkod");
    const Side debit{f("rk"), f("rasdr"), f("cst"), f("cstv"), f("pvid"), f("st")};
    const Side credit{f("rk1"), f("rasdr1"), f("cst1"), f("cstv1"), f("pvid1"), f("st1")};
    const journals::Organisations orgs = journals::organisations();
    const bool kar = shell::vvvkar.get() == 1;
    // Positions 2 to 9 of this account are compared with those of `nk`. Blanks are taken out of
    // both, since one blank would shift the positions.
    const QString akk = journals::noBlanks(shell::chet_akk.get());
    const Decimal sign = kar ? Decimal::fromInt(-1) : Decimal::fromInt(1);
    td->scan([&](const DbfRecord& p) {
      if (p.deleted()) return true;
      const QDate d = dv < 0 ? QDate() : p.date(dv);
      // Both ends of the period are included, and an invalid bound leaves its end open. A posting
      // without a valid date is skipped in either case.
      if (!d.isValid() || (r.from.isValid() && d < r.from) || (r.to.isValid() && d > r.to)) return true;
      const QString target = journals::text(p, code_).trimmed();
      // An empty `code` widens the card to every target code, but postings that have none stay
      // out.
      if (target.isEmpty() || (!code.isEmpty() && target != code)) return true;
      const QString account = journals::text(p, nrs), bank = journals::text(p, nomb);
      const journals::Organisation* org = journals::organisationOf(orgs, account, bank);
      // Only postings whose account and bank lead to a known organisation count, and those of an
      // organisation marked `justice` are left out.
      if (!org || org->justice) return true;
      const QString ch = journals::text(p, chet).trimmed(), nb = journals::text(p, nbank).trimmed();
      // Disposals by cash expenses: only payments out of the accumulation account to another one.
      if (kar && !((ch != account.trimmed() || nb != bank.trimmed()) &&
                   at(journals::noBlanks(journals::text(p, nk)), 2, 8) == at(akk, 2, 8)))
        return true;
      const Decimal sum = journals::number(p, sumst);
      // The debit side counts with plus and the credit side with minus, so a posting with codes on
      // both sides gives two lines that cancel in the total.
      for (const auto& [side, sideSign] : {std::pair{debit, 1}, std::pair{credit, -1}}) {
        const QString st = journals::text(p, side.st).trimmed(), rasdr = journals::text(p, side.rasdr).trimmed();
        // A side needs both its article and its section to count as an expense.
        if (st.isEmpty() || rasdr.isEmpty()) continue;
        Line l;
        l.dv = d;
        // The leading blank takes one more character, which is why `write` makes `korg` one wider
        // than the reference width.
        l.korg = QLatin1Char(' ') + org->korg.trimmed();
        l.rk = r.kodadm ? journals::text(p, side.rk).trimmed() : QString();
        l.rasdr = rasdr;
        l.cst = journals::text(p, side.cst).trimmed();
        l.cstv = journals::text(p, side.cstv).trimmed();
        l.pvid = journals::text(p, side.pvid).trimmed();
        l.st = st;
        l.dopkod = target;
        l.nd0 = journals::text(p, nd0).trimmed();
        l.dd0 = dd0 < 0 ? QDate() : p.date(dd0);
        l.nbank = nb;
        l.chet = ch;
        // In the cash mode `sign` is -1 and turns both sides round: a sum of 500 gives -500 on the
        // debit side and 500 on the credit side.
        l.kas = sideSign > 0 ? sum * sign : -sum * sign;
        body.push_back(l);
      }
      return true;
    });
  }
  // Date first, then the texts by their cp1251 bytes. This is not Unicode order: "ё" comes before
  // "а" in cp1251 but after "я" in Unicode.
  const auto key = [](const Line& l) {
    return std::make_tuple(l.dv, toCp1251(l.korg), toCp1251(l.rk), toCp1251(l.rasdr), toCp1251(l.cst), toCp1251(l.cstv),
                           toCp1251(l.pvid), toCp1251(l.st), toCp1251(l.dopkod), toCp1251(l.nd0), l.dd0,
                           toCp1251(l.nbank), toCp1251(l.chet));
  };
  // `kas` is not in the key, so lines that differ only in amount keep the order of the table.
  std::stable_sort(body.begin(), body.end(), [&](const Line& a, const Line& b) { return key(a) < key(b); });
  // Summed before `body` is moved away, and appended after the sort so that the row stays last.
  Line total;
  total.rasdr = QStringLiteral("ИТОГО");
  for (const Line& l : body) total.kas += l.kas;
  s.lines = std::move(body);
  s.lines.push_back(total);
  return s;
}

void write(const Sheet& s) {
  namespace w = refdata::width;
  const auto C = [](const char* n, int width) { return DbfField::C(QString::fromLatin1(n), width); };
  // The names here must match those set in the loop below and those shown by `columns`.
  auto t = journals::createWork(
      QStringLiteral("q21.dbf"),
      {DbfField::D(QStringLiteral("dv")), C("korg", w::korg + 1), C("rk", w::rk), C("rasdr", 5), C("cst", w::cst),
       C("cstv", w::cstv), C("pvid", w::pvid), C("st", w::st), C("dopkod", w::dopkod), C("nd0", 10),
       DbfField::D(QStringLiteral("dd0")), C("nbank", w::nomb), C("chet", w::chet),
       DbfField::N(QStringLiteral("kas"), 18, 2)});
  for (const Line& l : s.lines) {
    DbfRecord r = t->blank();
    // An invalid date is not set, so the total row keeps the blank of a new record.
    if (l.dv.isValid()) r.set(QStringLiteral("dv"), l.dv);
    r.set(QStringLiteral("korg"), l.korg);
    r.set(QStringLiteral("rk"), l.rk);
    r.set(QStringLiteral("rasdr"), l.rasdr);
    r.set(QStringLiteral("cst"), l.cst);
    r.set(QStringLiteral("cstv"), l.cstv);
    r.set(QStringLiteral("pvid"), l.pvid);
    r.set(QStringLiteral("st"), l.st);
    r.set(QStringLiteral("dopkod"), l.dopkod);
    r.set(QStringLiteral("nd0"), l.nd0);
    if (l.dd0.isValid()) r.set(QStringLiteral("dd0"), l.dd0);
    r.set(QStringLiteral("nbank"), l.nbank);
    r.set(QStringLiteral("chet"), l.chet);
    r.set(QStringLiteral("kas"), l.kas);
    t->append(r);
  }
}

// The `rk` column appears under the same flag that makes `compute` fill it. The amount picture has
// two fixed decimals, since the card is in roubles whatever the report's unit.
std::vector<ui::BrowseColumn> columns(const Report& r) {
  std::vector<ui::BrowseColumn> c;
  const auto add = [&](const char* field, const char* header, int width = 0, bool money = false) {
    c.push_back({QString::fromLatin1(field), QString::fromUtf8(header),
                 money ? QStringLiteral("999 999 999 999.99") : QString()});
    c.back().width = width;
  };
  add("dv", "Дата");
  add("korg", "Наименование", 40);
  if (r.kodadm) add("rk", "РБС");
  add("rasdr", "Раздел");
  add("cst", "ЦСт");
  add("cstv", "Вид");
  add("pvid", "Подвид");
  add("st", "Эк.ст.");
  add("dopkod", "Код цели", 10);
  add("kas", "Сумма", 0, true);
  add("nd0", "№ док.", 10);
  add("dd0", "Дата");
  add("nbank", "Банк");
  add("chet", "Бюджетный счет");
  return c;
}

namespace {

void open() {
  journals::Card c;  // no browse name of its own: the report's stays
  c.compute = [](const journals::CardContext& cc, journals::CardRun& run) {
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->hide(kChoice);
    // Read when the card opens and not when the command is registered, so a single command serves
    // whichever report armed last.
    const Report& r = armed();
    // A row with a blank `dopkod` asks for all target codes.
    const Sheet s = compute(r, cc.text(QStringLiteral("dopkod")));
    write(s);
    run.basa = QStringLiteral("q21.dbf");
    run.rbasa = QStringLiteral("veddop1.frx");
    run.title = s.title;
    run.columns = columns(r);
    return true;
  };
  journals::openCard(c);
}

}  // namespace

// The report's data is copied, so the caller's `Report` need not outlive the call. The command is
// registered before F1 is bound, because the key finds the card only by its name.
void arm(ui::BrowseWindow& report, const Report& r) {
  armed() = r;
  registerCard();
  const QKeySequence f1(Qt::Key_F1);
  while (report.keys().isBound(f1)) report.keys().unbind(f1);  // armed again: one binding
  report.keys().bind(f1, [] { shell::Commands::instance().run(QStringLiteral("veddf1")); });
  shell::otkrdoku = QStringLiteral("F1");
  if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->show(kChoice);
}

void registerCard() {
  // The check lets every `arm` call this again without adding the command twice.
  if (!shell::Commands::instance().has(QStringLiteral("veddf1")))
    shell::Commands::instance().add(QStringLiteral("veddf1"), [](const shell::CommandArgs&) { open(); });
}

}  // namespace orve::books::drilldown::veddf1
