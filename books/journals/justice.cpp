/*
 * Turns the opening balances of `ispol/ved00.dbf` and the postings of `td01.dbf` into a statement
 * of movement, a general ledger and a closing of accounts with carry-over to the next year. A
 * Scope decides which rows count: the chosen organisation or, with none chosen, the ones flagged
 * as justice. The statement and the ledger are computed inside the journal frame and leave a work
 * table plus headings and columns in the JournalRun. The closing is a chain whose order matters:
 * `q18.dbf` is built with preset marks, the user changes them in a browse, and the carry-over then
 * reads them back from disk. That last step folds the remainders together and replaces the
 * organisation's rows in the next year's folder.
 */
#include "books/journals/justice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "books/journals/frame.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "books/ledger/orders.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwkeys.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/roles.h"
#include "shell/routines.h"
#include "shell/state.h"
#include "workstation/fset.h"

namespace orve::books::journals::justice {

namespace {

// Takes the words of orgWords() just before the closing browse opens.
Var<QString> zzko{"zzko"};
const QString kPicture = QStringLiteral("999 999 999 999.99");
// Written without blanks because ledger keys hold accounts that way; storeRemainders puts its
// balancing row on the same account in the spaced form "1 401 30 000".
const QString kClosingAccount = QStringLiteral("140130000");

// Unlike trimmed(), keeps leading blanks, so a right-aligned account or bank number is stored as
// it stands in the source table. Comparisons elsewhere trim both ends.
QString trimmedRight(const QString& s) {
  int n = s.size();
  while (n > 0 && s[n - 1] == QLatin1Char(' ')) --n;
  return s.left(n);
}

// The organisations a tool covers: the chosen one (`unrs1` + `unomb1`), else every justice
// organisation of `bsporg1`.
struct Scope {
  Organisations orgs;
  // Empty means no choice, and then the justice flag decides in takes().
  QString one;  // trimmed account + trimmed bank of the chosen organisation
  // A chosen organisation is matched by its account and bank alone, whether or not it carries the
  // justice flag. Without a choice a row whose account and bank are not found among the
  // organisations is left out.
  bool takes(const QString& nrs, const QString& nomb) const {
    if (!one.isEmpty()) return nrs.trimmed() + nomb.trimmed() == one;
    const Organisation* o = organisationOf(orgs, nrs, nomb);
    return o && o->justice;
  }
  // Empty for an organisation that is not found, so the row is kept without a name.
  QString korg(const QString& nrs, const QString& nomb) const {
    const Organisation* o = organisationOf(orgs, nrs, nomb);
    return o ? o->korg : QString();
  }
};
// Reads the organisations and the choice once, so that one computation works with the same scope
// from its first table to its last. A bank number without an account does not count as a choice.
Scope scope() {
  Scope s;
  s.orgs = organisations();
  if (!unrs1.get().trimmed().isEmpty()) s.one = unrs1.get().trimmed() + unomb1.get().trimmed();
  return s;
}
// Words for headings; "Юстиции" stands in when no organisation name is chosen.
QString orgWords() {
  return ukorg1.get().trimmed().isEmpty() ? QStringLiteral("Юстиции") : ukorg1.get().trimmed();
}

// Each part is trimmed before it is appended, so an empty or short field shifts the following
// parts to the left. The suffix picks the side: `rasdr` for the debit, `rasdr1` for the credit.
QString joined(const DbfRecord& r, const DbfTable& t, std::initializer_list<const char*> names, const QString& suffix) {
  QString out;
  for (const char* n : names) out += text(r, t.fieldIndex(QLatin1String(n) + suffix)).trimmed();
  return out;
}
// The code of a posting side: the revenue code for kind "1", the source for "3", else the
// expense code's parts.
QString sideCode(const DbfRecord& r, const DbfTable& t, bool debit) {
  // Debit fields have bare names, credit fields the same names with "1" added.
  const QString sfx = debit ? QString() : QStringLiteral("1");
  const QString kind = text(r, t.fieldIndex(debit ? QStringLiteral("prd") : QStringLiteral("prk"))).trimmed();
  if (kind == u"1") return text(r, t.fieldIndex(QStringLiteral("rasdd") + sfx)).trimmed();
  if (kind == u"3") return text(r, t.fieldIndex(QStringLiteral("ist") + sfx)).trimmed();
  return joined(r, t, {"rk", "rasdr", "cst", "cstv", "st"}, sfx);
}
// The code of an opening balance of `ved00.dbf`.
QString balanceCode(const DbfRecord& r, const DbfTable& t, int bkWidth) {
  // The width fixes the length of the part after `ved`. The statement asks for 20 characters; the
  // closing and the ledger pass 0, and in the ledger padding would keep an opening balance from
  // meeting its turnovers, since the code is part of the key.
  QString bk = noBlanks(text(r, t.fieldIndex(QStringLiteral("bk"))));
  if (bkWidth > 0) bk = bk.leftJustified(bkWidth, QLatin1Char(' '));
  return text(r, t.fieldIndex(QStringLiteral("ved"))).trimmed() + bk;
}

// A posting or opening balance of the scope.
struct Op {
  QString kod, nrs, nomb, nd0, nd, nk, prd, prk, korg;
  QDate dv;
  // A posting has both set to its amount. An opening balance fills just the side of its sign, as a
  // positive number, and the other stays zero.
  Decimal sumd, sumk;
};

// The rows of `ved00.dbf` of the scope as postings dated 1 January.
void openingRows(const Scope& s, int bkWidth, std::vector<Op>& out) {
  // When the table does not open, `out` stays as it was and the computation goes on without
  // opening balances.
  auto t = openData(QStringLiteral("ispol/ved00.dbf"));
  if (!t) return;
  Fields f{*t};
  const int nrs = f("nrs"), nomb = f("nomb"), ndnk = f("ndnk"), ost0 = f("ost0"), vo = f("vo"), bk = f("bk");
  const QDate jan1(shell::grgod.get().trimmed().toInt(), 1, 1);
  t->scan([&](const DbfRecord& r) {
    // Rows with "ИТОГО" in `bk` are totals inside the statement; taking them would count their
    // balances twice.
    if (r.deleted() || text(r, bk).contains(QStringLiteral("ИТОГО")) || !s.takes(text(r, nrs), text(r, nomb))) return true;
    const Decimal o = number(r, ost0);
    Op op;
    op.kod = balanceCode(r, *t, bkWidth) + QStringLiteral("   ");
    op.nrs = trimmedRight(text(r, nrs));
    op.nomb = trimmedRight(text(r, nomb));
    op.dv = jan1;
    const QString acc = noBlanks(text(r, ndnk));
    const QString kind = text(r, vo).trimmed();
    // The sign chooses the side, and zero goes to the debit. A remainder of -150.00 gives nk =
    // account, sumk = 150.00 and an `nd` of ten blanks. The blank side is what later tells an
    // opening balance from a full posting.
    if (o.sign() >= 0) {
      op.nd = acc, op.nk = QString(10, QLatin1Char(' ')), op.prd = kind, op.prk = QStringLiteral(" "), op.sumd = o;
    } else {
      op.nk = acc, op.nd = QString(10, QLatin1Char(' ')), op.prk = kind, op.prd = QStringLiteral(" "), op.sumk = -o;
    }
    op.korg = s.korg(op.nrs, op.nomb);
    out.push_back(op);
    return true;
  });
}

// Postings of the scope (`take` decides by date).
template <typename Take>
void postingRows(const Scope& s, Take take, std::vector<Op>& out) {
  auto t = openData(QStringLiteral("td01.dbf"));
  if (!t) return;
  Fields f{*t};
  const int dv = f("dv"), nrs = f("nrs"), nomb = f("nomb"), nd = f("nd"), nk = f("nk"), prd = f("prd"), prk = f("prk"),
            nd0 = f("nd0"), sumst = f("sumst");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || !take(r.date(dv)) || !s.takes(text(r, nrs), text(r, nomb))) return true;
    Op op;
    // The row is labelled with the code of its debit side, followed by the same three blanks as an
    // opening balance.
    op.kod = sideCode(r, *t, true) + QStringLiteral("   ");
    op.nrs = trimmedRight(text(r, nrs));
    op.nomb = trimmedRight(text(r, nomb));
    op.dv = r.date(dv);
    op.nd0 = text(r, nd0).trimmed();
    op.nd = text(r, nd).trimmed();
    op.nk = text(r, nk).trimmed();
    op.prd = text(r, prd).trimmed();
    op.prk = text(r, prk).trimmed();
    // One posting moves the same amount on both sides, so both sums are filled.
    op.sumd = op.sumk = number(r, sumst);
    op.korg = s.korg(op.nrs, op.nomb);
    out.push_back(op);
    return true;
  });
}

