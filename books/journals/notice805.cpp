/*
 * Works out the entries of a notice for one transfer, or for its chapter, from the postings of a
 * period. Tables of items pair a number and a text with a test of accounts and a condition on
 * codes. `computeNotice` picks the items asked for, sums the matching postings by item in a single
 * scan, and in the same scan collects code sets that later renumber or complete rows. It then
 * orders the rows by place and writes them, their total and the turnovers to `q44.dbf`.
 * `openNotice` gathers the options, shows the result as a card and gives the journal its `zag1`
 * back on closing.
 */
#include "books/journals/notice805.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "books/journals/card.h"
#include "books/journals/frame.h"
#include "books/journals/mbt.h"
#include "books/journals/postings.h"
#include "books/ledger/formot1.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

using mbt::is5;
using mbt::is8;
using mbt::cash;
using mbt::income;
using mbt::settlements;
using mbt::Posting;

// The accounts of the items.
bool currentDeferred(const QString& a, int year) {
  // The year limits of the two tests differ: for 2020 this one still looks for 40140151 and
  // 40140161, while `closingCredit` already looks for 30305731. For 2021 it looks for 40141151 and
  // 40141161.
  return year <= 2020 ? is8(a, {"40140151", "40140161"}) : is8(a, {"40141151", "40141161"});  // L5
}
// Takes both generations of accounts whatever the year, so the items built on it need no year;
// `currentDeferred` is the narrower test, used for the closing.
bool deferred(const QString& a) { return is8(a, {"40141151", "40141161", "40140151", "40140161"}); }  // L4
// From 2020 the digits may stand anywhere in the account, as `contains` is used; for 2019 and
// earlier the credit must match 20551 or 20561 instead.
bool closingCredit(const QString& a, int year) {                                                      // C5
  return year >= 2020 ? a.contains(QLatin1String("30305731")) : is5(a, {"20551", "20561"});
}
// 205x1561 and 205x1661, the fifth character free.
bool accrued(const QString& a) { return a.mid(1, 3) == QLatin1String("205") && a.mid(5, 4) == QLatin1String("1561"); }
// The first character is free too: 120551661 passes on "205" and "1661". An account shorter than
// nine characters fails, because its last part cannot fill four characters.
bool toReturn(const QString& a) { return a.mid(1, 3) == QLatin1String("205") && a.mid(5, 4) == QLatin1String("1661"); }
bool paidBack(const QString& a) { return is8(a, {"30305831"}); }
bool receivedBack(const QString& a) { return is8(a, {"30305731"}); }

// Which side's codes an item compares with the row's, and whether the revenue code is compared.
enum class Cond { Debit, Credit, DebitMbt, CreditMbt };

// One line of the notice before any amounts. `place` orders the rows whatever order the items were
// computed in, and `text` and `text1` go to separate fields of 254 characters. The account test is
// a plain function pointer, so its lambda can capture nothing and gets the year as an argument.
struct ItemDef {
  const char* priz;
  int place;
  const char* text;
  const char* text1;  // a heading's continuation
  bool (*accounts)(const Posting&, int year);  // nullptr: a heading
  Cond cond;
  bool wholeCodes;  // summed by whole MBT codes
};

// `computeNotice` recognises these three items by comparing the number as text, blanks included.
// The table and the comparisons share the constants so that a change of spacing cannot part them.
const char* const kItem6 = "6.)  ";
const char* const kItem6a = "6a.) ";
const char* const kItem9 = "9.)  ";

