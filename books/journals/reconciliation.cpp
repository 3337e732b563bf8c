/*
 * Sets the ledger's postings from `td01` against the budget department's payments from `bd11`, by
 * account, expense code and transfer code. Both sources become ActLine records in one list:
 * postings fill `sumgod` and `summes`, payments fill `sumgod1` and `summes1`. The list is summed
 * with totals and written to `q24.dbf`, which the act's browse shows. Ending that browse on a row
 * with Ctrl+W opens the dated lines behind it from `q45.dbf`, written from the same act at the
 * first such request. The payments are also kept in a work table of their own, and whether there
 * were any helps decide if `Command13` is enabled afterwards.
 */
#include "books/journals/reconciliation.h"

#include <QCheckBox>
#include <QColor>
#include <QFile>
#include <QPushButton>
#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "books/journals/department.h"
#include "books/journals/extract.h"
#include "books/journals/frame.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/commands.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::books::journals {

namespace {

const QString kTitlePrefix = QStringLiteral("ПрКнМыши-все данные бухгалтерии. ");
const QString kOrgTotal = QStringLiteral(" Итого по ПБС");
const QString kGrandTotal = QStringLiteral(" по бюджету ");
const QString kAll = QStringLiteral("Всего");


QString workPath(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

// Field reader of one table, a missing field reading as empty; texts at the field's full width.
struct Reader {
  const DbfTable& t;
  QString text(const DbfRecord& r, const char* n) const {
    const int i = t.fieldIndex(QString::fromLatin1(n));
    return i < 0 ? QString() : r.text(i);
  }
  QString trimmed(const DbfRecord& r, const char* n) const { return text(r, n).trimmed(); }
  Decimal number(const DbfRecord& r, const char* n) const {
    const int i = t.fieldIndex(QString::fromLatin1(n));
    return i < 0 ? Decimal() : r.number(i);
  }
  // A missing date field gives an invalid date, which Period8::takes refuses, so a table without
  // `dv` contributes no lines.
  QDate date(const DbfRecord& r, const char* n) const {
    const int i = t.fieldIndex(QString::fromLatin1(n));
    return i < 0 ? QDate() : r.date(i);
  }
};

// A transfer code: the code and its classification, without trailing blanks.
QString transferCode(const QString& code, const QString& cls) {
  // Padding the code to 20 puts the classification at character 21 for codes up to that length.
  // With no classification the padding is trimmed off again and the bare code remains, so both
  // sources must build their codes here to match.
  return rtrim(code.trimmed().leftJustified(20, QLatin1Char(' ')) + cls.trimmed());
}

// The counterparty rule of the journals (`usl_ustic`): an organisation of `bsporg1` outside the
// justice group; and the short names by account.
struct Counterparties {
  Organisations orgs = organisations();
  bool takes(const QString& nrs, const QString& nomb) const {
    const Organisation* o = organisationOf(orgs, nrs, nomb);
    return o && !o->justice;
  }
  QString name(const QString& account) const {
    // Splits the 23-character key made by account() back into 20 of account and 3 of bank; orgKey
    // trims both halves, so the padding does no harm.
    const Organisation* o = organisationOf(orgs, account.left(20), account.mid(20));
    return o ? o->korg : QString();
  }
};

// Both parts are padded and also cut, so the key is exactly 23 characters, the width of the `ЛС`
// and `БС` fields. An account of 11 characters gets 9 blanks before the bank part.
QString account(const QString& nrs, const QString& nomb) {
  return nrs.leftJustified(20, QLatin1Char(' '), true) + nomb.leftJustified(3, QLatin1Char(' '), true);
}

// The expense code string of a posting's side.
QString postingCode(const Reader& f, const DbfRecord& r, const char* sfx, bool withSubkind) {
  // The suffix picks the side: with "" the fields are `rk`, `rasdr`, `st`, with "1" they are
  // `rk1`, `rasdr1`, `st1`. Parts are read untrimmed so that an empty one keeps its place in the
  // string.
  const auto x = [&](const char* n) { return f.text(r, (QByteArray(n) + sfx).constData()); };
  return rtrim(x("rk") + QLatin1Char(' ') + x("rasdr") + x("cst") + x("cstv") + (withSubkind ? x("pvid") : QString()) +
               x("st"));
}

// The expense code string of a payment: the KOSGU cut to the length in use.
QString paymentCode(const Reader& f, const DbfRecord& r, bool withSubkind) {
  // With section "0000" the code comes from `ist` alone: "12345678" becomes "123 45678", cut to 30
  // characters. The subkind and `p_st_` play no part here.
  if (f.trimmed(r, "rasd") == QStringLiteral("0000")) {
    const QString ist = f.text(r, "ist");
    return rtrim((ist.left(3) + QLatin1Char(' ') + ist.mid(3)).left(30));
  }
  // A length of zero or less means three characters of `st`; `p_st_` is then appended to the
  // shortened value.
  const int st = statement::st_.get() > 0 ? statement::st_.get() : 3;
  return rtrim(f.text(r, "rk") + QLatin1Char(' ') + f.text(r, "rasd") + f.text(r, "cst") + f.text(r, "cstv") +
               (withSubkind ? f.text(r, "pvid") : QString()) + f.text(r, "st").left(st) + p_st_.get());
}

// These names are also the browse headers, and rowColour, extractOfRow, actEnded and writerAllowed
// look fields up by them, so a renamed field must be changed there too.
std::vector<DbfField> q24Fields() {
  return {DbfField::C(QStringLiteral("ПБС"), 40),       DbfField::C(QStringLiteral("ЛС"), 23),
          DbfField::C(QStringLiteral("Код_т"), 70),     DbfField::C(QStringLiteral("КБК"), 40),
          DbfField::N(QStringLiteral("ГОД_БУХ"), 17, 2), DbfField::N(QStringLiteral("ГОД_БЮД"), 17, 2),
          DbfField::N(QStringLiteral("ОСТ_год"), 17, 2), DbfField::N(QStringLiteral("МЕС_БУХ"), 17, 2),
          DbfField::N(QStringLiteral("МЕС_БЮД"), 17, 2), DbfField::N(QStringLiteral("ОСТ_мес"), 17, 2)};
}

// `КБК`, `Код_т`, `ЛС` and the two year amounts are named as in the act's table, which lets the
// colouring and the right-click extract serve both browses.
std::vector<DbfField> q45Fields() {
  return {DbfField::C(QStringLiteral("КБК"), 40),       DbfField::C(QStringLiteral("Код_т"), 70),
          DbfField::D(QStringLiteral("Проведен")),     DbfField::D(QStringLiteral("ДАТА")),
          DbfField::N(QStringLiteral("ГОД_БУХ"), 17, 2), DbfField::N(QStringLiteral("ГОД_БЮД"), 17, 2),
          DbfField::N(QStringLiteral("МЕС_БУХ"), 17, 2), DbfField::N(QStringLiteral("МЕС_БЮД"), 17, 2),
          DbfField::C(QStringLiteral("ЛС"), 23),        DbfField::C(QStringLiteral("БС"), 23),
          DbfField::C(QStringLiteral("nd0"), 15),       DbfField::D(QStringLiteral("dd0"))};
}

std::vector<DbfField> paymentFields() {
  std::vector<DbfField> f{DbfField::C(QStringLiteral("nrs"), 23), DbfField::C(QStringLiteral("bk"), 40),
                          DbfField::C(QStringLiteral("kod"), 70), DbfField::D(QStringLiteral("dv")),
                          DbfField::C(QStringLiteral("chet"), 23), DbfField::C(QStringLiteral("nd"), 15),
                          DbfField::C(QStringLiteral("nd0"), 15), DbfField::D(QStringLiteral("dd0")),
                          DbfField::C(QStringLiteral("vo"), 5)};
  for (const char* n : {"summes1", "sumgod1", "summes", "sumgod"}) f.push_back(DbfField::N(QString::fromLatin1(n), 17, 2));
  f.push_back(DbfField::D(QStringLiteral("dpro")));
  f.push_back(DbfField::C(QStringLiteral("rasdd"), 20));
  f.push_back(DbfField::C(QStringLiteral("dkd"), 50));
  f.push_back(DbfField::C(QStringLiteral("pvid"), 5));
  return f;
}

// Machine order of the tables' code page.
QByteArray key1251(const QString& s) { return toCp1251(s); }

// The numeric value of a text, as the row colours read the expense code: its leading number.
bool zeroValue(const QString& s) {
  // Skips one sign and reads digits up to the first other character. "000 0102" counts as zero
  // because reading stops at the blank, "092 0102" does not because of the 9, and a text starting
  // with a letter, such as a total's caption, counts as zero.
  const QString t = s.trimmed();
  int i = 0;
  if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) ++i;
  for (; i < t.size() && t[i].isDigit(); ++i)
    if (t[i] != QLatin1Char('0')) return false;
  return true;
}

struct Period8 {
  QDate from, to;  // `ndr`, `kdr` (either may be empty)
  int month = 0;
  bool yearOnly = false;
  bool takes(const QDate& dv) const {
    // An undated row has to be refused first: an invalid date sorts before any valid one and would
    // pass an end date when no start is set.
    if (!dv.isValid()) return false;
    if (from.isValid() && dv < from) return false;
    if (to.isValid() && dv > to) return false;
    // Without an end date the month number is the upper bound: with month 4 an April date passes
    // and a May date does not. A start date, if given, still applies.
    if (yearOnly && dv.month() > month) return false;
    return true;
  }
};

void postingLines(const Period8& p, const Counterparties& orgs, bool withSubkind, std::vector<ActLine>& out) {
  auto t = openData(QStringLiteral("td01.dbf"));
  if (!t) return;
  Reader f{*t};
  const bool cash = shell::vvvkar.get() == 1;
  // Characters 2 to 9 of the account, compared below with the same characters of the posting's
  // credit account once its blanks are removed.
  const QString akk = shell::chet_akk.get().mid(1, 8);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QDate dv = f.date(r, "dv");
    if (!p.takes(dv)) return true;
    const QString nrs = account(f.text(r, "nrs"), f.text(r, "nomb"));
    if (!orgs.takes(f.text(r, "nrs"), f.text(r, "nomb"))) return true;
    // In cash mode a posting counts only if its budget account or bank differs from the
    // counterparty's and its credit account matches `akk`.
    if (cash && !((f.trimmed(r, "chet") != f.trimmed(r, "nrs") || f.trimmed(r, "nbank") != f.trimmed(r, "nomb")) &&
                  f.text(r, "nk").remove(QLatin1Char(' ')).mid(1, 8) == akk))
      return true;
    // Cash mode reverses the sign of the posting, and with it both sides below.
    const Decimal sum = cash ? -f.number(r, "sumst") : f.number(r, "sumst");
    const bool month = dv.month() == p.month;
    const auto side = [&](const char* sfx, const Decimal& s) {
      const QByteArray s1 = sfx;
      // A side needs both an expense section and a transfer code; otherwise it gives no line, so a
      // posting yields none, one or two.
      if (f.trimmed(r, ("rasdr" + s1).constData()).isEmpty() || f.trimmed(r, ("rasddr" + s1).constData()).isEmpty()) return;
      ActLine l;
      l.nrs = nrs;
      l.bk = postingCode(f, r, sfx, withSubkind);
      l.kod = transferCode(f.text(r, ("rasddr" + s1).constData()), f.text(r, ("dkdr" + s1).constData()));
      l.dv = dv;
      l.chet = account(f.text(r, "chet"), f.text(r, "nbank"));
      l.nd0 = f.trimmed(r, "nd0");
      l.dd0 = f.date(r, "dd0");
      l.sumgod = s;
      // The year amount is always set, the month amount only for the report month, so the month is
      // part of the year figure and not an addition to it.
      if (month) l.summes = s;
      out.push_back(l);
    };
    // The debit side takes the amount as it is and the credit side its opposite. A posting of 100
    // outside cash mode gives +100 under the debit code and -100 under the credit code; if the two
    // lines share all keys, summed() brings them to zero.
    side("", sum);
    side("1", -sum);
    return true;
  });
}

