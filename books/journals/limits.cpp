/*
 * Sums the `td01` postings of one account by counterparty account, bank and budget code into
 * `q32.dbf`, and lists one organisation's postings in `q25.dbf`. `journalOfLimits` hands `run` the
 * hooks: `computeLimits` builds the journal, and `cardOfLimits` opens a card filled by
 * `computeCard`. Both take their postings from `limitPostings`, so one filter decides what counts
 * in either. The journal's account and check box choices reach the card through `run.options`, not
 * through the page. The card also sets the shared `rnd`, `shell::zagxl` and `zag000`.
 */
#include "books/journals/limits.h"

#include <map>
#include <tuple>

#include "books/journals/card.h"
#include "books/journals/chosen.h"
#include "books/journals/frame.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "books/ledger/selpanel.h"
#include "platform/ui/interaction.h"
#include "refdata/widths.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

const QString kRoubles = QStringLiteral("(В руб.)");
const QString kPicture = QStringLiteral("999 999 999 999.99");

QString firstChosen() { return mychet.get().split(QStringLiteral(", ")).value(0).trimmed(); }

bool checked(const char* name) {
  JournalsPage* p = currentPage();
  QCheckBox* c = p ? p->check(QString::fromLatin1(name)) : nullptr;
  return c && c->isChecked();
}

// The name of the chosen account's group in the chart: `bch` "0", characters 2 to 4, "0",
// character 6, "000".
QString accountName(const QString& account) {
  // Character 5 of the account gives way to "0", so accounts that differ only there share a name:
  // "150113000" gives "0" + "501" + "0" + "3" + "000" = "050103000".
  const QString key = QStringLiteral("0") + account.mid(1, 3) + QStringLiteral("0") + account.mid(5, 1) +
                      QStringLiteral("000");
  // Stays empty when the table is missing or no row matches. Returning false from the callback
  // ends the scan, so the first match wins.
  QString name;
  if (auto t = openData(QStringLiteral("pbch.dbf"))) {
    Fields f{*t};
    const int bch = f("bch"), im = f("im");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || noBlanks(text(r, bch)) != key) return true;
      name = text(r, im);
      return false;
    });
  }
  return name;
}

// The budget code of a posting's debit side as the journal of limits and its card group it.
struct Code {
  QString rk, rasdr, cst, cstv, pvid, st;
  // The member order here is also the row order of the codes in `q32.dbf`, because the maps of
  // `computeLimits` sort by it.
  auto tie() const { return std::tie(rk, rasdr, cst, cstv, pvid, st); }
  bool operator<(const Code& o) const { return tie() < o.tie(); }
};

struct Posting {
  QDate dv;
  QString nd, nk, nrs, nomb, pri;
  Code code;
  Decimal sumst;
};

// The period's postings whose debit account holds characters 2 to 6 of `account`, on
// counterparties `bsporg1` knows outside the justice group; `admin` and `subKind` keep `rk` and
// `pvid` (else "000" and `noSubKind`).
std::vector<Posting> limitPostings(const Period& period, const QString& account, bool admin, bool subKind,
                                   const QString& noSubKind, const Organisations& orgs) {
  std::vector<Posting> out;
  const QString part = account.mid(1, 5);
  // Every string contains the empty one, so without this return an account of fewer than two
  // characters would take in all postings of the period.
  if (part.isEmpty()) return out;
  auto t = openData(QStringLiteral("td01.dbf"));
  if (!t) return out;
  Fields f{*t};
  const int dv = f("dv"), nd = f("nd"), nk = f("nk"), sumst = f("sumst"), nrs = f("nrs"), nomb = f("nomb"),
            pri = f("pri"), rk = f("rk"), rasdr = f("rasdr"), cst = f("cst"), cstv = f("cstv"), pvid = f("pvid"),
            st = f("st");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QDate d = r.date(dv);
    if (!period.in(d) || !text(r, nd).contains(part)) return true;
    const Organisation* o = organisationOf(orgs, text(r, nrs), text(r, nomb));
    // Both callers look the organisation up again and use the result without a null test, so a
    // posting that has none must not leave this function.
    if (!o || o->justice) return true;
    Posting p;
    p.dv = d;
    p.nd = text(r, nd).trimmed();
    p.nk = text(r, nk).trimmed();
    p.nrs = text(r, nrs).trimmed();
    p.nomb = text(r, nomb).trimmed();
    // Left untrimmed, unlike its neighbours, because `leftOutOfMonth` looks at the very first
    // character. The card trims the note when it writes it.
    p.pri = text(r, pri);
    // A constant in place of `rk` or `pvid` makes postings that differ only there compare equal,
    // so the journal adds them up in one row instead of splitting them.
    p.code = {admin ? text(r, rk).trimmed() : QStringLiteral("000"), text(r, rasdr).trimmed(), text(r, cst).trimmed(),
              text(r, cstv).trimmed(), subKind ? text(r, pvid).trimmed() : noSubKind, text(r, st).trimmed()};
    p.sumst = number(r, sumst);
    out.push_back(std::move(p));
    return true;
  });
  return out;
}

