/*
 * Builds two statements over the year's postings and shows each in a read-only browse: revenues
 * grouped by code, and a control statement that sets the amounts by payer beside those of a second
 * database. click() takes the scope once and picks the statement by `rodiplata`. The show
 * functions run their builder under runComputation(), so a cancelled or failed run leaves before a
 * work table is written; otherwise they write the rows to q23 or q21 and open the browse on that
 * table. In both builders side 0 is a receipt, read from `rasdd1` and `dkd1`, and side 1 a refund,
 * read from `rasdd` and `dkd`.
 */
#include "docreports/sprdox.h"

#include <QDir>
#include <QFileInfo>
#include <map>
#include <memory>
#include <set>

#include "books/ledger/statement_common.h"
#include "books/ledger/tablerows.h"
#include "docreports/revenue.h"
#include "docreports/statbrowse.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::docreports::sprdox {

namespace {

using books::stmt::Organisations;

// Several texts compared one after the other as the system compares texts.
struct TextsLess {
  bool operator()(const QStringList& a, const QStringList& b) const {
    // Where the common part is equal the shorter list sorts first. Texts that compareText() finds
    // equal make one map key, which keeps the spelling that came first.
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
      if (const int c = compareText(a[i], b[i]); c != 0) return c < 0;
    return a.size() < b.size();
  }
};

struct Sum {
  Decimal amount, count;
};

const QString kReceipts = QStringLiteral("И Т О Г О  ПОСТУПИЛО");
const QString kRefunds = QStringLiteral("И Т О Г О  ВОЗВРАТ");
const QString kRevenues = QStringLiteral("В С Е Г О  Д О Х О Д О В");

QString periodPart(const Scope& s) {
  if (s.rdv.isValid()) return QStringLiteral("за ") + dateText(s.rdv) + QStringLiteral(" г.");
  return QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц");
}

}  // namespace

// One pass over the postings fills the two maps; then the maps are walked in key order, receipts
// before refunds, and each group becomes one row.
std::vector<Row> certificate(const Scope& s, bool dopd) {
  const auto orgs = Organisations::read(s.folder);
  const auto tsp2n = RevenueClassifier::read(s.folder);
  // formatted code, administrator, classification → sums; receipts [0], refunds [1]
  std::map<QStringList, Sum, TextsLess> groups[2];
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    // Counted before any filter, every 20,000th posting reports a step. The call throws once the
    // user has cancelled, which ends the scan and drops the partial groups.
    if (++n % 20000 == 0) computationStep();
    if (!inPeriod(s, p.date("dv"))) return;
    if (!ofChosenAccount(s, p) || !orgs.counted(p.text("nrs"), p.text("nomb"))) return;
    const Decimal amount = inUnits(p);
    const Decimal kold = p.number("kold");
    // A posting with `kold` 0 stands for one document, so it adds 1; with `kold` 3 it adds 3.
    const Decimal count = kold.isZero() ? Decimal::fromInt(1) : kold;
    // A posting with both codes counts on both sides with the same amount and count; one with
    // neither adds nothing.
    for (int side = 0; side < 2; ++side) {
      const QString code = p.text(side == 0 ? "rasdd1" : "rasdd");
      if (code.trimmed().isEmpty()) continue;
      // The kind of financial provision applies to receipts only.
      if (side == 0 && !ofKind(s, p.text("nd"))) continue;
      // With `dopd` off this part of the key is empty, so postings that differ only in their
      // classification fall into one group.
      const QString dkd = dopd ? p.text(side == 0 ? "dkd1" : "dkd").trimmed() : QString();
      // The code 10010102010012000110 splits into the administrator 100 and the rest, which
      // shownRevenue() formats. The formatted code leads the key, so rows sort by code first and
      // by administrator second.
      Sum& g = groups[side][{shownRevenue(chars(code, 4, 17)), code.left(3), dkd}];
      g.amount += amount;
      g.count += count;
    }
  });
  std::vector<Row> out;
  const Decimal rub = Decimal::fromInt(1);
  Sum totals[2];
  for (int side = 0; side < 2; ++side) {
    for (const auto& [key, g] : groups[side]) {
      Row r;
      r.rasd1 = key[0];
      r.rk = key[1];
      // `rasd1` keeps the bare code, while with `asvadm` the shown one has the administrator and a
      // blank in front.
      r.rasd = s.asvadm ? key[1] + u' ' + key[0] : key[0];
      r.dkd = dopd ? key[2] : QStringLiteral(" ");
      // Names are looked up by the plain code, so the blanks that the formatting put in are taken
      // out again.
      r.im = tsp2n.name(key[1] + noBlanks(key[0]), dopd ? key[2] : QString());
      if (!dopd && r.im.isEmpty()) {
        // Without the additional classification the code's first row names it.
        for (const RevenueRow& c : tsp2n.rows())
          if (c.rasd == key[1] + noBlanks(key[0])) {
            r.im = c.im;
            break;
          }
      }
      // The totals add this scaled figure, not g.amount, so a total row agrees with the amounts
      // listed above it.
      r.doxod = books::stmt::scaled(g.amount, rub, 2);
      r.kl = g.count;
      totals[side].amount += r.doxod;
      totals[side].count += r.kl;
      out.push_back(r);
    }
    // A side without groups gets no total row, so a period without postings gives an empty result.
    if (!groups[side].empty()) {
      Row t;
      t.dkd = QStringLiteral(" ");
      t.im = side == 0 ? kReceipts : kRefunds;
      t.doxod = totals[side].amount;
      t.kl = totals[side].count;
      out.push_back(t);
    }
  }
  // The overall row depends on refunds alone: with receipts only it would repeat their total.
  // Amounts are subtracted but documents added: receipts of 100.00 in 4 documents and refunds of
  // 30.00 in 1 give 70.00 and 5.
  if (!groups[1].empty()) {
    Row t;
    t.dkd = QStringLiteral(" ");
    t.im = kRevenues;
    t.doxod = totals[0].amount - totals[1].amount;
    t.kl = totals[0].count + totals[1].count;
    out.push_back(t);
  }
  return out;
}

