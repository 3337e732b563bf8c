/*
 * Matches statement balances with postings through a text key built the same way on both sides,
 * shows what differs and, if the user agrees, replaces the postings by ones made from the
 * balances. `transitCheck` drives the path: it reads both lists, compares them, looks for the
 * budget account among the postings, asks, and calls `rebuildTransit`. Reading and comparing
 * change nothing; the only writes to `td01` are in the rebuild, under its file lock. The balances
 * read at the start are the ones written at the end, so they are not read again after the
 * question.
 */
#include "exchange/formot5transit.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include "exchange/formot5checks.h"
#include "docreports/selection.h"
#include "exchange/formotra.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"

namespace orve::exchange {
namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }
using docreports::chars;
using docreports::noBlanks;
QString joined(std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('|')); }

// Expects accounts without blanks, where the three characters from the seventh are the code:
// 140149151 gives 151. The code is taken from the debit account only; the credit account just has
// to contain 40141.
bool transitAccounts(const QString& nd, const QString& nk) {
  const QString kosgu = chars(nd, 7, 3);
  return nd.contains(QLatin1String("40149")) && nk.contains(QLatin1String("40141")) &&
         (kosgu == QLatin1String("151") || kosgu == QLatin1String("161"));
}

// An index below zero, which stands for a field the table lacks, reads as an empty text, so
// callers need not test their optional fields.
QString text(const DbfRecord& r, int i) { return i >= 0 ? r.text(i).trimmed() : QString(); }

// Sets the field `f` of a row of `t` when the table has it.
void setIf(const DbfTable& t, DbfRecord& r, const char* f, const Value& v) {
  const int i = t.fieldIndex(QString::fromLatin1(f));
  if (i >= 0) r.set(i, v);
}

// The budget accounts of `bchet` with a mark the user sets; the first marked one, or none.
std::optional<BudgetAccount> chosenAccount() {
  // Gives none when the table is missing or when the list is closed without a mark.
  const QString path = tableOf(QStringLiteral("bchet"));
  if (!QFile::exists(path)) return std::nullopt;
  struct Account {
    QString nomb, chet, im;
  };
  // The accounts are copied to memory so that `bchet` is closed again before the list opens and
  // waits for the user.
  std::vector<Account> accounts;
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    const int nomb = t->fieldIndex(QStringLiteral("nomb")), chet = t->fieldIndex(QStringLiteral("chet")), im = t->fieldIndex(QStringLiteral("im"));
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && !text(r, chet).isEmpty()) accounts.push_back({text(r, nomb), text(r, chet), text(r, im)});
      return true;
    });
  }
  std::optional<BudgetAccount> chosen;
  showList(QStringLiteral("qbchet"), u8("Поставьте \"1\" для выбор бюджетного счета"),
           {{DbfField::C(QStringLiteral("vib"), 1), u8("Выбор"), true},
            {DbfField::C(QStringLiteral("nomb"), 3), u8("Б/орг")},
            {DbfField::C(QStringLiteral("chet"), 20), u8("Бюдж.счет")},
            {DbfField::C(QStringLiteral("im"), 254), u8("Наименование")}},
           [&](DbfTable& t) {
             for (const Account& a : accounts) {
               DbfRecord r = t.blank();
               r.set(1, a.nomb);
               r.set(2, a.chet);
               r.set(3, a.im);
               t.append(r);
             }
           },
           false,
           [&](DbfTable& t) {
             t.scan([&](const DbfRecord& r) {
               // Whatever non-blank character the user typed counts as a mark, and returning false
               // stops at the first marked row.
               if (r.deleted() || r.text(0).trimmed().isEmpty()) return true;
               // The indexes follow the column list above: 1 is `nomb`, which becomes `nbank`, and
               // 2 is `chet`. Moving a column means changing them here and in the filling code.
               chosen = BudgetAccount{r.text(2).trimmed(), r.text(1).trimmed()};
               return false;
             });
           });
  return chosen;
}

