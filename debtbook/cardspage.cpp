// The page "Карточки": the choices and their work tables, the card settings, the dispatch of
// "Расчет карточки", and the wiring of the page's controls (see cardspage.h).
#include "debtbook/cardspage.h"

#include <QEvent>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <set>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/kartot.h"
#include "debtbook/kuifd.h"
#include "debtbook/kuifd083.h"
#include "debtbook/ustdolg.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/query/query.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/layouts.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// One format serves both directions: the period fields are parsed with it, and contract dates are
// shown and stored in rddog with it.
const QString kDate = QStringLiteral("dd/MM/yyyy");

struct Kind {
  const char* rasdkr;
  const char* zagv2;
};
// The position is the option's number less one, so the order must follow the option group: option
// 4 takes the entry at index 3, with code "4".
const Kind kCardKinds[] = {
    {"1", "Карточка учета источников финансирования. "},
    {"2", "Карточка учета выданных ссуд. "},
    {"3", "Карточка учета начисленных и уплаченных процентов. "},
    {"4", "Карточка учета выданных ссуд (кредитов). Ф.0504057. "},
    {"5", "Карточка учета государственного долга по полученным кредитам и предоставленным гарантиям. Ф.0504058. "},
    {"6", "Инвентаризационная опись задолженности по бюджетным ссудам (кредитам). Ф.0504083 "},
};

// prpr tells whether a contract is chosen; at 0 raschetKartochki leaves the contract out of the
// title.
void clearContract() {
  rndog = QString();
  rddog = QString();
  prpr = 0;
}
// The two codes are reset to a blank, not to an empty string, so readers have to trim them before
// testing.
void clearDocumentKind() {
  rr1 = QStringLiteral(" ");
  rr2 = QStringLiteral(" ");
  zag0 = QString();
}

// Rewrites the mark `pr` of a work table: "*" on record `chosen` (0: none).
void markRow(const QString& file, uint32_t chosen) {
  const QString path = stationFile(file);
  if (!QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  // A table without the field `pr` is left untouched.
  const int pr = t->fieldIndex(QStringLiteral("pr"));
  if (pr < 0) return;
  // Records are numbered from 1, so a `chosen` of 0 matches none of them and the loop clears all
  // marks.
  for (uint32_t i = 1; i <= t->recordCount(); ++i) {
    DbfRecord r = t->read(i);
    const QString want = i == chosen ? QStringLiteral("*") : QStringLiteral(" ");
    // Records that already hold the right mark are not written again, so moving the mark usually
    // costs two writes.
    if (r.text(pr) == want) continue;
    r.set(pr, Value(want));
    t->write(r);
  }
}

// Builds a work table of the station anew. The table object is closed on return, so the next step
// can open the file by its name.
void writeTable(const QString& file, const std::vector<DbfField>& fields, const std::function<void(DbfTable&)>& fill) {
  const QString path = stationFile(file);
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // A work area that still has the old file open is closed first, or the file could not be
  // replaced under it.
  if (const QString alias = areas.aliasOfFile(path); !alias.isEmpty()) areas.close(alias);
  QFile::remove(path);
  auto t = DbfTable::create(path, fields);
  fill(*t);
}

// The creditors' contracts of the kind's accounts from the tables the shared state names.
std::vector<CreditorContract> creditorContractsOfPage(const QDate& from, const QDate& to) {
  // A path left empty in `src` means that the table is not there; creditorContracts then builds
  // its query without it.
  CreditorSources src;
  src.accounts = stationFile(QStringLiteral("q15.dbf"));
  // Declared outside the `if`, so the container stays open until the query over its tables is
  // done.
  std::unique_ptr<engine::Container> container;
  const QString stored = shell::basebdg.get().trimmed();
  if (!stored.isEmpty() && QFile::exists(paths::resolve(stored))) {
    container = engine::Container::open(paths::resolve(stored), OpenMode::Shared);
    if (container->hasTable(QStringLiteral("td01"))) src.td01 = container->tablePath(QStringLiteral("td01"));
    if (container->hasTable(QStringLiteral("bsporg1"))) src.bsporg1 = container->tablePath(QStringLiteral("bsporg1"));
  }
  if (const QString ved00 = ispolFile(QStringLiteral("ved00.dbf")); QFile::exists(ved00)) src.ved00 = ved00;
  std::unique_ptr<ui::Progress> progress = ui::interaction().progress(zag0.get().trimmed(), QStringLiteral("Кредиторы"), 0, true);
  int steps = 0;
  std::vector<CreditorContract> out;
  try {
    // The callback gives false once the user cancels, which tells the query to stop.
    out = creditorContracts(src, from, to, [&] { return progress->step(++steps) && !progress->cancelled(); });
  } catch (...) {
    // The progress window is finished on this path too, before the error travels on to the caller.
    progress->finish();
    throw;
  }
  progress->finish();
  return out;
}

// A null `rasd` selects all kinds, while any other value selects the rows whose trimmed `rasd`
// equals it. A missing q05 gives an empty list.
std::vector<DocumentKind> documentKinds(const QString& rasd) {
  std::vector<DocumentKind> out;
  auto t = openIfThere(stationFile(QStringLiteral("q05.dbf")));
  if (!t) return out;
  const int pim = t->fieldIndex(QStringLiteral("pim")), r = t->fieldIndex(QStringLiteral("rasd"));
  t->scan([&](const DbfRecord& rec) {
    // pim loses only its trailing blanks, because chooseDocumentKind reads a code and a title from
    // fixed places at its start.
    if (!rec.deleted() && (rasd.isNull() || rec.text(r).trimmed() == rasd)) out.push_back({rtrim(rec.text(pim)), rec.text(r).trimmed()});
    return true;
  });
  return out;
}

}  // namespace

