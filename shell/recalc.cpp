/*
 * Recomputes the totals rows of the tables behind the report browses and refills a ledger's
 * opening balances. A press picks its branch by the browse name, gets the table from
 * browsedTable(), runs one recalculation on it and then calls redraw(), because the browse holds
 * its own model of the rows. The recalculations share one pattern: live rows are read, totals rows
 * are recognised by marker text and kept out of the sums, and results are put back through
 * locked(). Row and Sums carry the field access and the adding up. Errors raised on the way end in
 * a message box of the press.
 */
#include "shell/recalc.h"

#include <QFileInfo>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/ui/interaction.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/expcodes.h"
#include "shell/state.h"

namespace orve::shell {

namespace {

const QString kItogo = QStringLiteral("ИТОГО");

// Field access by name, tolerant of a field the table lacks (read as empty, never written).
struct Row {
  // The table is only referenced, but the record is a copy: set() changes nothing in the file
  // until the caller passes `r` to write() or append().
  DbfTable& t;
  DbfRecord r;
  int f(const char* name) const { return t.fieldIndex(QString::fromLatin1(name)); }
  QString text(const char* name) const {
    const int i = f(name);
    return i < 0 ? QString() : r.text(i);
  }
  Decimal num(const char* name) const {
    const int i = f(name);
    return i < 0 ? Decimal() : r.number(i);
  }
  void set(const char* name, const Value& v) {
    const int i = f(name);
    if (i >= 0) r.set(i, v);
  }
};

// The rows not marked deleted, in table order.
std::vector<DbfRecord> liveRows(DbfTable& t) {
  // The result is a snapshot, so callers may write, delete or append while looping over it without
  // meeting their own changes.
  std::vector<DbfRecord> rows;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted()) rows.push_back(r);
    return true;
  });
  return rows;
}

// Padding on the left makes text order agree with number order: number(7, 5) gives four blanks and
// "7". A number wider than the field is not cut here.
QString number(int n, int width) { return QString::number(n).rightJustified(width); }

// The sums of a list of amount fields.
struct Sums {
  std::vector<const char*> names;
  // Sized from `names`, so `names` must stay declared first; v[i] belongs to names[i], and
  // Sums{amounts} starts with one zero for each name.
  std::vector<Decimal> v = std::vector<Decimal>(names.size());
  void add(const Row& r) {
    for (size_t i = 0; i < names.size(); ++i) v[i] += r.num(names[i]);
  }
  void put(Row& r) const {
    for (size_t i = 0; i < names.size(); ++i) r.set(names[i], Value(v[i]));
  }
};

// An exclusively opened table has no other users and is written directly; otherwise the whole
// callback runs inside writeUnderFileLock(). Keep all writes of one recalculation in a single
// callback, so that they share one lock.
void locked(DbfTable& t, const std::function<void()>& write) {
  if (t.mode() == OpenMode::Exclusive)
    write();
  else
    writeUnderFileLock(t, write);
}

}  // namespace

