// Journals 2 and 3 of the transfers by chief administrator, and what journal 4 reads alike.
//
// Amounts are summed exactly in roubles per row, then each row is divided by the unit and
// rounded; every total is a sum of rounded rows, so the printed columns add up.
#include "books/journals/grbs.h"

#include <QComboBox>
#include <QEvent>
#include <map>
#include <set>
#include <tuple>

#include "books/journals/frame.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "books/ledger/formot1.h"
#include "platform/ui/interaction.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace grbs {

// A field the table lacks reads as empty, and `sumst` and `dv` likewise give zero and a null date,
// so callers test values and not the table's layout. Blanks are kept here because the organisation
// lookup is handed the untrimmed text.
QString Posting::raw(const char* name) const {
  const int i = t.fieldIndex(QString::fromLatin1(name));
  return i < 0 ? QString() : r.text(i);
}
QString Posting::operator()(const char* name) const { return raw(name).trimmed(); }
Decimal Posting::sumst() const {
  const int i = t.fieldIndex(QStringLiteral("sumst"));
  return i < 0 ? Decimal() : r.number(i);
}
QDate Posting::dv() const {
  const int i = t.fieldIndex(QStringLiteral("dv"));
  return i < 0 ? QDate() : r.date(i);
}

// Read once when the filters are built, not per posting; copies of `Filters` share it through the
// pointer.
struct Filters::Impl {
  Organisations orgs = organisations();
  QStringList kinds;
  QString akk;
};

Filters::Filters() : d_(std::make_shared<Impl>()) {
  // Just the first character of each part counts: "4, 5" gives "4" and "5", which `kinds` compares
  // with the first character of `nd`. Blank parts are skipped, and an empty list lets every kind
  // through.
  for (const QString& k : myvfo.get().split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!k.trimmed().isEmpty()) d_->kinds << k.trimmed().left(1);
  cash_ = shell::vvvkar.get() == 1;
  // The same slice, eight characters from the second one, is cut from `nk` in `cashTakes`; the two
  // must stay alike.
  d_->akk = noBlanks(shell::chet_akk.get()).mid(1, 8);
}

bool Filters::kinds(const Posting& p) const { return d_->kinds.isEmpty() || d_->kinds.contains(p("nd").left(1)); }

// A posting whose organisation isn't found is refused, just like one of a justice organisation.
bool Filters::organisation(const Posting& p) const {
  const Organisation* o = organisationOf(d_->orgs, p.raw("nrs"), p.raw("nomb"));
  return o && !o->justice;
}

// Outside cash mode nothing is refused. In cash mode a posting is dropped when both its account
// and its bank equal the organisation's own pair; one differing is enough to go on to the
// comparison of `nk`.
bool Filters::cashTakes(const Posting& p) const {
  if (!cash_) return true;
  return (p("chet") != p("nrs") || p("nbank") != p("nomb")) && noBlanks(p("nk")).mid(1, 8) == d_->akk;
}

// A missing file or a table without `dv` gives no postings and no error. The callbacks return true
// to keep the scan going, for skipped rows too. The table is closed when the scan ends, so `each`
// has to take what it needs during the call.
void scanPeriod(const Period& period, const std::function<void(const Posting&)>& each) {
  auto t = openData(QStringLiteral("td01.dbf"));
  if (!t) return;
  const int dv = t->fieldIndex(QStringLiteral("dv"));
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || dv < 0 || !period.in(r.date(dv))) return true;
    each(Posting{*t, r});
    return true;
  });
}

namespace {
// A double click on the GRBS list takes the choice back: all GRBS again.
class Unchoose : public QObject {
 public:
  // The combo box is the parent, so Qt deletes the filter together with it.
  explicit Unchoose(QComboBox* c) : QObject(c), c_(c) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonDblClick) c_->setCurrentIndex(-1);
    // False passes the event on, so the list still reacts to the click in its usual way.
    return false;
  }

 private:
  QComboBox* c_;
};
}  // namespace

void wireGrbsChoice(JournalsPage& p) {
  if (p.combo1) p.combo1->installEventFilter(new Unchoose(p.combo1));
}

// Empty means no restriction: there is no page, no list, or nothing chosen, which is also the
// state a double click restores.
QString chosenGrbs() {
  JournalsPage* p = currentPage();
  if (!p || !p->combo1 || p->combo1->currentIndex() < 0) return QString();
  return p->combo1->currentText().trimmed();
}

}  // namespace grbs

