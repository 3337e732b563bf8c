// The contracts classifier update "Обновление КД" (see contracts.h).
#include "debtbook/contracts.h"

#include <QFile>
#include <algorithm>
#include <map>

#include "debtbook/frame.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "refdata/klassif.h"
#include "refdata/mprdog.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

const QString kFederal = QStringLiteral("Федеральный бюджет");
const QString kRegional = QStringLiteral("Бюджет субъекта");

// Characters 13 and 14 of a source code "02" name the federal budget.
QString budgetOf(const QString& code) { return code.mid(12, 2) == u"02" ? kFederal : kRegional; }

QString keyOf(const QString& vo, const QString& rasd, const QString& podrasd, const QString& korg, const QString& ndog,
              const QDate& ddog) {
  return vo.trimmed() + u'\x1e' + rasd.trimmed() + u'\x1e' + podrasd.trimmed() + u'\x1e' +
         refdata::contractIdentity(korg.trimmed(), ndog.trimmed(), ddog);
}
QString keyOf(const FoundContract& c) { return keyOf(c.vo, c.rasd, c.podrasd, c.korg, c.ndog, c.ddog); }

// Field positions of a table, -1 where it has no such field.
struct Fields {
  explicit Fields(const DbfTable& t, std::initializer_list<const char*> names) {
    for (const char* n : names) at[QString::fromLatin1(n)] = t.fieldIndex(QString::fromLatin1(n));
  }
  int operator[](const char* n) const { return at.at(QString::fromLatin1(n)); }
  std::map<QString, int> at;
};

QString text(const DbfRecord& r, int f) { return f >= 0 ? r.text(f) : QString(); }
QDate date(const DbfRecord& r, int f) { return f >= 0 ? r.date(f) : QDate(); }
void put(DbfRecord& r, int f, const Value& v) {
  if (f >= 0) r.set(f, v);
}

// Takes `row` into the contract of its key: the earliest date gives `dv`; the earliest posting
// (the balance row while no posting is there) gives `ndnk`, `pri` and `vidbud`.
void gather(std::map<QString, FoundContract>& out, FoundContract row) {
  auto [it, fresh] = out.try_emplace(keyOf(row), row);
  if (fresh) return;
  FoundContract& c = it->second;
  const QDate firstDv = c.dv;
  if (row.dv.isValid() && (!c.dv.isValid() || row.dv < c.dv)) c.dv = row.dv;
  const bool earlier = row.dv.isValid() && (!firstDv.isValid() || row.dv < firstDv);
  if ((row.posted && !c.posted) || (row.posted == c.posted && earlier)) {
    c.ndnk = row.ndnk;
    c.pri = row.pri;
    c.vidbud = row.vidbud;
    c.posted = row.posted;
  }
}

}  // namespace

std::vector<DbfField> debtContractFields() {
  using F = DbfField;
  return {F::C("vo", 1),       F::C("rasd", 1),      F::C("podrasd", 1), F::C("korg", 40),    F::C("ndog", 14),
          F::D("ddog"),        F::N("sumdog", 14, 2), F::C("dgash", 16),  F::C("ndnk", 14),    F::C("pri", 100),
          F::C("foo", 20),     F::D("dv"),           F::C("klient", 40), F::C("pr", 1),       F::C("procst", 30),
          F::C("valuta", 3),   F::C("srokd", 9),     F::C("srokp", 120), F::C("sroki", 30),   F::C("formo", 40),
          F::C("vidbud", 50),  F::C("dvst", 100),    F::N("id_1", 5),    F::N("yulov", 1),    F::N("okopf", 5),
          F::N("id_2", 5),     F::N("yulov2", 1),    F::N("okopf2", 5)};
}

std::vector<ContractAccount> contractAccounts(DbfTable& ustdolg) {
  std::vector<ContractAccount> out;
  const Fields f(ustdolg, {"ndnk", "vo", "rasd", "podrasd"});
  ustdolg.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString vo = text(r, f["vo"]).trimmed();
    QString ndnk = text(r, f["ndnk"]);
    ndnk.remove(u' ');
    if ((vo == u"2" || vo == u"3") && !ndnk.isEmpty())
      out.push_back({ndnk, vo, text(r, f["rasd"]).trimmed(), text(r, f["podrasd"]).trimmed()});
    return true;
  });
  return out;
}

