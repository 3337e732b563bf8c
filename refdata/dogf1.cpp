// The F1 pick-lists of a contract row: which list each field opens, the tool bar while it is
// open and after it, and the change stamp of the row.
#include "refdata/dogf1.h"

#include <QFileInfo>
#include <QPointer>

#include "platform/ui/interaction.h"
#include "refdata/frmbrw.h"
#include "refdata/klassif.h"
#include "refdata/picklist.h"
#include "refdata/picktools.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"

namespace orve::refdata {

using namespace orve::shell;
using namespace pick;

namespace {

using Values = std::vector<std::pair<QString, Value>>;

// The two strings are joined as they stand with no separator added between them, so one has to
// come from `puth` or from `stored`.
QString inDatabase(const QString& stored) { return paths::resolve(puth.get() + stored); }

// The currency classifier: the container's member, else the free table of the database folder.
QString klvalPath() {
  try {
    // An Error from the container lookup serves as the "no such member" answer, so whatever the
    // reason for it, the caller gets the path of the free table instead.
    return listTablePath(QStringLiteral("klval"));
  } catch (const Error&) {
    return inDatabase(QStringLiteral("klval.dbf"));
  }
}

// The buttons the list hides, and those the owner's bar shows again afterwards.
const char* const kHiddenForList[] = {"bcctrlybutton1", "bcappebutton1", "bceditbutton1",  "bcvosvratbutton1", "bcdelebutton1",
                                      "bcprintbutton1", "bcfilterbutton1", "bcsortubutton1", "bcsortvbutton1", "bcaltsbutton1"};

// Serves a single F1 press. `row` is a copy taken when the lookup is built, so `value` keeps
// answering from the contract as it was before the list opened, while `write` goes to the live row
// through `caller`. `bar` may be null.
struct Lookup {
  Caller& caller;
  bcbrwtoolbar* bar;
  const DbfRecord row;

  QString value(const char* f) const { return fieldText(row, caller.table(), QString::fromLatin1(f)); }

  // Runs a list over `lt`; the chosen row (Ctrl+W only), or nullopt. `named`: `basa` names
  // the list's table while it is open.
  std::optional<DbfRecord> run(ListTable& lt, const QString& title, std::vector<ui::BrowseColumn> columns, uint32_t start,
                               bool named, bool editable = false) {
    // `basa` is put back as soon as the list closes. Should the list throw, that step is skipped
    // and dogf1 restores `basa` from its own copy.
    const QString kept = basa.get();
    if (named) basa = QFileInfo(lt.table().path()).fileName();
    // dogf1 has already hidden these two buttons, so they return only while an editable list is
    // open.
    if (editable && bar) {
      bar->show(QStringLiteral("bcctrlybutton1"));
      bar->show(QStringLiteral("bcdelebutton1"));
    }
    PickList list{QStringLiteral("obkla"), title, &lt.table(), &lt.cursor(), std::move(columns), std::nullopt, start, editable};
    const PickResult r = showPickList(list);
    if (editable && bar) {
      bar->hide(QStringLiteral("bcctrlybutton1"));
      bar->hide(QStringLiteral("bcdelebutton1"));
    }
    // Row locks taken by edits inside the list end here, whether or not a row was chosen.
    lt.cursor().unlockAll();
    basa = kept;
    if (!r.chosen()) return std::nullopt;
    return lt.table().read(r.recno);
  }
  // The first row of `lt` whose `field` equals `want` (trailing blanks aside), else the first.
  static uint32_t on(ListTable& lt, const char* field, const QString& want) {
    // A linear search that stops at the first match, so with duplicates the earliest row wins.
    // Only the trailing blanks of `want` are dropped; leading ones still count. An empty table
    // gives 0.
    const std::vector<uint32_t> rows = lt.rows();
    for (uint32_t r : rows)
      if (fieldText(lt.table().read(r), lt.table(), QString::fromLatin1(field)) == rtrim(want)) return r;
    return rows.empty() ? 0 : rows.front();
  }
  // The row where a kept table stands, else its first.
  static uint32_t standing(ListTable& lt) {
    // A cursor outside the records falls back to the first listed row: with 5 records, positions 0
    // and 6 both do, while 5 is kept.
    const uint32_t r = lt.cursor().recno();
    if (r >= 1 && r <= lt.table().recordCount()) return r;
    const std::vector<uint32_t> rows = lt.rows();
    return rows.empty() ? 0 : rows.front();
  }
  static QString text(const DbfRecord& r, const DbfTable& t, const char* f) { return fieldText(r, t, QString::fromLatin1(f)); }

  void write(const Values& v) { caller.write(v); }

