/*
 * Matches contracts from several sources against one table through a single text key,
 * contractIdentity, which the rewrite, the merge, the import and zapdog share; a change to that
 * key changes what all four treat as the same contract. mprdog runs in a fixed order: release the
 * caller's area, rewrite, index, perhaps merge, browse under an exclusive open, release, rewrite
 * again. Each of these steps opens the file for itself, so the handle of one must be gone before
 * the next starts. Routines of the shell and the browse communicate through shared variables such
 * as `rfbd`, `blokirovka` and `polerzap`, set before the window opens and partly reset after it
 * closes. zapdog stands apart from the browse and opens the classifier shared, first to compare
 * and later to append.
 */
#include "refdata/mprdog.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <set>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/mem/varstore.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/dogf1.h"
#include "refdata/klasmerge.h"
#include "refdata/klassif.h"
#include "refdata/swaprows.h"
#include "refdata/widths.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::refdata {

using namespace orve::shell;

namespace {

Var<QString> zag1{"zag1"}, svf{"svf"};

// The work area's name doubles as the sign of picker mode: mprdog looks for an open area of this
// name to learn whether a caller is waiting for it.
const QString kAlias = QStringLiteral("dogovor");
const QString kStored = QStringLiteral("ispol\\dogovor.dbf");

// Strips trailing spaces only. Leading spaces stay and so count as part of a contract's identity.
QString trimmedRight(QString s) {
  while (s.endsWith(u' ')) s.chop(1);
  return s;
}

// The three column numbers must come from the table that `r` was read from; another table may hold
// the same fields at other positions.
QString identityOf(const DbfRecord& r, int korg, int ndog, int ddog) {
  return contractIdentity(r.text(korg), r.text(ndog), r.date(ddog));
}

// Looks the three identity columns up once per table, so that loops over records work with plain
// numbers. An instance belongs to the layout it was built from, which is why mergeContracts keeps
// one for the classifier and another for the update.
struct ContractFields {
  int korg, ndog, ddog;
  explicit ContractFields(const DbfTable& t)
      : korg(t.requireField(QStringLiteral("korg"))),
        ndog(t.requireField(QStringLiteral("ndog"))),
        ddog(t.requireField(QStringLiteral("ddog"))) {}
};

// Either sign is enough: a non-blank `klnomo`, or a role in `grparol` that begins as an
// observer's. The test reads the variables afresh at each call, so the button handlers can repeat
// it at the moment of the click.
bool observerRole() { return !klnomo.get().trimmed().isEmpty() || roles::beginsObserver(grparol.get()); }


// The contract's order: name, number, date.
bool contractBefore(const DbfRecord& a, const DbfRecord& b, const ContractFields& f) {
  // A later field decides only when the earlier ones compare equal: the same name with numbers
  // "12" and "15" is settled by the number, and the date is not looked at.
  if (int c = compareText(a.text(f.korg), b.text(f.korg))) return c < 0;
  if (int c = compareText(a.text(f.ndog), b.text(f.ndog))) return c < 0;
  return a.date(f.ddog) < b.date(f.ddog);
}

}  // namespace

// zapdog builds its work table with the same widths for `korg` (40) and `ndog` (14), so values
// pass from there to a classifier of this layout without being cut. Keep the two lists in step
// when a width changes.
std::vector<DbfField> dogovorFields() {
  return {DbfField::C(QStringLiteral("vo"), 1),      DbfField::C(QStringLiteral("rasd"), 1),
          DbfField::C(QStringLiteral("podrasd"), 1), DbfField::C(QStringLiteral("korg"), 40),
          DbfField::C(QStringLiteral("ndog"), 14),   DbfField::D(QStringLiteral("ddog")),
          DbfField::N(QStringLiteral("sumdog"), 14, 2), DbfField::C(QStringLiteral("dgash"), 16),
          DbfField::C(QStringLiteral("ndnk"), 14),   DbfField::C(QStringLiteral("bkn"), 30),
          DbfField::C(QStringLiteral("pri"), 100),   DbfField::C(QStringLiteral("foo"), 20),
          DbfField::D(QStringLiteral("dv")),         DbfField::C(QStringLiteral("klient"), 40)};
}