namespace {

using grbs::Posting;

// Never below 1, so the division in `rounded` can't meet a zero.
int unit() { return shell::rub.get() > 0 ? shell::rub.get() : 1; }
Decimal rounded(const Decimal& d) { return amount(d, unit(), sp2.get()); }

ui::BrowseColumn column(const char* field, const QString& header, const QString& picture = QString(), int width = 0) {
  ui::BrowseColumn c{QString::fromLatin1(field), header, picture};
  c.width = width;
  return c;
}

// The opening balances of transfers in the revenue classifier: `rasd`, `dkd`, `ost0` of the rows
// with a non-zero `ost0` and a filled `dkd`. A classifier without `ost0` gives none.
void classifierBalances(const std::function<void(const QString& rasd, const QString& dkd, const Decimal& ost0)>& row) {
  auto t = openData(QStringLiteral("tsp2n.dbf"));
  if (!t || t->fieldIndex(QStringLiteral("ost0")) < 0) return;
  Fields f{*t};
  const int rasd = f("rasd"), dkd = f("dkd"), ost0 = f("ost0");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const Decimal o = number(r, ost0);
    const QString k = text(r, dkd).trimmed();
    if (!o.isZero() && !k.isEmpty()) row(text(r, rasd).trimmed(), k, o);
    return true;
  });
}

// Without a page or a box of that name the option counts as not ticked.
bool checked(const char* name) {
  JournalsPage* p = currentPage();
  QCheckBox* c = p ? p->check(QString::fromLatin1(name)) : nullptr;
  return c && c->isChecked();
}

// ---- Journal 2 -------------------------------------------------------------------------------

// An expense code as journal 2 shows it: the side's parts trimmed and one blank apart, the
// sub-kind padded to five characters with "с ПВР", a single blank without.
QString expenseCode(const Posting& p, const char* sfx, bool withSubkind) {
  const auto x = [&](const char* n) { return p((QByteArray(n) + sfx).constData()); };
  // The text is also the grouping key. With the sub-kind left out, postings that differ just in
  // `pvid` fall into one row. Padding brings "12" to five characters, which keeps the part after
  // it in line.
  const QString pvid = withSubkind ? x("pvid").leftJustified(5, QLatin1Char(' ')) : QStringLiteral(" ");
  return x("rk") + QLatin1Char(' ') + x("rasdr") + QLatin1Char(' ') + x("cst") + QLatin1Char(' ') + x("cstv") +
         QLatin1Char(' ') + pvid + QLatin1Char(' ') + x("st");
}

