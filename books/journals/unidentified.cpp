/*
 * Builds the books of unidentified receipts: the journal (`q26`), the statement by documents
 * (`q27`), the two statements of account 19 (`q11`) and the card behind one of their cells
 * (`q25`). `sides` turns the postings that carry the revenue code into receipts and disposals; a
 * compute function then filters, pairs or groups them, writes its work table and fills in titles
 * and columns for the browse. Opening balances come from `nev00.dbf`, which `balances` prepares
 * and which must exist before the journal or a statement of account 19 will run. The revenue code
 * is shared state in `zzzzzzznk`, cleaned again at the start of each computation.
 */
#include "books/journals/unidentified.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <map>
#include <tuple>

#include "books/journals/card.h"
#include "books/journals/frame.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "books/ledger/formot1.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/widths.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/roles.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::books::journals::nev {

namespace {

const QString kRoubles = QStringLiteral("(В руб.)");
const QString kPicture = QStringLiteral("999 999 999 999.99");
// Both a label and a marker: readNev00 skips rows whose account contains it, and the card
// recognises the total row by it. Files already written hold this text, so a changed wording would
// make their total rows count as balances.
const QString kTotal = QStringLiteral("ИТОГО");
const QString kBusy = QStringLiteral("Файл занят. Повторите попытку.");

void say(const QString& text, const QString& title = QString()) { ui::interaction().message(text, title); }

bool observer() { return shell::roles::beginsObserver(shell::grparol.get()); }

// False also when no page is open or the page lacks the box, so a run without the page works as if
// the box were not ticked.
bool checked(const char* name) {
  JournalsPage* p = currentPage();
  QCheckBox* c = p ? p->check(QString::fromLatin1(name)) : nullptr;
  return c && c->isChecked();
}

ui::BrowseColumn col(const char* field, const QString& header, int width = 0, bool amount = false) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = header;
  c.width = width;
  if (amount) c.picture = kPicture;
  return c;
}

QString dmy(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }
// The period text of the statements of account 19: always `ndr` to `kdr`.
QString period19() { return QStringLiteral(" за период с ") + dmy(ndr.get()) + QStringLiteral(" по ") + dmy(kdr.get()) + QStringLiteral(". "); }

QString nev00Missing() {
  return QStringLiteral("Распишите сумму невыясненныx поступлений по годам в кнопке \"Невыясненные поступления на 1.01.\"");
}

// Tests only that the file exists, not its layout or contents; the message is already given when
// it returns false.
bool nev00Given() {
  if (QFileInfo::exists(nev00Path())) return true;
  say(nev00Missing());
  return false;
}

// Expects rows without a total row, which would double the sum; readNev00 drops it for that
// reason.
Decimal openingTotal(const std::vector<orders::CarryRow>& rows) {
  Decimal s;
  for (const auto& r : rows) s += r.ost;
  return s;
}

// Leading digits of `s` (after blanks) as FoxPro's VAL reads them: 0 when there are none.
int leadingNumber(const QString& s) {
  // " 12ab" gives 12 and "ab" gives 0. The result is not guarded against overflow; both callers
  // pass at most four characters.
  int i = 0, n = 0;
  while (i < s.size() && s[i] == QLatin1Char(' ')) ++i;
  // The limit of 128 keeps out the digits of other scripts, which isDigit accepts too.
  for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i) n = n * 10 + s[i].digitValue();
  return n;
}

}  // namespace

// ---- Code and postings ----

QString cleanCode() {
  const QString code = noBlanks(zzzzzzznk.get());
  // The cleaned code goes back into the variable and the text box, so the field on the page and
  // the computation use the same text.
  zzzzzzznk = code;
  if (JournalsPage* p = currentPage())
    if (p->text2) p->text2->setText(code);
  return code;
}

// Returns the empty code after the message, so callers must test isEmpty before they go on.
QString requireCode() {
  const QString code = cleanCode();
  if (code.isEmpty()) say(QStringLiteral("Введите код доходов невыясненных поступлений"), QStringLiteral("Возврат"));
  return code;
}

bool carries(const QString& rasdd, const QString& code) {
  // Needed because contains() is true for an empty text, which would make each posting match.
  if (code.isEmpty()) return false;
  // For a code that begins with "000" only the 17 characters after it are sought, so a posting
  // with other leading characters still matches; any other code is sought whole. The test is
  // containment, so the code may stand anywhere in the field.
  return rasdd.contains(code.startsWith(QStringLiteral("000")) ? code.mid(3, 17) : code);
}

// Empty pieces are dropped: "20111, ,20121" gives two accounts. An empty result means no
// restriction by account in `sides`.
QStringList chosenAccounts() {
  QStringList out;
  for (const QString& a : mychet.get().split(QLatin1Char(',')))
    if (!a.trimmed().isEmpty()) out << a.trimmed();
  return out;
}