QString dogovorPath() { return paths::resolve(puth.get() + kStored); }
QString dogovorUpdatePath() { return paths::resolve(puth.get() + QStringLiteral("nvers\\DOGOVORV.dbf")); }

QString contractIdentity(const QString& korg, const QString& ndog, const QDate& ddog) {
  // The separator keeps the parts apart: without it the name "AB" with number "1" and the name "A"
  // with number "B1" would give one key. Trimming makes a padded field equal to a shorter string.
  // Name "Alfa  ", number "12" and 5 March 2020 give "Alfa", "12" and "05/03/2020" joined by the
  // separator; a missing date leaves the last part empty. Letter case counts.
  return trimmedRight(korg) + u'\x1f' + trimmedRight(ndog) + u'\x1f' +
         (ddog.isValid() ? ddog.toString(QStringLiteral("dd/MM/yyyy")) : QString());
}

std::map<QString, QString> organisationNames(DbfTable& bsporg1) {
  std::map<QString, QString> out;
  const int nrs = bsporg1.requireField(QStringLiteral("nrs")), nomb = bsporg1.requireField(QStringLiteral("nomb"));
  const int korg = bsporg1.requireField(QStringLiteral("korg"));
  bsporg1.scan([&](const DbfRecord& r) {
    // emplace keeps the first row of an account and bank pair and ignores later ones. The name is
    // stored as read, with any padding, so users trim it or pass it through contractIdentity.
    if (!r.deleted()) out.emplace(r.text(nrs).trimmed() + u'|' + r.text(nomb).trimmed(), r.text(korg));
    return true;
  });
  return out;
}

// Collects the surviving rows in memory, sorts them and writes them to the new table. With rows A
// (marked deleted), A, A, B the second and fourth survive and 2 is returned. No handle on the file
// may be open here, which is why mprdog closes its area before each call.
int dedupContracts(const QString& path) {
  int dropped = 0;
  rewriteTable(path, [&](DbfTable& old, DbfTable& out) {
    const ContractFields f(old);
    std::set<QString> seen;
    std::vector<DbfRecord> kept;
    const uint32_t n = old.recordCount();
    for (uint32_t i = 1; i <= n; ++i) {
      DbfRecord r = old.read(i);
      // The order of the two tests matters: a row marked deleted is dropped before its identity is
      // entered in `seen`, so it cannot push out a live row of the same contract further down.
      if (r.deleted() || !seen.insert(identityOf(r, f.korg, f.ndog, f.ddog)).second) {
        ++dropped;
        continue;
      }
      kept.push_back(std::move(r));
    }
    // Sorting comes after the duplicates are gone, so the survivor is chosen by file order and not
    // by sorted order. The stable sort leaves rows that compare equal in their former sequence.
    std::stable_sort(kept.begin(), kept.end(), [&](const DbfRecord& a, const DbfRecord& b) { return contractBefore(a, b, f); });
    for (const DbfRecord& r : kept) {
      DbfRecord to = out.blank();
      // Fields are copied by position, which relies on the new table having the fields of the old
      // one in the same order.
      for (int i = 0; i < old.fieldCount(); ++i) to.set(i, r.get(i));
      out.append(to);
    }
    return true;
  });
  return dropped;
}

bool ensureDogovorTag(const QString& path) {
  // The handle lives only as long as this function, so the caller can open the file exclusively
  // again straight afterwards.
  auto t = DbfTable::open(path, OpenMode::Exclusive);
  engine::TagSet tags(*t);
  if (tags.find(QStringLiteral("dogovor"))) return false;
  tags.create({QStringLiteral("dogovor"), QString::fromLatin1(kDogovorKey)});
  return true;
}

