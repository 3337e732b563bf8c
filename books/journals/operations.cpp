/*
 * Computes the journals of operations 2, 5 and 8 and runs the choice of an organisation on their
 * page. The chart of accounts says which accounts belong to a journal; `compute` reads the
 * postings once, sums those before the period into the opening balance and groups those inside it
 * into rows. `q29.dbf` then receives the period rows, a totals row and turnovers for the general
 * ledger, in that order. The organisation picked in `Combo2` is kept in the shared values `unrs1`,
 * `unomb1` and `ukorg1`, which start empty when the page is wired.
 */
#include "books/journals/operations.h"

#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <map>
#include <memory>
#include <tuple>

#include "books/journals/frame.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

// The chart's accounts marked with journal number `pr`.
QStringList markedAccounts(const QString& pr) {
  // An absent table or field gives the same empty list as a chart without marks, and
  // `journalOfOperations` refuses to start on either.
  QStringList out;
  auto t = openData(QStringLiteral("pbch.dbf"));
  if (!t) return out;
  Fields f{*t};
  const int bch = f("bch"), ipr = f("pr");
  if (bch < 0 || ipr < 0) return out;
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.text(ipr).trimmed() == pr) out << noBlanks(r.text(bch));
    return true;
  });
  return out;
}

// Gives exactly `n` characters: "12" with 4 is padded with two blanks, "12345" with 3 is cut to
// "123".
QString fixed(const QString& s, int n) { return s.leftJustified(n, QLatin1Char(' '), true); }

// The code of one side of a posting as the journals show it.
QString sideCode(const QString& ist, const QString& rasdd, const QString& rk, const QString& rasdr, const QString& cst,
                 const QString& cstv, const QString& st) {
  // The first filled source wins: `ist`, then `rasdd`, then a code put together from its parts.
  if (!ist.trimmed().isEmpty()) return ist.trimmed();
  if (!rasdd.trimmed().isEmpty()) return rasdd.trimmed();
  const int kol = shell::kolscst.get() > 0 ? shell::kolscst.get() : 10;
  // Fixed widths keep each part in its position even when one before it is short: with `kolscst`
  // unset the code has 3 + 4 + 10 + 3 + 3 = 23 characters. Only blanks at the two ends are
  // removed.
  return (fixed(rk, 3) + fixed(rasdr, 4) + fixed(cst, kol) + fixed(cstv, 3) + fixed(st, 3)).trimmed();
}

// One row of the journal before rounding, and its grouping key.
struct Key {
  // Dates are kept as yyyyMMdd text, so the order of the text is the order of time; a missing date
  // is empty and sorts first.
  QString dv, nrs, nomb, dd0, nd0, nd, nk, kod, kod1;
  int side;  // 0 debit, 1 credit: debit rows first
  // `side` is compared last, which puts the debit and credit rows of the same document, accounts
  // and codes next to each other.
  auto tie() const { return std::tie(dv, nrs, nomb, dd0, nd0, nd, nk, kod, kod1, side); }
  bool operator<(const Key& o) const { return tie() < o.tie(); }
};
// `sumst` is the amount of the row, `d` and `k` its debit and credit turnover. `pri` is not part
// of the key, so a group shows the text of the posting read last.
struct Sums {
  Decimal sumst, d, k;
  QString pri;
  QDate dv, dd0;
};

// The totals row fills the balance fields `ost0d` to `ost2k`; period and ledger rows leave them
// unset.
std::vector<DbfField> q29Fields() {
  return {DbfField::D(QStringLiteral("dv")),          DbfField::C(QStringLiteral("nd0"), 10),
          DbfField::D(QStringLiteral("dd0")),         DbfField::C(QStringLiteral("pri"), 210),
          DbfField::C(QStringLiteral("nrs"), 20),     DbfField::C(QStringLiteral("nomb"), 3),
          DbfField::C(QStringLiteral("korg"), 60),    DbfField::C(QStringLiteral("nd"), 17),
          DbfField::C(QStringLiteral("nk"), 17),      DbfField::C(QStringLiteral("kod"), 40),
          DbfField::C(QStringLiteral("kod1"), 40),    DbfField::N(QStringLiteral("pr1"), 2, 0),
          DbfField::C(QStringLiteral("im"), 120),     amountField(QStringLiteral("sumst")),
          amountField(QStringLiteral("sum99d")), amountField(QStringLiteral("sum99k")),
          amountField(QStringLiteral("ost0d")), amountField(QStringLiteral("ost0k")),
          amountField(QStringLiteral("ost2d")), amountField(QStringLiteral("ost2k"))};
}

