// The decorators palit, otprov and cmgrbrow: run once on the browse named `mgrbrw` when it has
// opened. Every step's error is swallowed, so a browse always opens, plainer at worst.
#include "shell/decorator.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>

#include "platform/core/codepage.h"
#include "platform/engine/cursor.h"
#include "platform/engine/keyexpr.h"
#include "platform/expr/expr.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/rowrules.h"
#include "shell/rowresolver.h"
#include "shell/state.h"

namespace orve::shell {

namespace {

// The one decorator waiting for a browse to open. Arming another replaces it, and a decorator
// clears it only after it has found its browse.
Decorator& pending() {
  static Decorator d = Decorator::none;
  return d;
}

std::map<QString, RelatedRow>& relations() {
  static std::map<QString, RelatedRow> r;
  return r;
}

// Both arm() and registerDecorator() come here, so the flag keeps the hook from being set twice.
// The hook reads pending() at each opening, so arming later needs no new hook.
void installHook() {
  static bool done = false;
  if (done) return;
  done = true;
  // The opened browse is not used: each decorator looks up the one named in `mgrbrw` itself, and
  // stays armed if there is none.
  setOpenHook([](Browse&) {
    switch (pending()) {
      case Decorator::palit: palit(); break;
      case Decorator::otprov: otprov(); break;
      case Decorator::cmgrbrow: cmgrbrow(); break;
      case Decorator::none: break;
    }
  });
}

void arm(Decorator d) {
  installHook();
  pending() = d;
}

template <class F>
void quietly(F&& f) {
  // A throw skips only the rest of this one step, and whatever the step had changed before it
  // stays changed. Independent steps are therefore wrapped separately.
  try {
    f();
  } catch (...) {
    // errors while decorating are ignored: the step is skipped
  }
}

// Installs a rule; the related rows it found are forgotten whenever the data repaint.
void install(Browse& b, ui::ColourRule rule, const std::shared_ptr<rules::Context>& ctx) {
  ui::BrowseModel& m = b.model();
  m.setColourRule(std::move(rule));
  if (ctx) {
    // The connections below stay on the model even after another rule replaces this one. Holding
    // the context weakly keeps them from prolonging its life, and they do nothing once it is gone.
    std::weak_ptr<rules::Context> w = ctx;
    auto forget = [w] {
      if (auto c = w.lock()) c->forget();
    };
    QObject::connect(&m, &QAbstractItemModel::dataChanged, &m, forget);
    QObject::connect(&m, &QAbstractItemModel::modelReset, &m, forget);
  }
}

QString aliasOf(const Browse& b) {
  // The cursor's alias counts only if the cursor reads the very table the browse shows and the
  // alias is not empty; otherwise the table name stands in.
  if (b.cursor() && &b.cursor()->table() == &b.table() && !b.cursor()->alias().isEmpty()) return b.cursor()->alias();
  return b.tableName();
}

// Turning backslashes into slashes lets QFileInfo drop the folders on every platform:
// `base\tsp1n.dbf` gives TSP1N.
QString upperBase(const QString& name) {
  QString n = name.trimmed();
  n.replace(u'\\', u'/');
  return QFileInfo(n).completeBaseName().toUpper();
}

// One pane, and headers that wrap in a row 40 pixels high.
void layoutHeaders(Browse& b) {
  ui::BrowseWindow& w = *b.window();
  if (bcbrwtoolbar* bar = b.toolBar()) {
    // The split and the buttons are separate steps, so if one fails the other still runs and the
    // headers below are still laid out.
    quietly([&] { w.setFrozenColumns(0); });
    quietly([&] { bar->buttonrefresh(); });
  }
  // The frozen pane is a view with a header of its own, so alignment and height must be set on
  // both.
  for (QTableView* v : {static_cast<QTableView*>(&w.view()), w.view().frozenView()}) {
    QHeaderView* h = v->horizontalHeader();
    h->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter) | Qt::Alignment(Qt::TextWordWrap));
    h->setFixedHeight(40);
  }
}