// The department's payments: into `out`, and kept in the payments work table; false when none.
bool paymentLines(const Period8& p, bool withSubkind, std::vector<ActLine>& out) {
  Department dep;
  DbfTable* t = dep.has(QStringLiteral("bd11")) ? dep.table(QStringLiteral("bd11")) : nullptr;
  if (!t) return false;
  Reader f{*t};
  const bool branch = shell::vvvobf.get() == 2;
  // Carries, beside the act's line, the payment fields that only the work table needs.
  struct Kept {
    ActLine l;
    QString nd, vo, rasdd, dkd, pvid;
  };
  std::vector<Kept> kept;
  dep.scan(QStringLiteral("bd11"), [&](const DbfRecord& r) {
    const QDate dv = f.date(r, "dv");
    if (!p.takes(dv)) return true;
    if (f.trimmed(r, "rasdd").isEmpty() || f.trimmed(r, "dkd").isEmpty()) return true;
    // Payments with `rk` "181" are taken only when `vvvobf` is 2, and then no others are.
    if ((f.trimmed(r, "rk") == QStringLiteral("181")) != branch) return true;
    Kept k;
    const QString lich = f.trimmed(r, "lich");
    // A filled `lich` replaces the account. It is padded to 20 and given three blanks in place of
    // the bank, which keeps the 23-character layout that Counterparties::name splits.
    k.l.nrs = lich.isEmpty() ? account(f.text(r, "nrs"), f.text(r, "nomb")) : lich.leftJustified(20, QLatin1Char(' ')) + QStringLiteral("   ");
    k.l.bk = paymentCode(f, r, withSubkind);
    k.l.kod = transferCode(f.text(r, "rasdd"), f.text(r, "dkd"));
    k.l.dv = dv;
    k.l.chet = account(f.text(r, "chet"), f.text(r, "nbank"));
    // Dashes are dropped from the document number, so "12-5" is grouped as "125".
    k.l.nd0 = f.trimmed(r, "nd0").remove(QLatin1Char('-'));
    k.l.dd0 = f.date(r, "dd0");
    Decimal edizm = f.number(r, "edizm");
    // A missing field would read as zero and wipe out every amount, so a table without `edizm`
    // counts in units of one.
    if (t->fieldIndex(QStringLiteral("edizm")) < 0) edizm = Decimal::fromInt(1);
    // The four partial sums are added before scaling: 1, 2, 3 and 0 with `edizm` 1000 give 6000.
    k.l.sumgod1 = (f.number(r, "sum1") + f.number(r, "sum2") + f.number(r, "sum3") + f.number(r, "sum4")) * edizm;
    if (dv.month() == p.month) k.l.summes1 = k.l.sumgod1;
    k.nd = f.trimmed(r, "nd");
    k.vo = f.trimmed(r, "vo");
    k.rasdd = f.trimmed(r, "rasdd");
    k.dkd = f.trimmed(r, "dkd");
    k.pvid = f.trimmed(r, "pvid");
    kept.push_back(k);
    return true;
  });
  dep.close();
  // Returning before createWork leaves no payments table on disk, since computeAct has already
  // removed the previous one.
  if (kept.empty()) return false;
  // Fixes the row order of the work table: account, codes, date, budget account, then the document
  // numbers.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return std::tie(a.l.nrs, a.l.bk, a.l.kod, a.l.dv, a.l.chet, a.nd, a.l.nd0) <
           std::tie(b.l.nrs, b.l.bk, b.l.kod, b.l.dv, b.l.chet, b.nd, b.l.nd0);
  });
  auto q = createWork(QString::fromLatin1(kActPayments), paymentFields());
  for (const Kept& k : kept) {
    DbfRecord r = q->blank();
    r.set(QStringLiteral("nrs"), k.l.nrs);
    r.set(QStringLiteral("bk"), k.l.bk);
    r.set(QStringLiteral("kod"), k.l.kod);
    r.set(QStringLiteral("dv"), k.l.dv);
    r.set(QStringLiteral("dpro"), k.l.dv);
    r.set(QStringLiteral("chet"), k.l.chet);
    r.set(QStringLiteral("nd"), k.nd);
    r.set(QStringLiteral("nd0"), k.l.nd0);
    // An invalid document date is not written, so the field stays as the blank record has it.
    if (k.l.dd0.isValid()) r.set(QStringLiteral("dd0"), k.l.dd0);
    r.set(QStringLiteral("vo"), k.vo);
    r.set(QStringLiteral("summes1"), k.l.summes1);
    r.set(QStringLiteral("sumgod1"), k.l.sumgod1);
    r.set(QStringLiteral("rasdd"), k.rasdd);
    r.set(QStringLiteral("dkd"), k.dkd);
    r.set(QStringLiteral("pvid"), k.pvid);
    q->append(r);
    // The same lines join the postings already in `out`; summed() does the matching.
    out.push_back(k.l);
  }
  return true;
}