  // One branch at most runs. A field without a branch, or one whose conditions on `vo`, `resident`
  // or the section globals fail, opens nothing and writes nothing. A write happens only when a
  // list returned a row, so leaving it otherwise keeps the field's value.
  void cases(const QString& field, bool resident) {
    const QString vo = value("vo").trimmed();
    if (field == u"korg" && !resident) {
      ListTable lt(QStringLiteral("bsporg1"));
      DbfTable& t = lt.table();
      if (auto c = run(lt, QStringLiteral("Выбор организации."),
                       {column("nrs", "Расчетный счет"), column("nomb", "№ банка"), column("korg", "Наименование")},
                       on(lt, "korg", value("korg")), true))
        write({{QStringLiteral("korg"), Value(text(*c, t, "korg"))}});
    } else if (field == u"bkn" && vo == u"2") {
      const QString grid = paths::resolve(dfoxus.get() + QStringLiteral("filsetka.dbf"));
      // A missing table ends the lookup silently here, while the ОКОПФ branch tells the user.
      if (!QFileInfo::exists(grid)) return;
      ListTable lt(QStringLiteral("filsetka"), grid, false, ListOpen::Borrowed);
      DbfTable& t = lt.table();
      // This is the form stored in `bkn`: each part trimmed, then joined by single blanks, so
      // "01", "02 ", "003" and "4" give "01 02 003 4". The search for the start row uses the same
      // form and has to change together with it.
      auto joined = [&t](const DbfRecord& r) {
        QStringList parts;
        for (const char* f : {"rasd", "cst", "cstv", "st"}) parts << text(r, t, f).trimmed();
        return parts.join(u' ');
      };
      const std::vector<uint32_t> rows = lt.rows();
      uint32_t start = rows.empty() ? 0 : rows.front();
      for (uint32_t r : rows)
        if (joined(t.read(r)) == value("bkn").trimmed()) {
          start = r;
          break;
        }
      ui::BrowseColumn codes;
      codes.header = QStringLiteral("Коды(1,6,14,18 позиции)");
      codes.readOnly = true;
      // The column shows the four parts run together without the blanks that `joined` puts in, so
      // the text on screen differs from the text written to `bkn`.
      codes.compute = [&t](const DbfRecord& r) {
        QString s;
        for (const char* f : {"rasd", "cst", "cstv", "st"}) s += text(r, t, f);
        return Value(s);
      };
      if (auto c = run(lt, QStringLiteral("Выбор бюджетных кодов."), {codes, column("im", "Наименование")}, start, false))
        write({{QStringLiteral("bkn"), Value(joined(*c))}});
    } else if (field == u"bkn" && vo == u"3") {
      ListTable lt(QStringLiteral("tsp15"));
      if (auto c = run(lt, QStringLiteral("Выбор ИФДБ."),
                       {column("ist", "ИФДБ(1,5,8,11,14,17,20,25 позиции)"), column("im", "Наименование")},
                       on(lt, "ist", value("bkn")), true))
        write({{QStringLiteral("bkn"), Value(text(*c, lt.table(), "ist"))}});
    } else if (field == u"ndnk") {
      ListTable lt(QStringLiteral("pbch"));
      if (auto c = run(lt, QStringLiteral("Выбор счета."), {column("bch", "Счёт(1,3,7,10 позиции)"), column("im", "Наименование")},
                       on(lt, "bch", value("ndnk")), true))
        write({{QStringLiteral("ndnk"), Value(text(*c, lt.table(), "bch"))}});
    } else if (field == u"valuta") {
      // The list opens where the kept table's cursor stands, not on the currency already in the
      // contract.
      ListTable lt(QStringLiteral("klval"), klvalPath(), true, ListOpen::Kept);
      if (auto c = run(lt, QStringLiteral("Выбор вида валюты"), {column("valuta", "Код валюты"), column("naim", "Наименование")},
                       standing(lt), false))
        write({{QStringLiteral("valuta"), Value(text(*c, lt.table(), "valuta"))}});
    } else if (field == u"okopf" || field == u"okopf2") {
      // Both ОКОПФ fields share this list; writing under `field` sends the code back to the one F1
      // was pressed in.
      const QString file = inDatabase(QStringLiteral("ispol\\kokopf.dbf"));
      if (!QFileInfo::exists(file)) {
        ui::interaction().message(QStringLiteral("Нет классификатора кодов ОКОПФ"), QStringLiteral("Сообщение"), ui::Icon::Information);
        return;
      }
      ListTable lt(QStringLiteral("kokopf"), file, true, ListOpen::Kept);
      if (auto c = run(lt, QStringLiteral("Выбор кода ОКОПФ"),
                       {column("kod", "Код"), column("naim", "Наименование"), column("kr_naim", "Краткое наименование")}, standing(lt),
                       true))
        write({{field, Value(text(*c, lt.table(), "kod"))}});
    } else if (field == u"yulov" || field == u"yulov2") {
      // No list exists for these fields; the message only explains the two values, and the user
      // types one.
      ui::interaction().message(QStringLiteral("1 - юридическое лицо, 0 - орган власти"), QStringLiteral("Сообщение"),
                                ui::Icon::Information);
    } else if (field == u"formo" && (rasdsv.get().trimmed() == u"4" || !rasdss.get().trimmed().isEmpty())) {
      // This test comes before the other `formo` branch, so a filled `rasdss` wins: with `rasdsv`
      // 1, `purasd` 2 and `rasdss` not blank, this list opens and not `kformo1`.
      ListTable lt(QStringLiteral("kformo"), inDatabase(QStringLiteral("kformo.dbf")), false, ListOpen::Kept);
      const std::vector<uint32_t> rows = lt.rows();
      if (auto c = run(lt, QStringLiteral("Классификатор форм бюджетных долговых обязательств"), {column("naim", "Наименование")},
                       rows.empty() ? 0 : rows.front(), false))
        write({{QStringLiteral("formo"), Value(text(*c, lt.table(), "naim"))}});
    } else if (field == u"formo" && rasdsv.get().trimmed() == u"1" && purasd.get().trimmed() == u"2") {
      ListTable lt(QStringLiteral("kformo1"), inDatabase(QStringLiteral("kformo1.dbf")), false, ListOpen::Kept);
      engine::Cursor& cur = lt.cursor();
      // Every change of a row in the list is made under that row's lock, held until the list ends.
      auto locked = [&cur](const Value&, const DbfRecord& r) -> QString {
        // An empty string accepts the change and any text refuses it. A row already locked by this
        // cursor is not locked a second time, so editing its second column passes at once.
        if (cur.isLocked(r.recno()) || cur.rlock(r.recno())) return QString();
        return QStringLiteral("Запись занята другим пользователем.");
      };
      std::vector<ui::BrowseColumn> cols{column("nom", "№"), column("naim", "Наименование")};
      // Typing into this list takes both settings: columns that are not read-only, and the
      // `editable` argument given to `run` below.
      for (ui::BrowseColumn& col : cols) {
        col.readOnly = false;
        col.validate = locked;
      }
      const std::vector<uint32_t> rows = lt.rows();
      if (auto c = run(lt, QStringLiteral("Классификатор форм иных долговых обязательств"), cols, rows.empty() ? 0 : rows.front(), false,
                       true))
        write({{QStringLiteral("formo"), Value(text(*c, lt.table(), "naim"))}});
    }
  }
};

}  // namespace

// Anything but 2 or 3 after trimming is refused, a blank `vo` included.
bool dogf1Refuses(const QString& vo) {
  const QString v = vo.trimmed();
  return v != u"2" && v != u"3";
}

// Takes the current browse, saves the shared globals, lets Lookup open the list for the current
// field, then stamps the row and rebuilds the tool bar. Without a browse, a window or a current
// row it returns before changing anything.
void dogf1() {
  Browse* b = currentBrowse();
  if (!b || !b->window()) return;
  const uint32_t recno = b->currentRecno();
  if (!recno) return;
  // Lower case is required, because `cases` compares with lower-case literals.
  const QString field = b->currentField().trimmed().toLower();
  const int rzapKept = rzap.get();
  const QString basaKept = basa.get(), otkrKept = otkrdoku.get();
  const bool resident = mgrbrw.get().trimmed().compare(u"resident", Qt::CaseInsensitive) == 0;
  rzap = 0;  // the edit cycle's row guard is off while the list is open
  Caller caller{b, recno};
  if (dogf1Refuses(fieldText(caller.row(), caller.table(), QStringLiteral("vo")))) {
    ui::interaction().message(QStringLiteral("2 -расходы, 3 -ИФДБ"), QStringLiteral("Сообщение"), ui::Icon::Information);
    // Only `rzap` has been changed by this point, so it alone is restored on this early exit.
    rzap = rzapKept;
    return;
  }
  // The bar can be destroyed while the list is open; the guarded pointer then turns null and the
  // rebuilding below is skipped.
  QPointer<bcbrwtoolbar> bar = b->toolBar();
  ui::BrowseModel& model = b->model();
  const QStringList carry = model.carry();
  try {
    // Pending edits are committed before Lookup copies the row, so order matters. If this throws,
    // no list opens, but the closing steps after the catch still run.
    caller.commit();
    if (bar) {
      bar->show(QStringLiteral("bcctrlwbutton1"));
      for (const char* n : kHiddenForList) bar->hide(QString::fromLatin1(n));
    }
    otkrdoku = QStringLiteral("ctrl+w");
    model.setCarry({});
    Lookup{caller, bar, caller.row()}.cases(field, resident);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
  }
  // Placed after the catch so that the carry list returns on failure too.
  model.setCarry(carry);
  if (!resident) {
    // The stamp has its own try, so a failed write is reported and the globals and tool bar are
    // still restored. It does not depend on a value having been chosen.
    try {
      caller.write({{QStringLiteral("klient"), Value(klientStamp())}});
    } catch (const Error& e) {
      ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    }
  }
  basa = basaKept;
  // `rzap` stays 0 until the stamp is written, since that write also falls within the time the row
  // guard is off.
  rzap = rzapKept;
  if (bar) {
    // The bar is set to a fixed state for each mode, not returned to what it showed before the
    // call.
    for (const char* n : {"bcfilterbutton1", "bcsortubutton1", "bcsortvbutton1", "bcaltsbutton1", "bcappebutton1"})
      bar->hide(QString::fromLatin1(n));
    if (resident) {
      bar->hide(QStringLiteral("bcctrlybutton1"));
      bar->hide(QStringLiteral("bcdelebutton1"));
    } else {
      for (const char* n : {"bcctrlybutton1", "bcdelebutton1", "bcvosvratbutton1", "bceditbutton1"}) bar->show(QString::fromLatin1(n));
    }
    for (const char* n : {"bcfilterbutton1", "bcsortubutton1", "bcsortvbutton1"}) bar->enable(QString::fromLatin1(n), resident);
    bar->show(QStringLiteral("bcctrlwbutton1"));
    bar->show(QStringLiteral("bcprintbutton1"));
  }
  otkrdoku = otkrKept;
  ui::setLastKey(kAlt1);
  // Where the owner keeps the arrows to the row (the edit cycle), down goes to its last column
  // (End) and up to its first (Home); a browse whose arrows move between rows keeps them.
  if (ui::BrowseWindow* win = b->window(); win && win->keys().isBound(QKeySequence(Qt::Key_Down))) {
    // The key handlers may outlive the window, so they hold a guarded pointer and do nothing once
    // it is gone.
    QPointer<ui::BrowseWindow> w = win;
    bindEditKey(*b, QKeySequence(Qt::Key_Down), [w] {
      if (w) w->setCurrent(w->currentRow(), w->model().columnCount() - 1);
    });
    bindEditKey(*b, QKeySequence(Qt::Key_Up), [w] {
      if (w) w->setCurrent(w->currentRow(), 0);
    });
  }
  model.invalidate();
}

void bindDogf1(Browse& b) {
  bindEditKey(b, QKeySequence(Qt::Key_F1), dogf1);
  ui::BrowseWindow& w = *b.window();
  // F1 is bound on every call, but the right-click handler is wrapped once per window; otherwise
  // each call would wrap the previous wrapper.
  if (w.property("orve_dogf1").toBool()) return;
  w.setProperty("orve_dogf1", true);
  // On a writable browse the lists replace the earlier right-click handler; on a read-only one
  // that handler still runs, if there was one.
  w.setOnRightClick([before = w.spec().onRightClick](ui::BrowseWindow& win, int row) {
    if (!win.model().readOnly())
      dogf1();
    else if (before)
      before(win, row);
  });
}

// Unbinds every key named in the window's `orve_editKeys`, not F1 alone, skipping those no longer
// bound. The right-click wrapper and its `orve_dogf1` mark stay, so a later bindDogf1 does not
// wrap again.
void unbindDogf1(Browse& b) {
  ui::BrowseWindow& w = *b.window();
  for (const QString& k : w.property("orve_editKeys").toStringList())
    if (const QKeySequence seq = QKeySequence::fromString(k, QKeySequence::PortableText); w.keys().isBound(seq)) w.keys().unbind(seq);
  w.setProperty("orve_editKeys", QStringList());
}

void registerContractLists() {
  static bool added = false;
  if (added) return;
  added = true;
  // The context serves only to match the file name; dogf1 finds the browse, row and field by
  // itself. The static flag keeps repeated calls from adding a second entry.
  addFrmbrwDispatch({[](const LookupContext& c) { return c.file == u"dogovor"; }, [](const LookupContext&) { dogf1(); }});
}

}  // namespace orve::refdata