std::vector<FoundContract> findContracts(const std::vector<ContractAccount>& accounts, DbfTable* td01, DbfTable* bsporg1,
                                         DbfTable* ved00) {
  std::multimap<QString, const ContractAccount*> byAccount;
  for (const ContractAccount& a : accounts) byAccount.emplace(a.ndnk, &a);
  std::map<QString, FoundContract> found;
  if (td01 && !byAccount.empty()) {
    const std::map<QString, QString> names = bsporg1 ? refdata::organisationNames(*bsporg1) : std::map<QString, QString>{};
    const Fields f(*td01, {"nd", "nk", "nrs", "nomb", "ndog", "ddog", "dv", "pri", "ist", "ist1"});
    // One pass: each posting matched on its debit side, then on its credit side.
    td01->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      for (const auto& [side, source] : {std::pair{"nd", "ist"}, std::pair{"nk", "ist1"}}) {
        const auto [from, to] = byAccount.equal_range(text(r, f[side]).trimmed());
        if (from == to) continue;
        const auto org = names.find(text(r, f["nrs"]).trimmed() + u'|' + text(r, f["nomb"]).trimmed());
        for (auto it = from; it != to; ++it) {
          const ContractAccount& a = *it->second;
          gather(found, {a.vo, a.rasd, a.podrasd, org != names.end() ? org->second.trimmed() : QString(),
                         text(r, f["ndog"]).trimmed(), date(r, f["ddog"]), date(r, f["dv"]), a.ndnk,
                         rtrim(text(r, f["pri"])), budgetOf(text(r, f[source])), true});
        }
      }
      return true;
    });
  }
  if (ved00) {
    const Fields f(*ved00, {"ndnk", "vo", "korg", "dv", "pri", "ndog", "ddog", "bk"});
    ved00->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      QString ndnk = text(r, f["ndnk"]);
      ndnk.remove(u' ');
      const QString vo = ndnk.mid(1, 3) == u"207" ? QStringLiteral("2") : text(r, f["vo"]).trimmed();
      const auto [from, to] = byAccount.equal_range(ndnk);
      for (auto it = from; it != to; ++it) {
        const ContractAccount& a = *it->second;
        if (a.vo != vo) continue;
        gather(found, {a.vo, a.rasd, a.podrasd, text(r, f["korg"]).trimmed(), text(r, f["ndog"]).trimmed(),
                       date(r, f["ddog"]), date(r, f["dv"]), ndnk, rtrim(text(r, f["pri"])), budgetOf(text(r, f["bk"])),
                       false});
      }
      return true;
    });
  }
  std::vector<FoundContract> out;
  out.reserve(found.size());
  for (auto& [key, c] : found) out.push_back(std::move(c));
  return out;
}