// Places 0 to 4 keep each heading directly above its entry or entries. Headings have no account
// test, so they are written without accounts or amount.
const ItemDef kClosing[] = {
    {"1.", 0,
     "Признание в бюджетном учете доходов (расходов) текущего финансового года (в сумме принятых денежных "
     "обязательств по целевым расходам, за исключением обязательств по авансам (в сумме денежных обязательств, "
     "принятых в целях достижения ",
     "значений результатов предоставленного МБТ с условиями):", nullptr, Cond::Debit, false},
    {"1.a) ", 1, "начисление доходов (расходов) текущего (отчетного) финансового года по МБТ", "",
     [](const Posting& p, int y) { return currentDeferred(p.nd, y) && income(p.nk); }, Cond::Debit, false},
    {"2.", 2,
     "Закрытие расчетов по МБТ с условиями в сумме неиспользованного объема финансового обеспечения обязательств "
     "целевых расходов (неиспользованного объема МБТ на условиях):",
     "", nullptr, Cond::Debit, false},
    {"2.\u0431) ", 3,
     "в сумме неиспользованных объемов МБТ с условиями,в случае когда перечисление средств трансферта не "
     "осуществлялось (по завершению срока действия соглашения, по достижению результата соглашения)",
     "",
     [](const Posting& p, int y) {
       // Code 202 on both sides marks the case where the transfer was not paid out; the entry for
       // unused residues below has 219 on the credit side instead.
       return currentDeferred(p.nd, y) && !mbt::laterYear(p.nd) && settlements(p.nk) && mbt::code202(p.rasdd) &&
              mbt::code202(p.rasdd1);
     },
     Cond::Debit, false},
    {"2.\u0430) ", 4, "в сумме неиспользованных остатков трансферта", "",
     [](const Posting& p, int y) {
       // The credit account depends on the year, so the same posting can count for one year's
       // notice and not for another's.
       return currentDeferred(p.nd, y) && closingCredit(p.nk, y) && mbt::code202(p.rasdd) && mbt::code219(p.rasdd1);
     },
     Cond::Debit, false},
};

// Place 5 puts the confirmation after the closing items when both are asked for.
const ItemDef kConfirmations[] = {
    {"3.)  ", 5,
     "Признание расчетов по неиспользованному остатку МБТ с условиями в сумме неиспользованных остатков трансферта", "",
     [](const Posting& p, int) {
       // The codes are the mirror of item 2.а: here the debit carries 219 and the credit 202.
       // `CreditMbt` compares the MBT code alone and leaves the row's revenue code out.
       return paidBack(p.nd) && deferred(p.nk) && !mbt::laterYear(p.nk) && mbt::code219(p.rasdd) && mbt::code202(p.rasdd1);
     },
     Cond::CreditMbt, false},
};

// Stands apart because it is used twice: `kAll` copies it, so it must be defined first, and
// `computeNotice` points at it directly when column 4 is asked for alone.
const ItemDef kColumn4 = {"4.)  ", 14, "Признание в бюджетном учете доходов текущего финансового года по МБТ с условиями", "",
                          [](const Posting& p, int) { return deferred(p.nd) && income(p.nk); }, Cond::Credit, false};

// Place 19 is missing here because rows of item 9 move to it when they are renumbered as item 8.
// Items 6, 6a and 9 are summed by whole MBT codes, whatever the option for full codes says.
const ItemDef kAll[] = {
    {"1.)  ", 11,
     "Начисление доходов будущих периодов от предоставления межбюджетного трансферта, предоставляемого с условиями "
     "при передаче активов",
     "", [](const Posting& p, int) { return accrued(p.nd) && deferred(p.nk) && !mbt::laterYear(p.nk); }, Cond::Credit, false},
    {"2.)  ", 12, "Поступление межбюджетного трансферта, предоставляемого с условиями", "",
     [](const Posting& p, int) { return cash(p.nd) && toReturn(p.nk); }, Cond::Credit, false},
    {"3.)  ", 13, "Возврат перечисленных в текущем финансовом году средств МБТ с условиями", "",
     [](const Posting& p, int) { return accrued(p.nd) && cash(p.nk); }, Cond::Credit, false},
    kColumn4,
    {"5.)  ", 15,
     "Начисление возврата неиспользованных остатков МБТ с условиями в сумме неиспользованных остатков трансферта", "",
     [](const Posting& p, int) { return deferred(p.nd) && receivedBack(p.nk); }, Cond::Debit, false},
    {kItem6, 16,
     "Перечисление возврата неиспользованных остатков МБТ с условиями  в сумме неиспользованных остатков трансферта", "",
     [](const Posting& p, int) { return paidBack(p.nd) && cash(p.nk); }, Cond::CreditMbt, true},
    {kItem6a, 17, "Поступление по потребности остатков межбюджетных трансфертов прошлых лет", "",
     [](const Posting& p, int) { return cash(p.nd) && receivedBack(p.nk); }, Cond::CreditMbt, true},
    {"7.)  ", 18, "Начисление возврата по потребности на доходы будущих периодов ", "",
     [](const Posting& p, int) { return paidBack(p.nd) && deferred(p.nk); }, Cond::Credit, false},
    {kItem9, 20,
     "Начисление доходов будущих периодов от предоставления МБТ с условиями при уменьшении размера "
     "предоставляемого трансферта",
     "", [](const Posting& p, int) { return deferred(p.nd) && toReturn(p.nk); }, Cond::Credit, true},
    {"10.) ", 21, "Начисление расчетов по восстановленным (возвращенным) остаткам МБТ прошлых лет", "",
     [](const Posting& p, int) { return income(p.nd) && receivedBack(p.nk); }, Cond::CreditMbt, false},
};