// Works in three steps: postings are summed into details, the details that don't cancel out are
// gathered by administrator and expense code, and these become the printed lines with totals. When
// no detail is left, `any` is false and the function returns before it touches the work table or
// the titles.
void computeDisposals(JournalRun& run, bool& any) {
  const grbs::Filters filters;
  const bool withSubkind = checked("Check5");
  // Disposal details: organisation account, budget account, date, expense code, transfer code,
  // document; a posting and its reversal cancel out in their detail.
  using Detail = std::tuple<QString, QString, QDate, QString, QString, QString, QDate>;
  std::map<Detail, Decimal> details;
  std::map<QString, Decimal> receipts;  // by chief administrator
  grbs::scanPeriod(run.period, [&](const Posting& p) {
    if (!filters.organisation(p)) return;
    // Receipts and refunds under transfer codes, whatever the accounts and kinds of provision.
    if (grbs::transferCode(p("rasdd1")) && !p("dkd1").isEmpty()) receipts[p("dkd1").left(3)] += p.sumst();
    // A refund takes off what a receipt added under the same first three characters: 1000 received
    // and 200 refunded leave 800.
    if (grbs::transferCode(p("rasdd")) && !p("dkd").isEmpty()) receipts[p("dkd").left(3)] -= p.sumst();
    if (!filters.kinds(p) || !filters.cashTakes(p)) return;
    // A posting of 100 adds 100 to the detail of its plain side and -100 to that of its "1" side;
    // in cash mode the signs are swapped. When both sides yield the same detail, the posting
    // cancels itself.
    const Decimal sum = filters.cashMode() ? Decimal() - p.sumst() : p.sumst();
    const auto side = [&](const char* sfx, const Decimal& s) {
      const QByteArray x = sfx;
      // A side counts as a disposal only with expense kind, revenue code and transfer code all
      // filled; the other side is judged separately.
      if (p(("cstv" + x).constData()).isEmpty() || p(("rasddr" + x).constData()).isEmpty() ||
          p(("dkdr" + x).constData()).isEmpty())
        return;
      // Date and document belong to the key, so a reversal cancels its posting only when these
      // match too. Left as separate details, the two amounts would still meet in the same expense
      // code below, but that code would be listed with zero.
      details[{p("nrs") + QLatin1Char('|') + p("nomb"), p("chet") + QLatin1Char('|') + p("nbank"), p.dv(),
               expenseCode(p, sfx, withSubkind), p(("dkdr" + x).constData()), p("nd0"), [&] {
                 const int i = p.t.fieldIndex(QStringLiteral("dd0"));
                 return i < 0 ? QDate() : p.r.date(i);
               }()}] += s;
    };
    side("", sum);
    side("1", Decimal() - sum);
  });

  std::map<QString, std::map<QString, Decimal>> byAdm;  // administrator → expense code → disposals
  // The test is per detail, not per code: a code whose different details add up to zero keeps its
  // line.
  for (const auto& [k, s] : details)
    if (!s.isZero()) byAdm[std::get<4>(k).left(3)][std::get<3>(k)] += s;
  any = !byAdm.empty();
  if (!any) return;
  // Receipts of the administrators with disposals, opening balances of the classifier included.
  classifierBalances([&](const QString& rasd, const QString& dkd, const Decimal& ost0) {
    // This may add administrators without disposals to `receipts`; they are not printed, because
    // the lines below are driven by `byAdm`.
    if (grbs::transferCode(rasd)) receipts[dkd.left(3)] += ost0;
  });

  struct Line {
    QString adm, bk;
    Decimal kas;
  };
  std::vector<Line> lines;
  Decimal allIn, allOut, allLeft;
  for (const auto& [adm, codes] : byAdm) {
    Decimal out;
    auto in = receipts.find(adm);
    // An administrator without receipts gets no receipts line, but counts as zero, so its balance
    // is the disposals with a minus sign.
    const Decimal got = in == receipts.end() ? Decimal() : rounded(in->second);
    if (in != receipts.end()) lines.push_back({adm, QStringLiteral(" ПОСТУПЛЕНИЯ"), got});
    for (const auto& [bk, s] : codes) {
      // Rounding comes before adding. With two decimals, two rows of 0.004 units each print as
      // 0.00 and total 0.00, where rounding the sum would print 0.01 under two zeros.
      const Decimal r = rounded(s);
      out += r;
      lines.push_back({adm, bk, r});
    }
    lines.push_back({adm, QStringLiteral("ИТОГО"), out});
    // Receipts of 100 with codes of 30 and 20 give a total of 50 and a balance of 50.
    lines.push_back({adm, QStringLiteral("ОСТАТОК"), got - out});
    allIn += got;
    allOut += out;
    allLeft += got - out;
  }
  lines.push_back({{}, QStringLiteral("ВСЕГО ПОСТУПЛЕНИЯ"), allIn});
  lines.push_back({{}, QStringLiteral("ВСЕГО ВЫБЫТИЯ"), allOut});
  lines.push_back({{}, QStringLiteral("ВСЕГО ОСТАТОК"), allLeft});

  auto t = createWork(QStringLiteral("q45.dbf"), {DbfField::C(QStringLiteral("adm"), 3), DbfField::C(QStringLiteral("bk"), 60),
                                                 amountField(QStringLiteral("kas"))});
  for (const Line& l : lines) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("adm"), l.adm);
    r.set(QStringLiteral("bk"), l.bk);
    r.set(QStringLiteral("kas"), l.kas);
    t->append(r);
  }
  // Releases the table before the frame opens it again for the browse.
  t.reset();
  // Relies on `zagvfo` being set already; `runComputedFirst` does so before it calls the
  // computation.
  zagsw = QStringLiteral("Журнал выбытий трансфертов по ГРБС ") + zagvfo.get();
  run.zag = zagsw.get();
  run.columns = {column("adm", QStringLiteral("Вед")), column("bk", QStringLiteral("Код расходов"), {}, 35),
                 column("kas", QStringLiteral("Выбытия"), amountPicture())};
}

// ---- Journal 3 -------------------------------------------------------------------------------