ui::BrowseColumn col(const char* field, const QString& header, int width = 0, const QString& picture = QString()) {
  return column(field, header, width, picture);
}

// ---- The journal ----

void computeJournal(JournalRun& run) {
  // Collects the rows in memory, sorts them and writes `q13.dbf` with a closing total row. Opening
  // balances come in under period option 2 and are not tested against the period; the postings
  // are.
  const Scope s = scope();
  std::vector<Op> rows;
  if (run.period.option == 2) openingRows(s, 20, rows);
  postingRows(s, [&](const QDate& d) { return run.period.in(d); }, rows);
  // Blanks sort before digits, so among the opening balances of 1 January the credit ones, whose
  // `nd` is blank, stand ahead of the debit ones. The sort is stable, so rows equal in date and
  // accounts keep the order in which they were read.
  std::stable_sort(rows.begin(), rows.end(), [](const Op& a, const Op& b) {
    return std::make_tuple(a.dv, a.nd, a.nk) < std::make_tuple(b.dv, b.nd, b.nk);
  });
  auto out = createWork(QStringLiteral("q13.dbf"),
                        {DbfField::C(QStringLiteral("kod"), 40), DbfField::C(QStringLiteral("nrs"), 20),
                         DbfField::C(QStringLiteral("nomb"), 3), DbfField::C(QStringLiteral("korg"), 60),
                         DbfField::D(QStringLiteral("dv")), DbfField::C(QStringLiteral("nd0"), 10),
                         DbfField::C(QStringLiteral("nd"), 17), DbfField::C(QStringLiteral("nk"), 17),
                         DbfField::N(QStringLiteral("sumd"), 16, 2)});
  Decimal total;
  for (const Op& o : rows) {
    // Only rows with both accounts enter the total. An opening balance has one side blank, so it
    // is listed but not added: a balance of 500.00 and a posting of 80.00 total 80.00.
    if (!o.nd.trimmed().isEmpty() && !o.nk.trimmed().isEmpty()) total += o.sumd;
    DbfRecord r = out->blank();
    r.set(QStringLiteral("kod"), o.kod);
    r.set(QStringLiteral("nrs"), o.nrs);
    r.set(QStringLiteral("nomb"), o.nomb);
    r.set(QStringLiteral("korg"), o.korg);
    r.set(QStringLiteral("dv"), o.dv);
    r.set(QStringLiteral("nd0"), o.nd0);
    r.set(QStringLiteral("nd"), o.nd);
    r.set(QStringLiteral("nk"), o.nk);
    // The table has one amount column. The credit sum is shown when the debit sum is zero and the
    // credit is not, as for an opening credit balance; in the other cases `sumd` is written.
    r.set(QStringLiteral("sumd"), o.sumd.sign() || o.sumk.isZero() ? o.sumd : o.sumk);
    out->append(r);
  }
  // Appended after the sorted rows so that it stays last. Its "ВСЕГО" is the text that journal()
  // gives the frame as `itt`.
  DbfRecord r = out->blank();
  r.set(QStringLiteral("kod"), QStringLiteral("ВСЕГО"));
  r.set(QStringLiteral("sumd"), total);
  out->append(r);
  // Lets go of the table before the run returns to the frame.
  out.reset();
  run.zag = QStringLiteral("Ведомость движения средств по ") + orgWords();
  run.title = run.zag + run.period.title;
  run.columns = {col("kod", QStringLiteral("Код БК")),           col("nrs", QStringLiteral("Расчетный счет")),
                 col("nomb", QStringLiteral("№ банка")),         col("korg", QStringLiteral("Наименование орг."), 22),
                 col("dv", QStringLiteral("Дата выписки")),      col("nd0", QStringLiteral("№ док."), 10),
                 col("nd", QStringLiteral("Дебет")),             col("nk", QStringLiteral("Кредит")),
                 col("sumd", QStringLiteral("Сумма "), 0, kPicture)};
}

// True means refused, with the message already shown, so the caller just leaves. carryOver repeats
// the role test without a message.
bool refusedToObserver() {
  if (!shell::roles::beginsObserver(shell::grparol.get())) return false;
  ui::interaction().message(QStringLiteral("Закрытие счетов недоступно в режиме просмотра"), QStringLiteral("Возврат"));
  return true;
}

// ---- The closing ----

QString workPath(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

// `zak` of the chart by characters 2 to 9 of the account; false when the chart has no mark.
bool closingMarks(std::map<QString, QString>& zak) {
  auto t = openData(QStringLiteral("pbch.dbf"));
  if (!t) return false;
  // A chart without the `zak` field and a chart where the field is blank throughout both end in
  // false, and buildClosingTables then asks for an update of the chart.
  const int fz = t->fieldIndex(QStringLiteral("zak")), fb = t->fieldIndex(QStringLiteral("bch"));
  if (fz < 0) return false;
  bool any = false;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString z = r.text(fz).trimmed();
    if (z.isEmpty()) return true;
    any = true;
    // The first character of the account is skipped, so one chart row serves the account under any
    // first character: "140130000" is filed as "40130000". emplace keeps the first row when
    // several share these eight characters.
    zak.emplace(noBlanks(text(r, fb)).mid(1, 8), z);
    return true;
  });
  return any;
}