// Items 11 and 8 have no entry in the tables; their texts replace those of items 6 and 9 on rows
// that `computeNotice` renumbers.
const char* const kItem11Text = "Перечисление (возврат) восстановленных остатков целевых МБТ прошлых лет";
const char* const kItem8Text =
    "Закрытие расчетов по МБТ с условиями в сумме неиспользованного объема финансового обеспечения МБТ с условиями";

// The code conditions of the row of journal 10.
struct Codes {
  // Held by reference, so the options must outlive this object.
  const NoticeOptions& o;
  QString rasdd, dkd, chapter;
  // Without full codes, two codes that agree in the first 23 characters and differ in the 24th
  // count as one transfer. A chapter run compares just the beginning of the code with the chapter.
  bool mbt(const QString& code) const {
    if (o.byChapter) return code.startsWith(chapter);
    return o.fullCodes ? code == dkd : code.left(23) == dkd.left(23);
  }
  // Debit conditions read `rasdd` and `dkd` of the posting, credit conditions `rasdd1` and `dkd1`.
  // A chapter run drops the comparison of revenue codes, since the row's own code would exclude
  // the chapter's other transfers.
  bool meets(Cond c, const Posting& p) const {
    switch (c) {
      case Cond::Debit: return (o.byChapter || p.rasdd == rasdd) && mbt(p.dkd);
      case Cond::Credit: return (o.byChapter || p.rasdd1 == rasdd) && mbt(p.dkd1);
      case Cond::DebitMbt: return mbt(p.dkd);
      case Cond::CreditMbt: return mbt(p.dkd1);
    }
    // Not reached by the listed conditions; it gives the function a result on the path after the
    // switch.
    return false;
  }
  // The MBT code of a summed row's key.
  QString key(const QString& code, bool whole) const {
    // An empty key lets the chapter's transfers with equal accounts and revenue codes fall into
    // one row. Items with whole codes still keep them apart.
    if (o.byChapter && !whole) return QString();  // the row shows the codes of its first posting
    return whole || o.fullCodes ? code : code.left(23);
  }
};

// A row of the notice or a group being summed. The codes are those of the group's first posting,
// so they can be longer than the codes in the group's key.
struct NRow {
  QString nd, nk, rasdd, dkd, rasdd1, dkd1;
  Decimal sumst;
  QString priz;
  int place = 0;
  QString kName, kName1;
};

using GroupKey = std::tuple<QString, QString, QString, QString, QString, QString>;
using Groups = std::map<GroupKey, NRow>;
using CodeSet = std::set<std::tuple<QString, QString, QString, QString>>;

std::tuple<QString, QString, QString, QString> codesOf(const QString& a, const QString& b, const QString& c, const QString& d) {
  return {a, b, c, d};
}

// Adds a posting to its group. The key may hold a shortened or empty MBT code, but the row is
// created with the whole codes, which the later comparisons with `restoring` and `closingOf9`
// need.
void addTo(Groups& g, const Codes& codes, const Posting& p, bool whole) {
  const GroupKey k{p.nd, p.nk, p.rasdd, codes.key(p.dkd, whole), p.rasdd1, codes.key(p.dkd1, whole)};
  auto it = g.find(k);
  if (it == g.end()) it = g.emplace(k, NRow{p.nd, p.nk, p.rasdd, p.dkd, p.rasdd1, p.dkd1, Decimal()}).first;
  it->second.sumst += p.sumst;
}

// The name stays empty when the table does not open or no undeleted record has this chapter.
QString chapterName(const QString& chapter) {
  QString name;
  if (auto t = openData(QStringLiteral("tsp11.dbf"))) {
    Fields f{*t};
    const int ved = f("ved"), im = f("im");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || text(r, ved).trimmed() != chapter) return true;
      name = text(r, im).trimmed();
      return false;
    });
  }
  return name;
}

QString s(const char* t) { return QString::fromUtf8(t); }

}  // namespace