// The code conditions of journal 3 on a revenue code and the transfer code of the same side.
struct CodeTest {
  QString list;       // the saved list, as saved
  bool single = false;
  QString entryCode;  // a single entry's transfer code
  bool withCodes = false;
  QString grbs;
  bool takes(const QString& rasd, const QString& dkd) const {
    const QString code = rasd.left(20);
    // The empty code has to be refused first, since any string contains the empty one. The list is
    // searched as one text and is not split into entries.
    if (code.isEmpty() || !list.contains(code)) return false;
    const QString k = noBlanks(dkd);
    // With one entry the transfer code must match exactly; with several it must occur somewhere in
    // the list. A blank one is refused there for the same reason as a blank revenue code.
    if (withCodes && (single ? k != entryCode : (k.isEmpty() || !list.contains(k)))) return false;
    if (!grbs.isEmpty() && dkd.left(3) != grbs) return false;
    return true;
  }
};

// A revenue code with its administrator replaced by "000".
QString unowned(const QString& rasd) { return QStringLiteral("000") + rasd.mid(3); }

struct Kind {
  QString label;  // " дотациям" …
  QString list;   // characters 4 to 8 of its codes
};

struct Row3 {
  QString rasdd, kod, dkd, rasdr, cst, cstv, st, im;
  Decimal ost0, prix, kas, ost1;
  // 0 for a disposal, 1 for a total, 2 for a heading; it decides which code columns are filled
  // when the rows are written.
  int format = 0;
  QString key;  // sort key: eight characters of the code and twelve eights or nines
  int order = 1;  // 0 heading, 1 disposal, 2 kind total
};