// Detail rows summed by account, code, transfer code, budget account, date and document, then
// a total row per account and the grand total.
std::vector<ActLine> summed(const std::vector<ActLine>& raw) {
  using Key = std::tuple<QString, QString, QDate, QString, QString, QString, QDate>;  // nrs bk dv chet kod nd0 dd0
  std::map<Key, ActLine> by;
  for (const ActLine& l : raw) {
    // A new key takes the whole line, a known one only adds the four amounts. A posting and a
    // payment of 100 that agree in all seven keys become one line with 100 on each side. If only
    // the document date differs they stay two lines here, but writeAct, which ignores dates, still
    // joins them.
    auto [it, fresh] = by.try_emplace(Key{l.nrs, l.bk, l.dv, l.chet, l.kod, l.nd0, l.dd0}, l);
    if (fresh) continue;
    it->second.sumgod += l.sumgod;
    it->second.summes += l.summes;
    it->second.sumgod1 += l.sumgod1;
    it->second.summes1 += l.summes1;
  }
  std::vector<ActLine> out;
  // Totals are gathered apart while the details are walked, so they are built from detail lines
  // only and no total is counted into another.
  std::map<QString, ActLine> totals;
  ActLine grand;
  grand.nrs = kAll;
  grand.bk = kGrandTotal;
  for (auto& [k, l] : by) {
    out.push_back(l);
    ActLine& t = totals[l.nrs];
    t.nrs = l.nrs;
    t.bk = kOrgTotal;
    // Each detail line is added once to its account's total and once to the grand total.
    for (ActLine* s : {&t, &grand}) {
      s->sumgod += l.sumgod;
      s->summes += l.summes;
      s->sumgod1 += l.sumgod1;
      s->summes1 += l.summes1;
    }
  }
  for (auto& [nrs, t] : totals) out.push_back(t);
  // The grand total is appended even when there are no details, so the result is never empty.
  out.push_back(grand);
  return out;
}

