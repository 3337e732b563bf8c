/*
 * Opens a card from a cell of a transfer journal, listing the postings that make up its amount.
 * The two entry points each pass openCard() a Card holding a compute function. That function reads
 * the cell's column and row codes from the context, walks the journal's entries, keeps those that
 * belong to the cell and has writeCard() store them in a work table. It then fills CardRun with
 * the table, title and browse columns. The labels `itt` and `itt1` are shared state outside
 * CardRun.
 */
#include "books/journals/transfercards.h"

#include <algorithm>

#include "books/journals/card.h"
#include "books/journals/frame.h"
#include "books/journals/movement.h"
#include "books/journals/notice805.h"
#include "books/journals/postings.h"
#include "platform/dbf/dbf.h"
#include "shell/browsekit.h"

namespace orve::books::journals {

namespace {

// Serves both as the label written to the card and as the mark by which a total row of the journal
// is recognised, so the text must equal the one in the journal.
const QString kTotal = QStringLiteral("ИТОГО");
const QString kBalance = QStringLiteral("САЛЬДО");
const QString kPicture = QStringLiteral("999 999 999 999.99");

// A line of the card: the main group (`nd`, `nk`, `sumst`) or the second (`nd1`, `nk1`, `sum1`).
struct Line {
  TransferEntry::Source from;
  // Keeps the sign with which the entry counts in the journal, even where the card shows it
  // unsigned.
  Decimal v;
  bool second = false;
};

struct Column10 {
  const char* field;
  const char* words;
  std::vector<const char*> main, second;  // the journal's columns listed in each group
};
// The balance is the main group less the second. For NEDOP, with `ost0` 100, `plan` 50 and `cpol`
// 120, the card ends with 150 and 120 in "ИТОГО" and 30 in "САЛЬДО". No column is listed in both
// groups of one entry.
const Column10 kColumns10[] = {
    {"PLAN", " , начислено, ", {"plan"}, {}},
    {"CPOL", " , получено,", {"cpol"}, {}},
    {"FACT", " , исполнено,", {"fact"}, {}},
    {"NEDOP", " , недополучено,", {"ost0", "plan"}, {"cpol"}},
    {"KORP", " , корректировка плана,", {"korp"}, {}},
    {"OST1", " , не использовано,", {"cpol"}, {"fact"}},
    {"ZAKR", " , закрытие года,", {"zakr"}, {}},
};

// Compares the text with qstrcmp, since equal literals need not share an address.
bool listed(const std::vector<const char*>& columns, const char* c) {
  return std::any_of(columns.begin(), columns.end(), [&](const char* x) { return qstrcmp(x, c) == 0; });
}

// Both cards use this one structure; a card without a second group still has its fields, and its
// total there is zero.
std::vector<DbfField> cardFields() {
  std::vector<DbfField> f;
  for (const char* n : {"rasdd", "dkd", "kim", "rasdd1", "dkd1", "kim1"})
    f.push_back(DbfField::C(QString::fromLatin1(n), qstrcmp(n, "rasdd") == 0 || qstrcmp(n, "rasdd1") == 0 ? 20 : 50));
  f.push_back(DbfField::N(QStringLiteral("sumst"), 18, 2));
  f.push_back(DbfField::D(QStringLiteral("dv")));
  for (const char* n : {"nd", "nk", "nd1", "nk1"}) f.push_back(DbfField::C(QString::fromLatin1(n), 14));
  f.push_back(DbfField::N(QStringLiteral("sum1"), 18, 2));
  return f;
}

ui::BrowseColumn col(const char* f, const char* h, int w = 0, bool amount = false) {
  return column(f, QString::fromUtf8(h), w, amount ? kPicture : QString());
}

// Writes the lines ordered by date and accounts (undated first), then "ИТОГО" and, with a second
// group, "САЛЬДО". A main line with both accounts shows its amount unsigned; counted negative,
// it carries "-" in `nd1` and `nk1`. `asStored`: the lines in posting order with their signs.
void writeCard(const QString& table, std::vector<Line> lines, bool withSecond, bool asStored = false) {
  // The sort is stable, so entries with equal keys stay in posting order. `lines` is passed by
  // value, which leaves the caller's order alone.
  if (!asStored) std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    auto k = [](const Line& l) {
      // A second-group line leaves the main accounts empty in its key, so within one date it comes
      // before main lines that have a debit account. Undated lines get day 0.
      return std::make_tuple(l.from.dv.isValid() ? l.from.dv.toJulianDay() : 0, l.second ? QString() : l.from.nd,
                             l.second ? QString() : l.from.nk, l.second ? l.from.nd : QString(), l.second ? l.from.nk : QString());
    };
    return k(a) < k(b);
  });
  auto out = createWork(table, cardFields());
  Decimal main, second;
  for (const Line& l : lines) {
    DbfRecord r = out->blank();
    // The order of these names must follow that of `codes`, as the two are paired by index.
    const char* names[] = {"rasdd", "dkd", "kim", "rasdd1", "dkd1", "kim1"};
    for (int i = 0; i < 6; ++i) r.set(QString::fromLatin1(names[i]), l.from.codes[i]);
    if (l.from.dv.isValid()) r.set(QStringLiteral("dv"), l.from.dv);
    if (l.second) {
      r.set(QStringLiteral("nd1"), l.from.nd);
      r.set(QStringLiteral("nk1"), l.from.nk);
      r.set(QStringLiteral("sum1"), l.v);
      second += l.v;
    } else {
      // With both accounts filled, -250.00 is stored as 250.00 with the "-" marks, yet it still
      // lowers the total by 250.00. A line with one account keeps its minus in the amount.
      const bool both = !asStored && !l.from.nd.isEmpty() && !l.from.nk.isEmpty();
      r.set(QStringLiteral("nd"), l.from.nd);
      r.set(QStringLiteral("nk"), l.from.nk);
      r.set(QStringLiteral("sumst"), both ? l.v.abs() : l.v);
      if (both && l.v.sign() < 0) {
        r.set(QStringLiteral("nd1"), QStringLiteral("-"));
        r.set(QStringLiteral("nk1"), QStringLiteral("-"));
      }
      // Adds the signed value, not the stored one, so the total agrees with the journal cell
      // rather than with a plain sum of the column.
      main += l.v;
    }
    out->append(r);
  }
  DbfRecord t = out->blank();
  t.set(QStringLiteral("rasdd"), kTotal);
  t.set(QStringLiteral("sumst"), main);
  t.set(QStringLiteral("sum1"), second);
  out->append(t);
  if (withSecond) {
    DbfRecord b = out->blank();
    b.set(QStringLiteral("rasdd"), kBalance);
    b.set(QStringLiteral("sum1"), main - second);
    out->append(b);
  }
}