// Opening balance at 1 January: each row's sign decides its column.
void addOpening(const Decimal& ost0, Decimal& debit, Decimal& credit) {
  // Both columns end up positive: a balance of -150 is subtracted from the credit and so adds 150
  // to it. Balances of opposite sign are not set off, so 300 and -100 give 300 debit and 100
  // credit.
  const Decimal a = amount(ost0, shell::rub.get(), sp2.get());
  if (ost0.sign() > 0)
    debit += a;
  else if (ost0.sign() < 0)
    credit -= a;
}

// Fills `run` with title, columns and start row, and writes `q29.dbf`. Amounts are summed exactly
// first and rounded by group, and the totals add up the rounded groups, so they agree with the
// rows shown.
void compute(int journal, JournalRun& run) {
  const QString pr = QString::number(journal);
  const QStringList mine = markedAccounts(pr);
  QStringList others;  // journal 8: accounts of journals 2 and 5 by characters 2 to 4
  if (journal == 8) {
    // Three characters are kept even for journal 2, whose own test uses five. An account such as
    // 120551000 contributes "205".
    for (const QString& a : markedAccounts(QStringLiteral("2")) + markedAccounts(QStringLiteral("5")))
      others << a.mid(1, 3);
  }
  auto inJournal = [&](const QString& a) { return belongs(journal, a, mine); };
  // One side is enough: a posting that touches an account group of journal 2 or 5 stays out of
  // journal 8.
  auto excluded = [&](const QString& nd, const QString& nk) {
    return journal == 8 && (others.contains(nd.mid(1, 3)) || others.contains(nk.mid(1, 3)));
  };
  const Organisations orgs = organisations();
  QString suffix;
  // `suffix` is handed over here and ends the journal's title below.
  const Counterparty cp = counterpartyChoice(orgs, journal == 5, suffix);
  const int rub = shell::rub.get() > 0 ? shell::rub.get() : 1;
  const int dec = sp2.get();
  auto round = [&](const Decimal& d) { return amount(d, rub, dec); };

  std::map<Key, Sums> rows;
  // Turnovers before the period, kept apart by side but grouped by the same accounts, counterparty
  // and codes.
  std::map<std::tuple<QString, QString, QString, QString, QString, QString>, Decimal> beforeD, beforeK;
  if (auto t = openData(QStringLiteral("td01.dbf"))) {
    Fields f{*t};
    const int dv = f("dv"), nd = f("nd"), nk = f("nk"), sumst = f("sumst"), nrs = f("nrs"), nomb = f("nomb"),
              nd0 = f("nd0"), dd0 = f("dd0"), pri = f("pri"), ist = f("ist"), rasdd = f("rasdd"), rk = f("rk"),
              rasdr = f("rasdr"), cst = f("cst"), cstv = f("cstv"), st = f("st"), ist1 = f("ist1"),
              rasdd1 = f("rasdd1"), rasdr1 = f("rasdr1"), cst1 = f("cst1"), cstv1 = f("cstv1"), st1 = f("st1");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QDate d = r.date(dv);
      const bool inPeriod = run.period.in(d), before = run.period.before(d);
      // What remains here lies after the period and affects neither the rows nor the balances.
      if (!inPeriod && !before) return true;
      const QString a = r.text(nd).trimmed(), b = r.text(nk).trimmed();
      const bool deb = inJournal(a), cre = inJournal(b);
      if ((!deb && !cre) || excluded(a, b)) return true;
      if (!cp.takes(text(r, nrs), text(r, nomb))) return true;
      const QString kod = sideCode(text(r, ist), text(r, rasdd), text(r, rk), text(r, rasdr), text(r, cst),
                                   text(r, cstv), text(r, st));
      // The credit code uses the same `rk` as the debit code; the other parts have their own
      // fields for the credit side.
      const QString kod1 = sideCode(text(r, ist1), text(r, rasdd1), text(r, rk), text(r, rasdr1), text(r, cst1),
                                    text(r, cstv1), text(r, st1));
      const Decimal s = number(r, sumst);
      const QString rs = text(r, nrs).trimmed(), mb = text(r, nomb).trimmed();
      if (before) {
        // A posting with both accounts in the journal adds to both sides. The return afterwards
        // keeps it from becoming a row.
        const auto k = std::make_tuple(a, b, rs, mb, kod, kod1);
        if (deb) beforeD[k] += s;
        if (cre) beforeK[k] += s;
        return true;
      }
      const QDate ddd = dd0 < 0 ? QDate() : r.date(dd0);
      // Adds the posting to the row of one side. With `both` the row also takes the credit
      // turnover, so a single row can carry the two.
      auto add = [&](int side, bool both) {
        Key key{d.toString(QStringLiteral("yyyyMMdd")), rs, mb, ddd.toString(QStringLiteral("yyyyMMdd")),
                text(r, nd0).trimmed(), a, b, kod, kod1, side};
        Sums& g = rows[key];
        g.sumst += s;
        if (side == 0) g.d += s;
        if (side == 1 || both) g.k += s;
        g.pri = text(r, pri).trimmed();
        g.dv = d;
        g.dd0 = ddd;
      };
      // In journals 2 and 5 a posting between two accounts of the journal gives two rows, one for
      // each side; in journal 8 it gives one.
      if (journal == 8 && deb && cre) {
        add(0, true);  // one row carrying both turnovers
      } else {
        if (deb) add(0, false);
        if (cre) add(1, false);
      }
      return true;
    });
  }

  const auto operations = operationNames();

  // Opening balances: 1 January, then the turnovers before the period.
  Decimal ost0d, ost0k;
  // Journal 2 takes its 1 January balances from the ledger, the others from `ved00.dbf`. If that
  // table does not open, the opening balance consists of the turnovers before the period.
  if (journal == 2) {
    ledgerOpenings([&](const QString& account, const Decimal& o) {
      if (inJournal(account)) addOpening(o, ost0d, ost0k);
    });
  } else if (auto t = openData(QStringLiteral("ispol/ved00.dbf"))) {
    Fields f{*t};
    const int vo = f("vo"), bk = f("bk"), ndnk = f("ndnk"), ost0 = f("ost0"), nrs = f("nrs"), nomb = f("nomb");
    t->scan([&](const DbfRecord& r) {
      // Total records repeat the sums of others and would count them again.
      if (r.deleted() || text(r, bk).contains(QStringLiteral("ИТОГО"))) return true;
      // Journal 5 accepts only balances whose `vo` is 1.
      if (journal == 5 && text(r, vo).trimmed() != QStringLiteral("1")) return true;
      const Decimal o = number(r, ost0);
      if (o.sign() == 0 || !inJournal(noBlanks(text(r, ndnk)))) return true;
      if (!cp.takes(text(r, nrs), text(r, nomb))) return true;
      addOpening(o, ost0d, ost0k);
      return true;
    });
  }
  // With 300 debit at 1 January and debit turnovers of 50 before the period, the period opens with
  // 300 + 50 = 350.
  for (const auto& [k, s] : beforeD) ost0d += round(s);
  for (const auto& [k, s] : beforeK) ost0k += round(s);

  // The table: period rows, the totals row, the turnovers for the general ledger.
  auto out = createWork(QStringLiteral("q29.dbf"), q29Fields());
  Decimal net, turnD, turnK;
  // Drops date, document and counterparty from the key, leaving accounts and codes.
  std::map<std::tuple<QString, QString, QString, QString>, Decimal> ledger;
  auto korgOf = [&](const QString& rs, const QString& mb) {
    const Organisation* o = organisationOf(orgs, rs, mb);
    return o ? o->korg : QString();
  };
  int periodRows = 0;
  for (const auto& [k, g] : rows) {
    // The sums of a group are rounded here, once; everything added up below uses these values.
    const Decimal s = round(g.sumst), d = round(g.d), c = round(g.k);
    // Debit rows count as plus and credit rows as minus. In journals 2 and 5 a posting of 100
    // inside the journal gives rows of +100 and -100: net 0, with a turnover of 100 on each side.
    if (k.side == 0)
      net += s;
    else
      net -= s;
    turnD += d;
    turnK += c;
    ledger[std::make_tuple(k.nd, k.nk, k.kod, k.kod1)] += s;
    DbfRecord r = out->blank();
    r.set(QStringLiteral("dv"), g.dv);
    r.set(QStringLiteral("nd0"), k.nd0);
    r.set(QStringLiteral("dd0"), g.dd0);
    r.set(QStringLiteral("pri"), g.pri);
    r.set(QStringLiteral("nrs"), k.nrs);
    r.set(QStringLiteral("nomb"), k.nomb);
    r.set(QStringLiteral("korg"), korgOf(k.nrs, k.nomb));
    r.set(QStringLiteral("nd"), shownAccount(k.nd));
    r.set(QStringLiteral("nk"), shownAccount(k.nk));
    r.set(QStringLiteral("kod"), k.kod);
    r.set(QStringLiteral("kod1"), k.kod1);
    r.set(QStringLiteral("pr1"), Decimal::fromInt(k.side == 0 ? 1 : -1));
    // Looked up by the accounts as posted, not in the form `shownAccount` gives them; a pair
    // without a name leaves the text empty.
    auto op = operations.find({k.nd, k.nk});
    r.set(QStringLiteral("im"), op == operations.end() ? QString() : op->second);
    r.set(QStringLiteral("sumst"), s);
    r.set(QStringLiteral("sum99d"), d);
    r.set(QStringLiteral("sum99k"), c);
    out->append(r);
    ++periodRows;
  }
  {
    DbfRecord r = out->blank();
    // `journalOfOperations` names this same text in `itt`, so the two must stay equal.
    r.set(QStringLiteral("im"), QStringLiteral("ИТОГО"));
    r.set(QStringLiteral("sumst"), net);
    r.set(QStringLiteral("sum99d"), turnD);
    r.set(QStringLiteral("sum99k"), turnK);
    r.set(QStringLiteral("ost0d"), ost0d);
    r.set(QStringLiteral("ost0k"), ost0k);
    // The closing balance is kept by side as well: 350 opening debit and 200 debit turnover give
    // 550, with nothing set off against the credit.
    r.set(QStringLiteral("ost2d"), ost0d + turnD);
    r.set(QStringLiteral("ost2k"), ost0k + turnK);
    out->append(r);
  }
  // Written after the totals row, so these amounts are not part of it.
  for (const auto& [k, s] : ledger) {
    DbfRecord r = out->blank();
    r.set(QStringLiteral("nd"), shownAccount(std::get<0>(k)));
    r.set(QStringLiteral("nk"), shownAccount(std::get<1>(k)));
    r.set(QStringLiteral("kod"), std::get<2>(k));
    r.set(QStringLiteral("kod1"), std::get<3>(k));
    r.set(QStringLiteral("im"), QStringLiteral("Обороты для главной книги"));
    r.set(QStringLiteral("sumst"), s);
    out->append(r);
  }
  // Closes the table before the frame shows it.
  out.reset();

  static const char* const titles[] = {"Журнал операций № 2 по банковскому счету ",
                                       "Журнал операций № 5 расчетов с дебиторами по доходам ",
                                       "Журнал операций № 8 по прочим операциям "};
  run.zag = QString::fromUtf8(titles[journal == 2 ? 0 : journal == 5 ? 1 : 2]) + suffix;
  // The period rows come first, so their number is also the position of the totals row when
  // counting from zero.
  run.startRow = periodRows;
  const QString pic = amountPicture();
  run.columns = {{QStringLiteral("dv"), QStringLiteral("Дата док.")},
                 {QStringLiteral("nd0"), QStringLiteral("№ док.")},
                 {QStringLiteral("pri"), QStringLiteral("Наименование")},
                 {QStringLiteral("korg"), journal == 2 ? QStringLiteral("наименование показателя")
                                                       : QStringLiteral("Наименование показателя")},
                 {QStringLiteral("im"), QStringLiteral("Содержание операции")},
                 {QStringLiteral("ost0d"), QStringLiteral("Ост. на начало дебет"), pic},
                 {QStringLiteral("ost0k"), QStringLiteral("Ост. на начало кредит"), pic},
                 {QStringLiteral("nd"), QStringLiteral("Дебет")},
                 {QStringLiteral("kod"), QStringLiteral("Код БК дебет")},
                 {QStringLiteral("nk"), QStringLiteral("Кредит")},
                 {QStringLiteral("kod1"), QStringLiteral("Код БК Кредит")},
                 {QStringLiteral("sumst"), QStringLiteral("Сумма за период"), pic},
                 {QStringLiteral("ost2d"), QStringLiteral("Ост. на конец дебет"), pic},
                 {QStringLiteral("ost2k"), QStringLiteral("Ост. на конец кредит"), pic}};
}

}  // namespace