// The code masks of the columns: only the columns that get a mask change, so the
// owner's amount pictures stay.
void maskColumns(Browse& b) {
  ui::BrowseModel& m = b.model();
  const QString alias = aliasOf(b);
  // The table's own name: the folders above it may hold any letters.
  const QString file = QFileInfo(b.table().path()).fileName().toUpper();
  const QString basaName = upperBase(basa.get());
  // Widens the RASDD mask to other sources containing `.RASD`, but only in files named with TSP2N
  // or QE and not while `basa` names BORGKOD or TSP1N. RASDD and RASDD1 themselves get the mask in
  // any table that reaches this function.
  const bool codeTable = (file.contains(QLatin1String("TSP2N")) || file.contains(QLatin1String("QE"))) &&
                         basaName != QLatin1String("BORGKOD") && basaName != QLatin1String("TSP1N");
  for (int c = 0; c < m.columnCount(); ++c) {
    quietly([&] {
      ui::BrowseColumn col = m.column(c);
      const QString src = columnSource(col, alias);
      if (src.isEmpty()) return;
      // The leading dot makes the test cover a whole field name: `T.ND` matches ND, `T.FOND` does
      // not.
      auto shows = [&](const char* f) { return src.endsWith(QLatin1Char('.') + QLatin1String(f)); };
      QString mask;
      if (shows("RASDD") || shows("RASDD1") || (src.contains(QLatin1String(".RASD")) && codeTable))
        mask = f_rasdd.get();
      else if (shows("BCH"))
        mask = f_bch.get();
      else if (shows("ND") || shows("NK"))
        mask = f_ndnk.get();
      else if (shows("IST") || shows("IST1"))
        mask = f_ist.get();
      else
        return;
      // The display function and the per-row picture go too, so that the column is left with the
      // fixed mask alone.
      col.display = nullptr;
      col.rowPicture = nullptr;
      col.picture = mask;
      m.setColumn(c, col);
      // The mask's blanks widen the code: the column shows it whole.
      if (ui::BrowseWindow* w = b.window()) w->widenToFit(c);
    });
  }
}

// A code the opening balances' mask lays out: digits only, or nothing yet. Any other text (a
// word such as "Всего", a code of another layout) is shown and kept as stored.
bool maskedCode(const DbfRecord& r) {
  // Only trailing blanks are cut, so `123  ` passes while `12 3` does not. An empty code never
  // enters the loop and passes.
  const QString bk = rtrim(r.get(QStringLiteral("bk")).text());
  for (QChar c : bk)
    if (!c.isDigit()) return false;
  return true;
}

// The code column of the two ledger browses: its mask follows the kind `vo` of the row.
void ledgerMasks(Browse& b, bool kgf2) {
  ui::BrowseModel& m = b.model();
  const QString alias = aliasOf(b);
  // The masks as they stand when the browse opens, for as long as it is open.
  const QString rasdd = f_rasdd.get().mid(4), rasdr = f_rasdr.get(), ist = f_ist.get().mid(4);
  for (int c = 0; c < m.columnCount(); ++c) {
    ui::BrowseColumn col = m.column(c);
    if (!columnSource(col, alias).contains(QLatin1String(".BK"))) continue;
    col.display = nullptr;
    if (kgf2) {
      // The test for 1 comes first, so a `vo` of `12` takes `rasdd`; a blank one falls through to
      // `ist`. The masks are captured by value, `rasdd` and `ist` already without their first four
      // characters.
      col.rowPicture = [rasdd, rasdr, ist](const DbfRecord& r) {
        const QString vo = r.get(QStringLiteral("vo")).text();
        return vo.contains(u'1') ? rasdd : vo.contains(u'2') ? rasdr : ist;
      };
    } else {
      col.rowPicture = [rasdr](const DbfRecord& r) {
        const QString bk = r.get(QStringLiteral("bk")).text();
        if (bk.contains(QStringLiteral("ИТОГО")) || bk.contains(QStringLiteral("ВСЕГО")) || !maskedCode(r)) return QString();
        const QString vo = r.get(QStringLiteral("vo")).text();
        // Both literal masks hold 17 digits and differ only in grouping: 1+2+5+2+4+3 for kind 1,
        // 2+2+2+2+2+4+3 for the kinds that are neither 1 nor 2.
        return vo.contains(u'1') ? QStringLiteral("9 99 99999 99 9999 999") : vo.contains(u'2') ? rasdr : QStringLiteral("99 99 99 99 99 9999 999");
      };
    }
    m.setColumn(c, col);
  }
}