ContractsUpdate applyContracts(DbfTable& t, const std::vector<FoundContract>& found, const QString& stamp) {
  ContractsUpdate n;
  const Fields f(t, {"vo", "rasd", "podrasd", "korg", "ndog", "ddog", "dv", "ndnk", "pri", "pr", "klient", "vidbud"});
  writeUnderFileLock(t, [&] {
    // The rows as they stand under the lock: another workstation may have changed them since.
    struct Row {
      DbfRecord rec;
      bool marked = false, changed = false;
      bool found = false;  // marked "*" by an earlier update, which made or found it
    };
    std::vector<Row> rows;
    std::map<QString, std::vector<size_t>> byKey, byIdentity;
    const uint32_t count = t.recordCount();
    for (uint32_t i = 1; i <= count; ++i) {
      DbfRecord r = t.read(i);
      if (r.deleted()) continue;
      // Only credits and loans come from the postings: contracts of other kinds (those the
      // statements keep through the reference data) are never found here and stay as they are.
      const QString kind = text(r, f["vo"]).trimmed();
      if (kind != u"2" && kind != u"3") continue;
      byKey[keyOf(text(r, f["vo"]), text(r, f["rasd"]), text(r, f["podrasd"]), text(r, f["korg"]), text(r, f["ndog"]),
                  date(r, f["ddog"]))]
          .push_back(rows.size());
      byIdentity[refdata::contractIdentity(text(r, f["korg"]).trimmed(), text(r, f["ndog"]).trimmed(), date(r, f["ddog"]))]
          .push_back(rows.size());
      const bool found = text(r, f["pr"]).trimmed() == u"*";
      rows.push_back({std::move(r), false, false, found});
    }
    auto mark = [&](Row& row, const FoundContract& c) {
      put(row.rec, f["ndnk"], Value(c.ndnk));
      put(row.rec, f["pri"], Value(c.pri));
      put(row.rec, f["dv"], Value(c.dv));
      put(row.rec, f["pr"], Value(QStringLiteral("*")));
      put(row.rec, f["klient"], Value(stamp));
      row.marked = row.changed = true;
    };
    // Rows under the key of a found contract.
    std::vector<const FoundContract*> homeless;
    for (const FoundContract& c : found) {
      const auto it = byKey.find(keyOf(c));
      if (it == byKey.end()) {
        homeless.push_back(&c);
        continue;
      }
      for (size_t i : it->second) mark(rows[i], c);
      ++n.refreshed;
    }
    // A contract not under its key takes over an unmarked row of its name, number and date (its
    // account moved to another section); with none such, a contract of that name, number and
    // date already stands elsewhere and no second row is made for it.
    std::vector<const FoundContract*> fresh;
    for (const FoundContract* c : homeless) {
      const auto it = byIdentity.find(refdata::contractIdentity(c->korg, c->ndog, c->ddog));
      if (it == byIdentity.end()) {
        fresh.push_back(c);
        continue;
      }
      for (size_t i : it->second) {
        if (rows[i].marked) continue;
        put(rows[i].rec, f["vo"], Value(c->vo));
        put(rows[i].rec, f["rasd"], Value(c->rasd));
        put(rows[i].rec, f["podrasd"], Value(c->podrasd));
        mark(rows[i], *c);
        ++n.taken;
        break;
      }
    }
    // Rows an earlier update found and no posting or balance names any more go; a row typed
    // in by hand that no posting names yet stays as it was typed. The others are written back.
    std::vector<DbfRecord> out;
    for (Row& row : rows) {
      if (!row.marked && !row.found) continue;
      if (!row.marked) {
        row.rec.setDeleted(true);
        put(row.rec, f["pr"], Value(QString()));
        ++n.removed;
      }
      out.push_back(std::move(row.rec));
    }
    if (!out.empty()) t.write(out);
    for (const FoundContract* c : fresh) {
      DbfRecord r = t.blank();
      for (const auto& [name, v] : {std::pair{"vo", c->vo}, {"rasd", c->rasd}, {"podrasd", c->podrasd}, {"korg", c->korg},
                                    {"ndog", c->ndog}, {"ndnk", c->ndnk}, {"pri", c->pri}, {"vidbud", c->vidbud}})
        put(r, f[name], Value(v));
      put(r, f["ddog"], Value(c->ddog));
      put(r, f["dv"], Value(c->dv));
      put(r, f["pr"], Value(QStringLiteral("*")));
      put(r, f["klient"], Value(stamp));
      t.append(r);
      ++n.added;
    }
  });
  n.done = true;
  return n;
}

ContractsUpdate updateContracts() {
  const QString path = ispolFile(QStringLiteral("dogovor.dbf"));
  const QString settings = ispolFile(QStringLiteral("ustdolg.dbf"));
  if (!QFile::exists(path) || !QFile::exists(settings)) return {};
  std::vector<ContractAccount> accounts;
  {
    auto s = DbfTable::open(settings, OpenMode::Shared);
    accounts = contractAccounts(*s);
  }
  std::unique_ptr<DbfTable> td01 = containerTable(QStringLiteral("td01")), bsporg1 = containerTable(QStringLiteral("bsporg1"));
  std::unique_ptr<DbfTable> ved00 = openIfThere(ispolFile(QStringLiteral("ved00.dbf")));
  const std::vector<FoundContract> found = findContracts(accounts, td01.get(), bsporg1.get(), ved00.get());
  // The form's own work area of the classifier, when a browse left it open, is closed first.
  shell::WorkAreas& areas = shell::WorkAreas::session();
  const QString alias = areas.aliasOfFile(path);
  if (!alias.isEmpty()) areas.close(alias);
  try {
    auto t = DbfTable::open(path, OpenMode::Shared);
    return applyContracts(*t, found, refdata::klientStamp());
  } catch (const FileInUse&) {
    return {};  // another workstation holds it: the next opening updates
  }
}

}  // namespace orve::debtbook