// Collects heading amounts and disposals in two maps under the same code and transfer code, then
// merges the codes into groups, rounding before the merge. The groups become headings, disposals
// and kind totals, which one sort puts in place; the grand total goes in front and the KOSGU
// totals at the end, both after the sort. The frame's check has made sure that the list of codes
// isn't blank.
void computeSubventions(JournalRun& run) {
  const grbs::Filters filters;
  const int year = shell::grgod.get().trimmed().toInt();
  CodeTest test;
  test.list = zzzzzzzdoh.get();
  // No comma means one entry. Without blanks it is a revenue code of 20 characters followed
  // directly by the transfer code, so what starts at position 20 is the transfer code.
  test.single = !test.list.contains(QLatin1Char(','));
  test.entryCode = noBlanks(test.list).mid(20);
  test.withCodes = checked("Check11");
  test.grbs = grbs::chosenGrbs();

  // Heading rows per code and transfer code: opening balance and receipts less refunds.
  std::map<std::pair<QString, QString>, std::pair<Decimal, Decimal>> heads;
  // The pair holds the opening balance first and receipts less refunds second. Balances come from
  // the classifier, so the posting filters don't apply to them.
  classifierBalances([&](const QString& rasd, const QString& dkd, const Decimal& ost0) {
    if (test.takes(rasd, dkd)) heads[{unowned(rasd), dkd}].first += ost0;
  });
  // Disposals per code, transfer code and expense code.
  using Key = std::tuple<QString, QString, QString, QString, QString, QString>;
  std::map<Key, Decimal> disposals;
  grbs::scanPeriod(run.period, [&](const Posting& p) {
    if (!filters.takes(p)) return;
    if (!p("dkd1").isEmpty() && test.takes(p("rasdd1"), p("dkd1"))) heads[{unowned(p("rasdd1")), p("dkd1")}].second += p.sumst();
    if (!p("dkd").isEmpty() && test.takes(p("rasdd"), p("dkd"))) heads[{unowned(p("rasdd")), p("dkd")}].second -= p.sumst();
    // Stands after the receipts and refunds, so this test narrows just the disposals.
    if (!filters.cashTakes(p)) return;
    // Same signs as in journal 2: the plain side gets the sum, the "1" side its opposite, and cash
    // mode swaps them.
    const Decimal sum = filters.cashMode() ? Decimal() - p.sumst() : p.sumst();
    const auto side = [&](const char* sfx, const Decimal& s) {
      const auto x = [&](const char* n) { return p((QByteArray(n) + sfx).constData()); };
      if (x("cstv").isEmpty() || x("dkdr").isEmpty() || !test.takes(x("rasddr"), x("dkdr"))) return;
      disposals[{unowned(x("rasddr")), x("dkdr"), x("rasdr"), x("cst"), x("cstv"), x("st")}] += s;
    };
    side("", sum);
    side("1", Decimal() - sum);
  });

  // Merge: the codes outside the kinds that keep totals of their own join one code.
  const std::vector<Kind> kinds = {{QStringLiteral(" дотациям"), mdot.get()},
                                   {QStringLiteral(" субсидиям"), mdot1.get()},
                                   {QStringLiteral(" субвенциям"), mdot2.get()}};
  const QString joined = QStringLiteral("00020204888888888888");
  const auto merged = [&](const QString& code) {
    // Compared as text on the first eight characters: for 2016 "00020203…" stays as it is, while
    // "00020204…" and "00020210…" both join. A year that can't be read gives 0 and takes this
    // branch too.
    if (year < 2017) return code.left(8) >= QLatin1String("00020204") ? joined : code;
    // From 2017 on a code stays when its characters 4 to 8 are in one of the lists: for
    // "00020210…" that is "20210".
    for (const Kind& k : kinds)
      if (k.list.contains(code.mid(3, 5))) return code;
    return joined;
  };
  // Called with codes that are already merged, so the joined code is looked up by its own "20204".
  // The first list that matches wins, and the test for an empty part is needed because any list
  // contains the empty string.
  const auto kindOf = [&](const QString& code) {
    const QString part = code.mid(3, 5);
    for (const Kind& k : kinds)
      if (!part.isEmpty() && k.list.contains(part)) return k.label;
    return QStringLiteral(" прочим МБТ");
  };

  // Groups after the merge, amounts rounded per row; all-zero rows dropped.
  struct Group {
    // True once a heading amount has reached the group; a group made by disposals alone gets no
    // heading row.
    bool head = false;
    Decimal ost0, prix, kas;
    std::vector<Row3> rows;
  };
  std::map<std::pair<QString, QString>, Group> groups;
  for (const auto& [k, v] : heads) {
    const Decimal o = rounded(v.first), p = rounded(v.second);
    // Tested before the group is looked up, because `groups[...]` would create an empty one.
    if (o.isZero() && p.isZero()) continue;
    Group& g = groups[{merged(k.first), k.second}];
    g.head = true;
    // Several codes can meet here after the merge, hence the adding; since each was rounded first,
    // the heading equals the sum of rounded parts.
    g.ost0 += o;
    g.prix += p;
  }
  for (const auto& [k, s] : disposals) {
    const Decimal v = rounded(s);
    if (v.isZero()) continue;
    const auto& [code, dkd, rasdr, cst, cstv, st] = k;
    Group& g = groups[{merged(code), dkd}];
    g.kas += v;
    Row3 r;
    r.rasdr = rasdr;
    r.cst = cst;
    r.cstv = cstv;
    r.st = st;
    r.kas = v;
    g.rows.push_back(r);
  }

  std::map<QString, QString> names;  // tsp17 by transfer code
  if (auto t = openData(QStringLiteral("tsp17.dbf"))) {
    Fields f{*t};
    const int dkd = f("dkd"), im = f("im");
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted()) {
        const QString k = text(r, dkd).trimmed(), n = text(r, im).trimmed();
        // The first name found that isn't blank is kept; later rows with the same transfer code
        // don't replace it.
        if (!n.isEmpty() && !names.count(k)) names[k] = n;
      }
      return true;
    });
  }

  std::vector<Row3> rows;
  Row3 grand;
  grand.im = QStringLiteral("ИТОГО ");
  grand.format = 1;
  grand.order = -1;
  struct KindTotal {
    Decimal ost0, prix, kas;
    QString last;
  };
  std::map<QString, KindTotal> byKind;
  std::map<QString, Decimal> kosguTotals;
  for (auto& [k, g] : groups) {
    const auto& [code, dkd] = k;
    // For "00020210…" the key is "00020210" and twelve eights. A kind total built on the same
    // eight characters ends in nines, so it sorts behind all groups of that code and ahead of the
    // next one.
    const QString key = code.left(8) + QStringLiteral("888888888888");
    if (g.head) {
      Row3 h;
      h.rasdd = code;
      h.kod = dkd;
      h.dkd = dkd;
      auto n = names.find(dkd);
      h.im = n == names.end() ? QStringLiteral("Нет наименования") : n->second;
      h.ost0 = g.ost0;
      h.prix = g.prix;
      h.kas = g.kas;
      // An opening balance of 50, receipts of 100 and disposals of 30 leave 120.
      h.ost1 = g.ost0 + g.prix - g.kas;
      h.format = 2;
      h.key = key;
      h.order = 0;
      rows.push_back(h);
      KindTotal& kt = byKind[kindOf(code)];
      kt.ost0 += g.ost0;
      kt.prix += g.prix;
      kt.kas += g.kas;
      // Keeps the highest code of the kind, so that its total lands behind its last group.
      if (code.left(8) > kt.last) kt.last = code.left(8);
      grand.ost0 += g.ost0;
      grand.prix += g.prix;
    }
    for (Row3& r : g.rows) {
      r.rasdd = code;
      r.kod = dkd;
      r.key = key;
      // Disposals enter the grand total here, row by row, and not in the heading branch above, so
      // they are counted once. A row without `st` is left out of the KOSGU totals only.
      grand.kas += r.kas;
      if (!r.st.isEmpty()) kosguTotals[r.st] += r.kas;
      rows.push_back(r);
    }
  }
  grand.ost1 = grand.ost0 + grand.prix - grand.kas;
  for (const auto& [label, kt] : byKind) {
    Row3 t;
    t.im = QStringLiteral("ИТОГО по") + label;
    t.ost0 = kt.ost0;
    t.prix = kt.prix;
    t.kas = kt.kas;
    t.ost1 = kt.ost0 + kt.prix - kt.kas;
    t.format = 1;
    t.key = kt.last + QStringLiteral("999999999999");
    t.order = 2;
    rows.push_back(t);
  }
  // Within a code and transfer code `order` comes before the expense fields, which puts the
  // heading ahead of its disposals.
  std::stable_sort(rows.begin(), rows.end(), [](const Row3& a, const Row3& b) {
    return std::tie(a.key, a.kod, a.order, a.rasdr, a.cst, a.cstv, a.st) <
           std::tie(b.key, b.kod, b.order, b.rasdr, b.cst, b.cstv, b.st);
  });
  // Put in after the sort, so its place at the top doesn't depend on a key.
  rows.insert(rows.begin(), grand);

  if (checked("Check3")) {
    // Per KOSGU, per first digit ("200") and per first two digits ("210") of the codes whose
    // third digit is not "0".
    std::map<QString, Decimal> totals;
    // With "211" at 10, "212" at 5 and "220" at 7 the totals are 200 = 22, 210 = 15, 211 = 10, 212
    // = 5 and 220 = 7. The map keeps them in this order.
    for (const auto& [st, s] : kosguTotals) {
      totals[st] += s;
      totals[st.left(1) + QStringLiteral("00")] += s;
      // A code ending in "0" is its own two-digit total; without the test "220" would be added to
      // itself a second time.
      if (st.mid(2, 1) != QLatin1String("0")) totals[st.left(2) + QStringLiteral("0")] += s;
    }
    for (const auto& [st, s] : totals) {
      Row3 t;
      t.st = st;
      t.kas = s;
      t.im = QStringLiteral("ИТОГО по КОСГУ ");
      t.format = 1;
      rows.push_back(t);
    }
  }

  auto t = createWork(QStringLiteral("q29.dbf"),
                      {DbfField::C(QStringLiteral("dkd"), 50), DbfField::C(QStringLiteral("rasdr"), 4),
                       DbfField::C(QStringLiteral("cst"), 20), DbfField::C(QStringLiteral("cstv"), 3),
                       DbfField::C(QStringLiteral("st"), 10), amountField(QStringLiteral("ost0")),
                       amountField(QStringLiteral("prix")), amountField(QStringLiteral("kas")),
                       amountField(QStringLiteral("ost1")), DbfField::C(QStringLiteral("im"), 250),
                       DbfField::C(QStringLiteral("rasdd"), 20), DbfField::C(QStringLiteral("kod"), 50),
                       DbfField::N(QStringLiteral("FormatLine"), 1)});
  for (const Row3& l : rows) {
    DbfRecord r = t->blank();
    // Shown on headings only, so the transfer code isn't repeated down the disposals; `kod` below
    // still carries it on those rows.
    r.set(QStringLiteral("dkd"), l.format == 2 ? l.dkd : QString());
    r.set(QStringLiteral("rasdr"), l.rasdr);
    r.set(QStringLiteral("cst"), l.cst);
    r.set(QStringLiteral("cstv"), l.cstv);
    r.set(QStringLiteral("st"), l.st);
    r.set(QStringLiteral("ost0"), l.ost0);
    r.set(QStringLiteral("prix"), l.prix);
    r.set(QStringLiteral("kas"), l.kas);
    r.set(QStringLiteral("ost1"), l.ost1);
    r.set(QStringLiteral("im"), l.im);
    r.set(QStringLiteral("rasdd"), l.rasdd);
    r.set(QStringLiteral("kod"), l.format == 1 ? QString() : l.kod);
    r.set(QStringLiteral("FormatLine"), Decimal::fromInt(l.im.contains(QStringLiteral("ИТОГО")) ? 1 : l.format));
    t->append(r);
  }
  // Closes the work table; the frame opens it afresh for the browse.
  t.reset();
  shell::zag = QStringLiteral("Журнал расходов, произведенных за счет субвенций ") + zagvfo.get();
  run.zag = shell::zag.get();
  run.columns = {column("dkd", QStringLiteral("Доп.классиф."), {}, 28), column("rasdr", QStringLiteral("РП")),
                 column("cst", QStringLiteral("ЦСР")),   column("cstv", QStringLiteral("ВР")),
                 column("st", QStringLiteral("КОСГУ")),  column("ost0", QStringLiteral("Остаток на 1.01"), amountPicture()),
                 column("prix", QStringLiteral("Поступления"), amountPicture()), column("kas", QStringLiteral("Выбытия"), amountPicture()),
                 column("ost1", QStringLiteral("Остаток "), amountPicture()), column("im", QStringLiteral("Наименование субвенций"))};
}

}  // namespace