// Reads the counterparties into a map first, then walks the postings once and looks each one up.
// The caller's `in` alone decides about dates and may be handed an invalid one. A posting yields
// no side, one side, or two when both its debit and its credit classification carry the code. The
// order is that of `td01`; callers sort for themselves.
std::vector<Side> sides(const QString& code, const std::function<bool(const QDate&)>& in, const QStringList& accounts) {
  std::vector<Side> out;
  struct Org {
    QString korg, inn, kpp, okato;
    bool justice = false;
  };
  std::map<QString, Org> orgs;
  if (auto b = openData(QStringLiteral("bsporg1.dbf"))) {
    Fields f{*b};
    const int nrs = f("nrs"), nomb = f("nomb"), korg = f("korg"), korg1 = f("korg1"), inn = f("inn"), kpp = f("kpp"),
              okato = f("okato");
    b->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString k = orgKey(text(r, nrs), text(r, nomb));
      // The first record of a key wins; later duplicates are ignored.
      if (!orgs.count(k))
        orgs[k] = {text(r, korg).trimmed(), text(r, inn).trimmed(), text(r, kpp).trimmed(), text(r, okato).trimmed(),
                   text(r, korg1).trimmed() == QStringLiteral("-")};
      return true;
    });
  }
  auto t = openData(QStringLiteral("td01.dbf"));
  // A table that did not open and an empty code both give an empty list without a message, so the
  // caller checks the code beforehand.
  if (!t || code.isEmpty()) return out;
  Fields f{*t};
  const int dv = f("dv"), nd = f("nd"), nk = f("nk"), sumst = f("sumst"), nrs = f("nrs"), nomb = f("nomb"), pri = f("pri"),
            rasdd = f("rasdd"), rasdd1 = f("rasdd1"), ist = f("ist"), ist1 = f("ist1"), nd0 = f("nd0"), dd0 = f("dd0"),
            chet = f("chet"), nbank = f("nbank");
  // Takes the source classification, or the revenue classification when the source is blank,
  // padded or cut to 17 characters, then a blank and the account. A source "1234" with account
  // "20111" gives "1234", 14 blanks, "20111", so that the accounts line up in the column.
  auto account = [](const QString& source, const QString& revenue, const QString& acc) {
    const QString s = !source.trimmed().isEmpty() ? source : !revenue.trimmed().isEmpty() ? revenue : QString();
    return s.leftJustified(17, QLatin1Char(' '), true) + QLatin1Char(' ') + acc.trimmed();
  };
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QDate d = r.date(dv);
    if (!in(d)) return true;
    const QString rd = text(r, rasdd), rk = text(r, rasdd1);
    const bool debit = carries(rd, code), credit = carries(rk, code);
    if (!debit && !credit) return true;
    const QString dn = text(r, nd), kn = text(r, nk);
    // One chosen account on either side of the posting is enough, and it need not be the side that
    // carries the code.
    if (!accounts.isEmpty()) {
      bool any = false;
      for (const QString& a : accounts) any = any || dn.contains(a) || kn.contains(a);
      if (!any) return true;
    }
    auto o = orgs.find(orgKey(text(r, nrs), text(r, nomb)));
    // Postings whose counterparty is not in `bsporg1`, or is marked there with "-" in `korg1`,
    // take no part in any of the books built here.
    if (o == orgs.end() || o->second.justice) return true;
    Side s;
    s.dv = d;
    // The index is negative when the table has no such field; the date then stays invalid and is
    // left blank in the work tables.
    s.dd0 = dd0 < 0 ? QDate() : r.date(dd0);
    s.nrs = text(r, nrs).trimmed();
    s.nomb = text(r, nomb).trimmed();
    s.korg = o->second.korg;
    s.inn = o->second.inn;
    s.kpp = o->second.kpp;
    s.okato = o->second.okato;
    // Only trailing blanks go: the year and code are later read from fixed positions in the note,
    // which cutting leading blanks would shift.
    s.pri = text(r, pri);
    while (s.pri.endsWith(QLatin1Char(' '))) s.pri.chop(1);
    s.nd0 = text(r, nd0).trimmed();
    s.chet = text(r, chet).trimmed();
    s.nbank = text(r, nbank).trimmed();
    s.kodd = account(text(r, ist), rd, dn);
    s.kodk = account(text(r, ist1), rk, kn);
    // The sign decides the column, so both amounts of a side are zero or positive. A credit of 500
    // is a receipt of 500 and a credit of -500 a disposal of 500; for a debit it is the reverse. A
    // posting of zero still yields a side, with both amounts zero.
    const Decimal a = number(r, sumst);
    if (credit) {
      Side c = s;
      if ((a.sign() < 0)) c.disposal = -a; else c.receipt = a;
      out.push_back(c);
    }
    if (debit) {
      Side c = s;
      if ((a.sign() < 0)) c.receipt = -a; else c.disposal = a;
      out.push_back(c);
    }
    return true;
  });
  return out;
}

// ---- Balances on 1 January ----

QString nev00Path() { return paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("ispol/nev00.dbf")); }

// Gives an empty list for a missing file and for one without the field `chet`; `layout`, when
// passed, is true only if the file exists and has that field, which tells an empty table from an
// unusable one.
std::vector<orders::CarryRow> readNev00(const QString& path, bool* layout) {
  std::vector<orders::CarryRow> out;
  if (layout) *layout = false;
  if (path.isEmpty() || !QFileInfo::exists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  Fields f{*t};
  const int chet = f("chet"), nomb = f("nomb"), god = f("god"), kod = f("kod"), ost = f("ost_nv");
  if (chet < 0) return out;
  if (layout) *layout = true;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || text(r, chet).contains(kTotal)) return true;
    // The year is kept as stored, not trimmed, so `balances` writes it back unchanged; compute19
    // trims it when it builds its keys.
    out.push_back({text(r, chet).trimmed(), text(r, nomb).trimmed(), text(r, god), text(r, kod).trimmed(), number(r, ost)});
    return true;
  });
  return out;
}

// First filling of the balances: one row per bank account with an amount other than zero, year and
// code left blank for the user to enter in the browse.
std::vector<orders::CarryRow> seedFromBchet() {
  std::vector<orders::CarryRow> out;
  if (auto t = openData(QStringLiteral("bchet.dbf"))) {
    Fields f{*t};
    const int chet = f("chet"), nomb = f("nomb"), ost = f("ost_nv");
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && !number(r, ost).isZero())
        out.push_back({text(r, chet).trimmed(), text(r, nomb).trimmed(), QString(), QString(), number(r, ost)});
      return true;
    });
  }
  return out;
}