std::vector<CreditorContract> creditorContracts(const CreditorSources& src, const QDate& from, const QDate& to,
                                                const std::function<bool()>& tick) {
  // The accounts of q15 select rows from up to two sources, the postings of the period and the
  // opening balances. Their contracts are merged, and the creditor's name is then looked up by
  // account number and bank. q15 itself must exist; the other tables are optional.
  std::vector<CreditorContract> out;
  query::Database db;
  db.attachTable(QStringLiteral("q15"), src.accounts);
  QStringList parts;
  // Refers to `a`, the list of distinct accounts without blanks that the final statement defines
  // in its WITH clause, so the parts below make sense only inside that statement.
  const QString accounts = QStringLiteral("(SELECT acc FROM a)");
  if (!src.td01.isEmpty()) {
    db.attachTable(QStringLiteral("td01"), src.td01);
    // Both ends of the period are included, and a posting counts when either of its two accounts
    // is in the list.
    parts << QStringLiteral("SELECT nrs, nomb, ndog, ddog FROM td01 WHERE dv BETWEEN :d1 AND :d2 AND (trim(nd) IN ") + accounts +
                 QStringLiteral(" OR trim(nk) IN ") + accounts + u')';
  }
  if (!src.bsporg1.isEmpty()) db.attachTable(QStringLiteral("bsporg1"), src.bsporg1);
  if (!src.ved00.isEmpty()) {
    db.attachTable(QStringLiteral("ved00"), src.ved00);
    // Balances carry no date condition. Blanks are removed inside the account as well, so "1 301
    // 10 000" meets "130110000".
    parts << QStringLiteral("SELECT nrs, nomb, coalesce(ndog, ''), coalesce(ddog, '') FROM ved00 WHERE replace(ndnk, ' ', '') IN ") +
                 accounts;
  }
  // With neither postings nor balances there is nothing to select from, and the joined statement
  // would not be valid SQL.
  if (parts.isEmpty()) return out;
  const bool orgs = !src.bsporg1.isEmpty();
  // UNION and DISTINCT drop repeated contracts. The LEFT JOIN keeps a contract whose organisation
  // is not in bsporg1, with a null name; without that table the name is an empty text for every
  // row.
  const QString sql = QStringLiteral("WITH a AS MATERIALIZED (SELECT DISTINCT replace(ndnk, ' ', '') AS acc FROM q15 WHERE trim(ndnk) <> ''), "
                                     "u(nrs, nomb, ndog, ddog) AS (") +
                      parts.join(QStringLiteral(" UNION ")) + QStringLiteral(") SELECT DISTINCT ") +
                      (orgs ? QStringLiteral("o.korg AS korg") : QStringLiteral("'' AS korg")) +
                      QStringLiteral(", u.ndog AS ndog, u.ddog AS ddog FROM u") +
                      (orgs ? QStringLiteral(" LEFT JOIN bsporg1 o ON o.nrs = u.nrs AND o.nomb = u.nomb") : QString());
  if (tick) db.setProgress(tick);
  const query::Cursor c = db.select(sql, query::Params().set(QStringLiteral("d1"), Value(from)).set(QStringLiteral("d2"), Value(to)));
  // Nulls from the join or the tables become empty strings and an invalid date, so callers test
  // isEmpty() and isValid() only.
  for (const auto& row : c.rows)
    out.push_back({row[0].isNull() ? QString() : row[0].text().trimmed(), row[1].isNull() ? QString() : row[1].text().trimmed(),
                   row[2].isNull() ? QDate() : query::toDate(row[2])});
  return out;
}