// Writes `q36.dbf` with the rows of the scope and `q18.dbf` with their distinct accounts, which
// the browse and the carry-over work on. False comes after a message, when the chart has no marks;
// `q36.dbf` is already rewritten by then, `q18.dbf` is not.
bool buildClosingTables() {
  Scope s = scope();
  std::vector<Op> rows;
  openingRows(s, 0, rows);
  // No date limit here, so an account touched by any posting of the scope can be offered for
  // closing.
  postingRows(s, [](const QDate&) { return true; }, rows);
  {
    auto q36 = DbfTable::create(workPath(QStringLiteral("q36.dbf")),
                                {DbfField::C(QStringLiteral("kod"), 40), DbfField::C(QStringLiteral("nrs"), 20),
                                 DbfField::C(QStringLiteral("nomb"), 3), DbfField::D(QStringLiteral("dv")),
                                 DbfField::C(QStringLiteral("nd0"), 10), DbfField::C(QStringLiteral("nd"), 17),
                                 DbfField::C(QStringLiteral("nk"), 17), DbfField::N(QStringLiteral("sumd"), 16, 2),
                                 DbfField::N(QStringLiteral("sumk"), 16, 2), DbfField::C(QStringLiteral("prd"), 1),
                                 DbfField::C(QStringLiteral("prk"), 1), DbfField::C(QStringLiteral("korg"), 60)});
    for (const Op& o : rows) {
      DbfRecord r = q36->blank();
      r.set(QStringLiteral("kod"), o.kod); r.set(QStringLiteral("nrs"), o.nrs); r.set(QStringLiteral("nomb"), o.nomb);
      r.set(QStringLiteral("dv"), o.dv); r.set(QStringLiteral("nd0"), o.nd0); r.set(QStringLiteral("nd"), o.nd);
      r.set(QStringLiteral("nk"), o.nk); r.set(QStringLiteral("sumd"), o.sumd); r.set(QStringLiteral("sumk"), o.sumk);
      r.set(QStringLiteral("prd"), o.prd); r.set(QStringLiteral("prk"), o.prk); r.set(QStringLiteral("korg"), o.korg);
      q36->append(r);
    }
  }
  // The set removes repeats and sorts by kind and then account, which becomes the row order of
  // `q18.dbf`. The same account under two kinds gives two rows. Blank sides of opening balances
  // are passed over, as they name no account.
  std::set<std::pair<QString, QString>> accounts;
  for (const Op& o : rows) {
    if (!o.nd.trimmed().isEmpty()) accounts.insert({o.prd.trimmed(), noBlanks(o.nd)});
    if (!o.nk.trimmed().isEmpty()) accounts.insert({o.prk.trimmed(), noBlanks(o.nk)});
  }
  std::map<QString, QString> zak;
  if (!closingMarks(zak)) {
    ui::interaction().message(QStringLiteral("Выполните обновление Плана счетов бюджетного учета"), QStringLiteral("Возврат"));
    return false;
  }
  auto q18 = DbfTable::create(workPath(QStringLiteral("q18.dbf")),
                              {DbfField::C(QStringLiteral("vo"), 1), DbfField::C(QStringLiteral("ndnk"), 17),
                               DbfField::C(QStringLiteral("priz"), 1)});
  for (const auto& [vo, acc] : accounts) {
    DbfRecord r = q18->blank();
    r.set(QStringLiteral("vo"), vo);
    r.set(QStringLiteral("ndnk"), acc);
    // The preset mark is the first character of the chart's `zak`. An account whose second
    // character is "5" starts unmarked even when the chart has a mark for it; the user can still
    // change marks in the browse.
    auto it = zak.find(acc.mid(1, 8));
    if (it != zak.end() && acc.mid(1, 1) != u"5") r.set(QStringLiteral("priz"), it->second.left(1));
    q18->append(r);
  }
  return true;
}

// closeAccounts reads the marks from disk straight after this returns, so the browse has to be
// over by then. Without a program window it returns at once, and the marks preset from the chart
// stand.
void runClosingBrowse() {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  // The previous browse toolbar is removed before the new one is made, so that two are not left on
  // the window.
  if (shell::bcbrwtoolbar* old = shell::brotlbBar()) delete old;
  auto* bar = new shell::bcbrwtoolbar(m);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1", "bcctrlwbutton1", "bcrachbutton1",
                        "bcprintbutton1", "bcmemord1button1"})
    bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcmemordbutton1"}) bar->show(QString::fromLatin1(n));
  if (auto* b = bar->button(QStringLiteral("bcmemordbutton1")))
    b->setToolTip(QStringLiteral("Мемориальный ордер по 26 разрядам. Закрытие счетов"));
  bar->dock();
  bar->buttonrefresh();
  // The shell's names for the current browse and its table are set before the browse is armed and
  // run.
  shell::mgrbrw = QStringLiteral("kgzaku");
  shell::basa = QStringLiteral("q18.dbf");
  shell::rbasa = QString();
  zzko = orgWords();
  // Declared before the browse so that it outlives it: locals are destroyed in reverse order, and
  // the window works on this table.
  auto t = DbfTable::open(workPath(QStringLiteral("q18.dbf")), OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("kgzaku");
  spec.title = QStringLiteral("ПрКнМыши - отметить счет для закрытия");
  spec.allowAppend = false;
  spec.columns = {col("vo", QStringLiteral("ВО")), col("ndnk", QStringLiteral("Счет")), col("priz", QStringLiteral("Признак"))};
  // The mark is changed by the shell's routine; the row number passed by the browse is not used.
  spec.onRightClick = [](ui::BrowseWindow&, int) { shell::otmet1(); };
  ui::BrowseWindow browse(*t, spec);
  shell::armBrowse(browse, bar, nullptr, true);
  ui::runBrowse(*m, browse);
}

// ---- The ledger ----

struct LedgerKey {
  // The kind is part of the key, so one account posted under two kinds keeps two separate
  // balances. The account is held without blanks, and the code unformatted.
  QString vo, account, code;
  bool operator<(const LedgerKey& o) const { return std::tie(vo, account, code) < std::tie(o.vo, o.account, o.code); }
};
// `ost0` is signed, debit positive. `debg` and `kreg` gather the turnover since the start of the
// year, `debm` and `krem` that of the report month; the other balances are derived from these five
// when the rows are written.
struct LedgerSums {
  Decimal ost0, debg, kreg, debm, krem;
};