// True once the browse has been passed, false after a message. Anyone but the observer causes the
// file to be created or rewritten before it is opened.
bool balances() {
  const QString path = nev00Path();
  const QString title = QStringLiteral("Невыясненные поступления на 1.01.") + shell::grgod.get();
  std::vector<ui::BrowseColumn> columns{col("chet", QStringLiteral("Бюджетный счёт")), col("nomb", QStringLiteral("N банка")),
                                        col("ost_nv", QStringLiteral("Сумма"), 0, true),
                                        col("god", QStringLiteral("Год возникновения")), col("kod", QStringLiteral("Код доxодов"))};
  auto browse = [&](DbfTable& t, bool readOnly) {
    ui::MainWindow* m = ui::programWindow();
    // Without a main window nothing is shown and the caller still goes on, so the file is prepared
    // even then.
    if (!m) return;
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("zhu19");
    spec.title = title;
    spec.columns = columns;
    spec.readOnly = readOnly;
    spec.allowAppend = !readOnly;
    shell::armPalit();
    ui::BrowseWindow w(t, spec);
    shell::armBrowse(w, nullptr, nullptr, false);
    ui::runBrowse(*m, w);
  };
  // The observer sees the balances as they stand and changes nothing.
  if (observer()) {
    if (!QFileInfo::exists(path)) {
      say(nev00Missing());
      return false;
    }
    try {
      auto t = DbfTable::open(path, OpenMode::ReadOnly);
      browse(*t, true);
    } catch (const FileInUse&) {
      say(kBusy);
      return false;
    }
    return true;
  }
  try {
    bool layout = false;
    std::vector<orders::CarryRow> rows = readNev00(path, &layout);
    // The seed is used only when there is no usable file. A table with the right layout but no
    // rows stays empty and is not filled again from `bchet`.
    if (!layout) rows = seedFromBchet();
    // The total is computed before the row is added, so it does not include itself. It is as of
    // this opening: edits in the browse do not change it until the next call, and the readers here
    // skip the row anyway.
    rows.push_back({kTotal, QString(), QString(), QString(), openingTotal(rows)});
    QDir(QFileInfo(path).absolutePath()).mkpath(QStringLiteral("."));
    orders::writeCarryOver(path, rows);
    // The browse edits the file itself, held exclusively while it is open.
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    browse(*t, false);
  } catch (const FileInUse&) {
    // A file held by another user gets its own text; other errors show the message they bring.
    say(kBusy);
    return false;
  } catch (const Error& e) {
    say(e.message());
    return false;
  }
  return true;
}

// ---- Journal ----

namespace {

// A row of `q26`. `dv` is the date of receipt and `dv1` of disposal, so a row with a valid `dv` is
// a receipt. `pr` is "*" on a disposal that has been joined to its receipt. `pr44` tells the kinds
// of row apart: 0 balance at the start of the year, 1 incoming balance, 2 posting, 3 total, 4 net
// movement.
struct JRow {
  QString nrs, nomb, korg, pri, nd0, chet, nbank, pr, pr44 = QStringLiteral("2");
  QDate dv, dv1, dd0;
  Decimal sumpr, sumra, saldo;
};

// Works in steps that depend on their order: split the sides into earlier and current ones, sort,
// join disposals to receipts, then total the rows that are left between the opening row and the
// total.
void computeJournal(JournalRun& run) {
  const QString code = cleanCode();
  const bool withNote = checked("Check7");
  const Period& per = run.period;
  const QStringList accounts = chosenAccounts();
  const Decimal b0 = openingTotal(readNev00(nev00Path()));
  // A period that starts with the year opens with the balance of `nev00` alone, so earlier
  // postings are neither read nor added. Option 1 is judged by its month, other periods by their
  // first day.
  const bool january = per.option == 1 ? per.month == 1 : per.from.isValid() && per.from.month() == 1 && per.from.day() == 1;

  std::vector<JRow> rows;
  Decimal beforeIn, beforeOut;
  for (const Side& s : sides(code, [&](const QDate& d) { return per.in(d) || (!january && per.before(d)); }, accounts)) {
    // Sides before the period only feed the incoming balance and get no row.
    if (!per.in(s.dv)) {
      beforeIn += s.receipt;
      beforeOut += s.disposal;
      continue;
    }
    JRow r;
    r.nrs = s.nrs;
    r.nomb = s.nomb;
    r.korg = s.korg;
    // With the note switched off it is blank in each row, so the pairing below no longer tells
    // notes apart.
    r.pri = withNote ? s.pri : QString();
    r.nd0 = s.nd0;
    r.dd0 = s.dd0;
    r.chet = s.chet;
    r.nbank = s.nbank;
    // A side of zero amount also becomes a receipt row, which gives it a date in `dv`.
    if (!s.receipt.isZero() || s.disposal.isZero()) {
      r.sumpr = s.receipt;
      r.dv = s.dv;
    } else {
      r.sumra = s.disposal;
      r.dv1 = s.dv;
    }
    rows.push_back(r);
  }
  // The pairing takes the first match, so this order decides which disposal a receipt gets: the
  // earliest one. Invalid dates sort lowest, so within a counterparty and note the disposals stand
  // before the receipts, by `dv1`.
  std::stable_sort(rows.begin(), rows.end(), [&](const JRow& a, const JRow& b) {
    return std::make_tuple(a.nrs, a.nomb, withNote ? a.pri : QString(), a.dv, a.dv1) <
           std::make_tuple(b.nrs, b.nomb, withNote ? b.pri : QString(), b.dv, b.dv1);
  });
  // A receipt takes the first unmarked later disposal of its counterparty, amount and note.
  for (JRow& r : rows) {
    if (!r.dv.isValid() || r.sumpr.isZero()) continue;
    for (JRow& o : rows) {
      if (o.dv.isValid() || !o.sumpr.isZero() || !o.pr.isEmpty() || o.nrs != r.nrs || o.nomb != r.nomb) continue;
      // The amounts must be equal and the disposal strictly later. With a receipt of 500 on 10
      // February and disposals of 500 on 5 and 20 February, the first is passed over and the
      // second joined. A partial disposal keeps its own row.
      if (o.sumra != r.sumpr || !(o.dv1 > r.dv) || o.pri.trimmed() != r.pri.trimmed()) continue;
      o.pr = QStringLiteral("*");
      r.sumra = o.sumra;
      r.dv1 = o.dv1;
      break;
    }
  }
  std::vector<JRow> out;
  JRow first;
  Decimal base;
  if (january) {
    first.pr44 = QStringLiteral("0");
    first.korg = QStringLiteral("ОСТАТОК НА НАЧАЛО ГОДА");
    first.saldo = base = b0;
  } else {
    first.pr44 = QStringLiteral("1");
    first.korg = QStringLiteral("ВХОДЯЩИЙ ОСТАТОК");
    first.sumpr = beforeIn;
    first.sumra = beforeOut;
    // With 1000 at the start of the year, 300 received and 200 disposed of before the period, the
    // incoming balance is 1100.
    first.saldo = base = b0 + beforeIn - beforeOut;
  }
  out.push_back(first);
  JRow total;
  total.pr44 = QStringLiteral("3");
  total.korg = kTotal;
  // Only the balance starts from the opening row; the receipts and disposals of the total cover
  // the period alone.
  total.saldo = base;
  for (JRow& r : rows) {
    // A joined disposal is already in the row of its receipt; keeping it would count the amount
    // twice.
    if (!r.pr.isEmpty()) continue;
    r.saldo = r.sumpr - r.sumra;
    total.sumpr += r.sumpr;
    total.sumra += r.sumra;
    total.saldo += r.saldo;
    out.push_back(r);
  }
  out.push_back(total);
  JRow net;
  net.pr44 = QStringLiteral("4");
  net.korg = QStringLiteral("САЛЬДО");
  const Decimal move = total.sumpr - total.sumra;
  // The net movement stands in one column by its sign: receipts of 300 against disposals of 500
  // put 200 under disposals. The opening balance is not part of it.
  if ((move.sign() < 0)) net.sumra = -move; else net.sumpr = move;
  out.push_back(net);

  namespace w = refdata::width;
  auto t = createWork(QStringLiteral("q26.dbf"),
                      {DbfField::C(QStringLiteral("nrs"), w::nrs), DbfField::C(QStringLiteral("nomb"), w::nomb),
                       DbfField::C(QStringLiteral("korg"), w::korg), DbfField::C(QStringLiteral("pri"), 210),
                       DbfField::N(QStringLiteral("sumpr"), 16, 2), DbfField::D(QStringLiteral("dv")),
                       DbfField::N(QStringLiteral("sumra"), 16, 2), DbfField::D(QStringLiteral("dv1")),
                       DbfField::C(QStringLiteral("nd0"), 10), DbfField::D(QStringLiteral("dd0")),
                       DbfField::C(QStringLiteral("chet"), w::chet), DbfField::C(QStringLiteral("nbank"), w::nomb),
                       DbfField::C(QStringLiteral("pr"), 1), DbfField::N(QStringLiteral("saldo"), 16, 2),
                       DbfField::C(QStringLiteral("pr44"), 1)});
  for (const JRow& j : out) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("nrs"), j.nrs); r.set(QStringLiteral("nomb"), j.nomb); r.set(QStringLiteral("korg"), j.korg);
    r.set(QStringLiteral("pri"), j.pri); r.set(QStringLiteral("sumpr"), j.sumpr); r.set(QStringLiteral("sumra"), j.sumra);
    // Invalid dates are not set, so the field stays as the blank record has it.
    if (j.dv.isValid()) r.set(QStringLiteral("dv"), j.dv);
    if (j.dv1.isValid()) r.set(QStringLiteral("dv1"), j.dv1);
    if (j.dd0.isValid()) r.set(QStringLiteral("dd0"), j.dd0);
    r.set(QStringLiteral("nd0"), j.nd0); r.set(QStringLiteral("chet"), j.chet); r.set(QStringLiteral("nbank"), j.nbank);
    r.set(QStringLiteral("pr"), j.pr); r.set(QStringLiteral("saldo"), j.saldo); r.set(QStringLiteral("pr44"), j.pr44);
    t->append(r);
  }
  // The table is released here, before the browse opens it by name.
  t.reset();
  run.zag = QStringLiteral("Журнал учета невыясненных поступлений ");
  run.zag1 = per.title;
  run.unit = kRoubles;
  run.columns = {col("korg", QStringLiteral("Наименование"), 22)};
  // The note column appears only when the notes were kept above; the field in the table exists
  // either way.
  if (withNote) run.columns.push_back(col("pri", QStringLiteral("Примечания"), 20));
  run.columns.push_back(col("sumpr", QStringLiteral("Сумма поступ."), 0, true));
  run.columns.push_back(col("dv", QStringLiteral("Дата поступ.")));
  run.columns.push_back(col("sumra", QStringLiteral("Сумма выбыт."), 0, true));
  run.columns.push_back(col("dv1", QStringLiteral("Дата выбыт.")));
  run.columns.push_back(col("saldo", QStringLiteral("Остаток"), 0, true));
  run.columns.push_back(col("nd0", QStringLiteral("№ док."), 10));
  run.columns.push_back(col("dd0", QStringLiteral("Дата док.")));
  run.columns.push_back(col("nbank", QStringLiteral("№ б.")));
  run.columns.push_back(col("chet", QStringLiteral("Бюдж.счет")));
}