// Compares the characters after the first one: five for journal 2, three for the others. For
// 120551561 that is "20551" or "205".
bool belongs(int journal, const QString& account, const QStringList& marked) {
  const int n = journal == 2 ? 5 : 3;
  const QString part = account.mid(1, n);
  // An account too short to fill the part belongs to no journal, so an empty account never
  // matches.
  if (part.size() < n) return false;
  for (const QString& m : marked)
    if (m.mid(1, n) == part) return true;
  return false;
}

bool journalOfOperations(int journal) {
  Journal j;
  j.mgrbrw = QStringLiteral("zhurna");
  j.basa = QStringLiteral("q29.dbf");
  j.rbasa = QStringLiteral("zhurnal8.frx");
  j.itt = QStringLiteral("ИТОГО");
  j.nzhur = QString::number(journal);
  j.periodChoice = true;
  // Tells the user to update the chart when no account carries this journal's number.
  j.check = [journal] {
    if (!markedAccounts(QString::number(journal)).isEmpty()) return true;
    ui::interaction().message(QStringLiteral("В плане счетов отсутствуют счета для журнала операций ") +
                                  QString::number(journal),
                              QStringLiteral("Выполните обновление классификатора"));
    return false;
  };
  // The number is captured by value, as the callback outlives the argument's use here.
  j.compute = [journal](JournalRun& r) { compute(journal, r); };
  return run(j);
}

