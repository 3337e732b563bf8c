// The checks of a statement's entries before it is stored.
#include "statement/checks.h"

#include <QFileInfo>
#include <functional>
#include <map>

#include "platform/engine/cursor.h"
#include "shell/areas.h"
#include "statement/opening.h"

namespace orve::statement {

namespace {

// Message texts are Cyrillic and need UTF-8 decoding; ids, aliases and field names are plain ASCII
// and go through `fromLatin1` instead.
QString u(const char* s) { return QString::fromUtf8(s); }

// The trimmed text of a field, empty when the row has no such field.
QString t(const DbfRecord& r, const char* name) {
  // A record without a table, or a table without the column, reads as an unfilled field, so the
  // checks can name fields that a given layout lacks.
  const int i = r.table() != nullptr ? r.table()->fieldIndex(QString::fromLatin1(name)) : -1;
  return i >= 0 ? r.text(i).trimmed() : QString();
}
// The text as stored (for the codes shown in a message).
QString raw(const DbfRecord& r, const char* name, int* width) {
  // The width goes back to the caller even when the value is blank, because `foundCodes` pads by
  // it; a missing column gives width 0.
  const int i = r.table() != nullptr ? r.table()->fieldIndex(QString::fromLatin1(name)) : -1;
  *width = i >= 0 ? r.table()->field(i).width : 0;
  return i >= 0 ? r.text(i) : QString();
}
bool has(const DbfRecord& r, const char* name) { return !t(r, name).isEmpty(); }
// Accounts of three characters or fewer are exempt from the checks that call this: a side holding
// "201" needs no budget codes, one holding "2011" does.
bool longAccount(const DbfRecord& r, const char* name) { return t(r, name).size() > 3; }

// Only rows that are not deleted and carry a non-zero `sumst` are checked; a table without `sumst`
// has no live rows at all.
bool live(const DbfRecord& r) {
  if (r.deleted()) return false;
  const int i = r.table() != nullptr ? r.table()->fieldIndex(QStringLiteral("sumst")) : -1;
  return i >= 0 && !r.number(i).isZero();
}

// The field names of one side of a posting, so that one predicate serves both debit and credit.
// The two constants below are filled by position, so a new member must go into the same place in
// both.
struct Side {
  const char* acc;
  const char *rk, *rasdr, *cst, *cstv, *pvid, *st, *rasd, *rasdd, *dkd, *kim, *ist, *prd;
};
const Side kDebit{"nd", "rk", "rasdr", "cst", "cstv", "pvid", "st", "rasd", "rasdd", "dkd", "kim", "ist", "prd"};
const Side kCredit{"nk", "rk1", "rasdr1", "cst1", "cstv1", "pvid1", "st1", "rasd1", "rasdd1", "dkd1", "kim1", "ist1", "prk"};

// The parts of `key` must follow the order of the key fields given when the classifier was added,
// e.g. `nd`, `prd`, `nk`, `prk` for `tsp4`.
bool in(const CheckSetup& s, const char* alias, const QStringList& key) { return s.rel->has(QString::fromLatin1(alias), key); }

bool adminFails(const DbfRecord& r, const Side& d, const CheckSetup& s) {
  if (!longAccount(r, d.acc)) return false;
  // Two ways to fail: `rk` is filled but unknown, or `rk` is blank while `rasdr` is filled. A side
  // with both blank passes.
  return (has(r, d.rk) && !in(s, "bsprk", {t(r, d.rk)})) || (!has(r, d.rk) && has(r, d.rasdr));
}
bool kosguFails(const DbfRecord& r, const Side& d, const CheckSetup& s) {
  // Applies through 2015 only; from 2016 `kosguMissing` takes over with a different condition.
  if (s.year > 2015) return false;
  // An unknown `st` counts only when `rasdr` is filled or `ch26` is 2; a blank `st` counts only
  // when `rasd` is filled.
  return (has(r, d.st) && !in(s, "tsp14", {t(r, d.st)}) && (has(r, d.rasdr) || s.ch26 == 2)) ||
         (!has(r, d.st) && has(r, d.rasd));
}
// The kind of the side of the row's correspondence in tsp4 ("" when none is found).
bool kindFails(const DbfRecord& r, const Side& d, const CheckSetup& s) {
  // The side is told by comparing pointers, not text, so `d` has to be `kDebit`, `kCredit` or a
  // copy of one. The second argument is true for credit.
  const QString kind = s.rel->kind(r, d.acc == kDebit.acc ? false : true);
  // Each kind demands its own filled fields; whether the codes exist in the classifiers is not
  // looked at here. Any other kind, the empty one included, passes.
  if (kind == QLatin1String("1")) return !has(r, d.rasdd);
  if (kind == QLatin1String("3")) return !has(r, d.ist);
  if (kind == QLatin1String("2")) return !has(r, d.rasdr) || !has(r, d.cst) || !has(r, d.cstv) || !has(r, d.rk);
  return false;
}
// A side of expense kind names its KOSGU: without it the journals and the ledger count the
// same code's turnovers apart, with KOSGU and without. Up to 2015 checks 5 and 6 ask for it.
bool kosguMissing(const DbfRecord& r, const Side& d, const CheckSetup& s) {
  if (s.year <= 2015) return false;
  return s.rel->kind(r, d.acc != kDebit.acc) == QLatin1String("2") && has(r, d.rasdr) && !has(r, d.st);
}
bool expenseFails(const DbfRecord& r, const Side& d, const CheckSetup& s) {
  const bool early = s.year < 2016;
  // A side with none of these codes is left alone. One filled code is enough to have all the
  // required ones looked up, so with only `cst` given, `rasdr` goes into the lookup blank. `st`
  // takes part through 2015, and `pvid` is looked up only when filled and does not start the check
  // by itself.
  if (!(has(r, d.rasdr) || has(r, d.cst) || has(r, d.cstv) || (early && has(r, d.st)))) return false;
  return !in(s, "tsp1n", {t(r, d.rasdr)}) || !in(s, "tsp12", {t(r, d.cst)}) || !in(s, "tsp13", {t(r, d.cstv)}) ||
         (early && !in(s, "tsp14", {t(r, d.st)})) || (has(r, d.pvid) && !in(s, "tsp16", {t(r, d.pvid)}));
}
// The debit codes found, in the classifiers' order, blanks of the field's width where missing.
QString foundCodes(const DbfRecord& r, const CheckSetup& s) {
  QString out;
  const std::pair<const char*, const char*> parts[] = {
      {"tsp1n", "rasdr"}, {"tsp12", "cst"}, {"tsp13", "cstv"}, {"tsp14", "st"}, {"tsp16", "pvid"}};
  for (const auto& [alias, field] : parts) {
    int w = 0;
    const QString v = raw(r, field, &w);
    // A code that is blank or not found leaves as many spaces as its field is wide, which keeps
    // the later codes in their columns: a missing code in a field of width 3 adds three spaces.
    out += in(s, alias, {v}) && !v.trimmed().isEmpty() ? v.leftJustified(w, QLatin1Char(' ')) : QString(w, QLatin1Char(' '));
  }
  return out;
}
bool revenueFails(const DbfRecord& r, const Side& d, const CheckSetup& s) {
  // Looks up the three parts as one key even when they are blank; the callers decide first whether
  // the side should have a revenue code.
  return !in(s, "tsp2n", {t(r, d.rasdd), t(r, d.dkd), t(r, d.kim)});
}
bool codesMissing(const DbfRecord& r, const Side& d) {
  return longAccount(r, d.acc) && !has(r, d.ist) && !has(r, d.rasdd) && !has(r, d.rasd);
}
bool codesRedundant(const DbfRecord& r, const Side& d) {
  // `rasdd`, `dkd` and `kim` count as one group. With `ist` and `dkd` filled the sum is 1 + 1 + 0
  // = 2 and the row fails; with `rasdd`, `dkd` and `kim` alone it is 1 and passes.
  const int kinds = int(has(r, d.ist)) + int(has(r, d.rasdd) || has(r, d.dkd) || has(r, d.kim)) + int(has(r, d.rasd));
  return kinds >= 2;
}
PayerFields payer(const DbfRecord& r, const CheckSetup& s) {
  // The key joins `nrs` and `nomb` with a bar, and the map must be filled with keys of the same
  // form. An absent pair yields default fields, not an error.
  return s.payers.value(t(r, "nrs") + QLatin1Char('|') + t(r, "nomb"));
}

// One entry of the check list; `fails` returns true when the row breaks the rule.
struct Check {
  const char* id;
  // The usual outcome; `firstFinding` may replace it for a single statement.
  Finding::Kind kind;
  const char* text;
  // Such a check is skipped unless the setup has `freeEntry` set.
  bool freeOnly;
  std::function<bool(const DbfRecord&, const CheckSetup&)> fails;
};

const char* const kGoOn = "\nПродолжить запись в архив?";

// Built once, on the first call. The order of entries is the order `checkOrder` hands out, and
// `firstFinding` treats the ids "1" and "10" specially, so neither ids nor positions can be
// changed freely.
const std::vector<Check>& checks() {
  static const std::vector<Check> list = {
      {"1", Finding::Blocks, "Ошибка данных. Нет в классификаторе или не выбрана организация.", false,
       [](const DbfRecord& r, const CheckSetup& s) { return !has(r, "nrs") || !in(s, "bsporg1", {t(r, "nrs"), t(r, "nomb")}); }},
      {"2a", Finding::Asks, "Ошибка данных. Плательщику не соответствует лицевой счёт ДУ.", false,
       [](const DbfRecord& r, const CheckSetup& s) { return s.payersPanel && payer(r, s).nrs1.isEmpty(); }},
      {"2b", Finding::Asks, "Ошибка данных. По плательщику нет даты или номера договора.", false,
       [](const DbfRecord& r, const CheckSetup& s) {
         const PayerFields p = payer(r, s);
         return s.payersPanel && (p.ndog.isEmpty() || p.ddog.isEmpty());
       }},
      {"3", Finding::Blocks, "Ошибка данных. Нет в классификаторе или не указан код ведомства по дебету.", false,
       [](const DbfRecord& r, const CheckSetup& s) { return adminFails(r, kDebit, s); }},
      {"4", Finding::Blocks, "Ошибка данных. Нет в классификаторе или не указан код ведомства по кредиту.", false,
       [](const DbfRecord& r, const CheckSetup& s) { return adminFails(r, kCredit, s); }},
      {"5", Finding::Blocks, "Ошибка данных.  Нет в классификаторе или не указан КОСГУ по дебету.", false,
       [](const DbfRecord& r, const CheckSetup& s) { return kosguFails(r, kDebit, s); }},
      {"6", Finding::Blocks, "Ошибка данных.  Нет в классификаторе или не указан КОСГУ  по кредиту.", false,
       [](const DbfRecord& r, const CheckSetup& s) { return kosguFails(r, kCredit, s); }},
      {"7", Finding::Blocks, "Ошибка данных. В классификаторе нет корреспонденции.", false,
       [](const DbfRecord& r, const CheckSetup& s) {
         // Skipped only when both accounts are short. With `nd` "2011" and `nk` blank the row
         // fails, as one long account requires both sides and a known correspondence.
         if (!longAccount(r, "nd") && !longAccount(r, "nk")) return false;
         return !has(r, "nd") || !has(r, "nk") || !in(s, "tsp4", {t(r, "nd"), t(r, "prd"), t(r, "nk"), t(r, "prk")});
       }},
      {"8", Finding::Blocks, "Ошибка данных. Проводка в части дебета не соответствует классификации.", false,
       [](const DbfRecord& r, const CheckSetup& s) { return kindFails(r, kDebit, s); }},
      {"9", Finding::Blocks, "Ошибка данных. Проводка в части кредита не соответствует классификации.", false,
       [](const DbfRecord& r, const CheckSetup& s) { return kindFails(r, kCredit, s); }},
      {"9d", Finding::Blocks, "Ошибка данных.  Нет в классификаторе или не указан КОСГУ по дебету.", false,
       [](const DbfRecord& r, const CheckSetup& s) { return kosguMissing(r, kDebit, s); }},
      {"9k", Finding::Blocks, "Ошибка данных.  Нет в классификаторе или не указан КОСГУ  по кредиту.", false,
       [](const DbfRecord& r, const CheckSetup& s) { return kosguMissing(r, kCredit, s); }},
      {"10", Finding::Blocks, "Ошибка данных. Нет в классификаторе или не указан код расходов по дебету.", true,
       [](const DbfRecord& r, const CheckSetup& s) { return expenseFails(r, kDebit, s); }},
      {"11", Finding::Blocks, "Ошибка данных. Нет в классификаторе или не указан код расходов по кредиту.", true,
       [](const DbfRecord& r, const CheckSetup& s) { return expenseFails(r, kCredit, s); }},
      {"12", Finding::Blocks, "Ошибка данных. Нет в классификаторе или не указан код доходов по дебету.", true,
       [](const DbfRecord& r, const CheckSetup& s) { return t(r, "prd") == QLatin1String("1") && revenueFails(r, kDebit, s); }},
      {"13", Finding::Blocks, "Ошибка данных. Нет в классификаторе или не указан код доходов по кредиту.", true,
       [](const DbfRecord& r, const CheckSetup& s) {
         // The credit side is judged by its filled codes, while check 12 goes by `prd`; a credit
         // with all three blank passes whatever `prk` holds.
         return (has(r, "rasdd1") || has(r, "dkd1") || has(r, "kim1")) && revenueFails(r, kCredit, s);
       }},
      {"14", Finding::Blocks, "Ошибка данных. Нет в классификаторе или не указан код ИФДБ по дебету.", true,
       [](const DbfRecord& r, const CheckSetup& s) { return has(r, "ist") && !in(s, "tsp15", {t(r, "ist")}); }},
      {"15", Finding::Blocks, "Ошибка данных. Нет в классификаторе или не указан код ИФДБ по кредиту.", true,
       [](const DbfRecord& r, const CheckSetup& s) { return has(r, "ist1") && !in(s, "tsp15", {t(r, "ist1")}); }},
      {"16", Finding::Blocks, "Ошибка данных. Нет в классификаторе или не указаны бюджетные коды по дебету.", false,
       [](const DbfRecord& r, const CheckSetup&) { return codesMissing(r, kDebit); }},
      {"17", Finding::Blocks, "Ошибка данных. Избыточно указаны бюджетные коды по дебету.", false,
       [](const DbfRecord& r, const CheckSetup&) { return codesRedundant(r, kDebit); }},
      {"18", Finding::Blocks, "Ошибка данных. Нет в классификаторе или не указаны бюджетные коды по кредиту.", false,
       [](const DbfRecord& r, const CheckSetup&) { return codesMissing(r, kCredit); }},
      {"19", Finding::Blocks, "Ошибка данных. Избыточно указаны бюджетные коды по кредиту.", false,
       [](const DbfRecord& r, const CheckSetup&) { return codesRedundant(r, kCredit); }},
      // Rows that keep their own dates are written only with one: a live row without it would
      // be dropped silently while the store reports success.
      {"date", Finding::Blocks, "Ошибка данных. Не указана дата документа.", false,
       [](const DbfRecord& r, const CheckSetup& s) {
         const int i = r.table() != nullptr ? r.table()->fieldIndex(QStringLiteral("dv")) : -1;
         // A table without a `dv` column passes, since it has no date to ask for.
         return s.ownDates && i >= 0 && !r.date(i).isValid();
       }},
  };
  return list;
}

}  // namespace

const std::vector<QString>& checkOrder() {
  static const std::vector<QString> order = [] {
    std::vector<QString> o;
    // Taken from the list itself, so a check added there appears here without a second edit.
    for (const Check& c : checks()) o.push_back(QString::fromLatin1(c.id));
    return o;
  }();
  return order;
}

// For record 7 the title reads "См.7 запись."
QString checkTitle(uint32_t recno) { return u("См.") + QString::number(recno) + u(" запись."); }

// Runs a single check over the rows and stops at the first failing one. An empty result means that
// no live row fails, that the check is for free entry only, or that the id is unknown.
std::optional<Finding> firstFinding(const QString& id, const std::vector<DbfRecord>& rows, const CheckSetup& s) {
  for (const Check& c : checks()) {
    if (id != QLatin1String(c.id)) continue;
    if (c.freeOnly && !s.freeEntry) return std::nullopt;
    for (const DbfRecord& r : rows) {
      if (!live(r) || !c.fails(r, s)) continue;
      Finding f;
      f.check = id;
      f.recno = r.recno();
      f.text = u(c.text);
      f.kind = c.kind;
      // For this value an unknown or missing organisation is reported instead of blocking.
      if (id == QLatin1String("1") && s.vvvkrn.trimmed() == QLatin1String("1032")) f.kind = Finding::Reports;
      if (id == QLatin1String("10")) f.text = foundCodes(r, s) + f.text;
      // The question is added by the check's own kind, so only checks listed as `Asks` get it.
      if (c.kind == Finding::Asks) f.text += u(kGoOn);
      return f;
    }
  }
  return std::nullopt;
}

// Applies the condition of check 12 but collects every failing record number instead of the first;
// a change to one needs the same change in the other.
std::vector<uint32_t> revenueMissing(const std::vector<DbfRecord>& rows, const CheckSetup& s) {
  std::vector<uint32_t> out;
  if (!s.freeEntry) return out;
  for (const DbfRecord& r : rows)
    if (live(r) && t(r, "prd") == QLatin1String("1") && revenueFails(r, kDebit, s)) out.push_back(r.recno());
  return out;
}

// Stands outside the list, so `checkOrder` does not name it. It skips deleted rows but, unlike the
// listed checks, does look at rows with a zero amount.
std::optional<Finding> checkP(const std::vector<DbfRecord>& shown) {
  for (const DbfRecord& r : shown) {
    if (r.deleted()) continue;
    if ((has(r, "pvid") && !has(r, "rasddr")) || (has(r, "pvid1") && !has(r, "rasddr1"))) {
      Finding f;
      f.kind = Finding::Asks;
      f.check = QStringLiteral("P");
      f.recno = r.recno();
      f.text = u("Нет кода МБТ для подвида.") + u(kGoOn);
      return f;
    }
  }
  return std::nullopt;
}

RowClassifiers checkClassifiers() {
  RowClassifiers rel;
  auto& areas = shell::WorkAreas::session();
  struct Spec {
    const char* alias;
    QStringList keys;
    const char* name;
  };
  // The keys are the classifiers' own column names, which may differ from the statement's: the
  // row's `rasdr` is looked up in `tsp1n` under `rasd`.
  const Spec specs[] = {
      {"bsporg1", {"nrs", "nomb"}, "korg"}, {"tsp4", {"nd", "prd", "nk", "prk"}, "im"}, {"tsp15", {"ist"}, "im"},
      {"tsp1n", {"rasd"}, "im"},           {"tsp12", {"cst"}, "im"},                   {"tsp13", {"cstv"}, "im"},
      {"tsp14", {"st"}, "im"},             {"tsp16", {"pvid"}, "im"},                  {"bsprk", {"rk"}, "im"},
      {"tsp2n", {"rasd", "dkd", "kim"}, "im"},
  };
  for (const Spec& s : specs) {
    const QString alias = QString::fromLatin1(s.alias);
    // The `try` is inside the loop, so an error on one table does not keep the remaining
    // classifiers from being loaded.
    try {
      if (engine::Cursor* c = areas.find(alias)) {
        // The table may have been open for a while, so it is refreshed before its rows are taken.
        c->table().refresh();
        rel.add(alias, c->table(), s.keys, QString::fromLatin1(s.name));
      } else if (alias == QLatin1String("tsp2n")) {
        const QString path = databaseTable(alias);
        if (QFileInfo::exists(path)) {
          auto own = DbfTable::open(path);
          rel.add(alias, *own, s.keys, QString::fromLatin1(s.name));
        }
      }
    } catch (const Error&) {
    }
  }
  return rel;
}

}  // namespace orve::statement