// ---------------------------------------------------------------- the choices

std::vector<DocumentKind> allDocumentKinds() { return documentKinds(QString()); }

std::vector<DocumentKind> chooseCardKind(int option) {
  // An option outside 1 to 6 returns before any of the shared choices is changed.
  if (option < 1 || option > 6) return {};
  const Kind& k = kCardKinds[option - 1];
  rasdkr = QString::fromLatin1(k.rasdkr);
  zagv2 = QString::fromUtf8(k.zagv2);
  // The document kind, creditor and contract depend on the card kind, so all three are dropped
  // along with the mark in q05.
  clearDocumentKind();
  rskorg = QString();
  clearContract();
  markRow(QStringLiteral("q05.dbf"), 0);
  return documentKinds(rasdkr.get());
}

// Stores the choice and rebuilds the work tables that depend on it, returning the sorted creditor
// names for the list. The order of steps matters: q15 must be written before the contracts are
// searched, since the search takes its accounts from that file, and q08 must be there before
// chooseCreditor can run.
QStringList chooseDocumentKind(const DocumentKind& kind) {
  rskorg = QString();
  rndog = QString();
  rddog = QString();
  // The mark on the kind's row of q05.
  uint32_t chosen = 0;
  // The table lives only inside this `if`, so it is closed again before markRow opens the same
  // file for writing.
  if (auto t = openIfThere(stationFile(QStringLiteral("q05.dbf")))) {
    const int pim = t->fieldIndex(QStringLiteral("pim")), rasd = t->fieldIndex(QStringLiteral("rasd"));
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && rtrim(r.text(pim)) == kind.pim && r.text(rasd).trimmed() == kind.rasd) chosen = r.recno();
      // Stops at the first matching row; when none matches, `chosen` stays 0 and markRow just
      // clears the old mark.
      return chosen == 0;
    });
  }
  markRow(QStringLiteral("q05.dbf"), chosen);
  rr1 = kind.rasd;
  // The first character of pim is the code and the title starts at the third: "1 Loans" gives rr2
  // "1" and zag0 "Loans".
  rr2 = kind.pim.left(1);
  zag0 = kind.pim.mid(2);
  // The kind's accounts.
  std::vector<DbfRecord> accounts;
  // Without the settings table the account list stays empty; q15 is still created, only without
  // rows.
  std::unique_ptr<DbfTable> ustdolg = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")));
  if (ustdolg) {
    const int vo = ustdolg->fieldIndex(QStringLiteral("vo")), rasd = ustdolg->fieldIndex(QStringLiteral("rasd")),
              podrasd = ustdolg->fieldIndex(QStringLiteral("podrasd"));
    ustdolg->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.text(vo).trimmed() == u"1" && r.text(rasd).trimmed() == rr1.get().trimmed() &&
          r.text(podrasd).trimmed() == rr2.get().trimmed())
        accounts.push_back(r);
      return true;
    });
  }
  writeTable(QStringLiteral("q15.dbf"), ustdolgFields(), [&](DbfTable& t) {
    for (const DbfRecord& r : accounts) {
      DbfRecord c = t.blank();
      // Copied by field name, so the order of fields in ustdolg does not matter.
      for (const DbfField& f : ustdolgFields()) c.set(f.name, r.get(f.name));
      t.append(c);
    }
  });
  // Closed only now, because the collected records are still read through their table while q15 is
  // filled.
  ustdolg.reset();
  // The contracts of the period and of the balances, and their creditors.
  const std::vector<CreditorContract> found = creditorContractsOfPage(dat1kr.get(), dat2kr.get());
  // The set removes repeated names; the sort below then puts them in compareText order, which the
  // set does not give. Contracts without a creditor name stay out of this list but are still
  // written to q08.
  std::set<QString> creditors;
  for (const CreditorContract& x : found)
    if (!x.korg.isEmpty()) creditors.insert(x.korg);
  QStringList names(creditors.begin(), creditors.end());
  std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
  writeTable(QStringLiteral("q08.dbf"), {DbfField::C("korg", 100), DbfField::C("ndog", 14), DbfField::D("ddog")}, [&](DbfTable& t) {
    for (const CreditorContract& x : found) {
      DbfRecord r = t.blank();
      r.set(QStringLiteral("korg"), Value(x.korg.left(100)));
      r.set(QStringLiteral("ndog"), Value(x.ndog.left(14)));
      // A contract without a valid date leaves the field blank.
      if (x.ddog.isValid()) r.set(QStringLiteral("ddog"), Value(x.ddog));
      t.append(r);
    }
  });
  writeTable(QStringLiteral("q01.dbf"), {DbfField::C("korg", 100), DbfField::C("pr", 1)}, [&](DbfTable& t) {
    for (const QString& n : names) {
      DbfRecord r = t.blank();
      r.set(QStringLiteral("korg"), Value(n));
      t.append(r);
    }
  });
  // Created without rows, so contracts of the creditor chosen before cannot be picked any more.
  writeTable(QStringLiteral("q02.dbf"), {DbfField::C("ndog", 14), DbfField::D("ddog"), DbfField::C("pr", 1)}, [](DbfTable&) {});
  prpr = 0;
  return names;
}