std::vector<DbfField> codeFields() {
  namespace w = refdata::width;
  // These names must stay the same as those in `setCode` and `codeColumns`, which reach the fields
  // by name. Both work tables take their code fields from here.
  return {DbfField::C(QStringLiteral("rk"), w::rk),     DbfField::C(QStringLiteral("rasdr"), w::rasdr),
          DbfField::C(QStringLiteral("cst"), w::cst),   DbfField::C(QStringLiteral("cstv"), w::cstv),
          DbfField::C(QStringLiteral("pvid"), w::pvid), DbfField::C(QStringLiteral("st"), w::st)};
}

void setCode(DbfRecord& r, const Code& c) {
  r.set(QStringLiteral("rk"), c.rk);
  r.set(QStringLiteral("rasdr"), c.rasdr);
  r.set(QStringLiteral("cst"), c.cst);
  r.set(QStringLiteral("cstv"), c.cstv);
  r.set(QStringLiteral("pvid"), c.pvid);
  r.set(QStringLiteral("st"), c.st);
}

std::vector<ui::BrowseColumn> codeColumns() {
  return {{QStringLiteral("rk"), QStringLiteral("Вед")},   {QStringLiteral("rasdr"), QStringLiteral("РП")},
          {QStringLiteral("cst"), QStringLiteral("ЦСР")},  {QStringLiteral("cstv"), QStringLiteral("ВР")},
          {QStringLiteral("pvid"), QStringLiteral("ПВР")}, {QStringLiteral("st"), QStringLiteral("КОСГУ")}};
}

