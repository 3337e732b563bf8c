/*
 * Rewrites stored postings of `td01` in bulk. A conversion opens its tables and makes its checks
 * first, then hands a closure to `underLocks`; inside it `Postings::live` takes a snapshot of the
 * undeleted rows, which are judged in memory and then written back, or replaced by changed copies.
 * As the snapshot is taken under the file locks, the decisions and the writes rest on the same
 * data. The conversion by orders splits on `vidbud` into two routines with different
 * preconditions. The observer is stopped twice, by disabled buttons and again inside each
 * conversion.
 */
#include "books/journals/conversions.h"

#include <QFile>
#include <QPushButton>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "shell/commands.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

const QString kBusy = QStringLiteral("База данных занята для корректировки");

void say(const QString& text) { ui::interaction().wait(text); }

// A table of the database folder opened shared; nullptr (after "Нет файла ...") when missing.
std::unique_ptr<DbfTable> openOrSay(const QString& name) {
  auto t = openData(name);
  if (!t) say(QStringLiteral("Нет файла ") + name);
  return t;
}

// One posting as the conversions see it.
struct Posting {
  uint32_t recno = 0;
  // The whole record is kept beside the extracted texts, so writing it back alters just the fields
  // a conversion has set.
  DbfRecord rec;
  QString nd, nk, prd, prk, rasdd, rasdd1, dkd, dkd1, nrs, nomb;
  Decimal sumst;
};

// Column numbers of one open `td01`, looked up once. `nd`, `nk` and `sumst` are required; the
// others may be absent, and then their index is negative and `text` yields an empty string, so a
// test such as `prd` equal to "1" fails and the posting is passed over. The table is held by
// reference and must outlive this object.
struct Postings {
  DbfTable& t;
  int nd, nk, prd, prk, rasdd, rasdd1, dkd, dkd1, nrs, nomb, sumst;
  explicit Postings(DbfTable& table)
      : t(table),
        nd(t.requireField(QStringLiteral("nd"))),
        nk(t.requireField(QStringLiteral("nk"))),
        prd(t.fieldIndex(QStringLiteral("prd"))),
        prk(t.fieldIndex(QStringLiteral("prk"))),
        rasdd(t.fieldIndex(QStringLiteral("rasdd"))),
        rasdd1(t.fieldIndex(QStringLiteral("rasdd1"))),
        dkd(t.fieldIndex(QStringLiteral("dkd"))),
        dkd1(t.fieldIndex(QStringLiteral("dkd1"))),
        nrs(t.fieldIndex(QStringLiteral("nrs"))),
        nomb(t.fieldIndex(QStringLiteral("nomb"))),
        sumst(t.requireField(QStringLiteral("sumst"))) {}

  static QString text(const DbfRecord& r, int i) { return i < 0 ? QString() : r.text(i).trimmed(); }

  // The live postings, read once.
  std::vector<Posting> live() {
    // Gathered into a vector so that writes, appends and deletions start after the scan has ended,
    // not in the middle of it. The accounts lose their blanks here because the callers cut them by
    // position.
    std::vector<Posting> out;
    t.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      Posting p;
      p.recno = r.recno();
      p.rec = r;
      p.nd = noBlanks(r.text(nd));
      p.nk = noBlanks(r.text(nk));
      p.prd = text(r, prd);
      p.prk = text(r, prk);
      p.rasdd = text(r, rasdd);
      p.rasdd1 = text(r, rasdd1);
      p.dkd = text(r, dkd);
      p.dkd1 = text(r, dkd1);
      p.nrs = text(r, nrs);
      p.nomb = text(r, nomb);
      p.sumst = r.number(sumst);
      out.push_back(std::move(p));
      return true;
    });
    return out;
  }
};

// The counterparty rule of the journals: the posting's account and bank name an organisation of
// `bsporg1` that is not of the justice group ("-" in `korg1`).
class Counterparties {
 public:
  // A posting whose account and bank match no organisation is refused, just like one of the
  // justice group.
  bool takes(const Posting& p) const {
    const Organisation* o = organisationOf(orgs_, p.nrs, p.nomb);
    return o && !o->justice;
  }