bool computeNotice(const QString& rasdd, const QString& dkd, const Period& period, const NoticeOptions& o,
                   NoticeResult& out) {
  if (!o.confirmations && !o.closing && !o.allItems && !o.column4) {
    ui::interaction().message(s(kNoNoticeItems), QStringLiteral("Внимание!"));
    return false;
  }
  // Text that is not a number gives 0, and the account tests then take the branch for the early
  // years.
  const int year = shell::grgod.get().trimmed().toInt();
  const Codes codes{o, rasdd, dkd, dkd.left(3)};

  // The items asked for: those of all columns take the place of the closing and the confirmations.
  std::vector<const ItemDef*> items;
  // The items are pointers into the static tables. `kAll` already contains column 4, so the
  // separate option is looked at only in the other branch, which keeps that item from being
  // counted twice.
  if (o.allItems) {
    for (const ItemDef& d : kAll) items.push_back(&d);
  } else {
    if (o.closing)
      for (const ItemDef& d : kClosing) items.push_back(&d);
    if (o.confirmations)
      for (const ItemDef& d : kConfirmations) items.push_back(&d);
    if (o.column4) items.push_back(&kColumn4);
  }

  // Runs parallel to `items`: the group at an index belongs to the item at the same index, and a
  // heading's stays empty.
  std::vector<Groups> groups(items.size());
  CodeSet restoring, closingOf9;
  std::vector<Posting> uncodedReceipts;
  Groups confirmations;  // in record order of their first posting below
  std::vector<GroupKey> confirmationOrder;
  mbt::scanPostings([&](const Posting& p) {
    // The dotation filter looks at the debit revenue code and applies to everything gathered
    // below, not just to the items.
    if (!period.in(p.dv) || (!o.dotations && mbt::dotation(p.rasdd))) return;
    for (size_t i = 0; i < items.size(); ++i) {
      // There is no exit after a match, so one posting can enter several items; with all items, a
      // debit of 30305831 against a deferred account is tested for item 7 even if another item
      // took it.
      const ItemDef& d = *items[i];
      if (d.accounts && d.accounts(p, year) && codes.meets(d.cond, p)) addTo(groups[i], codes, p, d.wholeCodes);
    }
    if (receivedBack(p.nk) && income(p.nd) && codes.meets(Cond::CreditMbt, p))
      restoring.insert(codesOf(p.rasdd, p.dkd, p.rasdd1, p.dkd1));
    if (toReturn(p.nk) && cash(p.nd) && codes.meets(Cond::Credit, p)) closingOf9.insert(codesOf(p.rasdd, p.dkd, p.rasdd1, p.dkd1));
    // No code condition can be applied here, because the credit side has no MBT code to compare.
    // The code is looked for later by amount.
    if (cash(p.nd) && receivedBack(p.nk) && p.dkd1.isEmpty()) uncodedReceipts.push_back(p);
    // Gathered whatever items were chosen, because item 6a may need the amounts and codes.
    if (paidBack(p.nd) && deferred(p.nk) && codes.meets(Cond::Credit, p)) {
      const GroupKey k{p.nd, p.nk, p.rasdd, codes.key(p.dkd, false), p.rasdd1, codes.key(p.dkd1, false)};
      if (!confirmations.count(k)) confirmationOrder.push_back(k);
      addTo(confirmations, codes, p, false);
    }
  });

  // A restored residue of past years: no opening balance of returned residues for the code.
  bool noRestoredOpening = true;
  // One matching balance is enough to stop item 6 from becoming item 11 in the entire notice. In a
  // chapter run a balance of any code of the chapter matches.
  for (const mbt::Opening& b : mbt::openings())
    if (noBlanks(b.ndnk).contains(QLatin1String("30305")) && b.bk.startsWith(QLatin1String("2 19")) && codes.mbt(b.dkd))
      noRestoredOpening = false;

  std::vector<NRow> rows;
  for (size_t i = 0; i < items.size(); ++i) {
    const ItemDef& d = *items[i];
    auto as = [&d](NRow r) {
      r.priz = s(d.priz);
      r.place = d.place;
      r.kName = s(d.text);
      r.kName1 = s(d.text1);
      return r;
    };
    if (!d.accounts) {
      rows.push_back(as(NRow{}));
      continue;
    }
    const QString priz = s(d.priz);
    // Used only when no coded receipt was found for item 6a; otherwise the receipts without a code
    // are left out.
    if (priz == s(kItem6a) && groups[i].empty() && !uncodedReceipts.empty()) {
      // A receipt of need without a transfer code takes the code of a confirmation of its amount.
      std::map<Decimal, QString> codeByAmount;
      // `emplace` keeps the first code for an amount. With two confirmations of 500.00, the one
      // whose first posting was read earlier gives its code to a receipt of 500.00.
      for (const GroupKey& k : confirmationOrder) codeByAmount.emplace(confirmations[k].sumst, confirmations[k].dkd1);
      for (const Posting& p : uncodedReceipts) {
        auto it = codeByAmount.find(p.sumst);
        // The amounts must be equal, so a receipt of 499.99 finds no confirmation of 500.00 and
        // gets no row. Receipts are written one by one here, not summed.
        if (it != codeByAmount.end()) rows.push_back(as(NRow{p.nd, p.nk, p.rasdd, it->second, p.rasdd1, it->second, p.sumst}));
      }
      continue;
    }
    for (const auto& [k, g] : groups[i]) {
      NRow r = as(g);
      // Taken before the codes are cut below, as the sets hold whole codes and a cut one would not
      // be found.
      const auto c = codesOf(r.rasdd, r.dkd, r.rasdd1, r.dkd1);
      // Item 6 turns into item 11 when an income posting against 30305731 has the same four codes
      // and no opening residue was found.
      if (priz == s(kItem6) && noRestoredOpening && restoring.count(c)) {
        r.priz = QStringLiteral("11.)");
        r.place = 21;
        r.kName = s(kItem11Text);
      } else if (priz == s(kItem9) && closingOf9.count(c)) {
        r.priz = QStringLiteral("8.)");
        r.place = 19;
        r.kName = s(kItem8Text);
      }
      // Cutting happens after grouping, so two rows of items 6 or 9 may show the same 23
      // characters and still be separate transfers.
      if (priz != s(kItem6a) && !o.fullCodes) {
        r.dkd = r.dkd.left(23);
        r.dkd1 = r.dkd1.left(23);
      }
      rows.push_back(r);
    }
  }
  // Needed because renumbered rows were added at their old item's position; equal places keep the
  // order of the groups.
  std::stable_sort(rows.begin(), rows.end(), [](const NRow& a, const NRow& b) { return a.place < b.place; });

  auto t = createWork(QStringLiteral("q44.dbf"),
                      {DbfField::C(QStringLiteral("nd"), 9), DbfField::C(QStringLiteral("nk"), 9),
                       DbfField::C(QStringLiteral("rasdd"), 20), DbfField::C(QStringLiteral("dkd"), 50),
                       DbfField::C(QStringLiteral("rasdd1"), 20), DbfField::C(QStringLiteral("dkd1"), 50),
                       DbfField::N(QStringLiteral("sumst"), 18, 2), DbfField::C(QStringLiteral("priz"), 5),
                       DbfField::N(QStringLiteral("priz1"), 3), DbfField::C(QStringLiteral("k_name"), 254),
                       DbfField::C(QStringLiteral("k_name1"), 254), DbfField::M(QStringLiteral("im_name"))});
  // Turnover rows pass false for `memo` and leave the joined text in `im_name` empty.
  auto write = [&](const NRow& r, bool memo) {
    DbfRecord rec = t->blank();
    rec.set(QStringLiteral("nd"), r.nd.left(9));
    rec.set(QStringLiteral("nk"), r.nk.left(9));
    rec.set(QStringLiteral("rasdd"), r.rasdd);
    rec.set(QStringLiteral("dkd"), r.dkd);
    rec.set(QStringLiteral("rasdd1"), r.rasdd1);
    rec.set(QStringLiteral("dkd1"), r.dkd1);
    rec.set(QStringLiteral("sumst"), r.sumst);
    rec.set(QStringLiteral("priz"), r.priz);
    rec.set(QStringLiteral("priz1"), Decimal::fromInt(r.place));
    rec.set(QStringLiteral("k_name"), r.kName);
    rec.set(QStringLiteral("k_name1"), r.kName1);
    if (memo) rec.set(QStringLiteral("im_name"), r.priz + r.kName.trimmed() + QLatin1Char(' ') + r.kName1.trimmed());
    t->append(rec);
  };
  NRow total;
  total.priz = QStringLiteral("Итого");
  for (const NRow& r : rows) {
    write(r, true);
    total.sumst += r.sumst;
  }
  write(total, true);
  // The turnovers repeat the rows after the total, without number or text, so the total does not
  // include them. Only the first one carries the caption.
  bool first = true;
  for (const NRow& r : rows) {
    // Drops the headings, which have no amount, along with groups whose postings cancel out.
    if (r.sumst.isZero()) continue;
    NRow turnover{r.nd, r.nk, r.rasdd, r.dkd, r.rasdd1, r.dkd1, r.sumst};
    if (first) turnover.kName = QStringLiteral("Обороты в журнал операций");
    first = false;
    write(turnover, false);
  }
  // Releases the table before the caller hands `q44.dbf` to the browse.
  t.reset();

  const QString chapter = codes.chapter;
  const QString code = o.fullCodes ? dkd : dkd.left(23);
  out.nglav = chapterName(chapter);
  out.zag1 = QStringLiteral(" от ") + kdr.get().toString(QStringLiteral("dd/MM/yyyy"));
  // A chapter notice covers many codes, so the single code is left empty here and out of the
  // title.
  out.kod0 = o.byChapter ? QString() : rasdd;
  out.kod1 = o.byChapter ? QString() : code;
  out.title = QStringLiteral("Извещение по главе ") + chapter + QLatin1Char(' ') + out.nglav +
              (o.byChapter ? QString() : QStringLiteral(", по коду трансферта ") + code) + out.zag1;
  out.rbasa = o.recipient ? QStringLiteral("f_mbt8051.xlt") : QStringLiteral("f_mbt805.xlt");
  return true;
}