// Narrows q08 to one creditor and writes the contracts to q02 in the order in which they are
// returned. chooseContract relies on that order when it turns a list row into a record number.
std::vector<Contract> chooseCreditor(const QString& korg) {
  rndog = QString();
  rddog = QString();
  uint32_t chosen = 0;
  if (auto t = openIfThere(stationFile(QStringLiteral("q01.dbf")))) {
    const int f = t->fieldIndex(QStringLiteral("korg"));
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.text(f).trimmed() == korg.trimmed()) chosen = r.recno();
      return chosen == 0;
    });
  }
  markRow(QStringLiteral("q01.dbf"), chosen);
  // Stored trimmed, since the scan of q08 below compares trimmed names with it.
  rskorg = korg.trimmed();
  std::vector<Contract> out;
  std::set<std::pair<QString, int>> seen;
  if (auto t = openIfThere(stationFile(QStringLiteral("q08.dbf")))) {
    const int f = t->fieldIndex(QStringLiteral("korg")), n = t->fieldIndex(QStringLiteral("ndog")), d = t->fieldIndex(QStringLiteral("ddog"));
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || r.text(f).trimmed() != rskorg.get()) return true;
      const Contract c{r.text(n).trimmed(), r.date(d)};
      // Number and date together identify a contract, with 0 standing for no date. Two rows "15"
      // of the same date and a third "15" of another date give two contracts.
      if (seen.insert({c.ndog, c.ddog.isValid() ? int(c.ddog.toJulianDay()) : 0}).second) out.push_back(c);
      return true;
    });
  }
  // Sorted by number, then by date; undated contracts come before dated ones of the same number.
  std::stable_sort(out.begin(), out.end(), [](const Contract& a, const Contract& b) {
    if (const int c = compareText(a.ndog, b.ndog)) return c < 0;
    return (a.ddog.isValid() ? a.ddog.toJulianDay() : 0) < (b.ddog.isValid() ? b.ddog.toJulianDay() : 0);
  });
  writeTable(QStringLiteral("q02.dbf"), {DbfField::C("ndog", 14), DbfField::D("ddog"), DbfField::C("pr", 1)}, [&](DbfTable& t) {
    for (const Contract& c : out) {
      DbfRecord r = t.blank();
      r.set(QStringLiteral("ndog"), Value(c.ndog));
      if (c.ddog.isValid()) r.set(QStringLiteral("ddog"), Value(c.ddog));
      t.append(r);
    }
  });
  prpr = 0;
  return out;
}

// Drops the old contract before looking at the new one, so a row out of range or a missing q02
// leaves no contract chosen. prpr is not touched on that path.
void chooseContract(int row) {
  rndog = QString();
  rddog = QString();
  markRow(QStringLiteral("q02.dbf"), 0);
  auto t = openIfThere(stationFile(QStringLiteral("q02.dbf")));
  if (!t || row < 0 || uint32_t(row) >= t->recordCount()) return;
  // List rows count from 0 and records from 1: row 2 is record 3.
  const DbfRecord r = t->read(uint32_t(row) + 1);
  const QString ndog = r.get(QStringLiteral("ndog")).text().trimmed();
  const QDate d = r.get(QStringLiteral("ddog")).date();
  // Released before markRow opens q02 again to write the mark.
  t.reset();
  markRow(QStringLiteral("q02.dbf"), uint32_t(row) + 1);
  rndog = ndog;
  rddog = d.isValid() ? d.toString(kDate) : QString();
  // Set last, when number and date are both in place, because the title is built from them as soon
  // as prpr is 1.
  prpr = 1;
}