// Runs the computation inside the check, so a journal without data can refuse before the frame
// replaces the previous journal's browse state. This takes the place of any check or computation
// already in `j`. Of what `compute` fills in, `zag` and `columns` are handed on to the frame. The
// lambdas refer to locals of this function, which is sound because `run` returns only after the
// browse has closed.
bool runComputedFirst(Journal j, std::function<bool(JournalRun&)> compute) {
  JournalRun first;
  j.check = [&] {
    // The frame sets the title part and the period only after the check, so both are needed here
    // beforehand.
    zagvfo = kindsTitle();
    first.period = period(2, m2.get(), ndr.get(), kdr.get(), shell::grgod.get());
    return compute(first);
  };
  j.compute = [&](JournalRun& r) {
    r.zag = first.zag;
    r.columns = first.columns;
  };
  return run(j);
}

// False when the period has no disposals; the user has then seen the message, and the work table
// of an earlier run is left alone.
bool journalOfDisposals() {
  Journal j;
  j.mgrbrw = QStringLiteral("zhpetr");
  j.basa = QStringLiteral("q45.dbf");
  j.rbasa = QStringLiteral("veddkdad.frx");
  j.itt = QStringLiteral("ИТОГО");
  j.itt1 = QStringLiteral("ОСТАТОК");
  j.itt2 = QStringLiteral("ВСЕГО");
  j.altKeys = false;  // the filter and the column sum stay with the tool bar's buttons
  return runComputedFirst(j, [](JournalRun& r) {
    bool any = false;
    computeDisposals(r, any);
    if (!any)
      ui::interaction().message(QStringLiteral("Нет данных по выбытиям за выбранный период"), QStringLiteral("Возврат"),
                                ui::Icon::Warning);
    return any;
  });
}