QString monthName(int m) {
  static const char* const months[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                       "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
  // The clamp keeps the index inside the table: month() of an invalid date is 0, which gives
  // January.
  return QString::fromUtf8(months[std::clamp(m, 1, 12) - 1]);
}

// Reads more than it lists: sides up to `kdr` are summed for the line from the start of the year,
// and only those inside the period become rows. Unlike the journal, it keeps joined disposals as
// rows and merely marks them.
void computeStatement(JournalRun& run) {
  const QString code = cleanCode();
  const bool withNote = checked("Check7");
  const Period& per = run.period;
  const QDate end = kdr.get();
  struct SRow {
    Side s;
    Decimal sumst;
    QString pr;
  };
  std::vector<SRow> rows;
  Decimal fromYear;
  // The validity test matters because an invalid date compares below any valid one and would
  // otherwise pass as early enough.
  for (const Side& s : sides(code, [&](const QDate& d) { return per.in(d) || (d.isValid() && d <= end); }, chosenAccounts())) {
    if (s.dv <= end) fromYear += s.signedAmount();
    if (!per.in(s.dv)) continue;
    SRow r{s, s.signedAmount(), QString()};
    if (!withNote) r.s.pri.clear();
    rows.push_back(r);
  }
  // Date comes first in the order, so the search below finds the earliest matching opposite
  // amount.
  std::stable_sort(rows.begin(), rows.end(), [](const SRow& a, const SRow& b) {
    return std::make_tuple(a.s.dv, a.s.nd0, a.s.dd0, a.s.korg, a.s.pri) < std::make_tuple(b.s.dv, b.s.nd0, b.s.dd0, b.s.korg, b.s.pri);
  });
  int positive = 0, marked = 0;
  Decimal ofDay;
  for (const SRow& r : rows) {
    if ((r.sumst.sign() > 0)) ++positive;
    if (r.s.dv == end) ofDay += r.sumst;
  }
  for (const SRow& r : rows) {
    if (!(r.sumst.sign() > 0)) continue;
    for (SRow& o : rows) {
      // Counterparties are matched by name here, while the journal matches them by `nrs` and
      // `nomb`. The opposite amount must be equal and strictly later.
      if (!o.pr.isEmpty() || o.sumst != -r.sumst || !(o.s.dv > r.s.dv) || o.s.korg != r.s.korg ||
          o.s.pri.trimmed() != r.s.pri.trimmed())
        continue;
      // The mark stops the same row from serving a second receipt, and the break lets a receipt
      // mark only one row.
      o.pr = QStringLiteral("*");
      ++marked;
      break;
    }
  }
  namespace w = refdata::width;
  auto t = createWork(QStringLiteral("q27.dbf"),
                      {DbfField::C(QStringLiteral("korg"), w::korg), DbfField::C(QStringLiteral("inn"), w::inn),
                       DbfField::C(QStringLiteral("kpp"), 9), DbfField::C(QStringLiteral("okato"), 11),
                       DbfField::C(QStringLiteral("pri"), 210), DbfField::N(QStringLiteral("sumst"), 16, 2),
                       DbfField::D(QStringLiteral("dv")), DbfField::C(QStringLiteral("nd0"), 10), DbfField::D(QStringLiteral("dd0")),
                       DbfField::C(QStringLiteral("kodd"), 40), DbfField::C(QStringLiteral("kodk"), 40),
                       DbfField::C(QStringLiteral("pr"), 1)});
  for (const SRow& s : rows) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("korg"), s.s.korg); r.set(QStringLiteral("inn"), s.s.inn); r.set(QStringLiteral("kpp"), s.s.kpp);
    r.set(QStringLiteral("okato"), s.s.okato); r.set(QStringLiteral("pri"), s.s.pri); r.set(QStringLiteral("sumst"), s.sumst);
    r.set(QStringLiteral("dv"), s.s.dv); r.set(QStringLiteral("nd0"), s.s.nd0);
    if (s.s.dd0.isValid()) r.set(QStringLiteral("dd0"), s.s.dd0);
    r.set(QStringLiteral("kodd"), s.s.kodd); r.set(QStringLiteral("kodk"), s.s.kodk); r.set(QStringLiteral("pr"), s.pr);
    t->append(r);
  }
  // The closing lines use the name column for their label and the amount column for their value,
  // the count included. Five positive rows of which two found a later opposite amount give 3
  // documents still unidentified.
  for (const auto& [k, v] : {std::pair{QStringLiteral("ВСЕГО с начала года"), fromYear},
                             std::pair{QStringLiteral("в том числе за день"), ofDay},
                             std::pair{QStringLiteral("Колич.невыясненных док."), Decimal::fromInt(positive - marked)}}) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("korg"), k);
    r.set(QStringLiteral("sumst"), v);
    t->append(r);
  }
  t.reset();
  run.zag = QStringLiteral("Ведомость учета невыясненных поступлений ");
  // For a month the title is made from the month of `kdr` and the working year; other periods
  // bring their own title.
  run.zag1 = per.option == 1 ? QStringLiteral(" за ") + monthName(end.month()) + QLatin1Char(' ') + shell::grgod.get() + QStringLiteral(" г. ")
                             : per.title;
  run.unit = kRoubles;
  run.columns = {col("dv", QStringLiteral("Дата зачисления")),       col("nd0", QStringLiteral("№ док."), 10),
                 col("dd0", QStringLiteral("Дата док.")),             col("korg", QStringLiteral("Наименование"), 22),
                 col("inn", QStringLiteral("ИНН")),                   col("kpp", QStringLiteral("КПП")),
                 col("okato", QStringLiteral("ОКТМО")),               col("sumst", QStringLiteral("Сумма"), 0, true),
                 col("kodd", QStringLiteral("№ счета по дебету")),    col("kodk", QStringLiteral("№ счета по кредиту")),
                 col("pri", QStringLiteral("Примечания"), 20),        col("pr", QStringLiteral("Признак"))};
}

}  // namespace