// Statement archive extracts: the row rule of the name, the cells of the debit and credit
// kinds, and the last three columns first.
void prosBranch(Browse& b, const QString& name, const std::shared_ptr<rules::Context>& ctx) {
  ui::BrowseWindow& w = *b.window();
  ui::BrowseModel& m = b.model();
  // Hidden while rules and column order change. The steps in between swallow their errors, so the
  // show() at the end is reached.
  w.view().hide();
  quietly([&] {
    ui::ColourRule row = palitRuleIn(name, b.table(), ctx);
    const QString sq44 = rules::stateText(QStringLiteral("sq44")).trimmed();
    // An empty `sq44` falls back to the area q44. Whether it is open is read once here and handed
    // to the cell rules as a plain flag, so opening the area later does not alter them.
    const bool q44 = WorkAreas::session().isOpen(sq44.isEmpty() ? QStringLiteral("q44") : sq44);
    const QString alias = aliasOf(b);
    // Indexed by model column, which the moving of header sections further down does not change.
    std::vector<ui::ColourRule> cells(static_cast<size_t>(m.columnCount()));
    bool anyCell = false;
    for (int c = 0; c < m.columnCount(); ++c) {
      const QString src = columnSource(m.column(c), alias);
      if (src.contains(QLatin1String("TSP4.PRD"))) cells[static_cast<size_t>(c)] = tsp4CellRule(b.table(), ctx, false, q44);
      else if (src.contains(QLatin1String("TSP4.PRK"))) cells[static_cast<size_t>(c)] = tsp4CellRule(b.table(), ctx, true, q44);
      anyCell = anyCell || cells[static_cast<size_t>(c)];
    }
    // With neither a row rule nor a cell rule nothing is installed, and the model keeps the
    // colouring it had.
    if (!row && !anyCell) return;
    install(b, [row, cells](const DbfRecord& r, int column) {
      // A cell rule replaces the row rule in its column even when it gives no colour. The bounds
      // test sends a negative column, or one beyond those counted here, to the row rule.
      if (column >= 0 && column < static_cast<int>(cells.size()) && cells[static_cast<size_t>(column)])
        return cells[static_cast<size_t>(column)](r, column);
      return row ? row(r, column) : QColor();
    }, ctx);
  });
  quietly([&] {
    QHeaderView* h = w.view().horizontalHeader();
    const int n = m.columnCount();
    // With 10 columns, 7, 8 and 9 move to positions 0, 1 and 2, keeping their order; three or
    // fewer stay put. moveSection takes positions, not column numbers, hence the visualIndex call
    // for each.
    if (n > 3)
      for (int i = 0; i < 3; ++i) h->moveSection(h->visualIndex(n - 3 + i), i);
  });
  w.view().show();
}

// The reference table of a lower budget's report: the first row that differs from the report
// is shown with the message, and Ctrl+R takes the report's amount into it.
void fspCheck(Browse& b, const std::shared_ptr<rules::Context>& ctx) {
  ui::BrowseWindow& w = *b.window();
  // Noted before the search, so that this record can be made current again when no row differs; 0
  // is skipped.
  const uint32_t at = b.currentRecno();
  const DbfTable& t = b.table();
  int found = w.model().findRow([&](const DbfRecord& r) {
    // A row whose comparison throws counts as matching, and the search goes on to the next.
    try {
      return fspDiffers(rules::Row(t, r, ctx.get()));
    } catch (const std::exception&) {
      return false;
    }
  });
  if (found < 0) {
    if (at) b.goRecno(at);
    return;
  }
  w.setCurrent(found, std::max(0, w.currentColumn()));
  ui::interaction().message(QStringLiteral("МДК не выполнен. Расходы в справочной таблице не соответствуют отчёту.  Ctrl-R -замена "
                                           "суммы в справочной по строке. После замены выполните пересчёт итогов."),
                            QStringLiteral("Ошибка!"), ui::Icon::Critical);
  // The binding may be called when the window is already gone; the QPointer is null then. The
  // context is shared, so the binding keeps it alive.
  QPointer<ui::BrowseWindow> pw(&w);
  // Bound only once a differing row has been found, but it acts on whichever row is current at the
  // press, so the user can move on and repeat it for other rows.
  w.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_R), [pw, ctx] {
    if (!pw) return;
    quietly([&] {
      DbfTable& table = pw->model().table();
      const uint32_t recno = pw->model().recnoAt(pw->currentRow());
      if (!recno) return;
      DbfRecord rec = table.read(recno);
      // The related row is looked up for the record just read from the table. Without one nothing
      // is written; with one, only `fm` is changed.
      const DbfRecord* q50 = ctx->related(QStringLiteral("q50"), rec);
      if (!q50) return;
      rec.set(QStringLiteral("fm"), q50->get(QStringLiteral("fm")));
      table.write(rec);
      // Forgotten before the repaint, so that the related rows are looked up afresh and not taken
      // from what was found before the write.
      ctx->forget();
      pw->model().invalidate();
    });
  });
}