QString certificateTitle(const Scope& s) { return QStringLiteral("Справка о доходах ") + periodPart(s) + accountTitle(s); }

// `asvadm` is tested first and so decides the layout when both switches are on. Values are set by
// field name, so a changed order alters the table's layout but not which value goes where; `rasd1`
// exists in the first layout only.
std::vector<DbfField> certificateFields(bool asvadm, bool dopd) {
  const DbfField rasd1 = DbfField::C("rasd1", 22), rk = DbfField::C("rk", 3), rasd = DbfField::C("rasd", 30),
                 dkd = DbfField::C("dkd", 50), im = DbfField::C("im", 250), doxod = DbfField::N("doxod", 18, 2),
                 kl = DbfField::N("kl", 10);
  if (asvadm) return {rasd1, rk, rasd, dkd, im, doxod, kl};
  if (dopd) return {rasd, rk, dkd, im, doxod, kl};
  return {rasd, rk, im, doxod, kl, dkd};
}

// For "C:\base\B2024\" and 2024 the final separator is cut, then the five characters "B2024", and
// "F2024\" is added, which gives "C:\base\F2024\".
QString financeFolder(const QString& puth, int grgod) {
  QString p = puth.trimmed();
  // Without a final separator the path itself decides: a slash is used when it has slashes and no
  // backslash, otherwise a backslash.
  QChar sep = u'\\';
  if (p.endsWith(u'\\') || p.endsWith(u'/')) {
    sep = p.back();
    p.chop(1);
  } else if (p.contains(u'/') && !p.contains(u'\\')) {
    sep = u'/';
  }
  // A path of five characters or fewer is cut to nothing, so an empty `puth` with 2024 gives just
  // "F2024\".
  p.chop(std::min<qsizetype>(5, p.size()));
  return p + u'F' + QString::number(grgod) + sep;
}

namespace {

// One collected amount of the control statement.
struct Collected {
  QString code, dkd, nrs, nomb;
  // One entry sets one of the four: `deb` or `kre` from this database, `debuf` or `kreuf` from the
  // other. The rest stay zero, so grouping can add all four without asking where an entry came
  // from.
  Decimal deb, debuf, kre, kreuf;
};

// The payer account of a posting: the consolidated account of its organisation when it has one.
std::pair<QString, QString> payer(const Organisations& orgs, const Posting& p) {
  const QString nrs = p.text("nrs"), nomb = p.text("nomb");
  // An unknown organisation, or one with a blank `nrs1`, leaves the posting's own account and
  // bank. Both results are trimmed, since they become group keys that must match those from the
  // other database.
  if (const auto* o = orgs.find(nrs, nomb); o && !o->nrs1.trimmed().isEmpty()) return {o->nrs1.trimmed(), o->nomb1.trimmed()};
  return {nrs.trimmed(), nomb.trimmed()};
}

// Every undeleted row of a table opened read-only; a missing file has none.
void eachReadOnly(const QString& path, const std::function<void(const DbfTable&, const DbfRecord&)>& f) {
  if (!QFileInfo::exists(path)) return;
  // The table belongs to this call, so it is released on return and also when `f` throws because
  // the user cancelled.
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) f(*t, r);
    return true;
  });
}