// Creditor and contract were chosen within the document kind, so their variables are cleared with
// it.
void cancelDocumentKind() {
  markRow(QStringLiteral("q05.dbf"), 0);
  clearDocumentKind();
  rskorg = QString();
  clearContract();
}

void cancelCreditor() {
  markRow(QStringLiteral("q01.dbf"), 0);
  rskorg = QString();
}

void cancelContract() {
  markRow(QStringLiteral("q02.dbf"), 0);
  clearContract();
}

// ---------------------------------------------------------------- the card

QString cardProgram(const QString& cardKind, const QString& docKind, const QString& vidbud) {
  const QString k = cardKind.trimmed(), d = docKind.trimmed();
  // The tests run in order and the last line takes the rest. Card kind "5" ignores the document
  // kind, while "4" depends on it: "4" with "1" gives kuifd057, "4" with "2" gives kuifd0572, and
  // "4" with "3" falls through to kuifd.
  if (k == u"3" && vidbud.trimmed() == u"2") return QStringLiteral("kuifd1");
  if ((k == u"4" && d == u"1") || k == u"5") return QStringLiteral("kuifd057");
  if (k == u"4" && d == u"2") return QStringLiteral("kuifd0572");
  if (k == u"6") return QStringLiteral("kuifd083");
  return QStringLiteral("kuifd");
}

// Checks the choices one after another, each failed check warning and returning, and only then
// sets the titles and runs one card program. The programs take no arguments and get their input
// from the shared variables.
void raschetKartochki() {
  // 1. A card kind.
  if (rasdkr.get().trimmed().isEmpty()) {
    warn(QStringLiteral("Не установлен вид карточки!"));
    return;
  }
  // 2. The period's end is the report date of the card.
  shell::blokirovka = 1;
  kdr = dat2kr.get();
  // 3. The settings.
  bool configured = false;
  if (auto t = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")))) {
    const int vo = t->fieldIndex(QStringLiteral("vo")), rasd = t->fieldIndex(QStringLiteral("rasd"));
    t->scan([&](const DbfRecord& r) {
      // Overwritten for each record, so the scan has to stop at the first match or a later row
      // would undo it.
      configured = !r.deleted() && r.text(vo).trimmed() == u"1" && !r.text(rasd).trimmed().isEmpty();
      return !configured;
    });
  }
  if (!configured) {
    warn(QStringLiteral("Выполните настройку параметров для расчета долговой книги"));
    return;
  }
  // 4. A document kind, but for the inventory.
  const QString kind = rasdkr.get().trimmed();
  // Card kind "6" runs without a document kind.
  if (rr1.get().trimmed().isEmpty() && kind != u"6") {
    warn(QStringLiteral("Не выбран вид документа"));
    return;
  }
  // 5. The titles, then the program.
  cardZag1 = rskorg.get().trimmed();
  // With prpr 1 and number 15 this gives ". Договор № 15 от " followed by the text of rddog.
  cardZag2 = prpr.get() == 1 ? QStringLiteral(". Договор № ") + rndog.get().trimmed() + QStringLiteral(" от ") + rddog.get().trimmed()
                             : QString();
  const QString program = cardProgram(kind, rr2.get(), shell::vidbud.get());
  // The programs read the card kind of the chosen document kind; the kind of the option decides
  // which one runs.
  ui::setLastKey(0);
  // The names are the five that cardProgram can return, each listed once, so one program runs per
  // click. A name added there needs an entry here, or the click would do nothing.
  static const std::pair<const char*, void (*)()> kPrograms[] = {
      {"kuifd1", kuifd1}, {"kuifd057", kuifd057}, {"kuifd0572", kuifd0572}, {"kuifd083", kuifd083}, {"kuifd", kuifd}};
  // The last key was zeroed just above, so an Esc found after the run does not come from before
  // it.
  try {
    for (const auto& [name, run] : kPrograms)
      if (program == QLatin1String(name)) run();
  } catch (const Error& e) {
    warnError(e);
  }
  // 6. An Esc.
  if (ui::lastKey() == ui::key::Esc) ui::interaction().wait(QStringLiteral("Расчет прерван клавишей Esc."));
  shell::blokirovka = 1;
}