bool journal() {
  Journal j;
  j.mgrbrw = QStringLiteral("znevpos");
  j.basa = QStringLiteral("q26.dbf");
  j.rbasa = QStringLiteral("znevp.frx");
  j.itt = kTotal;
  j.itt1 = QStringLiteral("САЛЬДО");
  j.periodChoice = true;
  // The code is asked for first; the message about the missing balances appears only once there is
  // a code. `basa`, `itt` and `itt1` must match the table name and the labels that computeJournal
  // writes.
  j.check = [] { return !requireCode().isEmpty() && nev00Given(); };
  j.compute = computeJournal;
  return run(j);
}

bool statement0511015() {
  Journal j;
  j.mgrbrw = QStringLiteral("znevpos");
  j.basa = QStringLiteral("q27.dbf");
  j.rbasa = QStringLiteral("f0511015.xlt");
  j.itt = QStringLiteral("ВСЕГО");
  j.periodChoice = true;
  // This statement has no opening balance, so it does not ask for `nev00.dbf`.
  j.check = [] { return !requireCode().isEmpty(); };
  j.compute = computeStatement;
  return run(j);
}

// ---- Account 19 ----

YearCode readNote19(const QString& pri) {
  // A note that does not begin with a number gives neither year nor code. "2021 00011" has a blank
  // in fifth place, so the year is "2021" and the code "00011". "11701010" has a 1 there, so it is
  // taken as a code from its first character, without a year.
  if (leadingNumber(pri.left(4)) == 0) return {};
  const QString fifth = pri.mid(4, 1);
  if (leadingNumber(fifth) == 0) return {pri.left(4), noBlanks(pri.mid(5))};
  return {QString(), noBlanks(pri)};
}

// Reads purely by position and skips the fifth character, whatever it is: "2021 00011" gives
// "2021" and "00011". A blank note gives an empty year and code, and its posting is then grouped
// under those.
YearCode readNoteCarry(const QString& pri) { return {pri.left(4).trimmed(), noBlanks(pri.mid(5))}; }

// The form in which codes are compared: balances and postings both pass through it before they
// become keys, and the card compares it with the text of the cell. A changed format must therefore
// change for all of them together.
QString displayCode(const QString& kod) {
  const QString k = noBlanks(kod);
  if (k.isEmpty()) return QString();
  QString out = k.left(3) + QLatin1Char(' ') + shell::f_bbc1(k.mid(3, 17), shell::ff_rasdd.get(), QStringLiteral(" "));
  while (out.endsWith(QLatin1Char(' '))) out.chop(1);
  return out;
}