void writeAct(const std::vector<ActLine>& lines, const Counterparties& orgs) {
  struct Row {
    QString pbs, ls, kod, kbk;
    Decimal god, god1, mes, mes1;
  };
  // Groups more coarsely than summed(): date, budget account and document drop out. The key also
  // sets the row order, in code page bytes; an account's total has an empty transfer code and so
  // comes before that account's details.
  std::map<std::tuple<QByteArray, QByteArray, QByteArray, QByteArray>, Row> rows;
  for (const ActLine& l : lines) {
    // Lines with a blank expense code are left out of the act, though the totals already include
    // their amounts.
    if (l.bk.trimmed().isEmpty()) continue;
    const QString pbs = l.nrs == kAll ? QString() : orgs.name(l.nrs);
    Row& r = rows[{key1251(pbs), key1251(l.nrs), key1251(l.kod), key1251(l.bk)}];
    r.pbs = pbs;
    r.ls = l.nrs;
    r.kod = l.kod;
    r.kbk = l.bk;
    r.god += l.sumgod;
    r.god1 += l.sumgod1;
    r.mes += l.summes;
    r.mes1 += l.summes1;
  }
  auto q = createWork(QStringLiteral("q24.dbf"), q24Fields());
  for (const auto& [k, x] : rows) {
    DbfRecord r = q->blank();
    r.set(QStringLiteral("ПБС"), x.pbs);
    r.set(QStringLiteral("ЛС"), x.ls);
    r.set(QStringLiteral("Код_т"), x.kod);
    r.set(QStringLiteral("КБК"), x.kbk);
    r.set(QStringLiteral("ГОД_БУХ"), x.god);
    r.set(QStringLiteral("ГОД_БЮД"), x.god1);
    // The remainder is payments less postings: 1000 paid against 900 posted shows 100, and a
    // negative figure means more was posted than paid.
    r.set(QStringLiteral("ОСТ_год"), x.god1 - x.god);
    r.set(QStringLiteral("МЕС_БУХ"), x.mes);
    r.set(QStringLiteral("МЕС_БЮД"), x.mes1);
    r.set(QStringLiteral("ОСТ_мес"), x.mes1 - x.mes);
    q->append(r);
  }
}