void computeLimits(JournalRun& run) {
  const QString account = firstChosen();
  const QString kName = accountName(account);
  const bool admin = checked("Check4"), subKind = checked("Check5"), byCodes = checked("Check3");
  const Organisations orgs = organisations();
  const std::vector<Posting> postings =
      limitPostings(run.period, account, admin, subKind, QStringLiteral("     "), orgs);
  const int month = kdr.get().month();

  struct Sums {
    Decimal sumst, summe;
    QString korg;
  };
  // Account, bank, then the organisation's totals (false) before its codes (true).
  using Key = std::tuple<QString, QString, bool, Code>;
  std::map<Key, Sums> rows;
  std::map<Code, Sums> byCode;
  Sums all;
  for (const Posting& p : postings) {
    // A posting of the period outside the month of `kdr`, or with a note that `leftOutOfMonth`
    // picks out, adds zero to the month column but still counts in `sumst`.
    const Decimal inMonth = p.dv.month() == month && !leftOutOfMonth(p.pri) ? p.sumst : Decimal();
    const Organisation* o = organisationOf(orgs, p.nrs, p.nomb);
    // Both references stay valid while further keys are inserted, which `std::map` guarantees. A
    // container that moves its elements would break the loop below.
    Sums& detail = rows[{p.nrs, p.nomb, true, p.code}];
    Sums& organisation = rows[{p.nrs, p.nomb, false, Code{}}];
    detail.korg = organisation.korg = o->korg;
    // Each posting goes into four sums at once. With `kdr` in March, 100.00 of March on one code
    // and 50.00 of February on another give details 100.00/100.00 and 50.00/0.00, and
    // 150.00/100.00 for both the organisation and the grand total.
    for (Sums* s : {&detail, &organisation, &byCode[p.code], &all}) {
      s->sumst += p.sumst;
      s->summe += inMonth;
    }
  }

  std::vector<DbfField> fields{DbfField::C(QStringLiteral("nrs"), refdata::width::nrs),
                               DbfField::C(QStringLiteral("nomb"), refdata::width::nomb)};
  for (const DbfField& f : codeFields()) fields.push_back(f);
  fields.push_back(DbfField::N(QStringLiteral("sumst"), 18, 2));
  fields.push_back(DbfField::N(QStringLiteral("summe"), 18, 2));
  fields.push_back(DbfField::C(QStringLiteral("korg"), refdata::width::korg));
  auto out = createWork(QStringLiteral("q32.dbf"), fields);
  auto put = [&](const QString& nrs, const QString& nomb, const Code& c, const Sums& s) {
    DbfRecord r = out->blank();
    r.set(QStringLiteral("nrs"), nrs);
    r.set(QStringLiteral("nomb"), nomb);
    setCode(r, c);
    r.set(QStringLiteral("sumst"), s.sumst);
    r.set(QStringLiteral("summe"), s.summe);
    r.set(QStringLiteral("korg"), s.korg);
    out->append(r);
  };
  // A row without a section is a totals row of its organisation.
  for (const auto& [k, s] : rows) {
    // The organisation's sums were stored under an empty `Code`, so their account gives way to
    // "ИТОГО" while the bank stays. As false sorts before true, this row stands above the details
    // it sums up.
    const Code& c = std::get<3>(k);
    put(c.rasdr.isEmpty() ? QStringLiteral("ИТОГО") : std::get<0>(k), std::get<1>(k), c, s);
  }
  // Written even when no posting was found, then with zero sums. The rows by code come after it
  // and carry neither account nor short name, since `korg` is set only for the organisation's own
  // sums.
  put(QStringLiteral("ВСЕГО"), QString(), Code{}, all);
  if (byCodes)
    for (const auto& [c, s] : byCode) put(QString(), QString(), c, s);
  out.reset();

  run.zag = kName.trimmed();
  run.unit = kRoubles;
  // `computeCard` reads these four back by name, so the card groups and titles its postings as the
  // journal did, even if the check boxes have changed since. The flags are the texts "1" and "0",
  // and the card tests for exactly "1".
  run.options = {{QStringLiteral("mychet"), mychet.get()},
                 {QStringLiteral("k_name"), kName},
                 {QStringLiteral("vadmk"), admin ? QStringLiteral("1") : QStringLiteral("0")},
                 {QStringLiteral("vpvr"), subKind ? QStringLiteral("1") : QStringLiteral("0")}};
  run.columns = {{QStringLiteral("korg"), QStringLiteral("Наименование орг.")}};
  for (const ui::BrowseColumn& c : codeColumns()) run.columns.push_back(c);
  run.columns.push_back({QStringLiteral("sumst"), QStringLiteral("Сумма"), kPicture});
  run.columns.push_back({QStringLiteral("summe"), QStringLiteral("в т.ч. за месяц"), kPicture});
  run.columns.push_back({QStringLiteral("nrs"), QStringLiteral("Расчетный счет")});
  run.columns.push_back({QStringLiteral("nomb"), QStringLiteral("№ б.")});
}