namespace {

// Calls a function on a double click of the watched object. Being a child of the object given as
// parent, it is deleted with it.
class DoubleClick : public QObject {
 public:
  DoubleClick(QObject* parent, std::function<void()> f) : QObject(parent), f_(std::move(f)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonDblClick) f_();
    // Returning false lets the event go on to the control, so its normal behaviour is kept.
    return false;
  }

 private:
  std::function<void()> f_;
};

QComboBox* combo2(JournalsPage& p) { return qobject_cast<QComboBox*>(p.control(QStringLiteral("Combo2"))); }

}  // namespace

// Builds a new list on each toggle. Switching off gives an empty one; switching on fills it with
// the organisations whose `korg1` is "-" and writes the same rows to `q19.dbf`.
void justiceToggled(JournalsPage& p, bool on) {
  QComboBox* c = combo2(p);
  if (!c) return;
  // The combo box is the parent, so Qt deletes this model when another replaces it.
  auto* model = new QStandardItemModel(0, 3, c);
  if (on) {
    auto q19 = createWork(QStringLiteral("q19.dbf"), {DbfField::C(QStringLiteral("nrs"), 20), DbfField::C(QStringLiteral("nomb"), 3),
                                       DbfField::C(QStringLiteral("korg"), 60)});
    if (auto t = openData(QStringLiteral("bsporg1.dbf"))) {
      Fields f{*t};
      const int nrs = f("nrs"), nomb = f("nomb"), korg = f("korg"), korg1 = f("korg1");
      t->scan([&](const DbfRecord& r) {
        if (r.deleted() || text(r, korg1).trimmed() != QStringLiteral("-")) return true;
        DbfRecord row = q19->blank();
        row.set(QStringLiteral("nrs"), text(r, nrs).trimmed());
        row.set(QStringLiteral("nomb"), text(r, nomb).trimmed());
        row.set(QStringLiteral("korg"), text(r, korg).trimmed());
        q19->append(row);
        model->appendRow({new QStandardItem(text(r, nrs).trimmed()), new QStandardItem(text(r, nomb).trimmed()),
                          new QStandardItem(text(r, korg).trimmed())});
        return true;
      });
    }
  }
  // The model comes before the view: `setView` passes it on to the tree, which needs its three
  // columns before their widths can be set.
  c->setModel(model);
  auto* view = new QTreeView(c);
  view->setRootIsDecorated(false);
  view->header()->hide();
  c->setView(view);
  view->setColumnWidth(0, 70);
  view->setColumnWidth(1, 10);
  view->setColumnWidth(2, 420);
  // The closed box shows `korg`, while the open list shows all three columns.
  c->setModelColumn(2);
  // A combo box selects the first entry of a new model by itself; -1 leaves the choice to the
  // user.
  c->setCurrentIndex(-1);
}