 private:
  Organisations orgs_ = organisations();
};

// The pairs `nd` + `nk` of `tsp4`, and the appends of those it lacks.
class Correspondences {
 public:
  // Loads the pairs of the undeleted rows. Built inside the locked closure, so no other
  // workstation can add a pair between this reading and `add`. The "|" keeps the two accounts
  // apart in the joined key.
  explicit Correspondences(DbfTable& t) : t_(t) {
    nd_ = t.requireField(QStringLiteral("nd"));
    nk_ = t.requireField(QStringLiteral("nk"));
    prd_ = t.fieldIndex(QStringLiteral("prd"));
    prk_ = t.fieldIndex(QStringLiteral("prk"));
    t.scan([&](const DbfRecord& r) {
      if (!r.deleted()) pairs_.insert(noBlanks(r.text(nd_)) + QLatin1Char('|') + noBlanks(r.text(nk_)));
      return true;
    });
  }
  void add(const QString& nd, const QString& nk, const QString& prd, const QString& prk) {
    // The set is updated before the row is appended, so a pair met again in the same run adds no
    // second row; the `prd` and `prk` of its first occurrence are the ones stored.
    if (!pairs_.insert(nd + QLatin1Char('|') + nk).second) return;
    DbfRecord r = t_.blank();
    r.set(nd_, nd);
    r.set(nk_, nk);
    if (prd_ >= 0) r.set(prd_, prd);
    if (prk_ >= 0) r.set(prk_, prk);
    t_.append(r);
  }

 private:
  DbfTable& t_;
  int nd_, nk_, prd_, prk_;
  std::set<QString> pairs_;
};

// True means refused, with the message already shown. The check is repeated here because a
// conversion can be started through the command registry as well as by its button.
bool observerRefuses() {
  if (!shell::roles::beginsObserver(shell::grparol.get())) return false;
  say(QStringLiteral("Преобразование проводок недоступно в режиме просмотра"));
  return true;
}

// Runs `write` under the file locks of `td01` and `tsp4` in one transaction; false (after the
// message) when another workstation holds one of them or the write failed and was undone.
bool underLocks(DbfTable& td01, DbfTable& tsp4, const std::function<void()>& write) {
  // An exception from `write` must reach this block: it is what undoes the transaction. Callers
  // therefore show their success message after this returns true, not inside the closure.
  try {
    writeUnderFileLocks({&td01, &tsp4}, write);
    return true;
  } catch (const FileInUse&) {
    say(kBusy);
  } catch (const Error& e) {
    say(QStringLiteral("Преобразование не выполнено, база данных не изменена: ") + e.text());
  }
  return false;
}

// The budget element of a revenue code: positions 12 and 13.
QString element(const QString& code) { return code.mid(11, 2); }

// Overwrites `account` with `part` from the 1-based position `pos1`, keeping what follows. A
// shorter account is first filled with blanks so that the part lands in its place.
// `withAt("140110120", 7, "121")` keeps "140110" and gives "140110121".
QString withAt(QString account, int pos1, const QString& part) {
  const int at = pos1 - 1;
  if (account.size() < at) account = account.leftJustified(at, QLatin1Char(' '));
  return account.left(at) + part + account.mid(at + part.size());
}

// True when the working year is 2018 and no live row of `tsp14` has an `st` starting with "1" and
// a `document` containing "255". A null table or absent columns count as not found, so in 2018
// they give true as well; other years give false at once.
bool year2018WithoutOrder(DbfTable* tsp14) {
  if (shell::grgod.get().trimmed() != QStringLiteral("2018")) return false;
  bool found = false;
  if (tsp14) {
    const int st = tsp14->fieldIndex(QStringLiteral("st")), doc = tsp14->fieldIndex(QStringLiteral("document"));
    if (st >= 0 && doc >= 0) tsp14->scan([&](const DbfRecord& r) {
        if (!r.deleted() && r.text(st).trimmed().startsWith(QLatin1Char('1')) && r.text(doc).contains(QStringLiteral("255")))
          found = true;
        return !found;
      });
  }
  return !found;
}

