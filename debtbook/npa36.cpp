// The statement by 36-НПА and the list of lower budgets of the import page (see npa36.h).
//
// The statement is one pass over the raw records of `td01`: a posting counts on the credit side
// when the first 6 bytes of `nk` are a prefix of the settings, on the debit side likewise by
// `nd` (both, netting to nothing, when both are). Sums are exact integers in the units of the
// amount field, grouped by the counterparty's bytes and the contract's; the creditor's name is
// decoded once per group. Balances of `ved00` count whatever their kind, their account taken
// without blanks, their creditor as the balance row names it.
#include "debtbook/npa36.h"

#include <QAction>
#include <QFile>
#include <QTreeWidget>
#include <algorithm>
#include <map>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/klassd.h"
#include "debtbook/kuifd.h"
#include "debtbook/postingsum.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/dbf/rawscan.h"
#include "platform/engine/cursor.h"
#include "platform/mem/varstore.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/expcodes.h"
#include "shell/recalc.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

const QString kItogo = QStringLiteral("ИТОГО");
const QString kTitle = QStringLiteral(
    "Сведения о задолженности муниципального образования по бюджетным кредитам и кредитам, полученным от кредитных организаций");
// Serves as a count of characters in the settings and of bytes in the records. The two agree
// because code page 1251 stores one byte per character.
constexpr int kPrefix = 6;

// Gives a negative index for a field the table lacks; callers test for it before reading.
int fieldOf(const DbfTable& t, const char* name) { return t.fieldIndex(QString::fromLatin1(name)); }

// The bytes of a field without the blanks around them.
std::string_view trimmedView(std::string_view b) {
  size_t i = 0;
  while (i < b.size() && b[i] == ' ') ++i;
  b.remove_prefix(i);
  return b.substr(0, size_t(raw::trimmedLength(b)));
}

// The requisites of a contract: its number without the blanks around it, a blank, its date.
QString requisites(const QString& ndog, const QDate& ddog) {
  // This text is both shown and used as a join key, so debts and contracts must both be formatted
  // here. Number "15" of 1 March 2024 gives "15 01/03/2024"; a missing date takes the same ten
  // characters.
  return ndog.trimmed() + u' ' + (ddog.isValid() ? ddog.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("  /  /    "));
}

// The rows gathered per creditor and requisites.
struct Debt {
  // `ost0` is what is owed: credits raise it and debits lower it.
  QString korg, rekv, ndog;
  QDate ddog;
  Decimal ost0;
};
// The control character keeps the name and the requisites from running into each other. Trailing
// blanks of the name do not matter, but leading ones still make a different key.
QString debtKey(const QString& korg, const QString& rekv) { return rtrim(korg) + u'\x1e' + rekv; }

// What the postings give per counterparty and contract, before the names are looked up.
struct Turnover {
  // Raw code page bytes: `nrs` and `nomb` are trimmed for the lookup of the name, while `ndog`
  // stays as stored and is decoded later.
  std::string nrs, nomb, ndog;
  QDate ddog;
  raw::Sum units = 0;  // credit − debit, in units of the amount field
};

}  // namespace

Npa36Accounts npa36Accounts(DbfTable& ustdolg) {
  Npa36Accounts out;
  const int vo = fieldOf(ustdolg, "vo"), rasd = fieldOf(ustdolg, "rasd"), ndnk = fieldOf(ustdolg, "ndnk");
  if (vo < 0 || rasd < 0 || ndnk < 0) return out;
  ustdolg.scan([&](const DbfRecord& r) {
    // Settings of this statement are the rows with `vo` "3" and a filled `rasd`; the others are
    // passed over.
    if (r.deleted() || r.text(vo).trimmed() != u"3" || r.text(rasd).trimmed().isEmpty()) return true;
    // Set before the account is looked at, so a settings row whose account is shorter than six
    // characters still counts as configuration, though it adds no prefix.
    out.configured = true;
    QString a = r.text(ndnk);
    a.remove(u' ');
    // A prefix listed twice would count its postings twice.
    if (a.size() >= kPrefix && !out.prefixes.contains(a.left(kPrefix))) out.prefixes << a.left(kPrefix);
    return true;
  });
  return out;
}