void justiceChosen(JournalsPage& p, int index) {
  QComboBox* c = combo2(p);
  auto* m = c ? qobject_cast<QStandardItemModel*>(c->model()) : nullptr;
  // Covers a page without the control, a model that is not the one built above and an index
  // outside the list; the earlier choice then stays.
  if (!m || index < 0 || index >= m->rowCount()) return;
  unrs1 = m->item(index, 0)->text().trimmed();
  unomb1 = m->item(index, 1)->text().trimmed();
  ukorg1 = m->item(index, 2)->text().trimmed();
}

// Forgets the organisation but keeps the list, so another can be picked at once.
void justiceCleared(JournalsPage& p) {
  unrs1 = QString();
  unomb1 = QString();
  ukorg1 = QString();
  if (QComboBox* c = combo2(p)) c->setCurrentIndex(-1);
}

void wireJusticeChoice(JournalsPage& p) {
  QComboBox* c = combo2(p);
  QCheckBox* check9 = p.check(QStringLiteral("Check9"));
  if (!c || !check9) return;
  // Starts the page without an organisation, so a choice from an earlier opening does not carry
  // over.
  unrs1 = QString();
  unomb1 = QString();
  ukorg1 = QString();
  // The combo box is the context object, so the connections end with it. The handlers hold the
  // page by reference, so it must live at least as long.
  QObject::connect(check9, &QCheckBox::toggled, c, [&p](bool on) { justiceToggled(p, on); });
  // `activated` is sent for a user's choice and not for `setCurrentIndex`, so refilling or
  // clearing the list does not come back here as a choice.
  QObject::connect(c, qOverload<int>(&QComboBox::activated), c, [&p](int i) { justiceChosen(p, i); });
  c->installEventFilter(new DoubleClick(c, [&p] { justiceCleared(p); }));
}

// The command numbers are not the journal numbers: 1, 2 and 3 open journals 2, 5 and 8.
void registerOperations() {
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("journal.Command1"), [](const shell::CommandArgs&) { journalOfOperations(2); });
  c.add(QStringLiteral("journal.Command2"), [](const shell::CommandArgs&) { journalOfOperations(5); });
  c.add(QStringLiteral("journal.Command3"), [](const shell::CommandArgs&) { journalOfOperations(8); });
}

}  // namespace orve::books::journals