// Takes the first filled code in the order revenue, source, expense parts, without asking for the
// kind as sideCode does. The expense code ends with `cstv`; `st` is not part of it.
QString ledgerCode(const DbfRecord& r, const DbfTable& t, bool debit) {
  const QString sfx = debit ? QString() : QStringLiteral("1");
  const QString rasdd = text(r, t.fieldIndex(QStringLiteral("rasdd") + sfx)).trimmed();
  if (!rasdd.isEmpty()) return rasdd;
  const QString ist = text(r, t.fieldIndex(QStringLiteral("ist") + sfx)).trimmed();
  if (!ist.isEmpty()) return ist;
  QString out = text(r, t.fieldIndex(QStringLiteral("rk"))).trimmed();
  for (const char* n : {"rasdr", "cst", "cstv"}) out += text(r, t.fieldIndex(QLatin1String(n) + sfx)).trimmed();
  return out;
}

// Drops the first three characters and groups the rest. For kinds other than "1" and "3" the
// groups are 4, 10 and 3 characters: "00101041234567890244" becomes "0104 1234567890 244". An
// empty code stays empty, so no mask is applied to it.
QString shownCode(const QString& vo, const QString& code) {
  if (code.isEmpty()) return QString();
  if (vo == u"1") return shell::f_bbc1(code.mid(3, 17), shell::ff_rasdd.get(), QStringLiteral(" "));
  if (vo == u"3") return shell::f_bbc1(code.mid(3, 17), shell::ff_ist.get(), QStringLiteral(" "));
  return code.mid(3, 4) + QLatin1Char(' ') + code.mid(7, 10) + QLatin1Char(' ') + code.mid(17, 3);
}

QString shownLedgerAccount(const QString& acc) {
  const QString mask = shell::f_ndnk.get().trimmed().isEmpty() ? QStringLiteral("9 999 99 999 A") : shell::f_ndnk.get();
  return shell::f_bbc1(acc, mask, QStringLiteral(" "));
}