// A line has the balance in its left half and the posting in its right half; the half that has no
// counterpart stays blank. The two columns for the kind of funds are shown only when some line has
// a value for them.
void showMismatches(const std::vector<TransitMismatch>& list) {
  bool kinds = false;
  for (const TransitMismatch& m : list)
    kinds = kinds || (m.balance && !m.balance->kim.isEmpty()) || (m.posting && !m.posting->kim.isEmpty());
  std::vector<ListColumn> columns{{DbfField::C(QStringLiteral("ndnk"), 12), u8("Код счета")},
                                  {DbfField::C(QStringLiteral("nrs"), 20), u8("Расчетный счет")},
                                  {DbfField::C(QStringLiteral("nomb"), 3), u8("№ банка")},
                                  {DbfField::C(QStringLiteral("kod"), 30), u8("Код дохода")},
                                  {DbfField::C(QStringLiteral("dkd"), 50), u8("Доп.классификация")},
                                  {DbfField::C(QStringLiteral("kim"), 30), u8("Тип средств")},
                                  {DbfField::N(QStringLiteral("ost0"), 16, 2), u8("Сумма из остатков по ведомости")},
                                  {DbfField::C(QStringLiteral("nrs1"), 20), u8("Расчетный счет")},
                                  {DbfField::C(QStringLiteral("nomb1"), 3), u8("№ банка")},
                                  {DbfField::C(QStringLiteral("kod1"), 30), u8("Код дохода")},
                                  {DbfField::C(QStringLiteral("dkd1"), 50), u8("Доп.классификация")},
                                  {DbfField::C(QStringLiteral("kim1"), 30), u8("Тип средств")},
                                  {DbfField::N(QStringLiteral("sumst"), 16, 2), u8("Сумма из опер.данных")},
                                  {DbfField::D(QStringLiteral("dv")), u8("Дата вып.")}};
  if (!kinds) {
    // The later column goes first. Erasing index 5 before index 11 would shift `kim1` to 10, and
    // the second erase would take `sumst` away instead.
    columns.erase(columns.begin() + 11);
    columns.erase(columns.begin() + 5);
  }
  showList(QStringLiteral("q140149"),
           u8("Обнаружение несоответствие пребразования кода счета 140149*** в 140141***.      Удалите выписку, войдите в остатки по "
              "ведомости и выполните преобразование кода счета 140149*** в 140141***"),
           columns,
           [&](DbfTable& t) {
             for (const TransitMismatch& m : list) {
               DbfRecord r = t.blank();
               // Goes through `setIf` because `kim` and `kim1` may have been dropped from the
               // columns; setting them is then skipped.
               auto set = [&](const char* f, const Value& v) { setIf(t, r, f, v); };
               if (const auto& b = m.balance) {
                 set("ndnk", b->account);
                 set("nrs", b->nrs);
                 set("nomb", b->nomb);
                 set("kod", b->kod);
                 set("dkd", b->dkd);
                 set("kim", b->kim);
                 set("ost0", b->ost);
               }
               if (const auto& p = m.posting) {
                 set("nrs1", p->nrs);
                 set("nomb1", p->nomb);
                 set("kod1", p->kod);
                 set("dkd1", p->dkd);
                 set("kim1", p->kim);
                 set("sumst", p->sumst);
                 if (p->dv.isValid()) set("dv", p->dv);
               }
               t.append(r);
             }
           },
           false);
}

}  // namespace

// Both keys must list the same parts in the same order, or nothing matches: the posting's `nd`
// stands where the balance has `account`. Amount and date are left out, so a different amount is
// reported as a difference and not as two unmatched lines.
QString TransitBalance::key() const { return joined({nrs, nomb, account, kod, dkd, kim}); }
QString TransitPosting::key() const { return joined({nrs, nomb, nd, kod, dkd, kim}); }

// A missing file, or one without `ndnk` or `ost0`, gives an empty list, and `transitCheck` then
// ends without a message. The other fields are optional and read as empty texts.
std::vector<TransitBalance> transitBalances(const QString& ved00Path) {
  std::vector<TransitBalance> out;
  if (!QFile::exists(ved00Path)) return out;
  auto t = DbfTable::open(ved00Path, OpenMode::Shared);
  auto ix = [&](const char* n) { return t->fieldIndex(QString::fromLatin1(n)); };
  const int ndnk = ix("ndnk"), nrs = ix("nrs"), nomb = ix("nomb"), ved = ix("ved"), bk = ix("bk"), dkd = ix("dkd"), kim = ix("kim"),
            ost0 = ix("ost0");
  if (ndnk < 0 || ost0 < 0) return out;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // Here the account still has its blanks, as in "1 401 49 151": 12 characters, with the code in
    // the three from the tenth. It is stored without them as 140149151, the form that the postings
    // are compared in.
    const QString account = r.text(ndnk);
    const QString kosgu = chars(account, 10, 3);
    const Decimal ost = r.number(ost0);
    if (!account.contains(QLatin1String("401 49")) || (kosgu != QLatin1String("151") && kosgu != QLatin1String("161")) ||
        account.trimmed().size() != 12 || ost.isZero())
      return true;
    // `ved` and `bk` are joined into the one code that a posting carries in `rasdd`: "182" with "2
    // 02" gives "182202".
    out.push_back({noBlanks(account), text(r, nrs), text(r, nomb), text(r, ved) + noBlanks(bk >= 0 ? r.text(bk) : QString()),
                   text(r, dkd), text(r, kim), ost});
    return true;
  });
  return out;
}