// Builds totals on two levels in one pass. Rows of 100 under code 10 and 50 under code 20 of one
// account give an account total of 150 and code totals of 100 and 50.
void recalcBalances(DbfTable& t) {
  struct Total {
    QString vo, ndnk, bk;
    Decimal sum;
  };
  std::map<QString, Total> accounts, codes;  // ordered by kind, account (and code)
  const auto rows = liveRows(t);
  for (const DbfRecord& rec : rows) {
    Row r{t, rec};
    const QString korg = r.text("korg");
    // Old totals rows are left out, otherwise a second click would count their sums again.
    if (korg.contains(kItogo) || korg.contains(QStringLiteral("ВСЕГО"))) continue;
    const QString vo = r.text("vo").trimmed(), ndnk = r.text("ndnk").trimmed(), bk = r.text("bk").trimmed();
    // The separator keeps neighbouring parts apart: without it "1" + "23" and "12" + "3" would
    // share a key. A key met for the first time starts with a zero sum.
    Total& a = accounts[vo + u'\x1f' + ndnk];
    a.vo = vo, a.ndnk = ndnk, a.sum += r.num("ost0");
    Total& c = codes[vo + u'\x1f' + ndnk + u'\x1f' + bk];
    c.vo = vo, c.ndnk = ndnk, c.bk = bk, c.sum += r.num("ost0");
  }
  locked(t, [&] {
    // A computed row updates every totals row of its kind, account (and code), or is appended.
    auto apply = [&](const Total& tot, bool perCode) {
      bool found = false;
      for (const DbfRecord& rec : rows) {
        Row r{t, rec};
        const QString korg = r.text("korg");
        // Account totals carry "ВСЕГО" and code totals "ИТОГО" in `korg`. The texts appended below
        // contain the same markers, so the next run finds those rows instead of adding more.
        if (!korg.contains(perCode ? kItogo : QStringLiteral("ВСЕГО"))) continue;
        if (r.text("vo").trimmed() != tot.vo || r.text("ndnk").trimmed() != tot.ndnk) continue;
        if (perCode && r.text("bk").trimmed() != tot.bk) continue;
        found = true;
        // The record is read again inside the lock, so the other fields go back as they are stored
        // now and not as the earlier snapshot had them.
        r.r = t.read(rec.recno());
        r.set("ost0", Value(tot.sum));
        t.write(r.r);
      }
      // The search doesn't stop at the first match, so duplicates of a totals row all receive the
      // sum; a row is appended only when there was none.
      if (found) return;
      Row n{t, t.blank()};
      n.set("vo", Value(tot.vo));
      n.set("ndnk", Value(tot.ndnk));
      n.set("ost0", Value(tot.sum));
      if (perCode) {
        n.set("bk", Value(tot.bk));
        n.set("nrs", Value(kItogo));
        n.set("korg", Value(kItogo));
      } else {
        n.set("nrs", Value(QStringLiteral("ВСЕГО по счету ")));
        n.set("korg", Value(QStringLiteral("ВСЕГО по счету")));
      }
      t.append(n.r);
    };
    // Accounts go first, so newly appended account totals stand before newly appended code totals.
    for (const auto& [k, tot] : accounts) apply(tot, false);
    for (const auto& [k, tot] : codes) apply(tot, true);
  });
}

// Recomputes the debts, drops the repaid ones, renumbers the rest and writes the totals row, all
// in one walk under the lock.
void recalcDebtBook(DbfTable& t) {
  locked(t, [&] {
    Sums sums{{"sumdog", "prix", "rasx", "zadol", "ostkr", "zadol0"}};
    uint32_t total = 0;
    int n = 0;
    // A book without turnovers (the consolidated one) is only renumbered and totalled.
    const bool turnovers = t.fieldIndex(QStringLiteral("ostkr")) >= 0;
    for (const DbfRecord& rec : liveRows(t)) {
      Row r{t, rec};
      if (r.text("nono").trimmed() == kItogo) {
        // Zero means not found yet. The first totals row is the one updated; further ones are
        // passed over and not added to the sums.
        if (!total) total = rec.recno();
        continue;
      }
      const Decimal ostkr = r.num("ostkr"), prix = r.num("prix"), rasx = r.num("rasx");
      // Opening 100 plus `prix` 50 minus `rasx` 30 gives a debt of 120. When all three are zero,
      // the stored `zadol` is kept, so a debt entered without turnovers survives.
      if (!ostkr.isZero() || !prix.isZero() || !rasx.isZero()) r.set("zadol", Value(ostkr + prix - rasx));
      // This test must follow the recomputation: 100 + 50 - 150 gives zero here and the row goes,
      // whatever `zadol` held before. It also comes before the numbering, so a removed row uses up
      // no number and adds nothing to the sums.
      if (turnovers && r.num("zadol").isZero()) {
        r.r.setDeleted(true);  // a repaid debt leaves the book
        t.write(r.r);
        continue;
      }
      r.set("nono", Value(number(++n, 5)));
      t.write(r.r);
      sums.add(r);
    }
    // An existing totals row is read afresh and keeps its other fields. With no rows left in the
    // book the row is still written, with zero sums.
    Row tot{t, total ? t.read(total) : t.blank()};
    tot.set("nono", Value(kItogo));
    sums.put(tot);
    if (total)
      t.write(tot.r);
    else
      t.append(tot.r);
  });
}