void computeLedger(JournalRun& run) {
  const Scope s = scope();
  // Zero or a negative setting is replaced by 1, so that amount() is given a positive unit.
  const int rub = shell::rub.get() > 0 ? shell::rub.get() : 1;
  const int dec = sp2.get();
  auto round = [&](const Decimal& d) { return amount(d, rub, dec); };
  QDate report = kdr.get();
  const int year = shell::grgod.get().trimmed().toInt();
  // A missing date or one before 1 January of the working year is replaced: by today when the
  // working month is the current calendar month, else by `rdv`. The result goes back into `kdr`,
  // so the variable agrees with the heading. A date after the working year is left as it is.
  if (!report.isValid() || report < QDate(year, 1, 1)) {
    report = shell::grmes.get().trimmed().toInt() == QDate::currentDate().month() ? QDate::currentDate() : shell::rdv.get();
    kdr = report;
  }
  std::map<LedgerKey, LedgerSums> sums;
  // Turnovers grouped by the posting's sides, rounded per group.
  struct Turn { Decimal year, month; };
  // The key holds both accounts, both kinds and both codes, so a group can later be posted whole
  // to one debit and one credit key.
  std::map<std::tuple<QString, QString, QString, QString, QString, QString>, Turn> groups;
  if (auto t = openData(QStringLiteral("td01.dbf"))) {
    Fields f{*t};
    const int dv = f("dv"), nrs = f("nrs"), nomb = f("nomb"), nd = f("nd"), nk = f("nk"), prd = f("prd"), prk = f("prk"),
              sumst = f("sumst");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || !s.takes(text(r, nrs), text(r, nomb))) return true;
      const QDate d = r.date(dv);
      const bool inYear = d.isValid() && d.month() <= report.month();
      const bool inMonth = d.isValid() && d.month() == report.month() && d <= report;
      // Leaves before `groups` is touched: operator[] would otherwise create an empty group, which
      // would show up as a zero row.
      if (!inYear && !inMonth) return true;
      Turn& g = groups[{noBlanks(text(r, nd)), noBlanks(text(r, nk)), text(r, prd).trimmed(), text(r, prk).trimmed(),
                        ledgerCode(r, *t, true), ledgerCode(r, *t, false)}];
      if (inYear) g.year += number(r, sumst);
      if (inMonth) g.month += number(r, sumst);
      return true;
    });
  }
  // Each group is rounded once, and the same rounded figure goes to both sides. The debit and
  // credit turnovers therefore stay equal in total, which separate rounding per account would not
  // ensure.
  for (const auto& [k, v] : groups) {
    const auto& [nd, nk, prd, prk, kd, kk] = k;
    const Decimal y = round(v.year), m = round(v.month);
    // Both references stay valid because inserting into a std::map does not move its elements; a
    // hash container would not promise the same for iterators, so keep that in mind when changing
    // the type. If both sides have the same key, they are one entry and it gets both turnovers.
    LedgerSums& d = sums[{prd, nd, kd}];
    d.debg += y, d.debm += m;
    LedgerSums& c = sums[{prk, nk, kk}];
    c.kreg += y, c.krem += m;
  }
  // Opening balances and the balancing row.
  if (auto t = openData(QStringLiteral("ispol/ved00.dbf"))) {
    Fields f{*t};
    const int nrs = f("nrs"), nomb = f("nomb"), ndnk = f("ndnk"), ost0 = f("ost0"), vo = f("vo"), bk = f("bk");
    Decimal all;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || text(r, bk).contains(QStringLiteral("ИТОГО")) || !s.takes(text(r, nrs), text(r, nomb))) return true;
      // Rounded row by row and summed after rounding, so the balancing row below offsets exactly
      // what the ledger shows.
      const Decimal o = round(number(r, ost0));
      sums[{text(r, vo).trimmed(), noBlanks(text(r, ndnk)), balanceCode(r, *t, 0)}].ost0 += o;
      all += o;
      return true;
    });
    // Makes the opening balances add up to zero. With balances of 500 and -200 the sum is 300, and
    // this account receives -300 under a blank kind and a blank code.
    sums[{QString(), kClosingAccount, QString()}].ost0 += -all;
  }
  // After the closing, in December.
  const bool closed = shell::grmes.get().trimmed() == u"12" && m2.get().trimmed() == u"12" &&
                      QFile::exists(books::orders::memord1Path(paths::resolve(shell::puth.get())));
  if (closed) {
    // Order lines are posted here by account without a kind of their own, so the kind is looked up
    // in the chart. The first chart row wins when several share characters 2 to 9.
    std::map<QString, QString> kinds;  // `rasdel` by characters 2 to 9
    if (auto p = openData(QStringLiteral("pbch.dbf"))) {
      Fields f{*p};
      const int bch = f("bch"), rasdel = f("rasdel");
      p->scan([&](const DbfRecord& r) {
        if (!r.deleted()) kinds.emplace(noBlanks(text(r, bch)).mid(1, 8), text(r, rasdel).trimmed());
        return true;
      });
    }
    // An account that the chart does not list gets a blank kind and its own key under it.
    auto kindOf = [&](const QString& acc) {
      auto it = kinds.find(acc.mid(1, 8));
      return it == kinds.end() ? QString() : it->second;
    };
    for (const auto& l : books::orders::readOpLines(books::orders::memord1Path(paths::resolve(shell::puth.get())))) {
      // Total lines would repeat the amounts of the lines they sum, and lines of organisations
      // outside the scope do not belong in this ledger.
      if (l.total() || !s.takes(l.nrs, l.nomb)) continue;
      const Decimal a = round(l.ost0);
      const QString code = l.bk1.trimmed();
      LedgerSums& d = sums[{kindOf(noBlanks(l.nd)), noBlanks(l.nd), code}];
      // The closing belongs to December, the report month here, so it enters the turnover of the
      // month and of the year alike. Adding it to one of them alone would upset the balance at the
      // start of the month.
      d.debg += a, d.debm += a;
      LedgerSums& c = sums[{kindOf(noBlanks(l.nk)), noBlanks(l.nk), code}];
      c.kreg += a, c.krem += a;
    }
  }
  // Rows by code, then one per kind and account.
  struct Line {
    // `ndnk` is the text shown and also the sort key; `account` keeps the plain account for the
    // lookup of the journal number.
    QString vo, ndnk, account;
    LedgerSums v;
  };
  std::vector<Line> lines;
  std::map<std::pair<QString, QString>, LedgerSums> perAccount;
  for (const auto& [k, v] : sums) {
    QString code = shownCode(k.vo, k.code);
    // Padding the code to 17 characters lines up the accounts in the column and makes the text
    // sort by code first and account second. Rows without a code begin with blanks and so come
    // first within their kind.
    lines.push_back({k.vo, code.leftJustified(17, QLatin1Char(' ')) + QLatin1Char(' ') + shownLedgerAccount(k.account), k.account, v});
    LedgerSums& a = perAccount[{k.vo, k.account}];
    a.ost0 += v.ost0, a.debg += v.debg, a.kreg += v.kreg, a.debm += v.debm, a.krem += v.krem;
  }
  // The Cyrillic "В" sorts after digits and blanks, which brings these totals below the numeric
  // code rows of the same kind. The word matches the `itt` that ledger() gives the frame. The sums
  // are added from figures already rounded, so they agree with the rows above them.
  for (const auto& [k, v] : perAccount) lines.push_back({k.first, QStringLiteral("Всего_ ") + k.second, k.second, v});
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return std::tie(a.vo, a.ndnk) < std::tie(b.vo, b.ndnk);
  });
  std::map<QString, QString> journals;  // `pr` by characters 2 to 9
  if (auto p = openData(QStringLiteral("pbch.dbf"))) {
    Fields f{*p};
    const int bch = f("bch"), pr = f("pr");
    p->scan([&](const DbfRecord& r) {
      if (!r.deleted()) journals.emplace(noBlanks(text(r, bch)).mid(1, 8), text(r, pr).trimmed());
      return true;
    });
  }
  std::vector<DbfField> fields{DbfField::N(QStringLiteral("npp"), 6), DbfField::C(QStringLiteral("vo"), 1),
                               DbfField::C(QStringLiteral("ndnk"), 60)};
  for (const char* n : {"ost0d", "ost0k", "ost1d", "ost1k", "debm", "krem", "debg", "kreg", "ost2d", "ost2k"})
    fields.push_back(amountField(QString::fromLatin1(n)));
  fields.push_back(DbfField::C(QStringLiteral("nz"), 3));
  auto out = createWork(QStringLiteral("q48.dbf"), fields);
  int npp = 0;
  // Puts a signed balance into one of two columns: -75 gives 0 in the debit and 75 in the credit.
  // Zero leaves both at zero.
  auto split = [](DbfRecord& r, const char* d, const char* k, const Decimal& v) {
    r.set(QString::fromLatin1(d), v.sign() > 0 ? v : Decimal());
    r.set(QString::fromLatin1(k), v.sign() < 0 ? -v : Decimal());
  };
  for (const Line& l : lines) {
    const LedgerSums& v = l.v;
    // The closing balance comes first, and the balance at the start of the month is found by
    // taking the month's turnover back out. With an opening 100, year turnovers 80 and 30, and
    // month turnovers 50 and 20, `ost2` is 100 + 80 - 30 = 150 and `ost1` is 150 - 50 + 20 = 120.
    const Decimal ost2 = v.ost0 + v.debg - v.kreg;
    const Decimal ost1 = ost2 - v.debm + v.krem;
    DbfRecord r = out->blank();
    r.set(QStringLiteral("npp"), Decimal::fromInt(++npp));
    r.set(QStringLiteral("vo"), l.vo);
    r.set(QStringLiteral("ndnk"), l.ndnk);
    split(r, "ost0d", "ost0k", v.ost0);
    split(r, "ost1d", "ost1k", ost1);
    split(r, "ost2d", "ost2k", ost2);
    r.set(QStringLiteral("debm"), v.debm);
    r.set(QStringLiteral("krem"), v.krem);
    r.set(QStringLiteral("debg"), v.debg);
    r.set(QStringLiteral("kreg"), v.kreg);
    // Characters 2 to 9 again, the same key the map was filled with. An account that is not in the
    // chart keeps a blank `nz`.
    auto it = journals.find(noBlanks(l.account).mid(1, 8));
    if (it != journals.end()) r.set(QStringLiteral("nz"), it->second);
    out->append(r);
  }
  out.reset();
  run.zag = QStringLiteral("Главная книга по ") + orgWords() + (closed ? QStringLiteral(" после закрытия на ") : QStringLiteral(" на ")) +
            report.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" г.");
  run.zag1 = QStringLiteral(" ");
  run.title = run.zag;
  const QString pic = amountPicture();
  run.columns = {col("npp", QStringLiteral("№ п/п.")),
                 col("ndnk", QStringLiteral("Номер счета"), 45),
                 col("ost0d", QStringLiteral("Ост. НГ дебет"), 17, pic),
                 col("ost0k", QStringLiteral("Ост. НГ кредит"), 17, pic),
                 col("ost1d", QStringLiteral("Ост. НП дебет"), 17, pic),
                 col("ost1k", QStringLiteral("Ост. НП кредит"), 17, pic),
                 col("debm", QStringLiteral("Оборот дебет"), 17, pic),
                 col("krem", QStringLiteral("Оборот кредит"), 17, pic),
                 col("debg", QStringLiteral("Оборот НГ дебет"), 17, pic),
                 col("kreg", QStringLiteral("Оборот НГ кредит"), 17, pic),
                 col("ost2d", QStringLiteral("Ост. КП дебет"), 17, pic),
                 col("ost2k", QStringLiteral("Ост. КП кредит"), 17, pic),
                 col("nz", QStringLiteral("Номер Ж.О"))};
}

// ---- The carry-over ----