std::vector<TransitPosting> transitPostings(DbfTable& td01) {
  std::vector<TransitPosting> out;
  auto ix = [&](const char* n) { return td01.fieldIndex(QString::fromLatin1(n)); };
  const int nd = ix("nd"), nk = ix("nk"), nrs = ix("nrs"), nomb = ix("nomb"), rasdd = ix("rasdd"), dkd = ix("dkd"), kim = ix("kim"),
            sumst = ix("sumst"), dv = ix("dv");
  td01.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString d = text(r, nd);
    const Decimal sum = r.number(sumst);
    // Zero amounts are left out here as they are among the balances, so a zero posting neither
    // matches a balance nor appears in the list.
    if (!transitAccounts(d, text(r, nk)) || sum.isZero()) return true;
    out.push_back({d, text(r, nrs), text(r, nomb), text(r, rasdd), text(r, dkd), text(r, kim), sum, r.get(dv).date()});
    return true;
  });
  return out;
}

// Each posting is compared by itself with the balance of its key; postings that share a key are
// not added up first. An empty result means that both sides agree.
std::vector<TransitMismatch> transitMismatches(const std::vector<TransitBalance>& balances, const std::vector<TransitPosting>& postings) {
  QHash<QString, const TransitBalance*> byKey;
  // The first balance of a repeated key is the one compared. The map holds pointers into
  // `balances`, which is not changed while they are in use.
  for (const TransitBalance& b : balances)
    if (!byKey.contains(b.key())) byKey.insert(b.key(), &b);
  QSet<QString> posted;
  std::vector<TransitMismatch> differing, unbalanced, unposted;
  for (const TransitPosting& p : postings) {
    // Recorded for differing postings too, so that the last list holds only balances that have no
    // posting at all.
    posted.insert(p.key());
    if (const TransitBalance* b = byKey.value(p.key())) {
      // The sign of the balance is ignored: a balance of -500.00 agrees with a posting of 500.00.
      if (p.sumst != b->ost.abs()) differing.push_back({*b, p});
    } else {
      unbalanced.push_back({std::nullopt, p});
    }
  }
  for (const TransitBalance& b : balances)
    if (!posted.contains(b.key())) unposted.push_back({b, std::nullopt});
  std::vector<TransitMismatch> out = std::move(differing);
  out.insert(out.end(), unbalanced.begin(), unbalanced.end());
  out.insert(out.end(), unposted.begin(), unposted.end());
  return out;
}

// The scan stops at the first hit, and the debit or the credit account may be the one that has it.
// None means that there is no such posting, and the user is then asked to choose.
std::optional<BudgetAccount> accountOfPostings(DbfTable& td01) {
  const int nd = td01.fieldIndex(QStringLiteral("nd")), nk = td01.fieldIndex(QStringLiteral("nk")),
            chet = td01.fieldIndex(QStringLiteral("chet")), nbank = td01.fieldIndex(QStringLiteral("nbank"));
  std::optional<BudgetAccount> found;
  td01.scan([&](const DbfRecord& r) {
    if (r.deleted() || !(text(r, nd).contains(QLatin1String("20551")) || text(r, nk).contains(QLatin1String("20551")))) return true;
    found = BudgetAccount{text(r, chet), text(r, nbank)};
    return false;
  });
  return found;
}

