// The card `f1mbt` of journal 7: the posting sides behind the journal's current row, chosen by
// the column under the cursor (receipts, spending, or all four sides with the balance as their
// total), read from the journal's `q15` with the options of the run it kept. Amounts are the
// stored roubles, whatever unit the journal shows.
#include <algorithm>
#include <tuple>

#include "books/journals/card.h"
#include "books/journals/mbtreport.h"
#include "books/journals/postings.h"
#include "refdata/widths.h"
#include "shell/state.h"

namespace orve::books::journals::mbtreport {

namespace {

Var<QString> itt3{"itt3"};
const QString kPicture = QStringLiteral("999 999 999 999.99");

// Containment as the stored conditions read it: an empty text is in nothing.
bool within(const QString& hay, const QString& needle) { return !needle.isEmpty() && hay.contains(needle); }

QByteArray key(const QString& s) { return sortKey(s); }

// What the card shows of one side beside the posting's own fields.
struct Shown {
  QString kod, kodr, dkd, kodC, korg;
  Decimal sum00;
};

// A listed side, kept small: the card may list every coded side of the period. Its row is
// written from `q15` again once the lines are in order.
struct Line {
  QByteArray order;  // dkd, kod_c, dv, korg, kodr, kod as the card orders them
  uint32_t recno = 0;
  int side = 0;
};

// The side's code as the card shows it: a long code is cut after its first " 251" group.
QString cardCode(const QString& code) {
  if (code.size() > 25) {
    const qsizetype at = code.indexOf(QStringLiteral(" 251 "));
    if (at >= 0) return code.left(at + 4);
  }
  return code;
}

std::vector<DbfField> cardFields(CardKind kind) {
  namespace w = refdata::width;
  const DbfField kod = DbfField::C(QStringLiteral("kod"), w::rasdd), kodr = DbfField::C(QStringLiteral("kodr"), 30),
                 dkd = DbfField::C(QStringLiteral("dkd"), w::dkd);
  std::vector<DbfField> f;
  if (kind == CardKind::receipts) f = {kod, kodr, dkd};
  if (kind == CardKind::all) f = {kodr, kod, dkd};
  if (kind == CardKind::spending) f = {kodr, dkd};
  for (const DbfField& x : {DbfField::C(QStringLiteral("kod_c"), 3), DbfField::N(QStringLiteral("sumst"), 18, 2),
                            DbfField::D(QStringLiteral("dv")), DbfField::C(QStringLiteral("nrs"), w::nrs),
                            DbfField::C(QStringLiteral("nomb"), w::nomb), DbfField::C(QStringLiteral("nd"), w::account),
                            DbfField::C(QStringLiteral("nk"), w::account), DbfField::C(QStringLiteral("chet"), w::chet),
                            DbfField::C(QStringLiteral("nbank"), w::nomb), DbfField::C(QStringLiteral("nd0"), 10),
                            DbfField::D(QStringLiteral("dd0")), DbfField::N(QStringLiteral("sum00"), 18, 2)})
    f.push_back(x);
  if (kind == CardKind::spending) f.push_back(kod);
  f.push_back(DbfField::C(QStringLiteral("korg"), w::korg));
  return f;
}

std::vector<ui::BrowseColumn> cardColumns(CardKind kind) {
  const auto account = [](const Value& v) { return shownAccount(v.text().trimmed()); };
  std::vector<ui::BrowseColumn> c{{QStringLiteral("dv"), QStringLiteral("Дата")},
                                  {QStringLiteral("korg"), QStringLiteral("Наименование")},
                                  {QStringLiteral("kod_c"), QStringLiteral("Код цели")}};
  c[1].width = 40;
  c[2].width = 9;
  if (kind != CardKind::spending) c.push_back({QStringLiteral("kod"), QStringLiteral("КБК доходов")});
  if (kind != CardKind::receipts) c.push_back({QStringLiteral("kodr"), QStringLiteral("КБК расходов")});
  for (size_t i = 3; i < c.size(); ++i) c[i].width = 27;
  c.push_back({QStringLiteral("sumst"), QStringLiteral("Сумма"), kPicture});
  c.push_back({QStringLiteral("dkd"), QStringLiteral("Доп.классификация")});
  c.back().width = 30;
  for (const auto& [f, h] : {std::pair{"nd0", "№ док."}, {"dd0", "Дата док."}, {"nd", "Дебет"}, {"nk", "Кредит"}}) {
    c.push_back({QString::fromLatin1(f), QString::fromUtf8(h)});
    c.back().width = 14;
  }
  c[c.size() - 2].display = account;
  c[c.size() - 1].display = account;
  c.push_back({QStringLiteral("chet"), QStringLiteral("Бюджетный счет")});
  c.push_back({QStringLiteral("nbank"), QStringLiteral("Банк")});
  return c;
}

bool computeCard(const CardContext& ctx, CardRun& out) {
  const std::shared_ptr<const Run> run = lastRun();
  if (!run) return false;
  const CardKind kind = cardKindOf(ctx.column);
  const QString kodDopRow = ctx.text(QStringLiteral("kod_dop")), kodC = ctx.text(QStringLiteral("kod_c")),
                kod = ctx.text(QStringLiteral("kod")), kodr = ctx.text(QStringLiteral("kodr"));
  const bool grand = kodDopRow.contains(QStringLiteral("ВСЕГО"));
  QString classification = ctx.text(QStringLiteral("dkd"));
  const bool classified = !classification.isEmpty();
  if (classification.startsWith(QStringLiteral("000"))) classification = classification.mid(4);

  const Organisations orgs = organisations();
  // Whether side `s` of `p` is listed, and what it shows.
  const auto shown = [&](const Posting& p, int s, Shown& out) {
    const bool spending = s >= 2;
    if (kind == CardKind::receipts && spending) return false;
    if (kind == CardKind::spending && !spending) return false;
    if (!Run::rowRevenue(p.revenue[s]) || run->matches(p.code[s]).empty()) return false;
    int sign = s == 0 || s == 3 ? -1 : 1;
    if (spending) {
      const int cash = run->spendingSign(p);
      if (cash == 0) return false;
      sign *= cash;
      if (kind == CardKind::all) sign = -sign;  // the balance: receipts less spending
    }
    const QString& code = p.code[s];
    if (!grand && !within(code, kodDopRow)) return false;
    if (classified && !within(code, classification)) return false;
    if (!kodC.isEmpty() ? p.dopkod != kodC : (!kod.isEmpty() || !kodr.isEmpty()) && !p.dopkod.isEmpty()) return false;
    const int e = s - 2;
    out.kod = spending ? QString() : revenueRowCode(p.revenue[s], run->withAdmin).trimmed();
    out.kodr = spending ? expenseRowCode(p.rk[e], p.rasdr[e], p.cst[e], p.cstv[e], p.st[e], run->withAdmin).trimmed() : QString();
    if (!spending && !kod.isEmpty() && out.kod != kod) return false;
    if (spending && !kodr.isEmpty() && out.kodr != kodr) return false;
    out.dkd = cardCode(code);
    out.kodC = p.dopkod.size() == 3 ? p.dopkod : QString();
    const Organisation* o = organisationOf(orgs, p.nrs, p.nomb);
    out.korg = o ? o->korg : QString();
    out.sum00 = sign < 0 ? -p.sumst : p.sumst;
    return true;
  };
  const Q15 q15;
  std::vector<Line> lines;
  Decimal total;
  q15.scan([&](uint32_t recno, const Posting& p) {
    if (!run->takes(p)) return true;
    for (int s = 0; s < 4; ++s) {
      Shown v;
      if (!shown(p, s, v)) continue;
      total += v.sum00;
      Line l;
      for (const QByteArray& part : {key(v.dkd), key(v.kodC), p.dv.toString(QStringLiteral("yyyyMMdd")).toLatin1(), key(v.korg),
                                     key(v.kodr), key(v.kod)})
        l.order += part + '\0';
      l.recno = recno;
      l.side = s;
      lines.push_back(std::move(l));
    }
    return true;
  });
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.order < b.order; });