// Indexes the classifier by identity, pairs the columns by name, then walks the update once,
// overwriting or appending. The record numbers in `known` hold only while nobody rewrites the
// table between the scan and the writes.
ContractMerge mergeContracts(DbfTable& t, DbfTable& update, const QString& stamp) {
  const ContractFields f(t);
  const ContractFields uf(update);
  std::map<QString, uint32_t> known;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted()) known.emplace(identityOf(r, f.korg, f.ndog, f.ddog), r.recno());
    return true;
  });
  // Pairs of column numbers, update to classifier, matched by field name, so the two files may
  // differ in field order. A column the classifier lacks is ignored; one the update lacks keeps
  // its value in a known row and stays blank in a new one.
  std::vector<std::pair<int, int>> map;
  for (int i = 0; i < update.fieldCount(); ++i) {
    const int to = t.fieldIndex(update.field(i).name);
    if (to >= 0) map.push_back({i, to});
  }
  const int klient = t.fieldIndex(QStringLiteral("klient"));
  const int uklient = update.fieldIndex(QStringLiteral("klient"));
  ContractMerge n;
  writeUnderFileLock(t, [&] {
    const uint32_t count = update.recordCount();
    for (uint32_t i = 1; i <= count; ++i) {
      const DbfRecord u = update.read(i);
      if (u.deleted()) continue;
      const QString id = identityOf(u, uf.korg, uf.ndog, uf.ddog);
      auto it = known.find(id);
      DbfRecord r = it == known.end() ? t.blank() : t.read(it->second);
      for (const auto& [from, to] : map) r.set(to, u.get(from));
      // This must follow the column copy, which may just have put the update's own `klient` into
      // the record. A classifier without the field simply goes unmarked.
      if (klient >= 0) {
        const QString own = uklient >= 0 ? u.text(uklient).trimmed() : QString();
        r.set(klient, Value(it == known.end() ? QStringLiteral("***") + own : mergeMarker(QStringLiteral("***"), stamp)));
      }
      if (it == known.end()) {
        // The new row is entered at once, so a second row of the same contract in the update finds
        // it and overwrites it. Two such rows count as one added and one changed, and the stamp
        // ends as that of a changed row.
        known.emplace(id, t.append(r));
        ++n.added;
      } else {
        t.write(r);
        ++n.changed;
      }
    }
  });
  return n;
}

// Gathers the missing contracts in memory first and takes the file lock only for the appends. Any
// of the three sources may be null: a missing posting or balance table adds nothing, and without
// `bsporg1` rows lacking a name are passed over.
int importContracts(DbfTable& t, DbfTable* td01, DbfTable* bsporg1, DbfTable* ved00) {
  const ContractFields f(t);
  std::set<QString> known;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted()) known.insert(identityOf(r, f.korg, f.ndog, f.ddog));
    return true;
  });
  // Organisations of the accounts, for postings that carry no name.
  const std::map<QString, QString> orgOf = bsporg1 ? organisationNames(*bsporg1) : std::map<QString, QString>{};
  struct New {
    QString korg, ndog;
    QDate ddog;
  };
  std::vector<New> add;
  auto take = [&](DbfTable* src) {
    if (!src) return;
    const int korg = src->fieldIndex(QStringLiteral("korg"));
    const int ndog = src->fieldIndex(QStringLiteral("ndog")), ddog = src->fieldIndex(QStringLiteral("ddog"));
    const int nrs = src->fieldIndex(QStringLiteral("nrs")), nomb = src->fieldIndex(QStringLiteral("nomb"));
    // A source needs the number and the date, plus a way to a name: either `korg` itself or both
    // `nrs` and `nomb`. A table without these is skipped silently.
    if (ndog < 0 || ddog < 0 || (korg < 0 && (nrs < 0 || nomb < 0))) return;
    src->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      QString name = korg >= 0 ? r.text(korg) : QString();
      // The name in the row wins; the organisation list is asked only when it is blank.
      if (name.trimmed().isEmpty() && nrs >= 0 && nomb >= 0) {
        auto it = orgOf.find(r.text(nrs).trimmed() + u'|' + r.text(nomb).trimmed());
        if (it != orgOf.end()) name = it->second;
      }
      const QString n = r.text(ndog);
      const QDate d = r.date(ddog);
      if (name.trimmed().isEmpty() || name.trimmed() == u"-") return true;
      // A contract with just a number or just a date is still taken; only a row with neither is
      // skipped.
      if (n.trimmed().isEmpty() && !d.isValid()) return true;
      // One insert does two jobs: it fails for contracts already in the classifier and for those
      // met earlier in this run, so a contract present in both sources is added once.
      if (known.insert(contractIdentity(name, n, d)).second) add.push_back({name, n, d});
      return true;
    });
  };
  take(td01);
  take(ved00);
  if (add.empty()) return 0;
  writeUnderFileLock(t, [&] {
    for (const New& c : add) {
      DbfRecord r = t.blank();
      r.set(f.korg, Value(c.korg.trimmed()));
      r.set(f.ndog, Value(c.ndog.trimmed()));
      r.set(f.ddog, Value(c.ddog));
      if (t.fieldIndex(QStringLiteral("klient")) >= 0) r.set(QStringLiteral("klient"), Value(klientStamp()));
      t.append(r);
    }
  });
  return static_cast<int>(add.size());
}