// ---------------------------------------------------------------- the settings

const std::vector<DefaultKind>& defaultKinds() {
  // Only card kinds "4" to "6" are listed, which fits the test in addFirstRows for a card kind
  // above "3".
  static const std::vector<DefaultKind> kinds = {
      {"4", "1", "Бюджетные ссуды (кредиты)"},
      {"4", "2", "Проценты (штрафы, пени) за пользование ссудой (кредитом)"},
      {"5", "1", "Государственный долг"},
      {"5", "2", "Расходы по обслуживанию государственного долга"},
      {"6", "1", "Задолженность по основному долгу"},
      {"6", "2", "Задолженность по процентам"},
      {"6", "3", "Задолженность по штрафам"},
      {"6", "4", "Задолженность по пеням"},
  };
  return kinds;
}

// Returns a reference to a hook that can be assigned. It is empty until then, and
// browseCardSettings calls it with the opened browse only when it is set.
std::function<void(ui::BrowseWindow&)>& cardSettingsOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

namespace {

// A record without a table or a table without the field gives an empty text, so the callers work
// with older layouts as well.
QString fieldText(const DbfRecord& r, const char* name) {
  const int f = r.table() ? r.table()->fieldIndex(QString::fromLatin1(name)) : -1;
  return f >= 0 ? r.text(f) : QString();
}

// The edit mode's first rows: one blank row of kind "1" in an empty table, and the default
// document kinds when no kind "1" row has a card kind above 3. One transaction.
void addFirstRows(DbfTable& t) {
  std::vector<DbfRecord> added;
  bool above3 = false;
  t.scan([&](const DbfRecord& r) {
    // The value is replaced on each record, and stopping at the first hit is what preserves it.
    above3 = !r.deleted() && fieldText(r, "vo").trimmed() == u"1" && compareText(fieldText(r, "rasd").trimmed(), QStringLiteral("3")) > 0;
    return !above3;
  });
  // Counts records marked deleted too, so a table holding only those gets no blank row. A table
  // with no records at all gets nine rows: the blank one and the eight defaults.
  if (t.recordCount() == 0) {
    DbfRecord r = t.blank();
    r.set(QStringLiteral("vo"), Value(QStringLiteral("1")));
    added.push_back(std::move(r));
  }
  if (!above3)
    for (const DefaultKind& k : defaultKinds()) {
      DbfRecord r = t.blank();
      r.set(QStringLiteral("vo"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(k.rasd)));
      r.set(QStringLiteral("podrasd"), Value(QString::fromLatin1(k.podrasd)));
      r.set(QStringLiteral("im"), Value(QString::fromUtf8(k.im)));
      added.push_back(std::move(r));
    }
  // Appended together, so either all of the first rows appear or none.
  if (!added.empty()) inTransaction([&] { t.append(added); });
}

// The rows left without kind, account and card kind are marked deleted, in one transaction.
void deleteEmptyRows(DbfTable& t) {
  // A row is dropped only when vo, ndnk and rasd are all blank. The blank row of addFirstRows has
  // vo "1" and therefore stays. Records are only flagged, so the record numbers of the others do
  // not shift.
  std::vector<DbfRecord> gone;
  for (uint32_t i = 1; i <= t.recordCount(); ++i) {
    DbfRecord r = t.read(i);
    if (r.deleted() || !fieldText(r, "vo").trimmed().isEmpty() || !fieldText(r, "ndnk").trimmed().isEmpty() ||
        !fieldText(r, "rasd").trimmed().isEmpty())
      continue;
    r.setDeleted(true);
    gone.push_back(std::move(r));
  }
  if (!gone.empty()) inTransaction([&] { t.write(gone); });
}

// Collects the record numbers of the live rows of kind "1", sorts them and passes them to the
// common settings browse as its row list. The table itself is not reordered.
void browseCardSettings(engine::Cursor& cur, bool editing) {
  DbfTable& t = cur.table();
  std::vector<std::pair<QString, uint32_t>> order;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted() && fieldText(r, "vo").trimmed() == u"1")
      order.emplace_back(fieldText(r, "rasd") + fieldText(r, "podrasd") + fieldText(r, "ndnk"), r.recno());
    return true;
  });
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
  std::vector<uint32_t> rows;
  for (const auto& o : order) rows.push_back(o.second);
  SettingsBrowse b;
  b.kind = QStringLiteral("1");
  b.title = QStringLiteral(" Установка параметров для расчета карточек");
  b.rows = std::move(rows);
  b.columns = settingsColumns("Вид карт.", "Вид докум.", 80);
  b.carry = {QStringLiteral("vo"), QStringLiteral("rasd"), QStringLiteral("podrasd"), QStringLiteral("im")};
  b.ctrlW = true;
  b.opened = [](ui::BrowseWindow& w) {
    if (cardSettingsOpened()) cardSettingsOpened()(w);
  };
  // A new row takes the kind, card kind, document kind and name of the current one.
  b.newRow = [](ui::BrowseWindow& w) {
    const int row = w.model().appendRow(w.currentRow());
    // Puts the cursor on the account, the field that is not carried over from the current row.
    w.setCurrent(row, w.model().columnOfField(QStringLiteral("ndnk")));
  };
  b.arm = [](ui::BrowseWindow&, bool editing) { shell::otkrdoku = editing ? QStringLiteral("KEYBOARD '{F1}'") : QString(); };
  runSettingsBrowse(cur, editing, b);
  // Cleared once the browse is over, so the F1 keystroke set for editing is not left for another
  // browse.
  shell::otkrdoku = QString();
}

}  // namespace