std::vector<DbfField> nevtekFields() {
  // Used for `nevtek` and as the tail of `q11`, so the one can be filled from the other. The width
  // of 5 for the year is also what the word "ИТОГО" needs.
  return {DbfField::C(QStringLiteral("god"), 5),        DbfField::C(QStringLiteral("kod"), 30),
          DbfField::N(QStringLiteral("ost0"), 16, 2),   DbfField::N(QStringLiteral("sumpri"), 16, 2),
          DbfField::N(QStringLiteral("sumras"), 16, 2), DbfField::N(QStringLiteral("ost1"), 16, 2)};
}

QString nevtekPath() { return paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("ispol/nevtek.dbf")); }

namespace {

struct Row19 {
  Decimal ost0, sumpri, sumras, ost1;
};
// chet, nomb (carry-over only), god (trimmed), kod (display form)
using Key19 = std::tuple<QString, QString, QString, QString>;

// The carry-over form puts account and bank in front of the common fields.
std::vector<DbfField> q11Fields(bool carry) {
  std::vector<DbfField> f;
  if (carry) f = {DbfField::C(QStringLiteral("chet"), refdata::width::chet), DbfField::C(QStringLiteral("nomb"), refdata::width::nomb)};
  for (const DbfField& x : nevtekFields()) f.push_back(x);
  return f;
}

void writeQ11(DbfTable& t, bool carry, const std::map<Key19, Row19>& rows) {
  Row19 total;
  auto put = [&](const QString& chet, const QString& nomb, const QString& god, const QString& kod, const Row19& v) {
    DbfRecord r = t.blank();
    if (carry) {
      r.set(QStringLiteral("chet"), chet);
      r.set(QStringLiteral("nomb"), nomb);
    }
    r.set(QStringLiteral("god"), god);
    r.set(QStringLiteral("kod"), kod);
    r.set(QStringLiteral("ost0"), v.ost0);
    r.set(QStringLiteral("sumpri"), v.sumpri);
    r.set(QStringLiteral("sumras"), v.sumras);
    r.set(QStringLiteral("ost1"), v.ost1);
    t.append(r);
  };
  for (const auto& [k, v] : rows) {
    Row19 x = v;
    // Carry-over counts receipts: 1000 + 200 - 300 = 900. The plain statement leaves them out, so
    // the same balance and disposals give 700. The total adds up these row results.
    x.ost1 = carry ? v.ost0 + v.sumpri - v.sumras : v.ost0 - v.sumras;
    total.ost0 += x.ost0;
    total.sumpri += x.sumpri;
    total.sumras += x.sumras;
    total.ost1 += x.ost1;
    put(std::get<0>(k), std::get<1>(k), std::get<2>(k).isEmpty() ? QString() : std::get<2>(k) + QLatin1Char(' '), std::get<3>(k), x);
  }
  // The total label goes to the first column of each form, the account or the year; computeCard19
  // looks for it in the same place.
  if (carry) put(kTotal, QString(), QString(), QString(), total);
  else put(QString(), QString(), kTotal, QString(), total);
}

// Whether a posting side belongs to the statement of account 19, and its year and code there.
bool in19(const Side& s, YearCode& yc) {
  // Leaves out postings without a note and those whose note begins with the working year. `yc` is
  // set only when the result is true.
  if (s.pri.trimmed().isEmpty() || s.pri.startsWith(shell::grgod.get().trimmed())) return false;
  yc = readNote19(s.pri);
  return true;
}

// Serves both statements. Balances and postings are added into one map, where equal keys merge, so
// a row may come from a balance, from postings or from both.
void compute19(JournalRun& run, bool carry) {
  const QString code = cleanCode();
  const Period& per = run.period;
  std::map<Key19, Row19> rows;
  for (const orders::CarryRow& o : readNev00(nev00Path())) {
    if (!carry && o.ost.isZero()) continue;
    // In the plain statement account and bank stay blank in the key, so balances of the same year
    // and code from different accounts fall into one row.
    Row19& r = rows[{carry ? o.chet : QString(), carry ? o.nomb : QString(), o.god.trimmed(), displayCode(o.kod)}];
    r.ost0 += o.ost;
  }
  // The accounts chosen on the page do not narrow these statements: the list passed is empty.
  for (const Side& s : sides(code, [&](const QDate& d) { return per.in(d); }, {})) {
    YearCode yc;
    if (carry) yc = readNoteCarry(s.pri);
    else if (!in19(s, yc)) continue;
    if (!carry && s.disposal.isZero()) continue;  // receipts take no part in statement 19
    if (carry && s.receipt.isZero() && s.disposal.isZero()) continue;
    Row19& r = rows[{carry ? s.chet : QString(), carry ? s.nbank : QString(), yc.god.trimmed(), displayCode(yc.kod)}];
    if (carry) r.sumpri += s.receipt;
    r.sumras += s.disposal;
  }
  // Drops rows without balance or movement. A row whose receipts equal its disposals stays, since
  // each sum is tested by itself.
  for (auto it = rows.begin(); it != rows.end();)
    it = it->second.ost0.isZero() && it->second.sumpri.isZero() && it->second.sumras.isZero() ? rows.erase(it) : std::next(it);
  auto t = createWork(QStringLiteral("q11.dbf"), q11Fields(carry));
  writeQ11(*t, carry, rows);
  t.reset();
  run.zag = carry ? QStringLiteral("Ведомость по забалансовому счету 19 для переноса остатков на следующий год")
                  : QStringLiteral("Ведомость по забалансовому счету 19 ");
  run.zag1 = period19();
  run.unit = kRoubles;
  run.columns.clear();
  if (carry) {
    run.columns.push_back(col("chet", QStringLiteral("Бюджетный счёт")));
    run.columns.push_back(col("nomb", QStringLiteral("N банка")));
  }
  run.columns.push_back(col("god", QStringLiteral("Год возникновения")));
  run.columns.push_back(col("kod", QStringLiteral("Код доxодов")));
  run.columns.push_back(col("ost0", QStringLiteral("Остаток на начало года"), 0, true));
  if (carry) run.columns.push_back(col("sumpri", QStringLiteral("Сумма поступлений"), 0, true));
  run.columns.push_back(col("sumras", QStringLiteral("Сумма выбытий"), 0, true));
  run.columns.push_back(col("ost1", QStringLiteral("Остаток на конец года"), 0, true));
}

// Either statement of account 19 into `q11`, with the card on F1.
Journal journal19(bool carry) {
  Journal j;
  j.mgrbrw = carry ? QStringLiteral("zhu19") : QStringLiteral("zh19");
  j.basa = QStringLiteral("q11.dbf");
  // computeCard19 tells the forms apart by these names: "zhurna19" is the carry-over prefix, and
  // "zhurnal19" does not begin with it. Renaming a form would change what its card selects.
  j.rbasa = carry ? QStringLiteral("zhurna19.frx") : QStringLiteral("zhurnal19.frx");
  j.itt = kTotal;
  j.check = [] { return !requireCode().isEmpty() && nev00Given(); };
  j.compute = [carry](JournalRun& r) { compute19(r, carry); };
  j.card = card19;
  return j;
}

}  // namespace