Browse* target() { return browseNamed(mgrbrw.get()); }

}  // namespace

namespace rules {
// The lookups are copied, so a decorated browse keeps the relations it was opened with even after
// clearRuleRelations().
std::shared_ptr<Context> currentContext() {
  auto c = std::make_shared<Context>();
  c->relations = relations();
  return c;
}
}  // namespace rules

void armPalit() { arm(Decorator::palit); }
void armOtprov() { arm(Decorator::otprov); }
void armCmgrbrow() { arm(Decorator::cmgrbrow); }
void disarmDecorator() { pending() = Decorator::none; }
Decorator armedDecorator() { return pending(); }

// Trimming and lower-casing make ` Q50 ` and `q50` one key; a second lookup for the same alias
// replaces the first.
void setRuleRelation(const QString& alias, RelatedRow lookup) { relations()[alias.trimmed().toLower()] = std::move(lookup); }
void clearRuleRelations() { relations().clear(); }

// The returned function holds a plain pointer to `child`, so the cursor must outlive it and every
// context that copied it.
RelatedRow keyedRelation(engine::Cursor& child, const QString& keyExpression) {
  // Copies of the returned function share this holder, so the key is compiled once, at the first
  // row that has a table. An error in the expression therefore shows at that lookup, not here.
  auto key = std::make_shared<std::shared_ptr<const expr::Node>>();
  engine::Cursor* c = &child;
  const QString text = keyExpression.trimmed();
  return [c, key, text](const DbfRecord& row) -> std::optional<DbfRecord> {
    if (!row.table()) return std::nullopt;
    if (!*key) *key = expr::compile(text);
    RowResolver r(*row.table(), QString());
    r.setRecord(&row);
    expr::ChainResolver chain{&r, &VarStore::global().resolver()};
    Value k = expr::evaluate(**key, chain);
    // The lookup moves `child` itself, and the record is read straight after the seek. Code that
    // needs the cursor's own position must save it.
    if (!c->seek(k, true)) return std::nullopt;
    return c->current();
  };
}