// Revenue KOSGU and the group of account 205 in a chief administrator's database.
bool chiefByOrders(DbfTable& td01, DbfTable& tsp4, DbfTable* tsp14) {
  auto tsp2n = openOrSay(QStringLiteral("tsp2n.dbf"));
  if (!tsp2n) return false;
  const int kosgu = tsp2n->fieldIndex(QStringLiteral("kosgu"));
  if (kosgu < 0) {
    say(QStringLiteral("Выполните в Сервисе Корректировку структуры БД"));
    return false;
  }
  const int rasd = tsp2n->requireField(QStringLiteral("rasd")), dkd = tsp2n->fieldIndex(QStringLiteral("dkd"));
  std::map<QString, QString> kosguOf;  // code + classification: the first row's KOSGU
  tsp2n->scan([&](const DbfRecord& r) {
    const QString k = r.text(kosgu).trimmed();
    if (!r.deleted() && !k.isEmpty())
      kosguOf.emplace(r.text(rasd).trimmed() + (dkd < 0 ? QString() : r.text(dkd).trimmed()), k);
    return true;
  });
  if (kosguOf.empty()) {
    say(QStringLiteral("В классификаторе кодов доxодов не отмечены КОСГУ"));
    return false;
  }
  // The first two characters of each `st` marked "+" in `imdop`. Without `tsp14` or its columns
  // the set stays empty and no account 205 is regrouped.
  std::set<QString> groups;
  if (tsp14) {
    const int st = tsp14->fieldIndex(QStringLiteral("st")), imdop = tsp14->fieldIndex(QStringLiteral("imdop"));
    if (st >= 0 && imdop >= 0) tsp14->scan([&](const DbfRecord& r) {
        if (!r.deleted() && r.text(imdop).trimmed() == QStringLiteral("+")) groups.insert(r.text(st).trimmed().left(2));
        return true;
      });
  }
  // Asked before the locks are taken, so an unanswered question does not keep other workstations
  // out of the tables.
  if (!ui::interaction().confirm(QStringLiteral("Перед выполнением преобразований сделайте копию базы данныx"),
                                 QStringLiteral("Продолжить?"), true))
    return false;

  int replaced = 0, regrouped = 0;
  const bool ok = underLocks(td01, tsp4, [&] {
    Postings ps(td01);
    for (Posting& p : ps.live()) {
      QString nd = p.nd, nk = p.nk;
      // Puts the KOSGU of the revenue code into positions 7 to 9 of one account. Left alone are
      // sides whose kind is not "1", accounts with "5" in position 2, accounts whose positions 7
      // and 8 equal `a` or `b`, and codes without a KOSGU in the classifier.
      const auto revenue = [&](const QString& pr, QString& acc, const QString& code, const QString& cls, const char* a,
                               const char* b) {
        if (pr != QStringLiteral("1") || acc.mid(1, 1) == QStringLiteral("5")) return;
        const QString p78 = acc.mid(6, 2);
        if (p78 == QLatin1String(a) || p78 == QLatin1String(b)) return;
        auto it = kosguOf.find(code + cls);
        if (it == kosguOf.end()) return;
        acc = withAt(acc, 7, it->second.left(3));
        ++replaced;
      };
      // Both revenue replacements come before the regrouping, which reads positions 7 to 9 of the
      // opposite account and has to see the new KOSGU there.
      revenue(p.prk, nk, p.rasdd1, p.dkd1, "66", "73");
      revenue(p.prd, nd, p.rasdd, p.dkd, "56", "83");
      bool moved = false;
      // The group of account 205 (positions 5 and 6) follows positions 8 and 9 of the opposite
      // account. With "13" in `groups`, debit "120521560" against credit "140110131" becomes
      // "120531560". The last comparison leaves a pair that already agrees uncounted.
      if (nd.mid(1, 3) == QStringLiteral("205") && groups.count(nk.mid(6, 2)) && nd.mid(4, 2) != nk.mid(7, 2)) {
        nd = withAt(nd, 5, nk.mid(7, 2));
        moved = true;
      }
      // The same rule with the sides exchanged; it works on `nd` as the step above may have left
      // it.
      if (nk.mid(1, 3) == QStringLiteral("205") && groups.count(nd.mid(6, 2)) && nk.mid(4, 2) != nd.mid(7, 2)) {
        nk = withAt(nk, 5, nd.mid(7, 2));
        moved = true;
      }
      if (moved) ++regrouped;
      if (nd == p.nd && nk == p.nk) continue;
      p.rec.set(ps.nd, nd);
      p.rec.set(ps.nk, nk);
      td01.write(p.rec);
    }
  });
  if (!ok) return false;
  if (replaced) say(QStringLiteral("Произведена замена КОСГУ по доxодам в %1 записяx").arg(replaced));
  if (regrouped) say(QStringLiteral("Произведена замена аналитической группы кода счета 205 в %1 записяx").arg(regrouped));
  return true;
}