// ---- The browse ----

namespace {

// The import button of the browse.
void importPress(engine::Cursor& c, ui::BrowseWindow& w) {
  if (observerRole()) return;
  if (!ui::interaction().confirm(QStringLiteral("Сформировать классификатор договоров из оперативных данных и остатков по ведомости?"),
                                 QString(), false))
    return;
  try {
    // Gives null for a file that does not exist, which importContracts accepts as an absent
    // source.
    auto open = [](const QString& stored) -> std::unique_ptr<DbfTable> {
      const QString p = paths::resolve(puth.get() + stored);
      if (!QFileInfo::exists(p)) return nullptr;
      return DbfTable::open(p, OpenMode::Shared);
    };
    std::unique_ptr<DbfTable> td01, bsporg1;
    // The tables are looked up through the container first. If that fails, the same two are sought
    // as plain files in the database folder. A busy file is the exception: it is passed to the
    // outer handler and reported, and no fallback is tried.
    try {
      auto container = engine::Container::open(paths::resolve(basebdg.get()), OpenMode::Shared);
      if (container->hasTable(QStringLiteral("td01"))) td01 = DbfTable::open(container->tablePath(QStringLiteral("td01")));
      if (container->hasTable(QStringLiteral("bsporg1")))
        bsporg1 = DbfTable::open(container->tablePath(QStringLiteral("bsporg1")));
    } catch (const FileInUse&) {
      throw;
    } catch (const Error&) {
      td01 = open(QStringLiteral("td01.dbf"));
      bsporg1 = open(QStringLiteral("bsporg1.dbf"));
    }
    std::unique_ptr<DbfTable> ved00 = open(QStringLiteral("ispol\\ved00.dbf"));
    importContracts(c.table(), td01.get(), bsporg1.get(), ved00.get());
    // The import appended straight to the table, past the window's model, so the model has to
    // discard what it holds of the rows.
    w.model().invalidate();
    ui::interaction().message(QStringLiteral("Для обновления классификатора закройте его и зайдите вновь"));
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Warning);
  }
}

// The Excel button: the report generator over the classifier itself (not the grid), so that it
// takes its copy of every contract in the order of kind, section, subsection, name, number and
// date, and the workbook lands where the generator writes and names its reports.
void excelPress() {
  WorkAreas::session().select(kAlias);
  basa = QStringLiteral("dogovor.dbf");
  shell::alia_exl = kAlias;
  shell::zagxl = QStringLiteral("Классификатор договоров");
  // The command receives no arguments; the selected area, `basa`, the alias and the title are set
  // beforehand and must be in place when it runs.
  shell::Commands::instance().run(QStringLiteral("formexl"), {}, QStringLiteral("exl"));
}