std::vector<ui::BrowseColumn> columnsOf(const std::vector<DbfField>& fields) {
  std::vector<ui::BrowseColumn> out;
  for (const DbfField& f : fields) {
    ui::BrowseColumn c;
    c.field = f.name;
    c.header = f.name;
    // The digit-grouping picture is given to amounts only, and only when `vvvbrw` is 1.
    if (f.type == 'N' && shell::vvvbrw.get() == 1) c.picture = shell::razdel.get();
    // Caps the shown width at 20, so the 70-character transfer code does not fill the window; the
    // stored field keeps its full width.
    c.width = std::min(f.width, 20);
    out.push_back(c);
  }
  return out;
}

// The right mouse button on a row of the act or a detail: the postings of that account and
// code in the archive extract, of `kdr`'s month from a month column, else of the period.
void extractOfRow(ui::BrowseWindow& w, int row) {
  w.model().forEachRow([&w](int, const DbfRecord& r) {
    const DbfTable* t = r.table();
    const auto field = [&](const char* n) { return r.text(t->fieldIndex(QString::fromUtf8(n))); };
    // Only trailing blanks are cut from the code, because the total captions begin with a blank
    // that is part of their text. A column whose name contains `МЕС_` asks for the month's
    // postings.
    extract::forActRow({field("ЛС"), rtrim(field("КБК")), rtrim(field("Код_т")),
                        w.currentField().contains(QStringLiteral("МЕС_"))});
    return false;
  }, row);
}