// Revenue accounts of 1 402 10 restored to the chart in a database of a body organising budget
// execution.
bool executionByOrders(DbfTable& td01, DbfTable& tsp4, DbfTable* tsp14) {
  auto pbch = openOrSay(QStringLiteral("pbch.dbf"));
  if (!pbch) return false;
  const int bch = pbch->requireField(QStringLiteral("bch")), rasdel = pbch->fieldIndex(QStringLiteral("rasdel"));
  bool stale = false;
  std::set<QString> revenueAccounts;  // positions 2 to 9 of the chart's accounts of section "1"
  pbch->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString a = noBlanks(r.text(bch));
    // One such account in the chart is enough to refuse the conversion, since the chart is the
    // yardstick by which `strays` judges the postings.
    if (a.contains(QStringLiteral("40210181"))) stale = true;
    if (rasdel >= 0 && r.text(rasdel).trimmed() == QStringLiteral("1")) revenueAccounts.insert(a.mid(1, 8));
    return true;
  });
  if (stale) {
    say(QStringLiteral("Выполните чистку плана счетов, затем обновление плана счетов, затем проверку таблиц БД "));
    return false;
  }
  if (tsp14) {
    const int st = tsp14->fieldIndex(QStringLiteral("st"));
    bool has181 = false;
    // The scan stops at the first live "181"; finding it refuses the conversion before any lock is
    // taken.
    if (st >= 0) tsp14->scan([&](const DbfRecord& r) {
        if (!r.deleted() && r.text(st).trimmed() == QStringLiteral("181")) has181 = true;
        return !has181;
      });
    if (has181) {
      say(QStringLiteral("Выполните обновление классификатора КОСГУ расxодов, затем проверку таблиц БД "));
      return false;
    }
  }
  // Compared as text, which orders four-digit years the same way as numbers.
  const bool before2019 = shell::grgod.get().trimmed() < QStringLiteral("2019");
  int found = 0;
  const bool ok = underLocks(td01, tsp4, [&] {
    Postings ps(td01);
    std::vector<Posting> all = ps.live();
    // Collects the accounts of group 40210 that the chart's section "1" lacks, from postings with
    // a non-zero sum and kind "1" on that side. Positions 2 to 9 are compared, so the kind of
    // financial support in position 1 plays no part.
    const auto strays = [&](bool credit) {
      std::set<QString> out;
      for (const Posting& p : all) {
        const QString& acc = credit ? p.nk : p.nd;
        if (p.sumst.isZero() || (credit ? p.prk : p.prd) != QStringLiteral("1")) continue;
        if (acc.mid(1, 5) == QStringLiteral("40210") && !revenueAccounts.count(acc.mid(1, 8))) out.insert(acc);
      }
      return out;
    };
    // Both sets are complete before the first rewrite. They hold accounts, not postings, so the
    // loop below also corrects a zero-sum posting, or one of another kind, that uses a stray
    // account.
    const std::set<QString> credit = strays(true), debit = strays(false);
    for (Posting& p : all) {
      QString nd = p.nd, nk = p.nk;
      bool hit = false;
      const auto put = [&hit](QString& acc, int pos, const QString& part) {
        acc = withAt(acc, pos, part);
        hit = true;
      };
      // Position 9 is zeroed before the year rule is applied, and the order matters: before 2019 a
      // stray "140210155" first becomes "140210150" and then "140210151".
      if (credit.count(nk)) put(nk, 9, QStringLiteral("0"));
      if (debit.count(nd)) put(nd, 9, QStringLiteral("0"));
      if (before2019) {
        if (nk.contains(QStringLiteral("40210150"))) put(nk, 7, QStringLiteral("151"));
        if (nd.contains(QStringLiteral("40210150"))) put(nd, 7, QStringLiteral("151"));
      }
      // Zero-sum postings are rewritten too but left out of the number shown to the user.
      if (hit && !p.sumst.isZero()) ++found;
      if (nd == p.nd && nk == p.nk) continue;
      p.rec.set(ps.nd, nd);
      p.rec.set(ps.nk, nk);
      td01.write(p.rec);
    }
  });
  if (!ok) return false;
  if (found) say(QStringLiteral("Восстановлены коды счетов по доxодам в %1 записяx").arg(found));
  return true;
}

}  // namespace