// Sets the buttons by role and mode: an observer gets no import, delete or append, and the Ctrl+W
// button appears only for a picker.
bcbrwtoolbar* contractsBar(ui::MainWindow* main, bool picker, bool observer) {
  auto* bar = new bcbrwtoolbar(main);
  bar->show(QStringLiteral("bcfilterbutton1"));
  bar->show(QStringLiteral("bcfindbutton1"));
  bar->hide(QStringLiteral("bcprintbutton1"));
  bar->enable(QStringLiteral("bcaltsbutton1"), false);
  bar->hide(QStringLiteral("bcaltsbutton1"));
  bar->enable(QStringLiteral("bcctrlybutton1"), false);
  bar->show(QStringLiteral("bcimpbutton1"), !observer);
  bar->enable(QStringLiteral("bcdelebutton1"), !observer);
  bar->show(QStringLiteral("bcdelebutton1"), !observer);
  bar->enable(QStringLiteral("bcappebutton1"), !observer);
  bar->show(QStringLiteral("bcappebutton1"), !observer);
  // Starts disabled on purpose: mprdog reads this button after the browse, and finding it enabled
  // means that an edit is still open.
  bar->enable(QStringLiteral("bcvosvratbutton1"), false);
  bar->hide(QStringLiteral("bcvosvratbutton1"));
  bar->hide(QStringLiteral("bceditbutton1"));
  bar->show(QStringLiteral("bcctrlwbutton1"), picker);
  return bar;
}

}  // namespace

std::function<void(ui::BrowseWindow&)>& mprdogOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