// Deleting and adding run inside one call of `writeUnderFileLock`. Only a file in use is turned
// into `Busy`, which lets the caller ask for another attempt; other errors pass through.
Rebuilt rebuildTransit(const QString& td01Path, const std::vector<TransitBalance>& balances, const BudgetAccount& account, int year) {
  auto td = DbfTable::open(td01Path, OpenMode::Shared);
  const int nd = td->requireField(QStringLiteral("nd")), nk = td->requireField(QStringLiteral("nk"));
  try {
    writeUnderFileLock(*td, [&] {
      // Another workstation may have written since the table was opened, so the records are read
      // afresh once the lock is held.
      td->refresh();
      std::vector<DbfRecord> marked;
      td->scan([&](const DbfRecord& r) {
        // The amount is not tested, so postings with a zero sum, which the comparison skips, are
        // deleted as well. The changed copies are collected and written after the scan, so the
        // table does not change while it is being read.
        if (!r.deleted() && transitAccounts(r.text(nd).trimmed(), r.text(nk).trimmed())) {
          DbfRecord m = r;
          m.setDeleted(true);
          marked.push_back(std::move(m));
        }
        return true;
      });
      if (!marked.empty()) td->write(marked);
      std::vector<DbfRecord> added;
      for (const TransitBalance& b : balances) {
        DbfRecord r = td->blank();
        // The sign of the balance is turned, so -500.00 is posted as 500.00, and the credit
        // account is derived from the debit one: 140149151 gives 140141151. Debit and credit side
        // get the same codes. Fields that this `td01` lacks are skipped.
        auto set = [&](const char* f, const Value& v) { setIf(*td, r, f, v); };
        set("sumst", -b.ost);
        set("nd", b.account);
        set("nk", QString(b.account).replace(QStringLiteral("40149"), QStringLiteral("40141")));
        set("prd", QStringLiteral("1"));
        set("prk", QStringLiteral("1"));
        set("nrs", b.nrs);
        set("nomb", b.nomb);
        set("rasdd", b.kod);
        set("rasdd1", b.kod);
        set("dkd", b.dkd);
        set("dkd1", b.dkd);
        set("kim", b.kim);
        set("kim1", b.kim);
        set("dv", QDate(year, 1, 1));
        set("chet", account.chet);
        set("nbank", account.nbank);
        added.push_back(std::move(r));
      }
      if (!added.empty()) td->append(added);
    });
  } catch (const FileInUse&) {
    return Rebuilt::Busy;
  }
  return Rebuilt::Done;
}

// Ends early without a message when there are no balances, when nothing differs, or when the
// answer is not Yes. Until the call of `rebuildTransit` nothing has been written.
void transitCheck() {
  const std::vector<TransitBalance> balances =
      transitBalances(paths::resolve(paths::joinStored(shell::puth.get(), QStringLiteral("ispol\\ved00.dbf"))));
  if (balances.empty()) return;
  const QString td01Path = tableOf(QStringLiteral("td01"));
  std::vector<TransitMismatch> list;
  std::optional<BudgetAccount> account;
  {
    // The block closes `td01` before the list and the question, so the table is not held open
    // while the user decides. The budget account is read here for the same reason, and the rebuild
    // opens the table again.
    auto td = DbfTable::open(td01Path, OpenMode::Shared);
    list = transitMismatches(balances, transitPostings(*td));
    if (list.empty()) return;
    account = accountOfPostings(*td);
  }
  showMismatches(list);
  ui::Question q;
  q.text = u8("Сформировать заново проводки 140149*** - 140141*** из остатков по ведомости?");
  q.title = u8("Внимание!");
  q.buttons = ui::Buttons::YesNo;
  q.preselected = ui::Answer::No;
  q.icon = ui::Icon::Question;
  if (ui::interaction().ask(q) != ui::Answer::Yes) return;
  if (!account) account = chosenAccount();
  // An account found among the postings may still have an empty `chet`; without one no posting is
  // made.
  if (!account || account->chet.isEmpty()) {
    ui::interaction().message(u8("Не выбран бюджетный счет. Проводки не сформированы."), u8("Возврат"), ui::Icon::Warning);
    return;
  }
  const int year = shell::grgod.get().trimmed().toInt();
  if (rebuildTransit(td01Path, balances, *account, year) == Rebuilt::Busy) {
    ui::interaction().message(u8("Файл занят. Повторите попытку."), u8("Возврат"), ui::Icon::Warning);
    return;
  }
  ui::interaction().message(u8("Добавлены корреспонденции 140149***-140141*** по бюджетному счету ") + account->chet + QLatin1Char(' ') +
                                account->nbank + u8(" в дату \"01/01/") + QString::number(year) + QLatin1Char('"'),
                            QString());
}

}  // namespace orve::exchange