// Gives, for the first quarter of 2024, " за период с 01/01/2024 по 31/03/2024 . ", with the
// spaces that let it follow any title text.
QString forPeriod(const JournalContext& j) {
  const QString fmt = QStringLiteral("dd/MM/yyyy");
  return QStringLiteral(" за период с ") + j.period.from.toString(fmt) + QStringLiteral(" по ") + j.period.to.toString(fmt) +
         QStringLiteral(" . ");
}

bool compute10(const CardContext& ctx, CardRun& run) {
  const Column10* c = nullptr;
  for (const Column10& x : kColumns10)
    if (ctx.column == QLatin1String(x.field)) c = &x;
  // A column outside the table has no card, and nothing has been written by this point.
  if (!c) return false;
  const JournalContext& j = *ctx.journal;
  const QString kosgu = ctx.text(QStringLiteral("kosgu")), rasdd = ctx.text(QStringLiteral("rasdd")),
                dkd = ctx.text(QStringLiteral("dkd")), kim = ctx.text(QStringLiteral("kim"));
  // On a row with "ИТОГО" in `rasdd` the codes are not compared, so the card gathers the whole
  // KOSGU. With "ИТОГО" in `dkd` no entries are read and the card holds just its closing rows.
  const bool kosguTotal = rasdd == kTotal, codeTotal = dkd == kTotal;
  std::vector<Line> lines;
  if (!codeTotal)
    transferEntries(j, [&](const TransferEntry& e) {
      const bool inMain = listed(c->main, e.column), inSecond = listed(c->second, e.column);
      // An empty `kosgu` accepts entries of any KOSGU.
      if ((!inMain && !inSecond) || (!kosgu.isEmpty() && e.kosgu != kosgu)) return;
      if (!kosguTotal) {
        // The row holds codes as the journal displays them, so copies of the entry's codes go
        // through shownCodes() before the comparison. The entry itself stays as posted.
        QString d = e.dkd, k = e.kim;
        shownCodes(j, d, k, false);
        if (e.rasdd != rasdd || d != dkd || k != kim) return;
      }
      lines.push_back({e.from, e.v, inSecond});
    });
  const bool withSecond = !c->second.empty();
  writeCard(QStringLiteral("q17.dbf"), lines, withSecond);

  QString mbtCode = dkd;
  // The option removes the code from the title alone; the entries were already selected by it.
  if (j.option(QStringLiteral("Check6")) == QLatin1String("1")) mbtCode.clear();
  run.basa = QStringLiteral("q17.dbf");
  run.rbasa = QStringLiteral("f_mbt11.xlt");
  run.itt = kTotal;
  // Unlike the other labels this one is a global, not a member of `run`; the function in the Card
  // of zhurnal10() empties it.
  itt1 = kBalance;
  run.title = QStringLiteral("Выписка по КОСГУ ") + kosgu + QStringLiteral(", по коду ") + rasdd + QLatin1Char(' ') + mbtCode +
              QStringLiteral(", ") + kim + QString::fromUtf8(c->words) + forPeriod(j);
  run.columns = {col("dv", "Дата"), col("nd", "Дебет", 14), col("nk", "Кредит", 14), col("sumst", "Сумма", 0, true)};
  // The second group is inserted here so that its columns stand between the main amount and the
  // income codes.
  if (withSecond)
    for (const ui::BrowseColumn& x : {col("nd1", "Дебет", 14), col("nk1", "Кредит", 14), col("sum1", "Сумма", 0, true)})
      run.columns.push_back(x);
  for (const ui::BrowseColumn& x : {col("rasdd", "Код дох.дебет", 33), col("dkd", "Доп.класс. дебет", 43),
                                    col("rasdd1", "Код дох.кредит", 33), col("dkd1", "Доп.класс. кредит", 43)})
    run.columns.push_back(x);
  return true;
}