// The card: every posting of the row's organisation (by short name) on the chosen account.
bool computeCard(const CardContext& ctx, CardRun& run) {
  const JournalContext& j = *ctx.journal;
  const QString account = j.option(QStringLiteral("mychet")).split(QStringLiteral(", ")).value(0).trimmed();
  const QString korg = ctx.text(QStringLiteral("korg"));
  const bool admin = j.option(QStringLiteral("vadmk")) == QStringLiteral("1");
  const bool subKind = j.option(QStringLiteral("vpvr")) == QStringLiteral("1");
  const Organisations orgs = organisations();
  const int month = kdr.get().month();

  std::vector<DbfField> fields{DbfField::D(QStringLiteral("dv"))};
  for (const DbfField& f : codeFields()) fields.push_back(f);
  fields.push_back(DbfField::N(QStringLiteral("sumst"), 18, 2));
  fields.push_back(DbfField::N(QStringLiteral("summe"), 18, 2));
  for (const char* n : {"nd", "nk"}) fields.push_back(DbfField::C(QString::fromLatin1(n), refdata::width::account));
  fields.push_back(DbfField::C(QStringLiteral("pri"), 210));
  fields.push_back(DbfField::C(QStringLiteral("lich"), refdata::width::nrs));
  fields.push_back(DbfField::C(QStringLiteral("org"), refdata::width::org));
  fields.push_back(DbfField::C(QStringLiteral("korg"), refdata::width::korg));
  // Holds only the label of the total row, and the postings get ten blanks. The counterparty's
  // account goes into `lich` instead.
  fields.push_back(DbfField::C(QStringLiteral("nrs"), 10));
  auto out = createWork(QStringLiteral("q25.dbf"), fields);
  Decimal sumst, summe;
  const Organisation* one = nullptr;
  for (const Posting& p : limitPostings(j.period, account, admin, subKind, QStringLiteral(" "), orgs)) {
    const Organisation* o = organisationOf(orgs, p.nrs, p.nomb);
    // Matching is by short name, not by account: an organisation with two accounts has separate
    // rows in the journal, but its card lists the postings of both.
    if (o->korg != korg) continue;
    one = o;
    // Notes that `leftOutOfMonth` picks out are counted here, unlike in the journal. For 100.00
    // and 40.00 in the month, the second with such a note, the journal's month column shows 100.00
    // and the card's 140.00.
    const Decimal inMonth = p.dv.month() == month ? p.sumst : Decimal();
    sumst += p.sumst;
    summe += inMonth;
    DbfRecord r = out->blank();
    r.set(QStringLiteral("dv"), p.dv);
    setCode(r, p.code);
    r.set(QStringLiteral("sumst"), p.sumst);
    r.set(QStringLiteral("summe"), inMonth);
    r.set(QStringLiteral("nd"), p.nd);
    r.set(QStringLiteral("nk"), p.nk);
    r.set(QStringLiteral("pri"), p.pri.trimmed());
    r.set(QStringLiteral("lich"), o->nrs);
    r.set(QStringLiteral("org"), o->org);
    r.set(QStringLiteral("korg"), o->korg);
    r.set(QStringLiteral("nrs"), QString(10, QLatin1Char(' ')));
    out->append(r);
  }
  // The total row is appended last, whatever was found. Its account and names come from the last
  // matching posting and stay unset when there was none.
  DbfRecord r = out->blank();
  r.set(QStringLiteral("nrs"), QStringLiteral("ИТОГО"));
  r.set(QStringLiteral("sumst"), sumst);
  r.set(QStringLiteral("summe"), summe);
  if (one) {
    r.set(QStringLiteral("lich"), one->nrs);
    r.set(QStringLiteral("org"), one->org);
    r.set(QStringLiteral("korg"), one->korg);
  }
  out->append(r);
  out.reset();

  const CardKind kind = cardKind(account);
  // The title, the kind words and `rnd` are global state that outlives this call. `cardOfLimits`
  // supplies the function that empties `zagxl` and `rnd` again.
  shell::zagxl = kind.title;
  VarStore::global().set(QStringLiteral("zag000"), kind.words);
  rnd = account.left(6);
  run.basa = QStringLiteral("q25.dbf");
  run.rbasa = QStringLiteral("zhlbo1.frx");
  run.title = korg + QStringLiteral(". ") + j.option(QStringLiteral("k_name")).trimmed() + j.zag1 + j.unit;
  run.columns = {{QStringLiteral("dv"), QStringLiteral("Дата")}};
  for (const ui::BrowseColumn& c : codeColumns()) run.columns.push_back(c);
  run.columns.push_back({QStringLiteral("sumst"), QStringLiteral("Сумма"), kPicture});
  run.columns.push_back({QStringLiteral("summe"), QStringLiteral("в т.ч. за месяц"), kPicture});
  run.columns.push_back({QStringLiteral("nd"), QStringLiteral("Дебет")});
  run.columns.push_back({QStringLiteral("nk"), QStringLiteral("Кредит")});
  run.columns.push_back({QStringLiteral("pri"), QStringLiteral("Примечания")});
  return true;
}

}  // namespace