void openNotice() {
  // Static because the closing callback runs after this function has returned and must still find
  // the saved value.
  static QString journalZag1;
  static const Card card{QStringLiteral("zhh805"), false,
                         [](const CardContext& ctx, CardRun& run) {
                           if (ctx.column != QLatin1String("DKD")) return false;
                           const JournalContext& j = *ctx.journal;
                           NoticeOptions o;
                           o.byChapter = mbt::pageOption("Check19");
                           o.confirmations = mbt::pageOption("Check20");
                           o.closing = mbt::pageOption("Check21");
                           o.allItems = mbt::pageOption("Check22");
                           o.column4 = mbt::pageOption("Check23");
                           JournalsPage* p = currentPage();
                           // Without a page or the option group the choice falls to the sender's
                           // form.
                           auto* g = p ? qobject_cast<ui::OptionGroup*>(p->control(QStringLiteral("Optiongroup3"))) : nullptr;
                           o.recipient = g && g->value() == 2;
                           o.fullCodes = j.option(QStringLiteral("Check18")) == QLatin1String("1");
                           o.dotations = j.option(QStringLiteral("Check8")) == QLatin1String("1");
                           NoticeResult res;
                           if (!computeNotice(ctx.text(QStringLiteral("rasdd")), ctx.text(QStringLiteral("dkd")), j.period, o, res))
                             return false;
                           // Saved only after the notice succeeded, so a refused notice leaves the
                           // journal's `zag1` untouched.
                           journalZag1 = zag1.get();
                           auto& vars = VarStore::global();
                           vars.set(QStringLiteral("nglav"), res.nglav);
                           vars.set(QStringLiteral("kod0"), res.kod0);
                           vars.set(QStringLiteral("kod1"), res.kod1);
                           zag1 = res.zag1;
                           run.basa = QStringLiteral("q44.dbf");
                           run.rbasa = res.rbasa;
                           // Must equal the text `computeNotice` writes in `priz` of the total
                           // row.
                           run.itt = QStringLiteral("Итого");
                           run.title = res.title;
                           auto col = [](const char* f, const char* h, int w, bool amount = false) {
                             ui::BrowseColumn c{QString::fromLatin1(f), QString::fromUtf8(h),
                                                amount ? QStringLiteral("999 999 999 999.99") : QString()};
                             c.width = w;
                             return c;
                           };
                           run.columns = {col("priz", "№ п/п", 0),           col("k_name", "Содержание записи", 31),
                                          col("rasdd", "Код дох.дебет", 33),   col("nd", "Дебет", 14),
                                          col("rasdd1", "Код дох.кредит", 33), col("nk", "Кредит", 14),
                                          col("sumst", "Сумма", 0, true)};
                           return true;
                         },
                         [] {
                           // A null value means nothing is saved; clearing it afterwards keeps a
                           // later closing from restoring an old value.
                           if (!journalZag1.isNull()) zag1 = journalZag1;
                           journalZag1 = QString();
                         }};
  openCard(card);
}

}  // namespace orve::books::journals