bool journalOfSubventions() {
  Journal j;
  j.mgrbrw = QStringLiteral("zhars");
  j.basa = QStringLiteral("q29.dbf");
  j.rbasa = QStringLiteral("veddkd4.frx");
  j.itt = QStringLiteral("ИТОГО");
  // Without saved codes `CodeTest` would refuse every row, so the journal stops before computing.
  // Once codes are there, the browse opens even if nothing matches them, since the grand total row
  // is written regardless.
  j.check = [] {
    if (!zzzzzzzdoh.get().trimmed().isEmpty()) return true;
    ui::interaction().message(QStringLiteral("Не выбраны коды доходов для расчета журнала"), QStringLiteral("Возрат"),
                              ui::Icon::Warning);
    return false;
  };
  j.compute = computeSubventions;
  return run(j);
}

// The returned flags are dropped: the two journals above show their own message when they refuse.
void registerGrbsJournals() {
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("journal.Command7"), [](const shell::CommandArgs&) { journalOfDisposals(); });
  c.add(QStringLiteral("journal.Command8"), [](const shell::CommandArgs&) { journalOfSubventions(); });
  c.add(QStringLiteral("journal.Command20"), [](const shell::CommandArgs&) { journalOfFundsMovement(); });
}

}  // namespace orve::books::journals