// `bound` matters only for a scope without a date, and the bound day itself still counts. An
// invalid `bound` sets no limit.
bool inControlPeriod(const Scope& s, const QDate& dv, const QDate& bound) {
  if (!inPeriod(s, dv)) return false;
  return s.rdv.isValid() || !bound.isValid() || dv <= bound;
}

}  // namespace

// The order of the passes matters: the first, over this database, fills `codes` and `latest`,
// which decide what the second takes from the other one. Then all entries are grouped together, so
// both databases meet in the same rows.
std::vector<ControlRow> control(const Scope& s, const QString& other, const QDate& today) {
  const auto orgs = Organisations::read(s.folder);
  const auto tsp2n = RevenueClassifier::read(s.folder);
  std::vector<Collected> rows;
  std::set<QString> codes;  // code + classification, trimmed
  QDate latest;
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    if (++n % 20000 == 0) computationStep();
    const QDate dv = p.date("dv");
    if (!inControlPeriod(s, dv, today)) return;
    if (!ofChosenAccount(s, p) || !ofKind(s, p.text("nd")) || !orgs.counted(p.text("nrs"), p.text("nomb"))) return;
    const Decimal amount = inUnits(p);
    const auto [nrs, nomb] = payer(orgs, p);
    for (int side = 0; side < 2; ++side) {
      const QString code = p.text(side == 0 ? "rasdd1" : "rasdd").trimmed();
      if (code.isEmpty()) continue;
      Collected c{code, p.text(side == 0 ? "dkd1" : "dkd").trimmed(), nrs, nomb, {}, {}, {}, {}};
      (side == 0 ? c.deb : c.kre) = amount;
      // Code and classification are joined without a separator; the second pass must build its key
      // in the same way to find it here.
      codes.insert(c.code + c.dkd);
      rows.push_back(std::move(c));
      // Only entries that passed the filters and have a code move `latest`, so it is the newest
      // day that this database brings into the statement.
      if (!latest.isValid() || dv > latest) latest = dv;
    }
  });
  // A folder counts as the other database only if it holds td01.dbf. Otherwise the statement is
  // still made, with `debuf` and `kreuf` at zero.
  const QString theirTd01 = other.isEmpty() ? QString() : paths::resolveIn(other, QStringLiteral("td01.dbf"));
  if (!theirTd01.isEmpty() && QFileInfo::exists(theirTd01)) {
    // The other database is only read: its tables are opened read-only and closed at once.
    QHash<QString, std::pair<QString, QString>> consolidated;  // account|bank → nrs1, nomb1
    eachReadOnly(paths::resolveIn(other, QStringLiteral("bsporg1.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
      const QString key = tablerows::field(t, r, "nrs").trimmed() + u'|' + tablerows::field(t, r, "nomb").trimmed();
      // The first row of an account and bank wins; later ones with the same key are passed over.
      if (consolidated.contains(key)) return;
      consolidated.insert(key, {tablerows::field(t, r, "nrs1").trimmed(), tablerows::field(t, r, "nomb1").trimmed()});
    });
    std::unique_ptr<FieldCache> fields;
    eachReadOnly(theirTd01, [&](const DbfTable& t, const DbfRecord& r) {
      // The cache needs the opened table, which is at hand only inside the scan, so it is made at
      // the first row and used for the rest.
      if (!fields) fields = std::make_unique<FieldCache>(t);
      const Posting p(*fields, r);
      if (++n % 20000 == 0) computationStep();
      // Without a scope date the other database is read up to `latest`, so its newer postings do
      // not appear as differences. If nothing was collected here `latest` is invalid and sets no
      // limit, but `codes` is then empty and lets no entry through.
      if (!inControlPeriod(s, p.date("dv"), latest) || !ofChosenAccount(s, p)) return;
      const Decimal amount = inUnits(p);
      QString nrs = p.text("nrs").trimmed(), nomb = p.text("nomb").trimmed();
      // The same rule as in payer(): a blank `nrs1` leaves the posting's own account.
      if (const auto it = consolidated.constFind(nrs + u'|' + nomb); it != consolidated.constEnd() && !it->first.isEmpty())
        nrs = it->first, nomb = it->second;
      for (int side = 0; side < 2; ++side) {
        const QString code = p.text(side == 0 ? "rasdd1" : "rasdd").trimmed();
        if (code.isEmpty()) continue;
        const QString dkd = p.text(side == 0 ? "dkd1" : "dkd").trimmed();
        // A code that occurs only in the other database gets no row.
        if (!codes.count(code + dkd)) continue;
        Collected c{code, dkd, nrs, nomb, {}, {}, {}, {}};
        (side == 0 ? c.debuf : c.kreuf) = amount;
        rows.push_back(std::move(c));
      }
    });
  }
  // Names come from this database for the entries of both, so one account gets one name and its
  // amounts share a row. An unknown organisation gives an empty name, and `korg` goes before
  // `org`.
  auto nameOf = [&](const QString& nrs, const QString& nomb) {
    const auto* o = orgs.find(nrs, nomb);
    if (!o) return QString();
    return o->korg.trimmed().isEmpty() ? o->org.trimmed() : o->korg.trimmed();
  };
  std::map<QStringList, ControlRow, TextsLess> groups;  // code, classification, name, account, bank
  std::map<QStringList, ControlRow, TextsLess> perCode;
  ControlRow all;
  all.nrs = QStringLiteral("Всего ");
  for (const Collected& c : rows) {
    const QString im = nameOf(c.nrs, c.nomb);
    // Each entry adds to its payer's row, to its code's subtotal and to the overall row. Taking
    // pointers is sound because inserting into a std::map does not move its elements.
    for (ControlRow* g : {&groups[{c.code, c.dkd, im, c.nrs, c.nomb}], &perCode[{c.code, c.dkd}], &all}) {
      g->deb += c.deb;
      g->debuf += c.debuf;
      g->kre += c.kre;
      g->kreuf += c.kreuf;
    }
  }
  std::vector<ControlRow> out;
  // The name stands before the account in the key, so the payers of one code are listed by name.
  for (auto& [key, g] : groups) {
    g.rasd = key[0];
    g.dkd = key[1];
    g.im = key[2];
    g.nrs = key[3];
    g.nomb = key[4];
    out.push_back(g);
  }
  // The subtotals of all codes come together after the last payer row, not after each code.
  for (auto& [key, g] : perCode) {
    g.rasd = key[0];
    g.dkd = key[1];
    g.nrs = QStringLiteral("Итого ");
    g.im = tsp2n.name(key[0], key[1]);
    out.push_back(g);
  }
  // With a single code its subtotal is already the overall sum, so no overall row is added.
  if (perCode.size() > 1) out.push_back(all);
  return out;
}