bool statement19() {
  // A run that fails or is refused saves nothing. The result of the saving does not alter the
  // return value; saveNevtek reports its own errors.
  if (!run(journal19(false))) return false;
  // Saved once its browse has closed (at once in a batch run).
  if (!observer()) saveNevtek();
  return true;
}

// Copies the plain statement, total row included, from `q11` to `ispol/nevtek.dbf`. It must follow
// the plain form directly, because the carry-over form writes the same `q11` with other contents.
bool saveNevtek() {
  const QString q11 = paths::resolve(paths::joinStored(shell::dfoxus.get(), QStringLiteral("q11.dbf")));
  const QString path = nevtekPath();
  try {
    auto src = DbfTable::open(q11, OpenMode::ReadOnly);
    QDir(QFileInfo(path).absolutePath()).mkpath(QStringLiteral("."));
    // The hold is taken before the new contents are built under the `.nw$` name, so a target in
    // use ends in the busy message.
    ExclusiveHold hold(path);
    replaceWhole(path, path + QStringLiteral(".nw$"), nevtekFields(), [&](DbfTable& t) { appendFrom(t, *src); });
  } catch (const FileInUse&) {
    say(kBusy);
    return false;
  } catch (const Error& e) {
    say(e.message());
    return false;
  }
  return true;
}

bool carryStatement() {
  Journal j = journal19(true);
  // Runs before the browse opens. The toolbar may be missing, and the button too, so both are
  // tested.
  j.beforeBrowse = [] {
    // The memorial-order button carries the balances over; the observer only views.
    if (observer()) return;
    if (shell::bcbrwtoolbar* b = shell::brotlbBar()) {
      b->show(QStringLiteral("bcmemordbutton1"));
      if (auto* btn = b->button(QStringLiteral("bcmemordbutton1")))
        btn->setToolTip(QStringLiteral("Перенос остатков по 19 забалансовому счету на следующий год"));
    }
  };
  return run(j);
}

// ---- Card ----