QColor rowColour(const DbfRecord& r) {
  const DbfTable* t = r.table();
  const int kbk = t->fieldIndex(QStringLiteral("КБК"));
  const QString code = kbk < 0 ? QString() : r.text(kbk);
  // Tested before the amounts, so total rows and codes with a zero leading number stay grey even
  // when their two sides differ.
  if (!code.trimmed().isEmpty() && zeroValue(code)) return QColor(216, 208, 200);
  const int a = t->fieldIndex(QStringLiteral("ГОД_БУХ")), b = t->fieldIndex(QStringLiteral("ГОД_БЮД"));
  // Compares the year amounts only; a difference in the month alone leaves the row white.
  if (a >= 0 && b >= 0 && !(r.number(a) == r.number(b))) return QColor(128, 255, 255);
  return QColor(255, 255, 255);
}

// Holds one act at a time: each run of computeAct overwrites it, so pointers to its lines must not
// be kept from one run to the next.
Act lastAct;

}  // namespace

bool computeAct(Act& act, bool withSubkind) {
  // Removed before any check, so neither an early return nor a period without payments leaves an
  // earlier act's table behind.
  QFile::remove(workPath(QString::fromLatin1(kActPayments)));
  act = Act{};
  if (shell::vvvput.get().trimmed().isEmpty()) {
    ui::interaction().message(QStringLiteral("Проверьте путь к базе данных бюджетного отдела"));
    return false;
  }
  act.title = shell::vvvkaz.get() == 1
                  ? QStringLiteral("Акт сверки по выбытиям из бюджета за счёт трансфертов c казначейским отделом.")
                  : QStringLiteral("Акт сверки по выбытиям из бюджета за счёт трансфертов c бюджетным отделом.");
  Period8 p;
  p.from = ndr.get();
  p.to = kdr.get();
  shell::rdv = kdr.get();
  // Without an end date the period is the year up to month `grmes`. With one, say 15 April, the
  // year amounts run to that day and the month amounts take the lines dated in April.
  if (!kdr.get().isValid()) {
    p.month = shell::grmes.get().trimmed().toInt();
    p.yearOnly = true;
    act.title += QStringLiteral(" с начала года по ") + shell::grmon.get() + QStringLiteral(" месяц ");
  } else {
    p.month = kdr.get().month();
    act.title += QStringLiteral(" на ") + kdr.get().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" г. ");
  }
  act.reportMonth = p.month;
  // Read once for the whole act: postingLines filters by it, and writeAct takes the short names
  // from it.
  const Counterparties orgs;
  std::vector<ActLine> raw;
  postingLines(p, orgs, withSubkind, raw);
  // Must come after postingLines and before summed(): payments are appended to the same list, and
  // the result records whether the payments table was made.
  act.payments = paymentLines(p, withSubkind, raw);
  act.lines = summed(raw);
  writeAct(act.lines, orgs);
  return true;
}