QString controlTitle(const Scope& s) { return QStringLiteral("Контрольная ведомость ") + periodPart(s) + accountTitle(s); }

namespace {

// The finance body's folder: the sibling "F" + year, else the folder the user chooses there;
// empty when the user cancels.
QString chooseFinanceFolder(const Scope& s) {
  const QString stored = financeFolder(shell::puth.get(), s.grgod);
  const QString real = paths::resolve(stored);
  if (QFileInfo(real).isDir()) return real;
  // Climbs to the nearest existing parent so that the dialog opens close to the expected folder. A
  // path that is its own parent ends the climb with an empty text, and the dialog then starts in
  // the scope's folder.
  QString near = real;
  while (!near.isEmpty() && !QFileInfo(near).isDir()) near = QFileInfo(near).path() == near ? QString() : QFileInfo(near).path();
  return ui::interaction().folderName(QStringLiteral("Выбрать"), near.isEmpty() ? s.folder : near, {QStringLiteral("Выбрать")});
}

void showCertificate(const Scope& s) {
  // Read once, so the computation, the table layout and the columns follow the same choice.
  const bool dopd = statement::dopd.get() == 1;
  std::vector<Row> rows;
  if (!runComputation(QStringLiteral("Расчет справки о доходах."), [&] { rows = certificate(s, dopd); })) return;
  const auto fields = certificateFields(s.asvadm, dopd);
  books::stmt::writeWork(workTable(s, QStringLiteral("q23")), fields, rows.size(), [&](size_t i, DbfRecord& r) {
    const Row& x = rows[i];
    r.set("rk", Value(x.rk));
    r.set("rasd", Value(x.rasd));
    r.set("dkd", Value(x.dkd));
    r.set("im", Value(x.im));
    r.set("doxod", Value(x.doxod));
    r.set("kl", Value(x.kl));
    if (s.asvadm) r.set("rasd1", Value(x.rasd1));
  });
  // amountColumn() reads `svf` when it is called, so the picture must be set before the columns
  // are made.
  statement::svf = QStringLiteral("999 999 999 999.99");
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("sprdox");
  b.table = QStringLiteral("q23");
  b.rbasa = dopd ? QStringLiteral("spravka1") : QStringLiteral("spravka");
  b.title = certificateTitle(s);
  b.columns.push_back(column("rasd", "Код доходов", 32));
  if (dopd) b.columns.push_back(column("dkd", "Доп.кл.доходов", 32));
  b.columns.push_back(column("im", "Наименование", 50));
  b.columns.push_back(amountColumn("doxod", "Сумма"));
  b.columns.push_back(column("kl", "Кол.док."));
  showReadOnly(b);
}

void showControl(const Scope& s) {
  // Set before the computation, and nothing here sets it back when the browse closes.
  statement::dopd = 1;
  std::vector<ControlRow> rows;
  const QDate today = statement::today();
  // Asked before the progress window opens. A cancelled choice gives an empty path, and control()
  // then works on this database alone.
  const QString other = chooseFinanceFolder(s);
  if (!runComputation(QStringLiteral("Расчет контрольной ведомости."), [&] { rows = control(s, other, today); })) return;
  books::stmt::writeWork(workTable(s, QStringLiteral("q21")),
                         {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                          DbfField::N("deb", 18, 2), DbfField::N("debuf", 18, 2), DbfField::N("kre", 18, 2),
                          DbfField::N("kreuf", 18, 2), DbfField::C("im", 250)},
                         rows.size(), [&](size_t i, DbfRecord& r) {
                           const ControlRow& x = rows[i];
                           r.set("rasd", Value(x.rasd));
                           r.set("dkd", Value(x.dkd));
                           r.set("nrs", Value(x.nrs));
                           r.set("nomb", Value(x.nomb));
                           r.set("deb", Value(x.deb));
                           r.set("debuf", Value(x.debuf));
                           r.set("kre", Value(x.kre));
                           r.set("kreuf", Value(x.kreuf));
                           r.set("im", Value(x.im));
                         });
  statement::svf = QStringLiteral("999 999 999 999.99");
  auto amount = [](const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).number(); };
  // The net receipts here less the net receipts there; zero means that both agree. With 100.00 and
  // 20.00 here and 90.00 and 10.00 there it is 100 - 20 - 90 + 10 = 0.
  auto controlOf = [amount](const DbfRecord& r) {
    return amount(r, "deb") - amount(r, "kre") - amount(r, "debuf") + amount(r, "kreuf");
  };
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("sprpla");
  b.table = QStringLiteral("q21");
  b.rbasa = QStringLiteral("sprplat");
  b.title = controlTitle(s);
  b.columns = {column("nrs", "Лицевой счет", 20), column("im", "Наименование", 30), amountColumn("deb", "Поступило"),
               amountColumn("debuf", "Выписка ЗКиРО"), amountColumn("kre", "Возврат"), amountColumn("kreuf", "Выписка ЗКиРО")};
  // Made from `deb` to get the width and picture of an amount, then cut loose from that field: the
  // value comes from `compute`, and `source` spells out the same sum.
  ui::BrowseColumn ctl = amountColumn("deb", "Контроль!");
  ctl.field.clear();
  ctl.source = QStringLiteral("deb-kre-debuf+kreuf");
  ctl.compute = [controlOf](const DbfRecord& r) { return Value(controlOf(r)); };
  b.columns.push_back(ctl);
  ui::BrowseColumn code = column("rasd", "Код доходов", 30);
  code.field.clear();
  code.source = QStringLiteral("rasd+' '+dkd");
  code.compute = [](const DbfRecord& r) {
    return Value(r.get(QStringLiteral("rasd")).text().trimmed() + u' ' + r.get(QStringLiteral("dkd")).text().trimmed());
  };
  b.columns.push_back(code);
  b.onOpened = [](ui::BrowseWindow&) {
    if (auto* bar = shell::brotlbBar()) bar->hide(QStringLiteral("bcprintbutton1"));
  };
  showReadOnly(b);
}

}  // namespace

void click() {
  const Scope s = currentScope();
  if (shell::rodiplata.get() == 1) showControl(s);
  else showCertificate(s);
}

}  // namespace orve::docreports::sprdox