// Collects three levels of totals, writes them, and then numbers the whole table in a second walk.
void recalcLowerDebt(DbfTable& t) {
  // The creditor's name stands in either of two columns; it holds the totals marker too, so both
  // reading and appending must use this name.
  const char* korgName = t.fieldIndex(QStringLiteral("korg")) >= 0 ? "korg" : "korgp";
  const std::vector<const char*> amounts{"sumdog", "ostkr", "prix", "rasx", "zadol"};
  struct Total {
    QString rasd, podrasd, korg;
    Sums sums;
  };
  // Keyed so that they come out ordered by section (and subsection).
  std::map<QString, Total> sections, subsections;
  Total grand{QString(), QString(), QStringLiteral(" ИТОГО"), Sums{amounts}};
  const auto rows = liveRows(t);
  for (const DbfRecord& rec : rows) {
    Row r{t, rec};
    if (r.text(korgName).contains(kItogo)) continue;
    const QString rasd = r.text("rasd").trimmed(), podrasd = r.text("podrasd").trimmed();
    grand.sums.add(r);
    // A row without a section counts in the grand total alone.
    if (!rasd.isEmpty()) {
      // try_emplace leaves an existing entry as it is, so the fresh Total with zero sums is used
      // only for the first row of a section.
      auto it = sections.try_emplace(rasd, Total{rasd, QString(), QStringLiteral(" ИТОГО ПО РАЗДЕЛУ ") + rasd, Sums{amounts}}).first;
      it->second.sums.add(r);
    }
    // Subsection totals exist for section 1 only. A row of 100 in section 1, subsection 2
    // therefore adds 100 to the grand total, to "1" and to "1.2".
    if (rasd == u"1" && !podrasd.isEmpty()) {
      auto it = subsections
                    .try_emplace(rasd + u'\x1f' + podrasd,
                                 Total{rasd, podrasd, QStringLiteral(" ИТОГО ПО ПОДРАЗДЕЛУ ") + rasd + u'.' + podrasd, Sums{amounts}})
                    .first;
      it->second.sums.add(r);
    }
  }
  locked(t, [&] {
    auto apply = [&](const Total& tot) {
      bool found = false;
      for (const DbfRecord& rec : rows) {
        Row r{t, rec};
        // Both sides are trimmed because the texts built above begin with a blank. Section and
        // subsection must agree as well; the grand total matches only where both are empty.
        if (r.text(korgName).trimmed() != tot.korg.trimmed()) continue;
        if (r.text("rasd").trimmed() != tot.rasd || r.text("podrasd").trimmed() != tot.podrasd) continue;
        found = true;
        r.r = t.read(rec.recno());
        tot.sums.put(r);
        t.write(r.r);
      }
      if (found) return;
      Row n{t, t.blank()};
      n.set("rasd", Value(tot.rasd));
      n.set("podrasd", Value(tot.podrasd));
      n.set(korgName, Value(tot.korg));
      n.set("fil", Value(QStringLiteral("2")));
      n.set("edizm", Value(1));
      tot.sums.put(n);
      t.append(n.r);
    };
    // The order decides where newly appended rows land: subsections, then sections, then the grand
    // total at the end.
    for (const auto& [k, tot] : subsections) apply(tot);
    for (const auto& [k, tot] : sections) apply(tot);
    apply(grand);
    // Numbers for every row with an amount, totals included; then the debts.
    int n = 0;
    // The rows are listed anew because the earlier snapshot lacks the totals just appended and
    // holds the old sums of those updated.
    for (const DbfRecord& rec : liveRows(t)) {
      Row r{t, rec};
      bool any = false;
      for (const char* a : amounts) any = any || !r.num(a).isZero();
      if (any) r.set("nono", Value(number(++n, 5)));
      const Decimal ostkr = r.num("ostkr"), prix = r.num("prix"), rasx = r.num("rasx");
      // This applies to totals rows too: their summed `zadol` is replaced by the balance of their
      // own three sums unless all three are zero.
      if (!ostkr.isZero() || !prix.isZero() || !rasx.isZero()) r.set("zadol", Value(ostkr + prix - rasx));
      t.write(r.r);
    }
  });
}