// The KOSGU prefix a remainder takes by the sign of its sum.
QString kosguPrefix(int sign, const QString& was) {
  // The leading two digits belong to one of two pairs, 56/66 or 73/83, and the sign picks the
  // member. A positive sum gives 56 or 83, a negative one 66 or 73: "730" with a sum of +100
  // yields "83". A zero sum, or digits outside the pairs, yields "00".
  const QString two = was.left(2);
  const bool payable = two == u"56" || two == u"66", receivable = two == u"73" || two == u"83";
  if (sign > 0 && payable) return QStringLiteral("56");
  if (sign > 0 && receivable) return QStringLiteral("83");
  if (sign < 0 && payable) return QStringLiteral("66");
  if (sign < 0 && receivable) return QStringLiteral("73");
  return QStringLiteral("00");
}
// Characters 10 to 12 of the spaced form: "561" in "1 206 21 561". It depends on the layout made
// by vedAccount and gives fewer characters for a shorter account.
QString kosguOf(const QString& ndnk) { return ndnk.mid(9, 3); }
// Pads to 12 characters first, so that a short account still gets the KOSGU at its place; whatever
// follows the twelfth character is kept.
QString withKosgu(const QString& ndnk, const QString& kosgu) {
  QString a = ndnk.leftJustified(12, QLatin1Char(' '));
  return a.left(9) + kosgu + a.mid(12);
}

using GroupKey = std::tuple<QString, QString, QString, QString, QString, QString>;
// The organisation's name and the remembered KOSGU are not in the key, so rows differing in these
// alone are merged.
GroupKey groupKey(const Remainder& r) {
  return {r.vo, r.nrs.trimmed(), r.nomb.trimmed(), r.ndnk.trimmed(), r.ved.trimmed(), r.bk.trimmed()};
}
// The first row of a group lends its other fields, `korg` and `kosgu`, to the sum. The result
// comes out in key order, not in reading order.
std::vector<Remainder> summed(const std::vector<Remainder>& rows) {
  std::map<GroupKey, Remainder> g;
  for (const Remainder& r : rows) {
    auto [it, fresh] = g.try_emplace(groupKey(r), r);
    if (!fresh) it->second.ost0 += r.ost0;
  }
  std::vector<Remainder> out;
  for (auto& [k, v] : g) out.push_back(v);
  return out;
}

QString realFolder(const QString& stored) { return paths::resolve(stored); }

// Used for a next year that has no `kg00.dbf` yet; an existing file keeps its own fields.
std::vector<DbfField> kg00Layout() {
  return {DbfField::C(QStringLiteral("vo"), 1),      DbfField::C(QStringLiteral("ved"), 3),
          DbfField::C(QStringLiteral("bk"), 30),     DbfField::C(QStringLiteral("ndnk"), 14),
          DbfField::N(QStringLiteral("ost0"), 16, 2), DbfField::C(QStringLiteral("nbank"), 3),
          DbfField::C(QStringLiteral("chet"), 20),   DbfField::N(QStringLiteral("ost1"), 16, 2)};
}

// Lets the same code fill tables with different layouts: a field the table lacks is passed over.
void putIf(DbfRecord& r, const DbfTable& t, const char* f, const Value& v) {
  if (t.fieldIndex(QLatin1String(f)) >= 0) r.set(QLatin1String(f), v);
}
// Called before the record is appended, so a sum too large for the 16.2 field stops the work while
// the old files are still in place.
void checkFits(const Decimal& d, const QString& path) {
  if (!d.toField(16, 2)) throw Error(QStringLiteral("Сумма %1 не помещается в поле").arg(d.toString()), path);
}

}  // namespace

// Spaces an account as 1-3-2-3 characters: "140130000" becomes "1 401 30 000", and a tenth
// character is added after another blank. Blanks are removed first, so an account that is already
// spaced gives the same result.
QString vedAccount(const QString& plainIn) {
  const QString p = noBlanks(plainIn);
  QString out = p.left(1) + QLatin1Char(' ') + p.mid(1, 3) + QLatin1Char(' ') + p.mid(4, 2) + QLatin1Char(' ') + p.mid(6, 3);
  if (p.size() > 9) out += QLatin1Char(' ') + p.mid(9, 1);
  return out;
}

// Nets the remainders of accounts that differ in the first two KOSGU digits alone, then gives them
// new digits by the sign of the net sum. "1 206 21 561" with 100 and "1 206 21 661" with -30 both
// become "1 206 21 001", sum to 70 and end as "1 206 21 561". A KOSGU outside the two pairs, such
// as "131", ends as "001".
std::vector<Remainder> carried(const std::vector<Remainder>& in) {
  std::vector<Remainder> rows;
  for (Remainder r : in) {
    // Remembered before it is overwritten; kosguPrefix needs the old digits after the sums are
    // made.
    r.kosgu = kosguOf(r.ndnk);
    r.ndnk = withKosgu(r.ndnk, QStringLiteral("00") + r.kosgu.mid(2, 1)).trimmed();
    rows.push_back(r);
  }
  rows = summed(rows);
  for (Remainder& r : rows) r.ndnk = withKosgu(r.ndnk, kosguPrefix(r.ost0.sign(), r.kosgu) + kosguOf(r.ndnk).mid(2, 1)).trimmed();
  // summed() ordered the rows by their neutral accounts, and the new prefixes can change that
  // order. The search below takes the first match, so it needs the rows sorted by their present
  // accounts.
  std::stable_sort(rows.begin(), rows.end(), [](const Remainder& a, const Remainder& b) { return groupKey(a) < groupKey(b); });
  // The first account with KOSGU "000" takes the KOSGU of the first row of its group with one.
  for (const Remainder& r : rows) {
    if (kosguOf(r.ndnk) != u"000") continue;
    // Copies on purpose: the loop below changes the account of `r` itself, and comparing with
    // `r.ndnk` would then miss the remaining rows. The group is characters 3 to 8, "206 21" in "1
    // 206 21 000".
    const QString zero = r.ndnk, group = r.ndnk.mid(2, 6);
    for (const Remainder& o : rows) {
      if (o.ndnk.mid(2, 6) == group && kosguOf(o.ndnk).size() == 3 && kosguOf(o.ndnk)[2] != QLatin1Char('0')) {
        const QString k = kosguOf(o.ndnk);
        for (Remainder& x : rows)
          if (x.ndnk == zero) x.ndnk = withKosgu(x.ndnk, k).trimmed();
        break;
      }
    }
    break;
  }
  std::vector<Remainder> out;
  // Summed once more because the new KOSGU can bring a row onto an account that already exists.
  // Remainders that cancel out are dropped.
  for (const Remainder& r : summed(rows))
    if (!r.ost0.isZero()) out.push_back(r);
  return out;
}