// Debts are gathered first from postings and balances, then joined with their contracts, sorted,
// totalled and numbered. With no prefixes both sources are skipped and only the total row comes
// back.
std::vector<Npa36Row> computeNpa36(const QStringList& prefixes, const Npa36Sources& src) {
  raw::BytesSet wanted;
  for (const QString& p : prefixes) wanted.insert(toCp1251(p).toStdString());
  std::map<QString, Debt> debts;
  // Finds or starts the debt of a creditor and contract. Postings and balances both go through it,
  // so an opening balance and later postings of one contract share a row.
  auto debtOf = [&](const QString& korg, const QString& ndog, const QDate& ddog) -> Debt& {
    const QString rekv = requisites(ndog, ddog);
    Debt& d = debts[debtKey(korg, rekv)];
    // A blank `rekv` means the entry is new, since requisites() returns at least a blank and a
    // ten-character date.
    if (d.rekv.isEmpty()) d = Debt{rtrim(korg), rekv, ndog.trimmed(), ddog, Decimal()};
    return d;
  };

  // The postings, per counterparty and contract.
  if (src.td01 && !wanted.empty()) {
    DbfTable& t = *src.td01;
    const raw::Slice nd = raw::slice(t, t.requireField(QStringLiteral("nd"))), nk = raw::slice(t, t.requireField(QStringLiteral("nk")));
    const raw::Slice nrs = raw::slice(t, t.requireField(QStringLiteral("nrs"))), nomb = raw::slice(t, t.requireField(QStringLiteral("nomb")));
    const raw::Slice ndog = raw::slice(t, t.requireField(QStringLiteral("ndog"))), ddog = raw::slice(t, t.requireField(QStringLiteral("ddog")));
    const int ddogField = t.requireField(QStringLiteral("ddog"));
    const PostingSum money(t);
    const int scale = money.scale();
    auto matches = [&](const DbfRecord& r, const raw::Slice& s) {
      const std::string_view b = raw::bytes(r, s);
      // The length is checked first, so a field narrower than six bytes matches nothing instead of
      // being compared as a shorter prefix.
      return b.size() >= size_t(kPrefix) && wanted.count(b.substr(0, kPrefix)) > 0;
    };
    raw::BytesMap<Turnover> turnovers;
    // Kept outside the lambda and cleared per record, so its memory is reused through the whole
    // pass.
    std::string key;
    const uint32_t count = t.recordCount();
    t.scan([&](const DbfRecord& r) {
      if (src.step && (r.recno() & 0xFFFF) == 1) src.step(r.recno(), count);
      if (r.deleted()) return true;
      // Both sides are tested independently. A posting that matches on both still creates its
      // contract's entry, which then appears in the statement even if its debt is zero.
      const bool credit = matches(r, nk), debit = matches(r, nd);
      if (!credit && !debit) return true;
      // The four fields go in at their full widths, so no separator is needed between them.
      key.clear();
      raw::append(key, r, nrs);
      raw::append(key, r, nomb);
      raw::append(key, r, ndog);
      raw::append(key, r, ddog);
      // Leaves an existing entry alone. `fresh` is true for the first posting of a group, and the
      // texts and the date are taken from that record only.
      auto [it, fresh] = turnovers.try_emplace(key);
      Turnover& x = it->second;
      if (fresh) {
        x.nrs = std::string(trimmedView(raw::bytes(r, nrs)));
        x.nomb = std::string(trimmedView(raw::bytes(r, nomb)));
        x.ndog = std::string(raw::bytes(r, ndog));
        x.ddog = r.date(ddogField);
      }
      // Whole units avoid rounding. With two decimals, a credit of 1000.00 and a debit of 300.00
      // give 100000 - 30000 = 70000 units, which become 700.00 once the scale is applied.
      const raw::Sum amount = money.units(r);
      if (credit) x.units += amount;
      if (debit) x.units -= amount;
      return true;
    });
    // The steps inside the pass come once in 65536 records, so this last one brings the progress
    // to its end.
    if (src.step) src.step(count, count);
    // The creditors by counterparty account and bank; a counterparty they do not name keeps a
    // blank creditor.
    raw::BytesMap<QString> names;
    if (src.bsporg1) {
      DbfTable& o = *src.bsporg1;
      const int onrs = fieldOf(o, "nrs"), onomb = fieldOf(o, "nomb"), okorg = fieldOf(o, "korg");
      if (onrs >= 0 && onomb >= 0 && okorg >= 0)
        o.scan([&](const DbfRecord& r) {
          if (r.deleted()) return true;
          // Must have the same form as the lookup below: trimmed account, a bar, trimmed bank, in
          // code page bytes.
          const std::string k = toCp1251(r.text(onrs).trimmed()).toStdString() + '|' + toCp1251(r.text(onomb).trimmed()).toStdString();
          // When an account and bank occur twice, the first name in file order is kept.
          names.try_emplace(k, r.text(okorg));
          return true;
        });
    }
    for (const auto& [k, x] : turnovers) {
      const auto name = names.find(x.nrs + '|' + x.nomb);
      // Groups with different accounts can belong to one creditor name and contract, so their
      // amounts are added to a common debt rather than assigned.
      Debt& d = debtOf(name == names.end() ? QString() : name->second, fromCp1251(x.ndog), x.ddog);
      d.ost0 += Decimal::fromRaw(x.units, scale);
    }
  }

  // The opening balances: a credit balance is a debt.
  if (src.ved00 && !wanted.empty()) {
    DbfTable& t = *src.ved00;
    const int ndnk = fieldOf(t, "ndnk"), korg = fieldOf(t, "korg"), ndog = fieldOf(t, "ndog"), ddog = fieldOf(t, "ddog");
    const int ost0 = fieldOf(t, "ost0");
    // Without an account or an amount the balances cannot be used at all. The creditor and
    // contract fields may be missing and are then taken as blank.
    if (ndnk >= 0 && ost0 >= 0)
      t.scan([&](const DbfRecord& r) {
        if (r.deleted()) return true;
        QString account = r.text(ndnk);
        account.remove(u' ');
        if (!wanted.count(toCp1251(account.left(kPrefix)).toStdString())) return true;
        Debt& d = debtOf(korg >= 0 ? r.text(korg) : QString(), ndog >= 0 ? r.text(ndog) : QString(), ddog >= 0 ? r.date(ddog) : QDate());
        // Subtracted because the balance has the opposite sign to the debt: an `ost0` of -250.00
        // raises what is owed by 250.00.
        d.ost0 -= r.number(ost0);
        return true;
      });
  }

  // The contracts by creditor, number and date: the first entry in file order, so that a
  // contract entered under two sections is joined once.
  struct Contract {
    // The contract's details as the statement prints them; the fields it was found by are in the
    // map's key.
    Decimal sumdog;
    QString procst, dgash, srokp, formo;
    QDate dv;
  };
  std::map<QString, Contract> contracts;
  // With no debts there is nothing to join, so the contracts are not read.
  if (src.dogovor && !debts.empty()) {
    DbfTable& k = *src.dogovor;
    const int korg = fieldOf(k, "korg"), ndog = fieldOf(k, "ndog"), ddog = fieldOf(k, "ddog"), sumdog = fieldOf(k, "sumdog");
    const int procst = fieldOf(k, "procst"), dv = fieldOf(k, "dv"), dgash = fieldOf(k, "dgash"), srokp = fieldOf(k, "srokp");
    const int formo = fieldOf(k, "formo");
    auto text = [](const DbfRecord& r, int f) { return f >= 0 ? rtrim(r.text(f)) : QString(); };
    if (korg >= 0 && ndog >= 0 && ddog >= 0)
      k.scan([&](const DbfRecord& r) {
        if (r.deleted()) return true;
        // The number and date pass through requisites() just as those of a debt do; any change of
        // format must reach both sides or no contract would be found.
        const QString key = debtKey(r.text(korg).trimmed(), requisites(r.text(ndog), r.date(ddog)));
        if (contracts.count(key)) return true;
        // A field the table lacks gives a zero, a blank or an invalid date, and the contract is
        // still joined.
        contracts.emplace(key, Contract{sumdog >= 0 ? r.number(sumdog) : Decimal(), text(r, procst), text(r, dgash), text(r, srokp),
                                        text(r, formo), dv >= 0 ? r.date(dv) : QDate()});
        return true;
      });
  }

  std::vector<Npa36Row> rows;
  rows.reserve(debts.size() + 1);
  // Each debt gives a row, also when it has come down to zero or has no contract; in the latter
  // case the sum, the dates and the terms stay empty.
  for (const auto& [key, d] : debts) {
    Npa36Row row;
    row.korg = d.korg;
    row.rekv = d.rekv;
    row.ost0 = d.ost0;
    // The classifier's creditor is compared without its leading blanks too.
    const auto c = contracts.find(debtKey(d.korg.trimmed(), d.rekv));
    if (c != contracts.end()) {
      row.sumdog = c->second.sumdog;
      row.procst = c->second.procst;
      row.dv = c->second.dv;
      row.dgash = c->second.dgash;
      row.srokp = c->second.srokp;
      row.formo = c->second.formo;
    }
    rows.push_back(std::move(row));
  }
  // Requisites are compared as text, so the contract number leads, and within one number the day
  // of the date comes before its month and year.
  std::stable_sort(rows.begin(), rows.end(), [](const Npa36Row& a, const Npa36Row& b) {
    if (int c = compareText(a.korg, b.korg)) return c < 0;
    return compareText(a.rekv, b.rekv) < 0;
  });
  // Summed before it is appended, so it does not count itself.
  Npa36Row total;
  total.korg = kItogo;
  for (const Npa36Row& r : rows) {
    total.sumdog += r.sumdog;
    total.ost0 += r.ost0;
  }
  rows.push_back(std::move(total));
  // The total is numbered along with the rest: three debts give the numbers 1 to 3 and the total
  // gets 4.
  int n = 0;
  for (Npa36Row& r : rows) r.npp = ++n;
  return rows;
}