  {
    auto t = createWork(QStringLiteral("q29.dbf"), cardFields(kind));
    const bool hasKodr = t->fieldIndex(QStringLiteral("kodr")) >= 0;
    DbfRecord sum = t->blank();
    sum.set(QStringLiteral("korg"), QStringLiteral("ИТОГО"));
    sum.set(QStringLiteral("sumst"), total);
    t->append(sum);
    for (Line& l : lines) {
      l.order.clear();
      const Posting p = q15.read(l.recno);
      Shown v;
      shown(p, l.side, v);
      DbfRecord r = t->blank();
      r.set(QStringLiteral("kod"), v.kod);
      if (hasKodr) r.set(QStringLiteral("kodr"), v.kodr);
      r.set(QStringLiteral("dkd"), v.dkd);
      r.set(QStringLiteral("kod_c"), v.kodC);
      r.set(QStringLiteral("sumst"), p.sumst);
      r.set(QStringLiteral("dv"), p.dv);
      r.set(QStringLiteral("nrs"), p.nrs);
      r.set(QStringLiteral("nomb"), p.nomb);
      r.set(QStringLiteral("nd"), p.nd);
      r.set(QStringLiteral("nk"), p.nk);
      r.set(QStringLiteral("chet"), p.chet);
      r.set(QStringLiteral("nbank"), p.nbank);
      r.set(QStringLiteral("nd0"), p.nd0);
      r.set(QStringLiteral("dd0"), p.dd0);
      r.set(QStringLiteral("sum00"), v.sum00);
      r.set(QStringLiteral("korg"), v.korg);
      t->append(r);
    }
  }

  QString title = QStringLiteral("Выписка ");
  if (!grand) title += QStringLiteral(" по коду целевых седств ") + kodDopRow;
  title += QLatin1Char(' ');
  if (!kod.isEmpty()) title += QStringLiteral(" по коду доходов ") + kod;
  if (!kodr.isEmpty()) title += QStringLiteral(" по коду расходов ") + kodr;
  if (!kodC.isEmpty()) title += QStringLiteral(" по коду цели ") + kodC;
  out.basa = QStringLiteral("q29.dbf");
  out.rbasa = QStringLiteral("f_mbt1.xlt");
  out.itt = QStringLiteral("ИТОГО");
  out.title = title;
  out.columns = cardColumns(kind);
  itt1 = QStringLiteral("САЛЬДО");
  itt2 = QStringLiteral("ВСЕГО");
  itt3 = QStringLiteral("ОСТАТОК");
  return true;
}

}  // namespace

CardKind cardKindOf(const QString& column) {
  const QString c = column.toUpper();
  if (c == QStringLiteral("KOD") || c == QStringLiteral("SUM1")) return CardKind::receipts;
  if (c == QStringLiteral("KODR") || c == QStringLiteral("SUM2")) return CardKind::spending;
  return CardKind::all;
}

void f1mbt() {
  static const Card card{QStringLiteral("znevpos"), false, computeCard, [] {
                           itt1 = QStringLiteral("ВСЕГО");
                           itt2 = QStringLiteral("НЕТ");
                           itt3 = QString();
                         }};
  openCard(card);
}

}  // namespace orve::books::journals::mbtreport