void writeDetail(const Act& act) {
  std::vector<const ActLine*> rows;
  for (const ActLine& l : act.lines) rows.push_back(&l);
  // Sorts pointers, leaving the act's own lines in place. Total lines have no date, and an invalid
  // date sorts before valid ones, so they come ahead of all dated lines.
  std::stable_sort(rows.begin(), rows.end(), [](const ActLine* a, const ActLine* b) {
    return std::make_tuple(a->dv, key1251(a->nrs), key1251(a->kod), key1251(a->bk), key1251(a->chet)) <
           std::make_tuple(b->dv, key1251(b->nrs), key1251(b->kod), key1251(b->bk), key1251(b->chet));
  });
  auto q = createWork(QStringLiteral("q45.dbf"), q45Fields());
  for (const ActLine* l : rows) {
    DbfRecord r = q->blank();
    r.set(QStringLiteral("КБК"), l->bk);
    r.set(QStringLiteral("Код_т"), l->kod);
    // Total lines keep both date fields blank.
    if (l->dv.isValid()) {
      r.set(QStringLiteral("Проведен"), l->dv);
      r.set(QStringLiteral("ДАТА"), l->dv);
    }
    r.set(QStringLiteral("ГОД_БУХ"), l->sumgod);
    r.set(QStringLiteral("ГОД_БЮД"), l->sumgod1);
    r.set(QStringLiteral("МЕС_БУХ"), l->summes);
    r.set(QStringLiteral("МЕС_БЮД"), l->summes1);
    r.set(QStringLiteral("ЛС"), l->nrs);
    r.set(QStringLiteral("БС"), l->chet);
    r.set(QStringLiteral("nd0"), l->nd0);
    if (l->dd0.isValid()) r.set(QStringLiteral("dd0"), l->dd0);
    q->append(r);
  }
}

bool actEnded(const Act& act, const DbfRecord* row, int endKey, bool& detailBuilt) {
  // Only Ctrl+W on an existing row opens the detail; any other way out, and the grand total row
  // below, returns false with no state changed.
  if (!row || endKey != ui::key::CtrlW) return false;
  const DbfTable* t = row->table();
  const QString ls = row->text(t->fieldIndex(QStringLiteral("ЛС")));
  if (ls.trimmed() == kAll) return false;
  const QString kbk = rtrim(row->text(t->fieldIndex(QStringLiteral("КБК"))));
  const QString pbs = row->text(t->fieldIndex(QStringLiteral("ПБС"))).trimmed();
  // A total row stands for the whole account, so its detail is not narrowed by expense code.
  const bool whole = kbk.contains(QStringLiteral("Итого"));
  // The detail table holds every account of the act, so it is written at the first opening; later
  // openings only filter it differently.
  if (!detailBuilt) {
    writeDetail(act);
    detailBuilt = true;
  }
  Journal d;
  d.mgrbrw = QStringLiteral("visar");
  d.layout = QStringLiteral("akt_visar");
  d.basa = QStringLiteral("q45.dbf");
  // The captures are copies, so the filter does not depend on the act's record while the detail is
  // shown. `ЛС` is compared untrimmed, which works because it is 23 wide in both tables.
  d.rows = [ls, kbk, whole](const DbfRecord& r) {
    const DbfTable* q = r.table();
    if (r.text(q->fieldIndex(QStringLiteral("ЛС"))) != ls) return false;
    return whole || rtrim(r.text(q->fieldIndex(QStringLiteral("КБК")))) == kbk;
  };
  d.colour = [](const DbfRecord& r, int) { return rowColour(r); };
  d.rightClick = extractOfRow;
  d.compute = [pbs, kbk](JournalRun& r) {
    r.title = pbs;
    r.zag = kbk.trimmed().isEmpty() ? pbs + QStringLiteral(".") : pbs + QStringLiteral(". КБК:") + kbk;
    r.zag1 = QStringLiteral(" ");
    r.columns = columnsOf(q45Fields());
  };
  // The same choice as `d.rows`, spelled as a text condition; the two must be changed together.
  // For a total row it holds the `ЛС` part alone.
  shell::usl_exl = QStringLiteral("ЛС = \"") + ls + QStringLiteral("\"") +
                   (whole ? QString() : QStringLiteral(" .AND. RTRIM(КБК) == \"") + kbk + QStringLiteral("\""));
  run(d);
  // The detail run worked with its own browse name, table and title; the shared state is set back
  // to the act's before control returns to the act's browse.
  shell::usl_exl = QString();
  shell::mgrbrw = QStringLiteral("kgb");
  shell::basa = QStringLiteral("q24.dbf");
  shell::zag = kTitlePrefix + act.title;
  return true;
}