// Field names here are the ones writeNpa36Table sets and `kColumns` shows, so the three must be
// kept in step.
std::vector<DbfField> npa36Fields() {
  using F = DbfField;
  return {F::N("npp", 6),      F::C("korg", 254),   F::C("rekv", 50),    F::N("sumdog", 20, 2), F::C("procst", 30),
          F::D("dv"),          F::C("dgash", 30),   F::N("ost0", 20, 2), F::C("srokp", 120),    F::C("formo", 40)};
}

void writeNpa36Table(const QString& path, const std::vector<Npa36Row>& rows) {
  // The table is rebuilt from nothing, which needs its work area closed beforehand; npa36 does
  // that.
  QFile::remove(path);
  auto t = DbfTable::create(path, npa36Fields());
  for (const Npa36Row& r : rows) {
    DbfRecord rec = t->blank();
    auto set = [&](const char* f, const Value& v) { rec.set(QString::fromLatin1(f), v); };
    set("npp", Value(r.npp)), set("korg", Value(r.korg)), set("rekv", Value(r.rekv)), set("sumdog", Value(r.sumdog));
    set("procst", Value(r.procst));
    // The total and debts without a contract have no valid date, and their field is left blank.
    if (r.dv.isValid()) set("dv", Value(r.dv));
    set("dgash", Value(r.dgash)), set("ost0", Value(r.ost0)), set("srokp", Value(r.srokp)), set("formo", Value(r.formo));
    t->append(rec);
  }
}