void mprdog() {
  const QString path = dogovorPath();
  // Remembered because the browse sets `blokirovka` to 1 for itself; at the end it goes back to 0
  // only if it was not 1 on entry.
  const bool wasBlocked = blokirovka.get() == 1;
  const bool observer = observerRole();
  ui::MainWindow* main = ui::programWindow();
  rfbd = kAlias;
  // Must be read before the area is closed below, since the open area is the only sign that a
  // caller wants to pick.
  const bool picker = WorkAreas::session().isOpen(kAlias);
  // The file is ours alone from here on: the caller's area is opened again, exclusively.
  WorkAreas::session().close(kAlias);
  // Clears `rfbd`, already set above, before throwing, so that it does not go on naming an area
  // that failed to open.
  auto fail = [&](const QString& text) {
    rfbd = QString();
    throw Error(text, kStored);
  };
  if (!QFileInfo::exists(path)) fail(QStringLiteral("Нет файла классификатора договоров"));
  try {
    // Rewrite first, tag second: the tag is then looked for in the file that was swapped in, the
    // one the browse will open.
    dedupContracts(path);
    ensureDogovorTag(path);
  } catch (const FileInUse&) {
    fail(QStringLiteral("Классификатор договоров занят другой станцией"));
  }
  // The update merge, the administrator's alone.
  const QString update = dogovorUpdatePath();
  // The tests run left to right, so the question appears only for an administrator and only when
  // an update file is there.
  if (!observer && roles::adminSession(grparol.get()) && QFileInfo::exists(update) &&
      ui::interaction().ask({QStringLiteral("Выполнить обновление классификатора? "), QString(), ui::Buttons::YesNo,
                             ui::Answer::No, ui::Icon::Question}) == ui::Answer::Yes) {
    const QString copy = paths::resolve(puth.get() + QStringLiteral("ispol\\DOGOVORV.dbf"));
    try {
      // The merge reads the copy, so the update file itself is not held open and can be removed.
      // Removal comes last: if copying or merging throws, the update stays for another try, and
      // after the message the browse opens all the same.
      copyTable(update, copy);
      auto u = DbfTable::open(copy, OpenMode::Shared);
      auto t = DbfTable::open(path, OpenMode::Exclusive);
      mergeContracts(*t, *u, klientStamp());
      QFile::remove(update);
    } catch (const Error& e) {
      ui::interaction().message(e.text() + QStringLiteral("\nОбновление классификатора не выполнено."), QStringLiteral("Ошибка"),
                                ui::Icon::Warning);
    }
  }
  engine::Cursor* c = nullptr;
  try {
    c = &WorkAreas::session().open(kAlias, path, OpenMode::Exclusive);
  } catch (const Error&) {
    fail(QStringLiteral("Классификатор договоров занят другой станцией"));
  }
  c->setOrder(QStringLiteral("dogovor"));
  c->goTop();

  mgrbrw = QStringLiteral("klass_d");
  basa = QStringLiteral("dogovor.dbf");
  pole = QString::fromLatin1(kDogovorKey);
  zag1 = QStringLiteral("Классификатор договоров");
  iscl_exl = QStringLiteral("PR ");
  svf = QStringLiteral("9 999 999 999 999.99");
  blokirovka = 1;
  rzap = 0;
  otkrdoku = QStringLiteral("ctrl+w");

  // Normally runs once. It goes round again only when the window was closed with an edit still
  // open, and then builds a fresh window and bar on the same cursor.
  for (;;) {
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("klass_d");
    spec.title = QStringLiteral("Классификатор договоров");
    spec.columns = {{QStringLiteral("korg"), QStringLiteral("Наименование организации")},
                    {QStringLiteral("ndog"), QStringLiteral("№ договора")},
                    {QStringLiteral("ddog"), QStringLiteral("Дата договора")}};
    spec.readOnly = observer;
    // A row marked during the browse stays in sight, so that it can be recalled before the
    // closing rewrite drops it (the opening rewrite has left no other marked row).
    spec.showDeleted = true;
    spec.colour = [](const DbfRecord& r, int) { return r.deleted() ? QColor(192, 192, 192) : QColor(); };
    spec.allowAppend = !observer;
    spec.carry = {QStringLiteral("korg")};
    spec.onOpened = [](ui::BrowseWindow& w) {
      if (mprdogOpened()) mprdogOpened()(w);
    };
    ui::BrowseWindow w(c->table(), spec);
    bcbrwtoolbar* bar = contractsBar(main, picker, observer);
    // Delete marks or recalls the current row only: the closing rewrite drops every marked
    // contract, so a delete over all rows shown would empty the classifier.
    if (auto* del = bar->button(QStringLiteral("bcdelebutton1")))
      del->onClick = [&w] {
        // An empty browse has no current row, which shows as a negative number. The role is tested
        // again here, apart from the button's own state.
        if (observerRole() || w.currentRow() < 0) return;
        w.model().setDeleted(w.currentRow(), !w.model().isDeleted(w.currentRow()));
      };
    if (auto* imp = bar->button(QStringLiteral("bcimpbutton1"))) imp->onClick = [c, &w] { importPress(*c, w); };
    if (auto* exl = bar->button(QStringLiteral("bcexlbutton1"))) exl->onClick = [] { excelPress(); };
    if (main) bar->dock();
    // The bar outlives the window: its edit button is read once the browse has ended.
    armBrowse(w, bar, c, false);
    if (!observer)
      if (Browse* b = browseOf(&w)) bindDogf1(*b);
    bar->buttonrefresh();
    // Set again after the refresh, so that the role has the last word on these two buttons.
    bar->enable(QStringLiteral("bcdelebutton1"), !observer);
    bar->enable(QStringLiteral("bcappebutton1"), !observer);
    if (Browse* b = browseOf(&w)) b->orderByTag(QStringLiteral("dogovor"));
    ui::KeyBindings& k = w.keys();
    if (!observer)
      k.bind(QKeySequence(Qt::CTRL | Qt::Key_N), [&w] {
        if (bcbrwtoolbar* tb = brotlbBar()) tb->press(QStringLiteral("bcctrlybutton1"));
        (void)w;
      });
    // Without a main window nothing is shown, and the code goes straight on to the closing steps.
    if (main) ui::runBrowse(*main, w);
    const bool editOpen = bar->isEnabled(QStringLiteral("bcvosvratbutton1"));
    if (editOpen && main) {
      // Notes the identity of the current row in `polerzap`, unless something already stands
      // there. A record number would not serve as well, since rewrites renumber the rows.
      if (polerzap.get().trimmed().isEmpty() && w.currentRow() >= 0) {
        const DbfRecord r = w.model().record(w.currentRow());
        const ContractFields f(c->table());
        polerzap = identityOf(r, f.korg, f.ndog, f.ddog);
      }
      ui::interaction().wait(QStringLiteral("ЗАВЕРШИТЕ КОРРЕКТИРОВКУ ! "));
      delete bar;
      continue;
    }
    break;
  }
  // The loop's own `bar` is out of scope by now, so the last bar is fetched through the shell. The
  // window is already destroyed, as the order noted above requires.
  if (bcbrwtoolbar* bar = brotlbBar()) delete bar;
  // Closing: no duplicates, no deleted rows; contracts without name, number and date go next time.
  WorkAreas::session().close(kAlias);
  try {
    dedupContracts(path);
    // Only menu use by a role that may edit marks wholly blank contracts. One filled part out of
    // the three is enough to keep a row. The marking follows the rewrite, so the row is physically
    // dropped by the rewrite at the next opening.
    if (!picker && !observer) {
      auto t = DbfTable::open(path, OpenMode::Exclusive);
      const ContractFields f(*t);
      writeUnderFileLock(*t, [&] {
        const uint32_t n = t->recordCount();
        for (uint32_t i = 1; i <= n; ++i) {
          const DbfRecord r = t->read(i);
          if (!r.deleted() && r.text(f.korg).trimmed().isEmpty() && r.text(f.ndog).trimmed().isEmpty() && !r.date(f.ddog).isValid())
            t->setDeleted(i, true);
        }
      });
    }
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Warning);
  }
  // Gives the caller its area back under the same name and in the classifier's order. The file has
  // been rewritten meanwhile, so record numbers the caller noted earlier may now point to other
  // rows.
  if (picker) {
    engine::Cursor& again = WorkAreas::session().open(kAlias, path, OpenMode::Exclusive);
    again.setOrder(QStringLiteral("dogovor"));
  }
  if (!wasBlocked) blokirovka = 0;
  otkrdoku = QString();
  rfbd = QString();
  mgrbrw = QString();
  if (main) main->refreshMenu();
}