CardKind cardKind(const QString& account) {
  // The account is compared in its stored form without blanks: "150313" holds "1503" and gives
  // appropriations, "150113" does not and gives limits. `command2Caption` tests the list's text,
  // which has a blank after the first digit.
  if (account.left(6).contains(QStringLiteral("1503")))
    return {QStringLiteral("Карточка учёта ассигнований "), QStringLiteral("Ассигнования")};
  return {QStringLiteral("Карточка учёта лимитов бюджетных обязательств "), QStringLiteral("Лимиты бюджетных обязательств")};
}

// U+041E is the Cyrillic capital letter; the Latin "O", the digit zero and the small "о" do not
// match. An empty note gives false, so its posting counts in the month.
bool leftOutOfMonth(const QString& pri) { return pri.startsWith(QChar(0x041E)); }

bool journalOfLimits() {
  Journal j;
  j.mgrbrw = QStringLiteral("zhlbo");
  j.basa = QStringLiteral("q32.dbf");
  j.rbasa = QStringLiteral("zhlbo.frx");
  // These two labels must equal the words that `computeLimits` writes into `nrs` of its total
  // rows.
  j.itt = QStringLiteral("ИТОГО");
  j.itt1 = QStringLiteral("ВСЕГО");
  j.periodChoice = true;
  j.check = chosenAccountsGiven;
  j.compute = computeLimits;
  j.card = cardOfLimits;
  return run(j);
}

void cardOfLimits() {
  // Built once, at the first call, and shared by later ones, so it must hold nothing that depends
  // on the row. The row's values come through `CardContext`.
  static const Card card{QString(), true, computeCard, [] {
                           rnd = QString();
                           shell::zagxl = QString();
                         }};
  openCard(card);
}

void command2Caption(JournalsPage& p) {
  QTreeWidgetItem* it = p.list1 ? p.list1->currentItem() : nullptr;
  QPushButton* c2 = p.button(QStringLiteral("Command2"));
  // A tree can be left without a current row, for instance when it is cleared, and the caption
  // then stays as it was.
  if (!it || !c2) return;
  const QString a = it->text(0);
  if (a.startsWith(QStringLiteral("1 501")))
    c2->setText(QStringLiteral("Журнал учета лимитов бюдж.обязательств"));
  else if (a.startsWith(QStringLiteral("1 503")))
    c2->setText(QStringLiteral("Журнал учета ассигнований"));
}

void wireLimits(JournalsPage& p) {
  if (!p.list1) return;
  // With the list as context object, Qt drops the connection when the list is destroyed. The
  // lambda holds the page by reference, so the page must live at least as long as the list.
  QObject::connect(p.list1, &QTreeWidget::currentItemChanged, p.list1, [&p] { command2Caption(p); });
}

void registerLimits() {
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("journal.Command2.right"), [](const shell::CommandArgs&) { journalOfLimits(); });
  c.add(QStringLiteral("journal.Command4"), [](const shell::CommandArgs&) { journalOfChosenAccounts(); });
}

}  // namespace orve::books::journals