void cardSettings() {
  if (creditsViewer()) return;
  onSettingsTable([](engine::Cursor& cur, bool editing) {
    DbfTable& t = cur.table();
    // Must come before the browse, which gathers its row list when it starts and would not show
    // rows added later.
    if (editing) addFirstRows(t);
    browseCardSettings(cur, editing);
    // The lock is taken again first, should a write of the browse have let it go.
    if (editing && locks::lock(t.fd(), locks::kFileLockByte, locks::Kind::Exclusive)) deleteEmptyRows(t);
  });
  // Runs after viewing as well as editing; the button's handler refills the list of kinds once
  // this has returned.
  buildCardKinds();
}

// ---------------------------------------------------------------- the controls

namespace {

QListWidget* list(QWidget* page, const char* name) { return page->findChild<QListWidget*>(QString::fromLatin1(name)); }

// While the page fills a list, its choice handlers do nothing.
bool& filling() {
  // One flag serves all three lists. It works because Qt delivers these signals directly, while
  // the list is still being filled.
  static bool f = false;
  return f;
}

void fillKinds(QListWidget* l, const std::vector<DocumentKind>& kinds) {
  filling() = true;
  l->clear();
  for (const DocumentKind& k : kinds) {
    auto* item = new QListWidgetItem(k.pim, l);
    // The text shown is pim and the user data is rasd; the choice handler puts a DocumentKind
    // together from the two.
    item->setData(Qt::UserRole, k.rasd);
  }
  // No row may be left current: currentRowChanged fires only on a change, so the first click has
  // to move away from -1.
  l->setCurrentRow(-1);
  l->clearSelection();
  filling() = false;
}

void fillTexts(QListWidget* l, const QStringList& texts) {
  filling() = true;
  l->clear();
  l->addItems(texts);
  l->setCurrentRow(-1);
  l->clearSelection();
  filling() = false;
}

// Besides removing the highlight, this lets the same row be chosen again, since a click on the row
// that is still current gives no signal.
void unchoose(QListWidget* l) {
  filling() = true;
  l->setCurrentRow(-1);
  l->clearSelection();
  filling() = false;
}

// Leaving a period field (focus out or Enter) stores its date.
class PeriodField : public QObject {
 public:
  // The box is the parent and deletes this object, so the callers can create it with a bare `new`.
  PeriodField(QLineEdit* box, Var<QDate>* target) : QObject(box), box_(box), target_(target) {
    box->installEventFilter(this);
    QObject::connect(box, &QLineEdit::returnPressed, this, [this] { left(); });
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusOut) left();
    // False passes the event on, so the box still handles its own loss of focus.
    return false;
  }

 private:
  void left() {
    // Text that is not a real date, such as 31/02, leaves the stored date unchanged, and the box
    // keeps what was typed.
    const QDate d = QDate::fromString(box_->text().trimmed(), kDate);
    if (d.isValid()) *target_ = d;
  }
  QLineEdit* box_;
  Var<QDate>* target_;
};

}  // namespace