// ---------------------------------------------------------------- the button

namespace {

// A width of 0 stands for a column that names none.
struct Col {
  const char* field;
  const char* header;
  int width = 0;
};
// The order here is the order of the columns in the browse.
const Col kColumns[] = {{"npp", "№ п/п"},
                        {"korg", "Наименование кредитора", 40},
                        {"rekv", "Реквизиты договора", 22},
                        {"sumdog", "Сумма кредита"},
                        {"procst", "% ставка", 15},
                        {"dv", "Дата предоставления", 15},
                        {"dgash", "Срок возврата", 15},
                        {"ost0", "Остаток задолженности", 20},
                        {"srokp", "Целевое назначение", 40},
                        {"formo", "Обеспечение кредита", 40}};

std::vector<ui::BrowseColumn> columns() {
  std::vector<ui::BrowseColumn> out;
  for (const Col& c : kColumns) {
    ui::BrowseColumn b;
    b.field = QString::fromLatin1(c.field);
    b.header = QString::fromUtf8(c.header);
    b.width = c.width;
    // The two money columns take the shared amount format as it stands when the browse is built.
    if (b.field == u"sumdog" || b.field == u"ost0") b.picture = svf.get();
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace

std::function<void(ui::BrowseWindow&)>& npa36Opened() {
  // One handler for the whole program, empty until a caller assigns it through the returned
  // reference.
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

void npa36() {
  ui::setLastKey(0);
  Npa36Accounts accounts;
  // A missing settings file leaves `accounts` as constructed and ends in the same warning as a
  // file without suitable rows. The table is closed again before the computation starts.
  if (auto s = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")))) accounts = npa36Accounts(*s);
  if (!accounts.configured) {
    warn(QStringLiteral("Выполните настройку параметров для расчета долговой книги"));
    return;
  }
  // Checked before the long pass, because without this table the statement would have no contract
  // sums or terms.
  if (!QFile::exists(ispolFile(QStringLiteral("dogovor.dbf")))) {
    warn(QStringLiteral("Выполните Корректировку структуры БД"));
    return;
  }
  std::vector<Npa36Row> rows;
  {
    // The four tables belong to this block and are closed at its end, before `q35` is written and
    // opened.
    std::unique_ptr<DbfTable> td01 = containerTable(QStringLiteral("td01"));
    std::unique_ptr<DbfTable> bsporg1 = containerTable(QStringLiteral("bsporg1"));
    std::unique_ptr<DbfTable> ved00 = openIfThere(ispolFile(QStringLiteral("ved00.dbf")));
    std::unique_ptr<DbfTable> dogovor = openIfThere(ispolFile(QStringLiteral("dogovor.dbf")));
    const Npa36Sources src{td01.get(), ved00.get(), bsporg1.get(), dogovor.get(), {}};
    const bool done = computeWithProgress(QStringLiteral("Долговая книга по пр.36-НПА"), QStringLiteral("Расчет задолженности"),
                                          [&](const ProgressStep& step) {
                                            // `src` is constant, so the progress callback is put
                                            // into a copy. The table pointers in the copy are
                                            // still the ones owned above.
                                            Npa36Sources counted = src;
                                            counted.step = step;
                                            rows = computeNpa36(accounts.prefixes, counted);
                                          });
    // Cancelling returns before the old `q35` is closed or a shared variable is changed.
    if (!done) return;
  }

  shell::WorkAreas& areas = shell::WorkAreas::session();
  // Releases the table of an earlier run, whose file is removed and written again just below.
  areas.close(QStringLiteral("q35"));
  const QString path = stationFile(QStringLiteral("q35.dbf"));
  writeNpa36Table(path, rows);
  // What the browse sets for the tool bar and the print button, put back when it closes.
  const QString formerReport = shell::rbasa.get(), formerBasa = shell::basa.get(), formerImsel = shell::imsel.get();
  VarStore& vars = VarStore::global();
  // The same name is given to the browse itself further down.
  shell::mgrbrw = QStringLiteral("znevpos");
  shell::basa = QStringLiteral("q35.dbf");
  shell::imsel = QStringLiteral("q35");
  shell::rbasa = QStringLiteral("f36npa.xlt");
  shell::zag = kTitle;
  shell::expcodes::itt = kItogo;
  vars.set(QStringLiteral("itt1"), Value(QStringLiteral("САЛЬДО")));
  vars.set(QStringLiteral("itt2"), Value(QStringLiteral("ВСЕГО")));
  vars.set(QStringLiteral("itt3"), Value(QStringLiteral("ОСТАТОК")));
  engine::Cursor& q35 = areas.open(QStringLiteral("q35"), path, OpenMode::Shared);
  areas.select(QStringLiteral("q35"));
  auto restore = [&] {
    shell::rbasa = formerReport;
    shell::basa = formerBasa;
    shell::imsel = formerImsel;
    shell::otkrdoku = QString();
    shell::mgrbrw = QString();
    areas.close(QStringLiteral("q35"));
  };
  // The window is destroyed on leaving this block, normally or by an exception, so restore()
  // closes `q35` when nothing shows it any more.
  try {
    ui::MainWindow* main = ui::programWindow();
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("znevpos");
    spec.title = kTitle;
    spec.columns = columns();
    spec.onOpened = [](ui::BrowseWindow& w) {
      if (npa36Opened()) npa36Opened()(w);
    };
    ui::BrowseWindow w(q35.table(), spec);
    auto* bar = statementBar(main);
    // The button is hidden from a user for whom creditsViewer() holds.
    bar->show(QStringLiteral("bcctrlybutton1"), !creditsViewer());
    shell::otkrdoku = QString();
    runStatementBrowse(w, bar, q35);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---------------------------------------------------------------- the list of lower budgets

void markBudgets(const std::vector<int>& rows) {
  const QString path = stationFile(QStringLiteral("q07.dbf"));
  if (!QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int prz = fieldOf(*t, "prz");
  if (prz < 0) return;
  const uint32_t n = t->recordCount();
  for (uint32_t r = 1; r <= n; ++r) {
    DbfRecord rec = t->read(r);
    // List rows count from 0 and records from 1, so row 0 is record 1. This relies on the list
    // showing the records of `q07` in file order.
    const bool chosen = std::find(rows.begin(), rows.end(), int(r) - 1) != rows.end();
    // Records whose mark already agrees are skipped, so a changed selection writes just the rows
    // that differ.
    if ((rec.text(prz).trimmed() == u"*") == chosen) continue;
    rec.set(prz, Value(chosen ? QStringLiteral("*") : QStringLiteral(" ")));
    t->write(rec);
  }
  t->flush();
}

void leaveBudgets(const std::vector<int>& rows) {
  // The marks are stored first; the codes are then taken from the same rows.
  markBudgets(rows);
  struct Budget {
    QString krn, korg;
  };
  std::vector<Budget> all;
  if (auto t = openIfThere(stationFile(QStringLiteral("q07.dbf")))) {
    const int krn = fieldOf(*t, "krn"), korg = fieldOf(*t, "korg");
    if (krn >= 0 && korg >= 0)
      t->scan([&](const DbfRecord& r) {
        // Records marked as deleted are not filtered out, so that a position in `all` stays equal
        // to the record number less one, as in markBudgets.
        all.push_back({r.text(krn).left(4).trimmed(), r.text(korg).trimmed()});
        return true;
      });
  }
  QStringList codes;
  // No selection means the whole list: all the codes are taken, and `rkorg` keeps its former
  // value.
  if (rows.empty()) {
    for (const Budget& b : all) codes << b.krn;
  } else {
    for (int i : rows) {
      // The sign is tested before the conversion, which would turn a negative row into a huge
      // index. Rows past the end are ignored.
      if (i < 0 || size_t(i) >= all.size()) continue;
      codes << all[size_t(i)].krn;
      // With several rows chosen, the name of the last valid one remains.
      shell::rkorg = all[size_t(i)].korg;
    }
  }
  // Rows 0 and 2 of the codes "0101", "0102", "0103" give "0101,0103" and a count of 2. A missing
  // table gives an empty text and 0.
  rkrn = codes.join(u',');
  llk = int(codes.size());
}

std::vector<int> selectedBudgets(const QTreeWidget& list) {
  // Rows come out in ascending order, whatever order they were clicked in.
  std::vector<int> out;
  for (int i = 0; i < list.topLevelItemCount(); ++i)
    if (list.topLevelItem(i)->isSelected()) out.push_back(i);
  return out;
}

void selectBudgets(QTreeWidget& list, const std::vector<int>& rows) {
  {
    // Without the blocker each setSelected would fire the handler from armBudgetList and rewrite
    // the marks for a half-restored selection. They are written once, after the loop.
    const QSignalBlocker quiet(&list);
    for (int i : rows)
      if (QTreeWidgetItem* it = list.topLevelItem(i)) it->setSelected(true);
  }
  markBudgets(rows);
}

void armBudgetList(QTreeWidget& list) {
  // The lambdas copy this pointer instead of referring to the parameter, which is gone when they
  // run. The list is also the connections' context object, so they end with it.
  QTreeWidget* l = &list;
  QObject::connect(l, &QTreeWidget::itemSelectionChanged, l, [l] { markBudgets(selectedBudgets(*l)); });
  QObject::connect(l, &QTreeWidget::itemDoubleClicked, l, [l] {
    {
      // Keeps clearSelection from calling the handler above; the marks are cleared once,
      // explicitly, below.
      const QSignalBlocker quiet(l);
      l->clearSelection();
    }
    markBudgets({});
    l->viewport()->update();
  });
  // Leaving the list is the moment the codes and their count are worked out; until then a click
  // changes only the marks in `q07`.
  ui::onEvent(l, QEvent::FocusOut, [l] { leaveBudgets(selectedBudgets(*l)); });
}

}  // namespace orve::debtbook