// Picks negative postings with debit 2100218 and credit 2058166 and turns them round. For example,
// "121002180" / "120581660" with -500 becomes "120581560" / "121002180" with 500. A second run
// passes over the result, as its sum is no longer negative.
bool convertUnidentified() {
  if (observerRefuses()) return false;
  auto td01 = openOrSay(QStringLiteral("td01.dbf"));
  if (!td01) return false;
  auto tsp4 = openOrSay(QStringLiteral("tsp4.dbf"));
  if (!tsp4) return false;
  const Counterparties orgs;
  const bool ok = underLocks(*td01, *tsp4, [&] {
    Postings ps(*td01);
    for (Posting& p : ps.live()) {
      if (p.sumst.sign() >= 0 || !p.nd.contains(QStringLiteral("2100218")) || !p.nk.contains(QStringLiteral("2058166")) ||
          !orgs.takes(p))
        continue;
      // `replace` changes the string it is called on, hence the temporary copy of `p.nk`. `p`
      // keeps the old accounts, so the second `set` still reads the original debit.
      p.rec.set(ps.nd, QString(p.nk).replace(QStringLiteral("66"), QStringLiteral("56")));
      p.rec.set(ps.nk, p.nd);
      p.rec.set(ps.sumst, -p.sumst);
      td01->write(p.rec);
    }
  });
  if (ok) say(QStringLiteral("Операция закончена"));
  return ok;
}