void prepareCardsPage(QWidget* page) {
  // Until a card kind is chosen the list shows the document kinds of all of them.
  fillKinds(list(page, "List1"), allDocumentKinds());
  fillTexts(list(page, "List2"), {});
  fillTexts(list(page, "List3"), {});
}

void wireCardsPage(QWidget* page) {
  // The lists must exist under these names, as they are used below without a test.
  QListWidget *kinds = list(page, "List1"), *creditors = list(page, "List2"), *contracts = list(page, "List3");
  for (QListWidget* l : {kinds, creditors, contracts}) l->setToolTip(QStringLiteral("ДвЩелМыши -отменить выбор"));
  auto* cardKinds = page->findChild<ui::OptionGroup*>(QStringLiteral("rasdel"));
  // The choices form a chain from card kind to document kind, creditor and contract. Each handler
  // stores its choice, fills the next list and empties those after it.
  QObject::connect(cardKinds, &ui::OptionGroup::valueChanged, page, [=](int v) {
    if (v < 1) return;
    guarded([&] {
      // The lists are refilled only after the choice has gone through, so an error leaves them as
      // they were.
      const std::vector<DocumentKind> shown = chooseCardKind(v);
      fillKinds(kinds, shown);
      fillTexts(creditors, {});
      fillTexts(contracts, {});
    });
  });
  QObject::connect(kinds, &QListWidget::currentRowChanged, page, [=](int row) {
    // Row -1 means that nothing is current, and there is no item to read then.
    if (filling() || row < 0) return;
    QListWidgetItem* item = kinds->item(row);
    guarded([&] {
      fillTexts(creditors, chooseDocumentKind({item->text(), item->data(Qt::UserRole).toString()}));
      fillTexts(contracts, {});
    });
  });
  QObject::connect(creditors, &QListWidget::currentRowChanged, page, [=](int row) {
    if (filling() || row < 0) return;
    const QString korg = creditors->item(row)->text();
    guarded([&] {
      QStringList texts;
      for (const Contract& c : chooseCreditor(korg))
        texts << c.ndog.leftJustified(14, u' ') + QStringLiteral("  ") + (c.ddog.isValid() ? c.ddog.toString(kDate) : QString());
      fillTexts(contracts, texts);
    });
  });
  QObject::connect(contracts, &QListWidget::currentRowChanged, page, [=](int row) {
    if (filling() || row < 0) return;
    // The list was filled in the record order of q02, so the row number can be passed on as it is.
    guarded([&] { chooseContract(row); });
  });
  // The first click of a double click has already chosen the row; the double click takes that
  // choice back.
  QObject::connect(kinds, &QListWidget::itemDoubleClicked, page, [=] {
    guarded(cancelDocumentKind);
    unchoose(kinds);
  });
  QObject::connect(creditors, &QListWidget::itemDoubleClicked, page, [=] {
    guarded(cancelCreditor);
    unchoose(creditors);
  });
  QObject::connect(contracts, &QListWidget::itemDoubleClicked, page, [=] {
    guarded(cancelContract);
    unchoose(contracts);
  });
  new PeriodField(page->findChild<QLineEdit*>(QStringLiteral("Text1")), &dat1kr);
  new PeriodField(page->findChild<QLineEdit*>(QStringLiteral("Text2")), &dat2kr);
  QObject::connect(page->findChild<QPushButton*>(QStringLiteral("Command2")), &QPushButton::clicked, page, [=] {
    guarded(cardSettings);
    // The document kinds anew: those of the chosen card kind, none chosen; the choices stay.
    if (rasdkr.get().trimmed().isEmpty()) fillKinds(kinds, {});
    else guarded([&] { fillKinds(kinds, documentKinds(rasdkr.get().trimmed())); });
  });
  QObject::connect(page->findChild<QPushButton*>(QStringLiteral("Command1")), &QPushButton::clicked, page, [page] {
    // The period's end as the field holds it.
    if (auto* end = page->findChild<QLineEdit*>(QStringLiteral("Text2"))) {
      // Read here directly, so a date just typed counts even if the field has not lost focus yet.
      // An invalid text leaves the stored end of the period in force.
      const QDate d = QDate::fromString(end->text().trimmed(), kDate);
      if (d.isValid()) dat2kr = d;
    }
    guarded(raschetKartochki);
    page->update();
  });
}

}  // namespace orve::debtbook