// Picks one path by the browse name and the table's file name. The headers come first on every
// path; kont_dog and vis_ar then take only their rules, while the others get code masks, unless
// exempt, and after them the colours. Each path ends by invalidating the model so that the new
// rules show.
bool palit() {
  Browse* b = target();
  if (!b) return false;  // armed still: the next opening of that browse decorates it
  // Cleared before the work starts, so a step that fails cannot leave the decorator armed for
  // another opening.
  pending() = Decorator::none;
  const QString name = mgrbrw.get().trimmed();
  // The row rule and fspCheck are given the same context, so the forget() behind Ctrl+R also
  // clears what the colouring had looked up.
  auto ctx = rules::currentContext();
  ui::BrowseModel& m = b->model();
  quietly([&] { layoutHeaders(*b); });
  auto plain = [&](const char* n) { return name == QLatin1String(n); };
  if (plain("kont_dog") || plain("vis_ar")) {
    quietly([&] { install(*b, palitRuleIn(name, b->table(), ctx), ctx); });
    if (plain("vis_ar"))
      quietly([&] {
        m.setBoldRule([](const DbfRecord& r) {
          return r.get(QStringLiteral("rasddr")).isEmpty() && r.get(QStringLiteral("rasddr1")).isEmpty();
        });
      });
    m.invalidate();
    return true;
  }
  const QString file = QFileInfo(b->table().path()).fileName().toUpper();
  // File names match anywhere in the name and in any case, browse names only by their beginning
  // and as written: `memor5` is exempt, `Memor5` is not.
  const bool noMasks = file.contains(QLatin1String("BSPBANK")) || file.contains(QLatin1String("BCHET")) ||
                       file.contains(QLatin1String("TSPS")) || file.contains(QLatin1String("F51")) ||
                       name.startsWith(QLatin1String("memor")) || name.startsWith(QLatin1String("ved"));
  if (!noMasks) {
    // Returns before maskColumns, so this browse keeps its owner's pictures and gets the row rule
    // only.
    if (plain("zhurna")) {
      quietly([&] { install(*b, palitRuleIn(name, b->table(), ctx), ctx); });
      m.invalidate();
      return true;
    }
    maskColumns(*b);
  }
  // The one browse name compared without regard to case; the other tests need it exactly as
  // written.
  if (name.toUpper() == QLatin1String("KLASSIF")) {
    // Selecting the area is a step of its own, so the colours below are set even if it fails.
    quietly([&] {
      const QString area = basa.get().trimmed();
      if (!area.isEmpty() && WorkAreas::session().isOpen(area)) WorkAreas::session().select(area);
    });
    quietly([&] { klassifColours(*b); });
  } else if (name.startsWith(QLatin1String("pros"))) {
    prosBranch(*b, name, ctx);
  } else if (plain("rees0")) {
    quietly([&] { install(*b, rees0Rule(m, aliasOf(*b), ctx), ctx); });
  } else {
    quietly([&] { install(*b, palitRuleIn(name, b->table(), ctx), ctx); });
    // Runs after the row rule is in place because it may stop at a message, and the browse behind
    // that message should already be coloured.
    if (plain("fsp")) quietly([&] { fspCheck(*b, ctx); });
    if (plain("kg") || plain("kgf2")) quietly([&] { ledgerMasks(*b, plain("kgf2")); });
  }
  m.invalidate();
  return true;
}

// Sets the row colours only; unlike palit it leaves the split, headers and masks alone. When the
// browse is not found it returns false and stays armed.
bool otprov() {
  Browse* b = target();
  if (!b) return false;
  pending() = Decorator::none;
  auto ctx = rules::currentContext();
  quietly([&] { install(*b, otprovRule(mgrbrw.get().trimmed(), b->table()), ctx); });
  b->model().invalidate();
  return true;
}

bool cmgrbrow() {
  Browse* b = target();
  if (!b) return false;
  pending() = Decorator::none;
  quietly([&] {
    // An empty rule leaves the present colouring. Without a context, install() connects no
    // handlers for forgetting related rows.
    if (ui::ColourRule r = cmgrbrowRule(b->table())) install(*b, std::move(r), nullptr);
  });
  b->model().invalidate();
  return true;
}

// ---- the classifier ----

namespace {
// Correction mode is read off the tool bar: the button must be both shown and enabled. A browse
// without a tool bar counts as not under correction.
bool underCorrection(Browse& b) {
  bcbrwtoolbar* bar = b.toolBar();
  return bar && bar->isShown(QStringLiteral("bcvosvratbutton1")) && bar->isEnabled(QStringLiteral("bcvosvratbutton1"));
}
}  // namespace

void klassifColours(Browse& b) {
  const bool under = underCorrection(b);
  install(b, klassifRule(b.table(), under), nullptr);
  // Outside correction, only an `rtop` of 99 leaves the browse editable. During correction the
  // read-only state is not touched, so that colouring cannot end the editing.
  if (!under) b.model().setReadOnly(rtop.get() != 99);
}

void bindEditKey(Browse& b, const QKeySequence& key, ui::Command command) {
  ui::BrowseWindow& w = *b.window();
  w.keys().bind(key, std::move(command));
  // The key is also listed, as portable text, in a property of the window; endEditMode unbinds the
  // keys on this list and leaves the window's other keys bound.
  QStringList keys = w.property("orve_editKeys").toStringList();
  keys << key.toString(QKeySequence::PortableText);
  w.setProperty("orve_editKeys", keys);
}