bool compute11(const CardContext& ctx, CardRun& run) {
  // Two columns of this journal have a card; for others the function returns false before writing
  // anything.
  const char* column = ctx.column == QLatin1String("PLAN") ? "plan" : ctx.column == QLatin1String("KORP") ? "korp" : nullptr;
  if (!column) return false;
  const JournalContext& j = *ctx.journal;
  const QString chet = ctx.text(QStringLiteral("chet")), rasdd = ctx.text(QStringLiteral("rasdd")),
                dkd = ctx.text(QStringLiteral("dkd")), kim = ctx.text(QStringLiteral("kim"));
  const bool accountTotal = rasdd == kTotal;
  std::vector<Line> lines;
  deferredEntries(j, [&](const TransferEntry& e) {
    // For deferred entries `kosgu` is compared with the row's account. In contrast to compute10(),
    // an empty account matches nothing, leaving a card with a zero total.
    if (qstrcmp(e.column, column) != 0 || chet.isEmpty() || e.kosgu != chet) return;
    if (!accountTotal) {
      QString d = e.dkd, k = e.kim;
      shownCodes(j, d, k, true);
      if (e.rasdd != rasdd || d != dkd || k != kim) return;
    }
    lines.push_back({e.from, e.v, false});
  });
  // The last argument keeps posting order and signed amounts, so a negative line shows its minus
  // here and gets no "-" marks.
  writeCard(QStringLiteral("q04.dbf"), lines, false, true);

  QString mbtCode = dkd;
  if (j.option(QStringLiteral("Check6")) == QLatin1String("1")) mbtCode.clear();
  run.basa = QStringLiteral("q04.dbf");
  run.rbasa = QStringLiteral("f_mbt10_.xlt");
  run.itt = kTotal;
  run.title = QStringLiteral("Выписка по счету ") + chet + QStringLiteral(", по коду ") + rasdd + QLatin1Char(' ') + mbtCode +
              QStringLiteral(", ") + forPeriod(j);
  run.columns = {col("dv", "Дата"),
                 col("nd", "Дебет", 14),
                 col("nk", "Кредит", 14),
                 col("sumst", "Сумма", 0, true),
                 col("rasdd", "Код дох.дебет", 33),
                 col("dkd", "Доп.класс. дебет", 54),
                 col("rasdd1", "Код дох.кредит", 33),
                 col("dkd1", "Доп.класс. кредит", 54)};
  return true;
}

}  // namespace

void zhurnal10() {
  // Static, so the card is built once and outlives this call.
  static const Card card{QStringLiteral("veddkd10"), false, compute10, [] { itt1 = QString(); }};
  shell::Browse* b = shell::currentBrowse();
  // The DKD column leads to the notice instead of a card. With no current browse or window the
  // test is false and control goes on to openCard().
  if (b && b->window() && b->window()->currentField().toUpper() == QLatin1String("DKD")) {
    openNotice();
    return;
  }
  openCard(card);
}

// Works from the same journal table as zhurnal10(), but with its own compute function and its own
// pair of total labels.
void zhurnal11() {
  static const Card card{QStringLiteral("veddkd10"), false, compute11, [] {
                           itt = kTotal;
                           itt1 = QStringLiteral("ВСЕГО");
                         }};
  openCard(card);
}

}  // namespace orve::books::journals
