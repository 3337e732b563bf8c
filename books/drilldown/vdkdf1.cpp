/*
 * Builds the F1 card behind one row of a journal: it gathers the traced postings that belong to
 * the row and lists them by date with totals and, except for receipts, a balance. The registered
 * command goes through openOverJournal() to compute(), which turns the row into callbacks, and
 * assemble(), which filters the traces and lays out the lines; present() then writes them to a
 * work table and describes the browse to the card. The column the card was called from decides
 * which of four kinds is built. Department names must be read and closed before the trace runs.
 */
#include "books/drilldown/vdkdf1.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "books/journals/card.h"
#include "books/journals/department.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "platform/core/codepage.h"
#include "platform/mem/varstore.h"
#include "refdata/widths.h"
#include "shell/commands.h"

namespace orve::books::drilldown::vdkdf1 {

namespace {

using journals::balances::Options;
using journals::balances::Trace;

Var<QString> contt{"contt"};
const QString kTotal = QStringLiteral("ИТОГО");

// Whether the journal counted `t` in the row: by the kind of row, on the code key and the
// transfer code as the row shows it.
bool belongs(const Options& o, const RowRef& row, const Trace& t) {
  if (row.rasdd == kTotal) return row.dkd.isEmpty();  // the grand total; totals by transfer code list nothing
  const QString key = t.key.trimmed();
  if (row.dkd == kTotal) return key == row.rasdd;
  // Uses the untrimmed key, since trimming could shift its first three characters. A key of "901"
  // followed by blanks leaves nothing after them and belongs; "90120203" leaves "20203" and does
  // not.
  if (row.rasdd.isEmpty()) return t.key.mid(3).trimmed().isEmpty();  // a code group's total
  return key == row.rasdd && (o.noCode || journals::balances::shownTransfer(o, t.dkd) == row.dkd);
}

QString transferShown(const Options& o, const Trace& t) {
  return o.noCode ? QString() : journals::balances::shownTransfer(o, t.dkd);
}

// The code column of the disposals: the revenue code and transfer code of a chief
// administrator's database, the expense code of the finance body's.
QString codeColumn(const Options& o, const Trace& t) {
  // The first three characters of the key are dropped: key "90120203" with a shown transfer code
  // "151" gives "20203 151". With `noCode` the second part is empty and the blank stays at the
  // end.
  return o.kindTwo() ? t.key.mid(3).trimmed() + QLatin1Char(' ') + transferShown(o, t) : t.kod;
}

// Sort key for text: the bytes of code page 1251, not UTF-16 order. The two differ for some
// letters: "ё" (0xB8) comes before "А" (0xC0) here but after "я" in Unicode.
QByteArray order(const QString& s) { return toCp1251(s); }

// The department's names of payments: recipients of `bspl` by account, organisations of its
// `bsporg1` by account and bank, read and closed before anything else. `shown` is false without
// the department's database.
struct DepartmentNames {
  bool shown = false;
  std::map<QString, QString> byLich, byAccount;
  // A recipient found with an empty name does not end the search: the account is then tried among
  // the organisations. An unknown account gives an empty string.
  QString of(const QString& account) const {
    auto it = byLich.find(account.trimmed());
    if (it != byLich.end() && !it->second.isEmpty()) return it->second;
    auto jt = byAccount.find(account.trimmed());
    return jt == byAccount.end() ? QString() : jt->second;
  }
};

DepartmentNames departmentNames(const Options& o) {
  DepartmentNames n;
  journals::Department dep(o.vvvput);
  if (!dep.known() || !dep.has(QStringLiteral("bd11"))) return n;
  n.shown = true;
  if (DbfTable* t = dep.table(QStringLiteral("bspl"))) {
    journals::Fields f{*t};
    const int lich = f("lich"), korg = f("korg");
    dep.scan(QStringLiteral("bspl"), [&](const DbfRecord& r) {
      // try_emplace keeps the first record of an account and passes over later ones.
      n.byLich.try_emplace(journals::text(r, lich).trimmed(), journals::text(r, korg).trimmed());
      return true;
    });
  }
  if (DbfTable* t = dep.table(QStringLiteral("bsporg1"))) {
    journals::Fields f{*t};
    const int nrs = f("nrs"), nomb = f("nomb"), korg = f("korg");
    dep.scan(QStringLiteral("bsporg1"), [&](const DbfRecord& r) {
      n.byAccount.try_emplace(journals::text(r, nrs).trimmed() + journals::text(r, nomb).trimmed(),
                              journals::text(r, korg).trimmed());
      return true;
    });
  }
  dep.close();
  return n;
}

QString ownName(const journals::Organisations& orgs, const QString& nrs, const QString& nomb) {
  const journals::Organisation* org = journals::organisationOf(orgs, nrs, nomb);
  return org ? org->korg.trimmed() : QString();
}

Line fixed(const QString& text) {
  Line l;
  l.korg = text;
  return l;
}

// The detail lines sorted by `less`, each date followed by "ИТОГО за дату", then "ИТОГО"; the
// totals are sums of the rounded lines. `unsigned_` shows the detail and date lines without sign.
std::vector<Line> dated(std::vector<Line> body, const std::function<bool(const Line&, const Line&)>& less, bool unsigned_) {
  std::stable_sort(body.begin(), body.end(), [&](const Line& a, const Line& b) {
    if (a.dv != b.dv) return a.dv < b.dv;
    return less(a, b);
  });
  std::vector<Line> out;
  Line day = fixed(QStringLiteral("ИТОГО за дату")), all = fixed(kTotal);
  const auto plus = [](Line& t, const Line& l) {
    t.prix += l.prix;
    t.sumf += l.sumf;
    t.kas += l.kas;
  };
  const auto bare = [&](Line l) {
    if (unsigned_) l.prix = l.prix.abs(), l.sumf = l.sumf.abs(), l.kas = l.kas.abs();
    return l;
  };
  for (size_t i = 0; i < body.size(); ++i) {
    out.push_back(bare(body[i]));
    plus(day, body[i]);
    plus(all, body[i]);
    if (i + 1 == body.size() || body[i + 1].dv != body[i].dv) {
      out.push_back(bare(day));
      day = fixed(QStringLiteral("ИТОГО за дату"));
    }
  }
  // Added even for an empty `body`, so the last line of the result is always the grand total;
  // assemble() takes the balance from it through `lines.back()`.
  out.push_back(all);
  return out;
}

// The payments behind the row, summed over payments alike; `combined` keys them as the
// combined card does (account and bank apart, the document number "р." + register number).
std::vector<Line> payments(const std::vector<Trace>& traces, bool combined, const Cards& c) {
  std::map<std::tuple<QDate, QString, QString, QString, QDate, QString, QString, QString, QString>, Line> by;
  for (const Trace& t : traces) {
    if (t.column != Trace::sumf) continue;
    Line l;
    l.dv = t.dv;
    // When `lich` is given it fills both `lich` and `nrs` and leaves `nomb` empty; otherwise
    // `lich` is the account number and bank run together.
    if (!t.lich.isEmpty()) {
      l.lich = l.nrs = t.lich;
    } else {
      l.lich = t.nrs + t.nomb;
      l.nrs = t.nrs;
      l.nomb = t.nomb;
    }
    // The cut keeps the number within the ten characters of the `nre` field: "123456789" becomes
    // "р.12345678". An empty number gets no prefix.
    l.nre = combined && !t.nre.isEmpty() ? (QStringLiteral("р.") + t.nre).left(10) : t.nre;
    l.dre = t.dre;
    l.vo = t.vo;
    l.nbank = t.nbank;
    l.chet = t.chet;
    l.bkn = combined ? c.code(t) : t.kod;
    Line& x = by[{l.dv, l.nrs, l.nomb, l.nre, l.dre, l.vo, l.nbank, l.chet, l.bkn}];
    // operator[] has just made an empty line for a new key, and it is filled here. When the
    // payment itself has no account, the test holds again for later payments of that key, so the
    // sum so far is carried over in `keep` instead of being wiped.
    if (x.lich.isEmpty() && x.nrs.isEmpty()) {
      const Decimal keep = x.sumf;
      x = l;
      x.sumf = keep;
    }
    x.sumf += t.amount;
  }
  std::vector<Line> out;
  for (auto& [k, l] : by) out.push_back(l);
  return out;
}

}  // namespace

// Blanks and letter case do not count. A column not named here, or an empty one, opens the
// combined card.
Kind kindOf(const QString& column) {
  const QString c = column.trimmed().toUpper();
  if (c == QLatin1String("RASDD") || c == QLatin1String("PRIX")) return Kind::received;
  if (c == QLatin1String("SUMF")) return Kind::financing;
  if (c == QLatin1String("KAS")) return Kind::disposals;
  return Kind::combined;
}

Sheet compute(const Options& o, const RowRef& row, const QString& column, const QString& zagvfo) {
  const QString code = row.rasdd + QLatin1Char(' ') + row.dkd + zagvfo;
  Cards c;
  c.received = QStringLiteral("Карточка полученных трансфертов по коду ") + code;
  c.financing = QStringLiteral("Карточка переданных трансфертов по коду ") + code;
  c.disposals = QStringLiteral("Карточка выбытий переданных трансфертов по коду ") + code;
  // The callbacks hold `o` and `row` by reference, which works because assemble() is done with
  // them before compute() returns.
  c.belongs = [&](const Trace& t) { return belongs(o, row, t); };
  // With `noCode` belongs() lets postings of different transfer codes into one row, so the
  // receipts card shows the code as traced, while codeColumn() leaves it out.
  c.transfer = [&o](const Trace& t) { return o.noCode ? t.dkd : transferShown(o, t); };
  c.code = [&o](const Trace& t) { return codeColumn(o, t); };
  // The row's two amounts together are what the balance starts from. The trace is passed as a
  // function so that assemble() can read the department first.
  return assemble(o, kindOf(column), row.prix + row.ost0, [&] { return journals::balances::trace(o); }, c);
}

Sheet assemble(const Options& o, Kind kind, const Decimal& received, const std::function<std::vector<Trace>()>& trace,
               const Cards& c) {
  Sheet s;
  s.kind = kind;
  s.rub = o.rub;
  s.sp2 = o.sp2;
  DepartmentNames dep;
  // These two kinds name payees from the department's database; without it the card is given up
  // before the trace is run. The other two do not need it.
  if (kind == Kind::financing || kind == Kind::combined) {
    dep = departmentNames(o);  // closed again here, before `td01` is read
    if (!dep.shown) {
      s.shown = false;
      return s;
    }
  }
  std::vector<Trace> traces;
  for (Trace& t : trace())
    if (c.belongs(t)) traces.push_back(std::move(t));
  const auto amt = [&](const Decimal& a) { return journals::amount(a, o.rub, o.sp2); };
  const journals::Organisations orgs = journals::organisations();
  switch (s.kind) {
    case Kind::received: {
      s.title = c.received;
      s.basa = c.receivedBasa;
      s.rbasa = QStringLiteral("veddkdd.frx");
      std::vector<Line> body;
      for (const Trace& t : traces) {
        if (t.column != Trace::prix) continue;
        Line l;
        l.dv = t.dv;
        l.rasdd = t.key;
        l.dkd = c.transfer(t);
        l.dopkod = t.dopkod;
        l.nd = t.nd;
        l.nk = t.nk;
        l.nrs = t.nrs;
        l.nomb = t.nomb;
        // The blank in front of the name takes up a character, and write() makes `korg` one wider
        // than the classifier's width to hold it.
        l.korg = QLatin1Char(' ') + ownName(orgs, t.nrs, t.nomb);
        l.prix = amt(t.amount);
        body.push_back(l);
      }
      s.lines = dated(body, [](const Line& a, const Line& b) {
        return std::make_tuple(order(a.korg), order(a.rasdd), order(a.dkd), order(a.dopkod), order(a.nd), order(a.nk)) <
               std::make_tuple(order(b.korg), order(b.rasdd), order(b.dkd), order(b.dopkod), order(b.nd), order(b.nk));
      }, !c.signedReceived);
      return s;
    }
    case Kind::financing: {
      s.title = c.financing;
      s.basa = QStringLiteral("q45.dbf");
      s.rbasa = QStringLiteral("veddkdr.frx");
      s.contt = QStringLiteral("f");
      std::vector<Line> body = payments(traces, false, c);
      for (Line& l : body) {
        l.korg = QLatin1Char(' ') + dep.of(l.lich);
        l.sumf = amt(l.sumf);
      }
      Line head = fixed(QStringLiteral("ПОСТУПИЛО ВСЕГО "));
      head.sumf = received;
      s.lines.push_back(head);
      for (const Line& l : dated(body, [](const Line& a, const Line& b) {
             return std::make_tuple(order(a.korg), order(a.nre), a.dre, order(a.bkn), order(a.vo)) <
                    std::make_tuple(order(b.korg), order(b.nre), b.dre, order(b.bkn), order(b.vo));
           }, false))
        s.lines.push_back(l);
      Line rest = fixed(QStringLiteral("ОСТАТОК "));
      // At this moment the last line is still "ИТОГО", so the balance must be taken before `rest`
      // is added. With 500 received and payments of 120 and 80 the total is 200 and the balance
      // 300.
      rest.sumf = received - s.lines.back().sumf;
      s.lines.push_back(rest);
      return s;
    }
    case Kind::disposals:
    case Kind::combined: {
      s.title = c.disposals;
      s.basa = QStringLiteral("q45.dbf");
      const bool combined = s.kind == Kind::combined;
      s.rbasa = combined ? QStringLiteral("veddkdp.frx") : QStringLiteral("veddkdr.frx");
      if (!combined) s.contt = QStringLiteral("k");
      std::vector<Line> body;
      for (const Trace& t : traces) {
        if (t.column != Trace::kas) continue;
        Line l;
        l.dv = t.dv;
        l.bkn = c.code(t);
        l.nrs = t.nrs;
        l.nomb = t.nomb;
        l.korg = ownName(orgs, t.nrs, t.nomb);
        l.nre = t.nd0;
        l.dre = t.dd0;
        l.nbank = t.nbank;
        l.chet = t.chet;
        l.nd = t.nd;
        l.nk = t.nk;
        l.dopkod = t.dopkod;
        // Left in the traced unit: amt() is applied after alike postings have been summed or
        // merged.
        l.kas = t.amount;
        body.push_back(l);
      }
      if (!combined && c.sumDisposals) {
        // Postings alike in all the card shows are one row, in the order first met.
        std::map<std::tuple<QDate, QString, QString, QString, QString, QString, QString, QString, QString, QString, QDate>,
                 size_t>
            at;
        std::vector<Line> summed;
        for (const Line& l : body) {
          // The map holds positions in `summed`, not pointers, because push_back() may move the
          // lines. For a new key the stored size is the index the line is about to get.
          auto [it, fresh] = at.try_emplace(
              {l.dv, l.nrs.trimmed(), l.nomb.trimmed(), l.chet, l.nbank, l.bkn, l.dopkod, l.nd, l.nk, l.nre, l.dre}, summed.size());
          if (fresh)
            summed.push_back(l);
          else
            summed[it->second].kas += l.kas;
        }
        body = std::move(summed);
      }
      if (combined) {
        // Payments and disposals of one date, account, document, code and budget account
        // become one row; the own organisation's name first, else the department's.
        std::map<std::tuple<QDate, QString, QString, QString, QDate, QString, QString>, Line> merged;
        // Dropping "р." lets a register number meet a document number: a payment "р.15" and a
        // disposal "15" have the same key if the dates, account, code and budget account agree
        // too.
        const auto keyOf = [](const Line& l) {
          QString number = l.nre;
          if (number.startsWith(QStringLiteral("р."))) number = number.mid(2);
          return std::make_tuple(l.dv, l.nrs.trimmed(), l.nomb.trimmed(), number.trimmed(), l.dre, l.bkn, l.chet.trimmed());
        };
        // The first line with a key gives the row its name and accounts; later ones add their
        // sums, and change the number only when theirs has no "р." in front.
        const auto join = [&](const Line& l) {
          auto [it, fresh] = merged.try_emplace(keyOf(l), l);
          if (!fresh) {
            it->second.sumf += l.sumf;
            it->second.kas += l.kas;
            if (!l.nre.startsWith(QStringLiteral("р."))) it->second.nre = l.nre;
          }
        };
        // Disposals go in before payments, so a row that has both keeps the disposal's
        // organisation, `nd` and `nk`. A disposal of 100 and a matching payment of 100 make one
        // row with 100 in `sumf` and 100 in `kas`.
        for (const Line& l : body) join(l);
        for (Line l : payments(traces, true, c)) {
          l.korg = ownName(orgs, l.nrs, l.nomb);
          if (l.korg.isEmpty()) l.korg = dep.of(l.lich);
          join(l);
        }
        body.clear();
        for (auto& [k, l] : merged) {
          Line x = l;
          if (x.korg.isEmpty()) x.korg = dep.of(x.lich);
          x.korg = QLatin1Char(' ') + x.korg;
          x.sumf = amt(x.sumf);
          x.kas = amt(x.kas);
          body.push_back(x);
        }
      } else {
        for (Line& l : body) {
          l.korg = QLatin1Char(' ') + l.korg;
          l.kas = amt(l.kas);
        }
      }
      Line head = fixed(QStringLiteral("ПОСТУПИЛО ВСЕГО "));
      head.kas = received;
      if (combined) head.sumf = received;
      s.lines.push_back(head);
      for (const Line& l : dated(body, [](const Line& a, const Line& b) {
             return std::make_tuple(order(a.korg), order(a.nre), a.dre, order(a.bkn), order(a.nd), order(a.nk)) <
                    std::make_tuple(order(b.korg), order(b.nre), b.dre, order(b.bkn), order(b.nd), order(b.nk));
           }, false))
        s.lines.push_back(l);
      Line rest = fixed(QStringLiteral("ОСТАТОК "));
      // The combined card has two balances, one per column: with 500 received, 200 disposed of and
      // 300 paid out, `kas` shows 300 and `sumf` 200.
      rest.kas = received - s.lines.back().kas;
      if (combined) rest.sumf = received - s.lines.back().sumf;
      s.lines.push_back(rest);
      return s;
    }
  }
  return s;
}

void write(const Sheet& s, const Decimal& sum000) {
  namespace w = refdata::width;
  const auto C = [](const char* n, int width) { return DbfField::C(QString::fromLatin1(n), width); };
  const auto N = [&](const char* n) { return journals::amountField(QString::fromLatin1(n), s.rub, s.sp2); };
  const DbfField dv = DbfField::D(QStringLiteral("dv"));
  std::vector<DbfField> f;
  if (s.kind == Kind::received)
    f = {C("rasdd", w::rasdd), C("dkd", w::dkd), C("nd", w::account), C("nk", w::account), N("prix"), C("nrs", w::nrs),
         C("nomb", w::nomb), C("korg", w::korg + 1), dv, C("dopkod", w::dopkod), N("kas"), N("sumf")};
  else
    f = {dv, C("korg", w::korg + 1), C("lich", 23), C("nre", 10), DbfField::D(QStringLiteral("dre")), C("bkn", 80),
         C("vo", 3), C("nbank", w::nomb), C("chet", w::chet), N("sumf"), N("kas"), C("nd", w::account), C("nk", w::account),
         C("nrs", w::nrs), C("nomb", w::nomb), C("nd0", 10), DbfField::D(QStringLiteral("dd0")), N("sum000")};
  auto t = journals::createWork(s.basa, f);
  for (const Line& l : s.lines) {
    DbfRecord r = t->blank();
    const auto set = [&](const char* n, const Value& v) {
      // A field the table lacks is passed over, so one loop fills both layouts; a misspelt name
      // would be dropped without an error too.
      if (t->fieldIndex(QString::fromLatin1(n)) >= 0) r.set(QString::fromLatin1(n), v);
    };
    if (l.dv.isValid()) set("dv", l.dv);
    set("korg", l.korg);
    set("rasdd", l.rasdd);
    set("dkd", l.dkd);
    set("dopkod", l.dopkod);
    set("nd", l.nd);
    set("nk", l.nk);
    set("nrs", l.nrs);
    set("nomb", l.nomb);
    set("lich", l.lich);
    set("nre", l.nre);
    set("nd0", l.nre);
    // `nd0` and `dd0` repeat `nre` and `dre`, because the disposals and combined browses read the
    // first pair and the financing browse the second.
    if (l.dre.isValid()) set("dre", l.dre), set("dd0", l.dre);
    set("bkn", l.bkn);
    set("vo", l.vo);
    set("nbank", l.nbank);
    set("chet", l.chet);
    set("prix", l.prix);
    set("sumf", l.sumf);
    set("kas", l.kas);
    set("sum000", sum000);
    t->append(r);
  }
}

std::vector<ui::BrowseColumn> columns(const Sheet& s, const Options& o) {
  std::vector<ui::BrowseColumn> c;
  // The order of the calls is the order of the columns. `money` gives a column the picture for the
  // unit and decimals in `o`, so `o` has to be the options the sheet was made from.
  const auto add = [&](const char* field, const char* header, int width = 0, bool money = false) {
    c.push_back({QString::fromLatin1(field), QString::fromUtf8(header), money ? journals::amountPicture(o.rub, o.sp2) : QString()});
    c.back().width = width;
  };
  switch (s.kind) {
    case Kind::received:
      add("dv", "Дата");
      add("korg", "Наименование", 25);
      add("rasdd", "Код доходов", 30);
      add("dkd", "Доп.классиф.", o.federal ? 40 : 30);
      add("prix", "Поступления", 0, true);
      add("nd", "Дебет", 15);
      add("nk", "Кредит", 15);
      add("nrs", "Расчетный счёт");
      add("nomb", "№ б.");
      break;
    case Kind::financing:
      add("dv", "Дата");
      add("korg", "Наименование", 40);
      add("nre", "№ реес.", 10);
      add("dre", "Дата");
      add("bkn", "Код расходов", 35);
      add("vo", "ВО");
      add("sumf", "Финансирование", 0, true);
      add("lich", "Лиц.счет");
      add("chet", "Бюджетный счет");
      add("nbank", "Банк");
      break;
    case Kind::disposals:
      add("dv", "Дата");
      add("korg", "Наименование", 40);
      add("nd0", "№ док.", 10);
      add("dd0", "Дата");
      add("bkn", "Код расходов/доходов", 35);
      add("vo", "ВО");
      add("kas", "Выбытия", 0, true);
      add("nd", "Дебет", 15);
      add("nk", "Кредит", 15);
      add("nrs", "Расчетный счет");
      add("nomb", "№ б.");
      add("chet", "Бюджетный счет");
      add("nbank", "Банк");
      break;
    case Kind::combined:
      add("dv", "Дата");
      add("korg", "Наименование", 40);
      add("nd0", "№ док.", 10);
      add("dd0", "Дата");
      add("bkn", "Код расходов", 35);
      add("sumf", "Финансирование", 0, true);
      add("kas", "Выбытия", 0, true);
      add("nrs", "Расчетный счет");
      add("nomb", "№ б.");
      add("chet", "Бюджетный счет");
      add("nbank", "Банк");
      break;
  }
  return c;
}

namespace {

void present(const Sheet& s, const std::vector<ui::BrowseColumn>& columns, const Decimal& sum000, journals::CardRun& run) {
  // Set for each card that is shown, so an earlier card's value does not stay behind: "f" for
  // financing, "k" for disposals, and for the other two whatever the sheet starts with.
  contt = s.contt;
  write(s, sum000);
  run.basa = s.basa;
  run.rbasa = s.rbasa;
  run.title = s.title;
  run.columns = columns;
}

}  // namespace

void openOverJournal(const Make& make, const Columns& cols) {
  journals::Card c;
  c.mgrbrw = QStringLiteral("f1vdkd");
  c.compute = [&](const journals::CardContext& cc, journals::CardRun& run) {
    if (!cc.journal) return false;
    const Options o = Options::fromContext(*cc.journal);
    Decimal prix, ost0;
    if (const DbfTable* t = cc.row.table()) {
      prix = journals::number(cc.row, t->fieldIndex(QStringLiteral("prix")));
      ost0 = journals::number(cc.row, t->fieldIndex(QStringLiteral("ost0")));
    }
    const Sheet s = make(o, cc, prix, ost0);
    // Leaves before present(), so a card that cannot be shown touches neither its work table nor
    // `contt`.
    if (!s.shown) return false;
    present(s, cols(s, o), cc.journal->sum000, run);
    return true;
  };
  journals::openCard(c);
}

void registerCard() {
  // Removing first lets registerCard() run again without leaving two commands of one name.
  shell::Commands::instance().remove(QStringLiteral("vdkdf1"));
  shell::Commands::instance().add(QStringLiteral("vdkdf1"), [](const shell::CommandArgs&) {
    openOverJournal(
        [](const Options& o, const journals::CardContext& cc, const Decimal& prix, const Decimal& ost0) {
          const RowRef row{cc.text(QStringLiteral("rasdd")), cc.text(QStringLiteral("dkd")), prix, ost0};
          // `journal` needs no check here, because openOverJournal() tests it before calling
          // `make`.
          return compute(o, row, cc.column, cc.journal->option(QStringLiteral("zagvfo")));
        },
        columns);
  });
}

}  // namespace orve::books::drilldown::vdkdf1