namespace {
// The right mouse of each window before edit mode took it.
std::map<const ui::BrowseWindow*, std::function<void(ui::BrowseWindow&, int)>>& viewClicks() {
  static std::map<const ui::BrowseWindow*, std::function<void(ui::BrowseWindow&, int)>> m;
  return m;
}
}  // namespace

void bindEditRightClick(Browse& b, std::function<void(ui::BrowseWindow&, int)> click) {
  ui::BrowseWindow& w = *b.window();
  auto& kept = viewClicks();
  // Only the first call keeps the old handler. A second one during the same editing would
  // otherwise save the edit handler as the one to restore.
  if (!kept.count(&w)) {
    kept[&w] = w.spec().onRightClick;
    // Drops the entry with its window, so that a later window at the same address does not inherit
    // the handler.
    QObject::connect(&w, &QObject::destroyed, [p = &w] { viewClicks().erase(p); });
  }
  w.setOnRightClick(std::move(click));
}

void endEditMode(Browse& b) {
  ui::BrowseWindow& w = *b.window();
  w.model().setBuffered(false);
  const QStringList keys = w.property("orve_editKeys").toStringList();
  for (const QString& k : keys) {
    QKeySequence seq = QKeySequence::fromString(k, QKeySequence::PortableText);
    // The list may hold a key twice, as bindEditKey does not look for duplicates; the second time
    // it is already unbound.
    if (w.keys().isBound(seq)) w.keys().unbind(seq);
  }
  w.setProperty("orve_editKeys", QStringList());
  auto& kept = viewClicks();
  auto it = kept.find(&w);
  std::function<void(ui::BrowseWindow&, int)> before = it != kept.end() ? it->second : nullptr;
  if (it != kept.end()) kept.erase(it);
  // Moved out of the map before its entry was erased. If nothing was kept, or the window had no
  // handler, the right click goes to runRightMouse.
  if (before)
    w.setOnRightClick(std::move(before));
  else
    w.setOnRightClick([](ui::BrowseWindow&, int) { runRightMouse(); });
  otkrdoku = QStringLiteral("ctrl+w");
  if (bcbrwtoolbar* bar = b.toolBar()) {
    for (const char* i : {"bcfindbutton1", "bcexlbutton1", "bcgotopbutton1", "bcprevbutton1", "bcnextbutton1", "bcbottombutton1",
                          "bcprintbutton1", "bcexibutton1", "bcfilterbutton1", "bcsortubutton1", "bcsortvbutton1"})
      bar->enable(QString::fromLatin1(i), true);
    bar->enable(QStringLiteral("bcctrlwbutton1"), false);
    bar->hide(QStringLiteral("bcctrlwbutton1"));
    // Disabling `bcvosvratbutton1` is also what makes underCorrection() false from here on.
    for (const char* i : {"bcappebutton1", "bcvosvratbutton1", "bcdelebutton1"}) bar->enable(QString::fromLatin1(i), false);
  }
  // Read-only whatever `rtop` holds, unlike in klassifColours. The rule is then made again with
  // false, replacing the one for correction.
  b.model().setReadOnly(true);
  install(b, klassifRule(b.table(), false), nullptr);
}

// Belongs ahead of the first browse, since the two default presses reach only tool bars created
// after it.
void registerDecorator() {
  installHook();
  bcbrwtoolbar::setDefaultPress(QStringLiteral("bcdelebutton1"), bcdelebutton);
  bcbrwtoolbar::setDefaultPress(QStringLiteral("bcvosvratbutton1"), bcvosvratbutton);
  Commands& c = Commands::instance();
  // These wrappers drop the decorators' result, so the command counts as run even when no browse
  // was found.
  c.add(QStringLiteral("palit"), [](const CommandArgs&) { palit(); });
  c.add(QStringLiteral("otprov"), [](const CommandArgs&) { otprov(); });
  c.add(QStringLiteral("cmgrbrow"), [](const CommandArgs&) { cmgrbrow(); });
  c.add(QStringLiteral("bcdelebutton"), [](const CommandArgs&) { bcdelebutton(); });
  c.add(QStringLiteral("bcvosvratbutton"), [](const CommandArgs&) { bcvosvratbutton(); });
}

}  // namespace orve::shell