// Sums the securities that still have an amount in `nom24` and puts the result into the existing
// totals rows; none is appended when the table has none.
void recalcSecurities(DbfTable& t) {
  locked(t, [&] {
    Sums sums{{"nom10", "nom13", "nom21", "nom22", "nom23", "nom24"}};
    std::vector<DbfRecord> totals;
    for (const DbfRecord& rec : liveRows(t)) {
      Row r{t, rec};
      const QString nom1 = r.text("nom1");
      if (nom1.contains(kItogo) || nom1.contains(QStringLiteral("Всего"))) {
        // Rows marked "Внутр" or "Всего" are remembered and filled once the walk has all the sums,
        // since they may stand before the details. Other "ИТОГО" rows are neither summed nor
        // changed.
        if (nom1.contains(QStringLiteral("Внутр")) || nom1.contains(QStringLiteral("Всего"))) totals.push_back(rec);
        continue;
      }
      // A security with zero `nom24` is marked deleted and stays out of the sums.
      if (r.num("nom24").isZero()) {
        r.r.setDeleted(true);
        t.write(r.r);
        continue;
      }
      sums.add(r);
    }
    for (const DbfRecord& rec : totals) {
      Row r{t, rec};
      sums.put(r);
      t.write(r.r);
    }
  });
}

// Splits the rows into totals, "С-ДО" rows and credits, with separate sums for rows whose `pri`
// contains a percent sign. The three lists are then written in dependency order.
void recalcCredits(DbfTable& t) {
  locked(t, [&] {
    const std::vector<const char*> amounts{"ost1", "ndkr", "nkkr", "ost2"};
    Sums plain{amounts}, percent{amounts};
    std::vector<DbfRecord> itogo, sdo, detail;
    for (const DbfRecord& rec : liveRows(t)) {
      Row r{t, rec};
      const QString nono = r.text("nono").trimmed();
      if (nono == kItogo) {
        itogo.push_back(rec);
      } else if (nono == u"С-ДО") {
        sdo.push_back(rec);
      } else if (r.num("ost2").isZero()) {
        r.r.setDeleted(true);
        t.write(r.r);
      } else {
        (r.text("pri").contains(u'%') ? percent : plain).add(r);
        detail.push_back(rec);
      }
    }
    Sums all{amounts};
    for (const DbfRecord& rec : itogo) {
      Row r{t, rec};
      (r.text("pri").contains(u'%') ? percent : plain).put(r);
      t.write(r.r);
      // `all` adds up the totals rows as just filled, so this loop must finish before the "С-ДО"
      // rows are computed.
      all.add(r);
    }
    for (const DbfRecord& rec : sdo) {
      Row r{t, rec};
      // The indexes follow the order of `amounts`: 0 is `ost1`, 1 `ndkr`, 2 `nkkr`, 3 `ost2`.
      // Reordering that list breaks these lines.
      const Decimal dk = all.v[1], kk = all.v[2];
      r.set("ost1", Value(all.v[0]));
      r.set("ost2", Value(all.v[3]));
      // Only the net turnover is shown, on the larger side: 300 against 120 gives `ndkr` 180 and
      // `nkkr` 0, and equal turnovers give zero in both.
      r.set("ndkr", Value(dk > kk ? dk - kk : Decimal()));
      r.set("nkkr", Value(kk > dk ? kk - dk : Decimal()));
      t.write(r.r);
    }
    int n = 0;
    for (DbfRecord rec : detail) {
      Row r{t, t.read(rec.recno())};
      r.set("nono", Value(number(++n, 4)));
      t.write(r.r);
    }
  });
}