// Replaces one organisation's rows in the next year's `ved00.dbf` and rebuilds `kg00.dbf` from the
// whole new statement. An empty `rows` would just remove the organisation's old rows, which is why
// carryOver stops before that. Running it again replaces the rows and does not add to them.
void storeRemainders(const QString& nextFolder, const QString& nrs, const QString& nomb, const std::vector<Remainder>& rows) {
  const QString vedPath = paths::resolveIn(nextFolder, QStringLiteral("ispol/ved00.dbf"));
  const QString kgPath = paths::resolveIn(nextFolder, QStringLiteral("ispol/kg00.dbf"));
  // Both old files stay held from the read to the swap.
  auto ved = DbfTable::open(vedPath, OpenMode::Exclusive);
  std::unique_ptr<DbfTable> kgOld;
  std::unique_ptr<ExclusiveHold> kgHold;
  // Without an old `kg00.dbf` there is no table to open, so the path itself is held for the same
  // length of time.
  if (QFile::exists(kgPath)) kgOld = DbfTable::open(kgPath, OpenMode::Exclusive);
  else kgHold = std::make_unique<ExclusiveHold>(kgPath);
  const std::vector<DbfField> kgFields = kgOld ? kgOld->fields() : kg00Layout();
  const QString one = nrs.trimmed() + QLatin1Char('|') + nomb.trimmed();
  // The new next year's statement: the other organisations' rows, then the carried ones.
  const QString vedTmp = vedPath + QStringLiteral(".nw$"), kgTmp = kgPath + QStringLiteral(".nw$");
  // Leftovers of an interrupted run would otherwise stand in the way of the new files.
  QFile::remove(vedTmp);
  QFile::remove(kgTmp);
  // Keyed without the organisation: `kg00.dbf` holds one sum per kind, account, `ved` and `bk`
  // over all the organisations in the statement.
  std::map<std::tuple<QString, QString, QString, QString>, Decimal> kg;
  Decimal all;
  auto addKg = [&](const QString& vo, const QString& ndnk, const QString& vd, const QString& bk, const Decimal& o) {
    // Total rows of other organisations are still copied into the new statement, but they stay out
    // of these sums, which would otherwise count them twice.
    if (bk.contains(QStringLiteral("ИТОГО"))) return;
    kg[{vo.trimmed(), ndnk.trimmed(), vd.trimmed(), bk.trimmed()}] += o;
    all += o;
  };
  try {
    {
      auto out = DbfTable::create(vedTmp, ved->fields());
      Fields f{*ved};
      const int fn = f("nrs"), fb = f("nomb"), fvo = f("vo"), fnd = f("ndnk"), fv = f("ved"), fk = f("bk"), fo = f("ost0");
      ved->scan([&](const DbfRecord& r) {
        // Deleted rows are not copied, and the organisation's earlier rows are left out because
        // the carried ones take their place.
        if (r.deleted() || text(r, fn).trimmed() + QLatin1Char('|') + text(r, fb).trimmed() == one) return true;
        DbfRecord c = out->blank();
        // Copying by position works because the new table was created from the field list of the
        // old one.
        for (size_t i = 0; i < ved->fields().size(); ++i) c.set(static_cast<int>(i), r.get(static_cast<int>(i)));
        out->append(c);
        addKg(text(r, fvo), text(r, fnd), text(r, fv), text(r, fk), number(r, fo));
        return true;
      });
      for (const Remainder& x : rows) {
        checkFits(x.ost0, vedPath);
        DbfRecord c = out->blank();
        putIf(c, *out, "vo", x.vo); putIf(c, *out, "nrs", x.nrs); putIf(c, *out, "nomb", x.nomb);
        putIf(c, *out, "ndnk", x.ndnk); putIf(c, *out, "ved", x.ved); putIf(c, *out, "bk", x.bk);
        putIf(c, *out, "korg", x.korg); putIf(c, *out, "ost0", x.ost0);
        out->append(c);
        addKg(x.vo, x.ndnk, x.ved, x.bk, x.ost0);
      }
      out->sync();
    }
    {
      auto out = DbfTable::create(kgTmp, kgFields);
      auto add = [&](const QString& vo, const QString& ndnk, const QString& vd, const QString& bk, const Decimal& o) {
        // Needed again here: sums over several organisations can outgrow the field even when each
        // row fitted.
        checkFits(o, kgPath);
        DbfRecord c = out->blank();
        putIf(c, *out, "vo", vo); putIf(c, *out, "ndnk", ndnk); putIf(c, *out, "ved", vd); putIf(c, *out, "bk", bk);
        putIf(c, *out, "ost0", o); putIf(c, *out, "ost1", o);
        putIf(c, *out, "nbank", QStringLiteral("   ")); putIf(c, *out, "chet", QString(20, QLatin1Char(' ')));
        out->append(c);
      };
      for (const auto& [k, o] : kg) add(std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k), o);
      // The balancing row, equal to minus the sum of the others, brings `kg00.dbf` to zero
      // overall: rows of 500 and -200 give -300 here.
      add(QStringLiteral("3"), QStringLiteral("1 401 30 000"), QString(), QString(), -all);
      out->sync();
    }
  } catch (...) {
    // The handler stands outside the blocks that own the new tables, so these are closed before
    // their files are removed. The exception goes on to the caller.
    QFile::remove(vedTmp);
    QFile::remove(kgTmp);
    throw;
  }
  // Both new files are complete: swapped in one after the other.
  if (std::rename(QFile::encodeName(vedTmp).constData(), QFile::encodeName(vedPath).constData()) != 0) {
    QFile::remove(vedTmp);
    QFile::remove(kgTmp);
    throw Error(QStringLiteral("Файл не записан"), vedPath);
  }
  if (std::rename(QFile::encodeName(kgTmp).constData(), QFile::encodeName(kgPath).constData()) != 0) {
    QFile::remove(kgTmp);
    throw Error(QStringLiteral("Файл не записан"), kgPath);
  }
}