// ---- zapdog ----

void zapdog(const ContractListShow& show) {
  KeepArea keep;
  const QString folder = paths::resolve(dfoxus.get());
  const QString q32Path = QDir(folder).filePath(workTableBase(QStringLiteral("32")) + QStringLiteral(".dbf"));
  // The area of that name is closed before the file is deleted, as a leftover from an earlier run
  // may still hold it open.
  WorkAreas::session().close(workTableBase(QStringLiteral("32")));
  QFile::remove(q32Path);
  auto q32 = DbfTable::create(q32Path, {DbfField::C(QStringLiteral("korg"), 40), DbfField::C(QStringLiteral("ndog"), 14),
                                        DbfField::D(QStringLiteral("ddog")), DbfField::D(QStringLiteral("dv"))});
  engine::Cursor* rows = WorkAreas::session().find(rfbd.get());
  if (!rows) return;
  // `org` only points to the table: either one already open in an area, which must not be closed
  // here, or the one `ownOrg` keeps alive until the function ends.
  std::unique_ptr<DbfTable> ownOrg;
  DbfTable* org = nullptr;
  if (engine::Cursor* o = WorkAreas::session().find(QStringLiteral("bsporg1"))) org = &o->table();
  else {
    try {
      auto container = engine::Container::open(paths::resolve(basebdg.get()), OpenMode::Shared);
      ownOrg = DbfTable::open(container->tablePath(QStringLiteral("bsporg1")), OpenMode::Shared);
      org = ownOrg.get();
    } catch (const Error& e) {
      ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Warning);
      return;
    }
  }
  const std::map<QString, QString> orgOf = organisationNames(*org);
  struct Taken {
    QString korg, ndog;
    QDate ddog, dv;
  };
  // The name is keyed by its Windows-1251 bytes, so the list follows the code page and not
  // Unicode: "ё" (B8) comes before "А" (C0), whereas in Unicode it follows "я".
  std::map<std::tuple<QByteArray, QString, QDate>, Taken> taken;  // ordered by name, number, date
  {
    DbfTable& t = rows->table();
    const int nrs = t.requireField(QStringLiteral("nrs")), nomb = t.requireField(QStringLiteral("nomb"));
    const int ndog = t.requireField(QStringLiteral("ndog")), ddog = t.requireField(QStringLiteral("ddog"));
    const int dv = t.requireField(QStringLiteral("dv"));
    t.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      auto it = orgOf.find(r.text(nrs).trimmed() + u'|' + r.text(nomb).trimmed());
      // The name comes only from the organisation list, so a row whose account and bank are not
      // found there is left out.
      if (it == orgOf.end()) return true;
      const QString korg = trimmedRight(it->second), n = trimmedRight(r.text(ndog));
      const QDate d = r.date(ddog), when = r.date(dv);
      auto key = std::make_tuple(encode(CodePage::Cp1251, korg), n, d);
      // emplace leaves an existing entry alone and reports it through `fresh`. For a contract met
      // on 12 March, then 5 March, then without a date, `dv` goes from the 12th to the 5th and
      // stays there.
      auto [pos, fresh] = taken.emplace(key, Taken{korg, n, d, when});
      // The earliest date of a statement carrying the contract.
      if (!fresh && when.isValid() && (!pos->second.dv.isValid() || when < pos->second.dv)) pos->second.dv = when;
      return true;
    });
  }
  const QString path = dogovorPath();
  {
    // The block closes the classifier again before the list is shown, so the file is not held
    // while the user reads and decides.
    std::set<QString> known;
    try {
      auto d = DbfTable::open(path, OpenMode::Shared);
      const ContractFields f(*d);
      d->scan([&](const DbfRecord& r) {
        if (!r.deleted()) known.insert(identityOf(r, f.korg, f.ndog, f.ddog));
        return true;
      });
    } catch (const Error& e) {
      ui::interaction().message(QString::fromUtf8(kContractsBusy), QStringLiteral("Сообщение"), ui::Icon::Warning);
      return;
    }
    for (const auto& [key, c] : taken) {
      if (known.count(contractIdentity(c.korg, c.ndog, c.ddog))) continue;
      DbfRecord r = q32->blank();
      // The numbers 0 to 3 follow the field list q32 was created with: `korg`, `ndog`, `ddog`,
      // `dv`. The append loop below reads by the same positions.
      r.set(0, Value(c.korg));
      r.set(1, Value(c.ndog));
      r.set(2, Value(c.ddog));
      r.set(3, Value(c.dv));
      q32->append(r);
    }
  }
  if (q32->recordCount() == 0) return;
  // A `show` callback takes the place of the window. With neither a callback nor a main window the
  // question below is still asked.
  if (show) show(*q32);
  else if (ui::MainWindow* main = ui::programWindow()) {
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("zapdog");
    spec.title = QStringLiteral("Список договоров, которых нет в классификаторе договоров");
    spec.columns = {{QStringLiteral("korg"), QStringLiteral("Наименование")},
                    {QStringLiteral("ndog"), QStringLiteral("№ договора")},
                    {QStringLiteral("ddog"), QStringLiteral("Дата дог.")},
                    {QStringLiteral("dv"), QStringLiteral("Дата вып.")}};
    spec.readOnly = true;
    spec.allowAppend = false;
    ui::BrowseWindow w(*q32, spec);
    ui::runBrowse(*main, w);
  }
  if (!ui::interaction().confirm(QStringLiteral("Обновить классификатор договоров?"), QString(), true)) return;
  try {
    auto d = DbfTable::open(path, OpenMode::Shared);
    const ContractFields f(*d);
    // `dv` is optional: a classifier without the field still takes the contracts, just without the
    // date.
    const int dv = d->fieldIndex(QStringLiteral("dv"));
    writeUnderFileLock(*d, [&] {
      const uint32_t n = q32->recordCount();
      for (uint32_t i = 1; i <= n; ++i) {
        const DbfRecord q = q32->read(i);
        DbfRecord r = d->blank();
        r.set(f.korg, q.get(0));
        r.set(f.ndog, q.get(1));
        r.set(f.ddog, q.get(2));
        if (dv >= 0) r.set(dv, q.get(3));
        d->append(r);
      }
    });
  } catch (const Error&) {
    ui::interaction().message(QString::fromUtf8(kContractsBusy), QStringLiteral("Сообщение"), ui::Icon::Warning);
    return;
  }
  ui::interaction().message(QStringLiteral("Обновление классификатора договоров выполнено."));
}

void registerContracts() {
  // The command's arguments are ignored; mprdog finds out its mode from the open areas and shared
  // variables.
  Commands::instance().add(QStringLiteral("mprdog"), [](const CommandArgs&) { mprdog(); });
}

}  // namespace orve::refdata