namespace {

// Ties a column of the statement to the wording, the form and the kind of its card.
struct CardKindDef {
  const char* column;
  const char* word;
  const char* form;
  int kind;  // 0 disposals, 1 receipts, 2 both
};
// Names are compared exactly, in capitals. Columns not listed, the opening balance among them, get
// the message instead of a card.
const CardKindDef kCards[] = {{"SUMRAS", "выбытиям", "zhurnal190.frx", 0},
                              {"SUMPRI", "поступлениям", "zhurnal190.frx", 1},
                              {"OST1", "поступлениям и выбытиям", "zhurnal191.frx", 2}};

// Repeats the selection of compute19 with the same period, code and note reading, then narrows it
// to the row under the cursor. A change to the selection in one must be made in the other, or the
// card no longer explains the cell.
bool computeCard19(const CardContext& ctx, CardRun& run) {
  const CardKindDef* kind = nullptr;
  for (const CardKindDef& k : kCards)
    if (ctx.column == QLatin1String(k.column)) kind = &k;
  if (!kind) {
    say(QStringLiteral("Выборка производится по поступлениям и (или) выбытиям невыясненныx поступлений"));
    return false;
  }
  const JournalContext& j = *ctx.journal;
  const bool carry = j.rbasa.startsWith(QStringLiteral("zhurna19"));
  const QString god = ctx.text(QStringLiteral("god")), kod = ctx.text(QStringLiteral("kod"));
  // On the total row the card takes the postings of all years and codes, without narrowing.
  const bool total = (carry ? ctx.text(QStringLiteral("chet")) : god).contains(kTotal);
  const QString chet = ctx.text(QStringLiteral("chet")), nomb = ctx.text(QStringLiteral("nomb"));
  const QString code = cleanCode();

  struct CRow {
    QString chet, nbank, korg, pri, nd0;
    QDate dvgr, dd0, dv, dv1;
    Decimal sumpri, sumras;
  };
  std::vector<CRow> rows;
  for (const Side& s : sides(code, [&](const QDate& d) { return j.period.in(d); }, {})) {
    YearCode yc;
    if (carry) yc = readNoteCarry(s.pri);
    else if (!in19(s, yc)) continue;
    if (!total) {
      // Both sides of the comparison are in display form. The carry-over statement also splits by
      // account and bank, so these must agree as well.
      if (yc.god.trimmed() != god || displayCode(yc.kod) != kod) continue;
      if (carry && (s.chet != chet || s.nbank != nomb)) continue;
    }
    if (kind->kind == 0 && s.disposal.isZero()) continue;
    if (kind->kind == 1 && s.receipt.isZero()) continue;
    // The balance card lists movements only; the opening balance has no row in it.
    if (kind->kind == 2 && s.disposal.isZero() && s.receipt.isZero()) continue;
    CRow r{s.chet, s.nbank, s.korg, s.pri, s.nd0, s.dv, s.dd0, QDate(), QDate(), s.receipt, s.disposal};
    // Here `dv` is the date of disposal and `dv1` of receipt, the reverse of JRow. `dvgr` holds
    // the posting date in both cases and serves for grouping and sorting.
    if (!s.disposal.isZero()) r.dv = s.dv;
    if (!s.receipt.isZero()) r.dv1 = s.dv;
    if (kind->kind == 0) r.sumpri = Decimal();
    if (kind->kind == 1) r.sumras = Decimal();
    rows.push_back(r);
  }
  if (kind->kind == 2) {
    // One row per account, bank, counterparty, date and note.
    std::map<std::tuple<QString, QString, QString, QDate, QString>, CRow> groups;
    for (const CRow& r : rows) {
      // The first row of a group supplies the document number and date; later ones add their
      // amounts and fill in the date of their own kind. A receipt of 500 and a disposal of 200
      // with the same key become one row with both amounts and both dates.
      auto [it, fresh] = groups.try_emplace({r.chet, r.nbank, r.korg, r.dvgr, r.pri}, r);
      if (fresh) continue;
      it->second.sumpri += r.sumpri;
      it->second.sumras += r.sumras;
      if (r.dv.isValid()) it->second.dv = r.dv;
      if (r.dv1.isValid()) it->second.dv1 = r.dv1;
    }
    rows.clear();
    // The map hands the groups back sorted by account, bank, name, date and note, so this branch
    // needs no sort.
    for (auto& [k, v] : groups) rows.push_back(v);
  } else {
    std::stable_sort(rows.begin(), rows.end(), [](const CRow& a, const CRow& b) {
      return std::make_tuple(a.dvgr, a.pri, a.chet, a.nbank, a.korg, a.nd0, a.dd0) <
             std::make_tuple(b.dvgr, b.pri, b.chet, b.nbank, b.korg, b.nd0, b.dd0);
    });
  }
  namespace w = refdata::width;
  auto t = createWork(QStringLiteral("q25.dbf"),
                      {DbfField::D(QStringLiteral("dv")), DbfField::D(QStringLiteral("dv1")), DbfField::C(QStringLiteral("pri"), 210),
                       DbfField::C(QStringLiteral("chet"), w::chet), DbfField::C(QStringLiteral("nbank"), w::nomb),
                       DbfField::C(QStringLiteral("korg"), w::korg), DbfField::C(QStringLiteral("nd0"), 10),
                       DbfField::D(QStringLiteral("dd0")), DbfField::N(QStringLiteral("sumpri"), 16, 2),
                       DbfField::N(QStringLiteral("sumras"), 16, 2), DbfField::D(QStringLiteral("dvgr")),
                       DbfField::N(QStringLiteral("sumgr"), 16, 2)});
  Decimal tp, tr;
  for (const CRow& c : rows) {
    DbfRecord r = t->blank();
    if (c.dv.isValid()) r.set(QStringLiteral("dv"), c.dv);
    if (c.dv1.isValid()) r.set(QStringLiteral("dv1"), c.dv1);
    if (c.dd0.isValid()) r.set(QStringLiteral("dd0"), c.dd0);
    r.set(QStringLiteral("dvgr"), c.dvgr);
    r.set(QStringLiteral("pri"), c.pri); r.set(QStringLiteral("chet"), c.chet); r.set(QStringLiteral("nbank"), c.nbank);
    r.set(QStringLiteral("korg"), c.korg); r.set(QStringLiteral("nd0"), c.nd0);
    r.set(QStringLiteral("sumpri"), c.sumpri); r.set(QStringLiteral("sumras"), c.sumras);
    // Turnover, not balance: 500 received and 200 disposed of give 700.
    r.set(QStringLiteral("sumgr"), c.sumpri + c.sumras);
    tp += c.sumpri;
    tr += c.sumras;
    t->append(r);
  }
  DbfRecord r = t->blank();
  r.set(QStringLiteral("chet"), kTotal);
  r.set(QStringLiteral("sumpri"), tp);
  r.set(QStringLiteral("sumras"), tr);
  r.set(QStringLiteral("sumgr"), tp + tr);
  t->append(r);
  t.reset();

  const QString word = QString::fromUtf8(kind->word);
  run.basa = QStringLiteral("q25.dbf");
  run.rbasa = QString::fromLatin1(kind->form);
  run.title = total ? QStringLiteral("Выписка по ") + word + QStringLiteral(" невыясненныx поступлений ВСЕГО")
                    : QStringLiteral("Выписка по ") + word + QStringLiteral(" невыясненныx поступлений за ") + god +
                          QStringLiteral(" г. по коду БК ") + noBlanks(kod);
  run.columns = {col("chet", QStringLiteral("Бюджетный счет")), col("nbank", QStringLiteral("Банк")),
                 col("korg", QStringLiteral("Наименование"), 40)};
  // A card of one kind shows only its own date and amount, the combined card both pairs.
  if (kind->kind != 0) run.columns.push_back(col("dv1", QStringLiteral("Дата поступлений")));
  if (kind->kind != 1) run.columns.push_back(col("dv", QStringLiteral("Дата выбытий")));
  run.columns.push_back(col("nd0", QStringLiteral("№ док."), 14));
  run.columns.push_back(col("dd0", QStringLiteral("Дата док."), 14));
  if (kind->kind != 0) run.columns.push_back(col("sumpri", QStringLiteral("Сумма поступлений"), 0, true));
  if (kind->kind != 1) run.columns.push_back(col("sumras", QStringLiteral("Сумма выбытий"), 0, true));
  run.columns.push_back(col("pri", QStringLiteral("Примечания")));
  return true;
}

}  // namespace

// The same computation for callers that want the rows without opening the card.
bool cardRows(const CardContext& ctx, CardRun& run) { return computeCard19(ctx, run); }

void card19() {
  // Static, so the card stays valid however long the window that openCard is given it for may
  // last, and it is built only once.
  static const Card card{QStringLiteral("zhu190"), false, computeCard19, [] { itt = kTotal; }};
  openCard(card);
}

void registerUnidentified() {
  auto& c = shell::Commands::instance();
  // The returned flags are dropped: the functions tell the user about a failure themselves.
  c.add(QStringLiteral("journal.Command23"), [](const shell::CommandArgs&) { balances(); });
  c.add(QStringLiteral("journal.Command17"), [](const shell::CommandArgs&) { journal(); });
  c.add(QStringLiteral("journal.Command24"), [](const shell::CommandArgs&) { statement0511015(); });
  c.add(QStringLiteral("journal.Command31"), [](const shell::CommandArgs&) { statement19(); });
  c.add(QStringLiteral("journal.Command32"), [](const shell::CommandArgs&) { carryStatement(); });
}

}  // namespace orve::books::journals::nev