// Gathers the opening balances of one organisation and, from the year's postings, the revenue
// sides whose account has no mark in the table at `q18Path`. Rows are not summed here and may
// repeat a key; carried() does the netting.
std::vector<Remainder> remaindersOf(const QString& nrs, const QString& nomb, const QString& q18Path) {
  const QString one = nrs.trimmed() + nomb.trimmed();
  const Organisations orgs = organisations();
  const Organisation* org = organisationOf(orgs, nrs, nomb);
  const QString korg = org ? org->korg : QString();
  std::vector<Remainder> out;
  if (auto t = openData(QStringLiteral("ispol/ved00.dbf"))) {
    Fields f{*t};
    const int fn = f("nrs"), fb = f("nomb"), fvo = f("vo"), fnd = f("ndnk"), fv = f("ved"), fk = f("bk"), fo = f("ost0"),
              fkorg = f("korg");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || text(r, fk).contains(QStringLiteral("ИТОГО")) || text(r, fn).trimmed() + text(r, fb).trimmed() != one)
        return true;
      // Filled by position, so the order must follow the members of Remainder. The last one, the
      // KOSGU, stays empty until carried() sets it.
      out.push_back({text(r, fvo).trimmed(), trimmedRight(text(r, fn)), trimmedRight(text(r, fb)),
                     vedAccount(text(r, fnd)), text(r, fv).trimmed(), trimmedRight(text(r, fk)), text(r, fkorg).trimmed(),
                     number(r, fo), {}});
      return true;
    });
  }
  // Unmarked accounts of the choice.
  QSet<QString> unmarked;
  {
    auto q = DbfTable::open(q18Path, OpenMode::ReadOnly);
    Fields f{*q};
    const int fvo = f("vo"), fnd = f("ndnk"), fp = f("priz");
    q->scan([&](const DbfRecord& r) {
      // The key joins kind and account without blanks, the same form in which the posting sides
      // are looked up below.
      if (!r.deleted() && text(r, fp).trimmed().isEmpty()) unmarked.insert(text(r, fvo).trimmed() + QLatin1Char('|') + noBlanks(text(r, fnd)));
      return true;
    });
  }
  if (auto t = openData(QStringLiteral("td01.dbf"))) {
    Fields f{*t};
    const int fn = f("nrs"), fb = f("nomb"), nd = f("nd"), nk = f("nk"), prd = f("prd"), prk = f("prk"), rasdd = f("rasdd"),
              rasdd1 = f("rasdd1"), sumst = f("sumst");
    const QString mask = shell::ff_rasdd.get();
    auto side = [&](const DbfRecord& r, const QString& code, const QString& acc, const Decimal& amount) {
      Remainder x;
      // side() is called just for filled revenue codes, so the kind is fixed at "1". The code is
      // split like an opening balance: three characters to `ved`, the next 17 through the mask to
      // `bk`.
      x.vo = QStringLiteral("1");
      x.nrs = trimmedRight(text(r, fn));
      x.nomb = trimmedRight(text(r, fb));
      x.ndnk = vedAccount(acc);
      x.ved = code.left(3);
      x.bk = shell::f_bbc1(code.mid(3, 17), mask, QStringLiteral(" "));
      x.korg = korg;
      x.ost0 = amount;
      out.push_back(x);
    };
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || text(r, fn).trimmed() + text(r, fb).trimmed() != one) return true;
      const QString c1 = text(r, rasdd1).trimmed(), c = text(r, rasdd).trimmed();
      // The two sides are judged separately, so one posting can add two rows, one or none. A
      // posting of 100.00 with both sides unmarked and both codes filled adds -100.00 for the
      // credit and +100.00 for the debit.
      if (!c1.isEmpty() && unmarked.contains(text(r, prk).trimmed() + QLatin1Char('|') + noBlanks(text(r, nk))))
        side(r, c1, text(r, nk), -number(r, sumst));
      if (!c.isEmpty() && unmarked.contains(text(r, prd).trimmed() + QLatin1Char('|') + noBlanks(text(r, nd))))
        side(r, c, text(r, nd), number(r, sumst));
      return true;
    });
  }
  return out;
}

// Must run after the browse, since it reads the marks the user left. It gives up without a message
// when the working year is not a number, when the next year's folder or its `ved00.dbf` is not
// found, or when nothing is left to carry.
bool carryOver(const QString& q18Path) {
  if (shell::roles::beginsObserver(shell::grparol.get())) return false;
  const QString puth = shell::puth.get();
  const QString grgod = shell::grgod.get().trimmed();
  bool ok = false;
  const int year = grgod.toInt(&ok);
  if (!ok) return false;
  const QString next = workstation::yearCandidate(puth, QString::number(year), QString::number(year + 1));
  // The same folder must be refused, or the carried remainders would replace this year's own
  // opening balances.
  if (next.isEmpty() || next.compare(puth, Qt::CaseInsensitive) == 0) return false;
  const QString real = realFolder(next);
  if (real.isEmpty() || !QFileInfo::exists(paths::resolveIn(real, QStringLiteral("ispol/ved00.dbf")))) return false;
  if (!ui::interaction().confirm(QStringLiteral("Выполнить перенос остатков на следующий год?"), QStringLiteral("Главная книга"), false))
    return false;
  const auto rows = carried(remaindersOf(unrs1.get(), unomb1.get(), q18Path));
  // Stops here so that storeRemainders does not wipe the organisation's rows and put nothing in
  // their place.
  if (rows.empty()) return false;
  try {
    storeRemainders(real, unrs1.get().trimmed(), unomb1.get().trimmed(), rows);
  } catch (const FileInUse&) {
    ui::interaction().message(QStringLiteral("Файл занят. Повторите попытку."));
    return false;
  } catch (const Error& e) {
    ui::interaction().message(e.message() + QStringLiteral("\nОстатки не перенесены, прежние файлы сохранены."));
    return false;
  }
  ui::interaction().message(QStringLiteral("Остатки по учреждениям юстиции добавлены в остатки по книге главной и по ведомости. "
                                           "Остатки перенесены в базу данных ") + next);
  return true;
}

// The statement lets the user choose the period, which reaches computeJournal as `run.period`.
bool journal() {
  Journal j;
  j.mgrbrw = QStringLiteral("ved_us");
  j.basa = QStringLiteral("q13.dbf");
  j.rbasa = QStringLiteral("ved_us");
  j.itt = QStringLiteral("ВСЕГО");
  j.periodChoice = true;
  j.compute = computeJournal;
  return run(j);
}

// Requires a chosen organisation, because the carry-over replaces the rows of exactly one. The
// result tells that the browse stage was reached; it stays true when the carry-over is declined or
// fails.
bool closeAccounts() {
  if (unrs1.get().trimmed().isEmpty()) {
    ui::interaction().message(QStringLiteral("Не выбрана организация"), QStringLiteral("Возврат"));
    return false;
  }
  if (refusedToObserver()) return false;
  try {
    if (!buildClosingTables()) return false;
  } catch (const Error& e) {
    ui::interaction().message(e.message(), QStringLiteral("Возврат"));
    return false;
  }
  runClosingBrowse();
  carryOver(workPath(QStringLiteral("q18.dbf")));
  return true;
}

// Has no period choice: computeLedger works out the report date from `kdr` and the working month.
bool ledger() {
  Journal j;
  j.mgrbrw = QStringLiteral("kgp1");
  j.basa = QStringLiteral("q48.dbf");
  j.rbasa = QStringLiteral("glknd2");
  j.itt = QStringLiteral("Всего");
  j.compute = computeLedger;
  return run(j);
}

// Binds the three tools to their buttons' commands; the results are dropped, as each tool shows
// its own messages.
void registerJustice() {
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("journal.Command19"), [](const shell::CommandArgs&) { journal(); });
  c.add(QStringLiteral("journal.Command28"), [](const shell::CommandArgs&) { closeAccounts(); });
  c.add(QStringLiteral("journal.Command29"), [](const shell::CommandArgs&) { ledger(); });
}

}  // namespace orve::books::journals::justice