int importOpeningBalances(DbfTable& q16, DbfTable& ved00, DbfTable* bsporg1) {
  // Stays empty when no `bsporg1` is passed, and then no account is left out.
  std::set<QString> closed;  // accounts whose balances are left out
  if (bsporg1)
    for (const DbfRecord& rec : liveRows(*bsporg1)) {
      Row r{*bsporg1, rec};
      if (r.text("korg1").trimmed() == u"-") closed.insert(r.text("nrs").trimmed() + u'|' + r.text("nomb").trimmed());
    }
  struct Group {
    QString vo, ndnk, bk, ved;
    Decimal sum;
  };
  std::map<QString, Group> groups;
  Decimal total;
  for (const DbfRecord& rec : liveRows(ved00)) {
    Row r{ved00, rec};
    // The key must be built as above, from the trimmed `nrs` and `nomb` joined by a bar.
    if (closed.count(r.text("nrs").trimmed() + u'|' + r.text("nomb").trimmed())) continue;
    const QString vo = r.text("vo").trimmed(), ndnk = r.text("ndnk").trimmed(), bk = r.text("bk").trimmed(),
                  ved = r.text("ved").trimmed();
    Group& g = groups[vo + u'\x1f' + ndnk + u'\x1f' + bk + u'\x1f' + ved];
    g.vo = vo, g.ndnk = ndnk, g.bk = bk, g.ved = ved;
    g.sum += r.num("ost0");
    total += r.num("ost0");
  }
  // The balancing row carries the negated total, so `ost0` sums to zero over the new rows: 100 and
  // 50 are offset by -150. Its key sorts after keys that begin with a digit or a Latin letter. It
  // is added even when `ved00` has no rows, so the returned count is at least 1.
  groups[QStringLiteral("\x7f")] = Group{QStringLiteral("3"), QStringLiteral("1 401 30 000"), QString(), QString(), -total};
  locked(q16, [&] {
    // The old rows are marked deleted before anything is appended; the other way round the new
    // rows would be marked as well. The groups are complete by now, so a failure while reading
    // `ved00` leaves this table untouched.
    q16.scan([&](const DbfRecord& r) {
      if (!r.deleted()) q16.setDeleted(r.recno(), true);
      return true;
    });
    for (const auto& [k, g] : groups) {
      Row n{q16, q16.blank()};
      n.set("vo", Value(g.vo));
      n.set("ndnk", Value(g.ndnk));
      n.set("bk", Value(g.bk));
      n.set("ved", Value(g.ved));
      n.set("ost0", Value(g.sum));
      n.set("ost1", Value(g.sum));
      q16.append(n.r);
    }
  });
  return static_cast<int>(groups.size());
}

// ---- The presses ----

namespace {

// The table a branch acts on: the open browse's, or for the debt books the one `imsel` names
// when the browse shows another.
DbfTable* browsedTable(const QString& alias, std::unique_ptr<DbfTable>& own) {
  // The browse named by `mgrbrw` comes first and the current one is the fallback. A table returned
  // from a browse belongs to that browse, and `own` stays empty.
  Browse* b = browseNamed(mgrbrw.get());
  if (!b) b = currentBrowse();
  const QString name = alias.trimmed();
  if (b && (name.isEmpty() || b->tableName().compare(name, Qt::CaseInsensitive) == 0)) return &b->table();
  if (name.isEmpty()) return nullptr;
  const QString path = paths::resolveIn(dfoxus.get(), name + QStringLiteral(".dbf"));
  if (!QFileInfo::exists(path)) return nullptr;
  // Here the caller owns the table: the returned pointer is valid only as long as `own` lives.
  own = DbfTable::open(path, OpenMode::Shared);
  return own.get();
}

// The browse shows the recomputed table: rows the branch deleted leave it, and it goes to its
// first row (the credit statement to its first cell).
void redraw(bool firstCell) {
  Browse* b = browseNamed(mgrbrw.get());
  if (!b) b = currentBrowse();
  if (!b) return;
  // The reload comes before the move, because the row count tested below must be that of the
  // recomputed table.
  b->model().reload();
  if (firstCell && b->model().rowCount() > 0)
    b->window()->setCurrent(0, 0);
  else
    b->goTop();
}

std::unique_ptr<DbfTable> openInDatabase(const QString& stored) {
  // The two parts are joined as they are, so `puth` has to end with its own separator.
  const QString p = paths::resolve(puth.get() + stored);
  if (!QFileInfo::exists(p)) return nullptr;
  return DbfTable::open(p, OpenMode::Shared);
}

}  // namespace