// Without kept payments the answer is no. Otherwise one non-zero year remainder is enough, or the
// choice by documents without the subkind, which allows it even when both sides agree.
bool writerAllowed(bool paymentsKept, bool byDocuments, bool withSubkind) {
  if (!paymentsKept) return false;
  bool difference = false;
  const QString p = workPath(QStringLiteral("q24.dbf"));
  if (QFile::exists(p)) {
    auto t = DbfTable::open(p, OpenMode::ReadOnly);
    const int ost = t->fieldIndex(QStringLiteral("ОСТ_год"));
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && !r.number(ost).isZero()) difference = true;
      // Returning false ends the scan at the first difference.
      return !difference;
    });
  }
  return difference || (byDocuments && !withSubkind);
}

void reconciliationAct() {
  JournalsPage* page = currentPage();
  const auto ticked = [page](const char* n) {
    QCheckBox* c = page ? page->check(QString::fromLatin1(n)) : nullptr;
    return c && c->isChecked();
  };
  // Read once and used for both the tables and the final check, so a box changed during the browse
  // cannot make the two disagree.
  const bool withSubkind = ticked("Check5");
  QPushButton* writer = page ? page->button(QStringLiteral("Command13")) : nullptr;
  // Disabled before computing, so a failed run leaves it that way; only a completed run can enable
  // it again.
  if (writer) writer->setEnabled(false);
  Act& act = lastAct;
  if (!computeAct(act, withSubkind)) return;
  bool detailBuilt = false;
  Journal j;
  j.mgrbrw = QStringLiteral("kgb");
  j.basa = QStringLiteral("q24.dbf");
  j.layout = QStringLiteral("akt_kgb");
  j.choice = true;
  j.colour = [](const DbfRecord& r, int) { return rowColour(r); };
  j.rightClick = extractOfRow;
  j.compute = [&act](JournalRun& r) {
    r.zag = kTitlePrefix + act.title;
    r.zag1 = QStringLiteral(" ");
    r.title = r.zag;
    r.columns = columnsOf(q24Fields());
  };
  // Holds references to the act and to the local flag, which is sound because run() is called
  // while both still exist.
  j.afterBrowse = [&act, &detailBuilt](const DbfRecord* row, int key) { return actEnded(act, row, key, detailBuilt); };
  asvadm1 = 1;
  // `pr24` is 1 only while the browse runs; `asvadm1` keeps its value afterwards.
  pr24 = 1;
  run(j);
  pr24 = 0;
  // `Cd1` is read after the browse, so a change made meanwhile counts, unlike the subkind choice.
  if (writer) writer->setEnabled(writerAllowed(act.payments, ticked("Cd1"), withSubkind));
}

// Lets other code build a posting's expense code exactly as the act does, so the strings can be
// compared; `credit` selects the fields with suffix "1".
QString sideCode(const DbfTable& td01, const DbfRecord& r, bool credit, bool withSubkind) {
  return postingCode(Reader{td01}, r, credit ? "1" : "", withSubkind);
}

// The same for a payment, including the "0000" case and the shortened `st`.
QString paymentCodeOf(const DbfTable& bd11, const DbfRecord& r, bool withSubkind) {
  return paymentCode(Reader{bd11}, r, withSubkind);
}

void registerReconciliation() {
  // The name follows the page's "journal.<name>" rule, which ties the act to the button
  // `Command14`.
  shell::Commands::instance().add(QStringLiteral("journal.Command14"), [](const shell::CommandArgs&) { reconciliationAct(); });
}

}  // namespace orve::books::journals