// With neither element ticked there is nothing to do, and that counts as success.
bool convertElements(bool federal, bool regional) {
  if (observerRefuses()) return false;
  if (!federal && !regional) return true;
  auto td01 = openOrSay(QStringLiteral("td01.dbf"));
  if (!td01) return false;
  auto tsp4 = openOrSay(QStringLiteral("tsp4.dbf"));
  if (!tsp4) return false;
  const Counterparties orgs;
  // Federal goes first, each element in its own transaction: if the regional pass fails, the
  // federal one stays committed although the function returns false.
  for (const bool fed : {true, false}) {
    if (fed ? !federal : !regional) continue;
    const QString el = fed ? QStringLiteral("01") : QStringLiteral("02");
    const QString whose = fed ? QStringLiteral("федеральным") : QStringLiteral("областным");
    bool none = false;
    const bool ok = underLocks(*td01, *tsp4, [&] {
      Postings ps(*td01);
      Correspondences pairs(*tsp4);
      std::vector<Posting> setA, setB, accruals;
      std::vector<Posting> all = ps.live();
      for (const Posting& p : all) {
        if (!orgs.takes(p)) continue;
        // The debit account is judged by the code in `rasdd`, the credit account by `rasdd1`. In
        // "18210102010010000110" positions 12 and 13 are "01", the federal element.
        const bool debitEl = element(p.rasdd) == el, creditEl = element(p.rasdd1) == el;
        if (debitEl && p.nd.contains(QStringLiteral("21002")) && p.nk.contains(QStringLiteral("205")))
          setA.push_back(p);
        else if (creditEl && p.nk.contains(QStringLiteral("21002")) && p.nd.contains(QStringLiteral("205")))
          setB.push_back(p);
        else if ((debitEl && p.nd.mid(1, 3) == QStringLiteral("205") && p.nk.contains(QStringLiteral("40110"))) ||
                 (creditEl && p.nk.mid(1, 3) == QStringLiteral("205") && p.nd.contains(QStringLiteral("40110"))))
          accruals.push_back(p);
      }
      // `setA` decides whether the pass converts anything. When it is empty no posting is touched,
      // whatever `setB` and `accruals` hold; `tsp4` still receives the pairs of the element's
      // postings that it lacks.
      if (setA.empty()) {
        none = true;
        for (const Posting& p : all)
          if (orgs.takes(p) && element(p.rasdd) == el) pairs.add(p.nd, p.nk, p.prd, p.prk);
        return;
      }
      std::vector<DbfRecord> copies;
      for (const Posting& p : setA) {
        DbfRecord c = p.rec;
        c.setDeleted(false);
        // The settlement account gives way to 1 401 10 with the analytic part of the opposite
        // account: debit "121002120" yields credit "140110120". The copy for `setB` does the same
        // to the debit.
        c.set(ps.nk, QStringLiteral("140110") + p.nd.mid(6, 3));
        copies.push_back(c);
      }
      for (const Posting& p : setB) {
        DbfRecord c = p.rec;
        c.setDeleted(false);
        c.set(ps.nd, QStringLiteral("140110") + p.nk.mid(6, 3));
        copies.push_back(c);
      }
      // The copies replace the receipts of `setA` and `setB`, while the accruals are deleted
      // without a successor: revenue now arises from the receipt itself, and keeping them would
      // count it twice.
      for (const DbfRecord& c : copies) td01->append(c);
      for (const auto* set : {&setA, &setB, &accruals})
        for (const Posting& p : *set) td01->setDeleted(p.recno, true);
      // Read back from the copies, so `tsp4` gets the new accounts and not those just deleted.
      for (const DbfRecord& c : copies)
        pairs.add(noBlanks(c.text(ps.nd)), noBlanks(c.text(ps.nk)), Postings::text(c, ps.prd), Postings::text(c, ps.prk));
    });
    if (!ok) return false;
    say(none ? QStringLiteral("Не обнаружено корреспонденций для преобразования по ") + whose + QStringLiteral(" средствам")
             : QStringLiteral("Операция по ") + whose + QStringLiteral(" средствам закончена"));
  }
  return true;
}

// Returns false when refused by the role, the classifier check, an absent table, the user or a
// failed write. `vidbud` "2" takes the chief administrator's route, any other value the route of
// budget execution.
bool convertByOrders() {
  if (observerRefuses()) return false;
  // Opened without a message, since outside 2018 both routes can run without this table.
  auto tsp14 = openData(QStringLiteral("tsp14.dbf"));
  if (year2018WithoutOrder(tsp14.get())) {
    say(QStringLiteral("Выполните обновление классификатора КОСГУ расxодов"));
    return false;
  }
  auto td01 = openOrSay(QStringLiteral("td01.dbf"));
  if (!td01) return false;
  auto tsp4 = openOrSay(QStringLiteral("tsp4.dbf"));
  if (!tsp4) return false;
  if (shell::vidbud.get().trimmed() == QStringLiteral("2")) return chiefByOrders(*td01, *tsp4, tsp14.get());
  return executionByOrders(*td01, *tsp4, tsp14.get());
}

void wireConversions(JournalsPage& p) {
  if (!shell::roles::beginsObserver(shell::grparol.get())) return;
  for (const char* n : {"Command26", "Command27", "Command30"})
    if (QPushButton* b = p.button(QString::fromLatin1(n))) b->setEnabled(false);
}

void registerConversions() {
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("journal.Command26"), [](const shell::CommandArgs&) { convertUnidentified(); });
  // The ticks are read at the moment of the press; without a current page the command does
  // nothing.
  c.add(QStringLiteral("journal.Command27"), [](const shell::CommandArgs&) {
    JournalsPage* p = currentPage();
    if (!p) return;
    convertElements(p->check(QStringLiteral("Check14"))->isChecked(), p->check(QStringLiteral("Check15"))->isChecked());
  });
  c.add(QStringLiteral("journal.Command30"), [](const shell::CommandArgs&) { convertByOrders(); });
}

}  // namespace orve::books::journals