std::unique_ptr<DbfTable> openCounterparties() {
  try {
    auto container = engine::Container::open(paths::resolve(basebdg.get()), OpenMode::Shared);
    if (container->hasTable(QStringLiteral("bsporg1")))
      return DbfTable::open(container->tablePath(QStringLiteral("bsporg1")));
  } catch (const FileInUse&) {
    // This handler must stay ahead of the general one: a container in use is reported to the
    // caller instead of being replaced by the table in the folder. Other errors, like a container
    // without `bsporg1`, lead to that table.
    throw;
  } catch (const Error&) {
  }
  return openInDatabase(QStringLiteral("bsporg1.dbf"));
}

void bcrachbutton() {
  const QString name = mgrbrw.get();
  try {
    // Holds a table opened just for this press, so it must live until the recalculation is done.
    std::unique_ptr<DbfTable> own;
    DbfTable* t = nullptr;
    if (name == u"kgf2") {
      // A null table skips both the recalculation and the redraw, but the tool bar is still
      // refreshed.
      if ((t = browsedTable(QString(), own))) recalcBalances(*t);
    } else if (name == u"dolgp") {
      if ((t = browsedTable(imsel.get(), own))) recalcDebtBook(*t);
    } else if (name == u"dolg1") {
      if ((t = browsedTable(imsel.get(), own))) recalcLowerDebt(*t);
    } else if (name == u"kuifd") {
      if ((t = browsedTable(QString(), own))) recalcCredits(*t);
    } else if (name == u"veddkd1" || name == u"veddkd2") {
      expcodes::press(name == u"veddkd1" ? expcodes::Journal::byRevenue : expcodes::Journal::byTarget);
      // The expense code journal changes nothing in the browse, so redraw and refresh are skipped.
      return;
    } else if (name == u"zaima" || rbasa.get().trimmed().compare(QLatin1String("zaim"), Qt::CaseInsensitive) == 0) {
      if ((t = browsedTable(QString(), own))) recalcSecurities(*t);
    } else {
      return;
    }
    if (t) redraw(name == u"kuifd");
    if (bcbrwtoolbar* bar = brotlbBar()) bar->buttonrefresh();
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Warning);
  }
}

void bcimpbutton() {
  const QString name = mgrbrw.get();
  if (name == u"kgf2") {
    // The import form belongs to the import framework: the registry's "for_impv", which says
    // it is not connected where the build lacks it.
    Commands::instance().run(QStringLiteral("for_impv"), {Value(QStringLiteral("path_vip")), Value(QStringLiteral("q_vip"))});
    return;
  }
  if (name != u"kg") return;
  if (!ui::interaction().confirm(QStringLiteral("Перенести остатки на начало года из остатков по ведомости?"), QString(), false))
    return;
  try {
    std::unique_ptr<DbfTable> own;
    DbfTable* q16 = browsedTable(QStringLiteral("q16"), own);
    std::unique_ptr<DbfTable> ved00 = openInDatabase(QStringLiteral("ispol\\ved00.dbf"));
    // Without either table the press ends silently and nothing is changed; a missing `bsporg1` is
    // no obstacle.
    if (!q16 || !ved00) return;
    std::unique_ptr<DbfTable> bsporg1 = openCounterparties();
    importOpeningBalances(*q16, *ved00, bsporg1.get());
    redraw(false);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Warning);
  }
}

void registerRecalc() {
  bcbrwtoolbar::setDefaultPress(QStringLiteral("bcrachbutton1"), bcrachbutton);
  bcbrwtoolbar::setDefaultPress(QStringLiteral("bcimpbutton1"), bcimpbutton);
}

}  // namespace orve::shell
