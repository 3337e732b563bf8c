// The F1 pick-lists of the report browses: the list tables are opened shared beside whatever
// the browse shows and only read; the caller's row is written under its record lock.
#include "refdata/kgf1.h"

#include <QPointer>

#include "platform/ui/interaction.h"
#include "refdata/mprdog.h"
#include "refdata/picklist.h"
#include "refdata/picktools.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/routines.h"

namespace orve::refdata {

using namespace orve::shell;
using namespace pick;

namespace {

// Besides its blanks this mask has 17 places (1+2+5+2+4+3), and so has the source mask below (five
// pairs, then 4 and 3). That is the length mid(3, 17) cuts from a stored code after its first
// three characters, so masks and cuts must change together.
const QString kRevenueMask = QStringLiteral("9 99 99999 99 9999 999");
const QString kSourceMask = QStringLiteral("99 99 99 99 99 9999 999");

QString accountMask() {
  // Read anew on each call, so a changed `f_ndnk` takes effect at the next list; a blank one falls
  // back to the mask written here.
  const QString m = f_ndnk.get();
  return m.trimmed().isEmpty() ? QStringLiteral("9 999 9N 99N A") : m;
}

QString masked(const QString& code, const QString& mask) { return f_bbc1(code, mask, QStringLiteral(" ")); }

// Undoes a mask: the browse row keeps its codes with blanks between the groups, while the lists
// compare them without.
QString bare(QString v) { return v.remove(u' '); }

// A blank or non-numeric `grgod` gives 0, so the tests against 2019 and 2021 fail and the lists
// open without the later columns.
int year() { return grgod.get().trimmed().toInt(); }

ui::BrowseColumn computed(const char* header, std::function<Value(const DbfRecord&)> f) {
  ui::BrowseColumn c;
  c.header = QString::fromUtf8(header);
  c.readOnly = true;
  c.compute = std::move(f);
  return c;
}

// The list's tool bar and the names the browse keeps, put back when the list is done. `report`:
// print, column sum and "!" are hidden while the list is open too (the statement of balances).
class ListScope {
 public:
  // `basa` is saved because run() overwrites it and does not put it back, so a list has to be run
  // while a ListScope is alive.
  ListScope(Browse* b, bool report) : bar_(b ? b->toolBar() : nullptr), basa_(basa.get()), report_(report) {
    if (bar_) {
      bar_->show(QStringLiteral("bcctrlwbutton1"));
      for (const QString& n : hidden()) bar_->hide(n);
    }
    otkrdoku = QStringLiteral("ctrl+w");
  }
  // Runs after a chosen row, a cancelled list and an exception alike. A tool bar destroyed while
  // the list was open reads as null through the QPointer and is skipped.
  ~ListScope() {
    if (bar_) {
      bar_->show(QStringLiteral("bcctrlwbutton1"));
      for (const QString& n : hidden()) bar_->show(n);
    }
    otkrdoku = QStringLiteral("f1");
    basa = basa_;
    ui::setLastKey(kAlt1);
  }

 private:
  // Constructor and destructor share this set, and `report_` does not change in between, so the
  // buttons shown again are the very ones that were hidden.
  QStringList hidden() const {
    QStringList n{QStringLiteral("bcctrlybutton1"), QStringLiteral("bcdelebutton1")};
    if (report_) n << QStringLiteral("bcprintbutton1") << QStringLiteral("bcaltsbutton1") << QStringLiteral("bcrachbutton1");
    return n;
  }
  QPointer<bcbrwtoolbar> bar_;
  QString basa_;
  bool report_;
};

// Runs `list` over `lt` as the list "obkla"; the chosen row, or nullopt.
std::optional<DbfRecord> run(ListTable& lt, const QString& title, std::vector<ui::BrowseColumn> columns,
                             std::optional<std::vector<uint32_t>> rows, uint32_t start) {
  basa = lt.table().path().section(u'/', -1);
  PickList list{QStringLiteral("obkla"), title, &lt.table(), &lt.cursor(), std::move(columns), std::move(rows), start};
  const PickResult r = showPickList(list);
  // The locks go before the result is looked at, so a cancelled list leaves none behind either.
  // The chosen row is then read from the table by its record number.
  lt.cursor().unlockAll();
  if (!r.chosen()) return std::nullopt;
  return lt.table().read(r.recno);
}

// The first of `rows` that `match` holds for, else the first row (0 for none).
uint32_t firstOf(ListTable& lt, const std::vector<uint32_t>& rows, const std::function<bool(const DbfRecord&)>& match) {
  // Rows are read one at a time up to the first match, so among duplicates the order of `rows`
  // decides where the list stands.
  for (uint32_t r : rows)
    if (match(lt.table().read(r))) return r;
  return rows.empty() ? 0 : rows.front();
}

// The deficit sources, standing on the row's source; writes the masked code into `bk`.
void sourceList(Caller& caller, const QString& bk) {
  ListTable lt(QStringLiteral("tsp15"), true, ListOpen::Beside);
  DbfTable& t = lt.table();
  const std::vector<uint32_t> rows = lt.rows();
  // The row's code is compared with `ist` from its fourth character on. An empty code is kept from
  // matching, so the list then opens on its first row.
  const QString code = bare(bk);
  const uint32_t start =
      firstOf(lt, rows, [&](const DbfRecord& r) { return !code.isEmpty() && fieldText(r, t, QStringLiteral("ist")).mid(3) == code; });
  // One function serves both the column and the write, so `bk` receives exactly the text the list
  // showed. A blank `ist` gives an empty string rather than a mask without digits.
  auto shown = [&t](const DbfRecord& r) {
    const QString ist = fieldText(r, t, QStringLiteral("ist"));
    return ist.trimmed().isEmpty() ? QString() : masked(ist.mid(3, 17), kSourceMask);
  };
  if (auto c = run(lt, QStringLiteral("Выбор ИФДБ."),
                   {computed("ИФДБ(1,5,8,11,14,17,20,25 позиции)", [shown](const DbfRecord& r) { return Value(shown(r)); }),
                    column("im", "Наименование")},
                   rows, start))
    caller.write({{QStringLiteral("bk"), Value(shown(*c))}});
}

ui::BrowseColumn accountColumn(DbfTable& t) {
  // The mask is taken once, when the column is built. `t` is held by reference, so the list table
  // must outlive the browse that draws this column.
  return computed("Счёт(1,3,7,10 позиции)", [&t, mask = accountMask()](const DbfRecord& r) {
    return Value(masked(fieldText(r, t, QStringLiteral("bch")), mask));
  });
}

// The chart of accounts, standing on the row's account; writes the masked account into `ndnk`.
void accountList(Caller& caller, const QString& ndnk) {
  ListTable lt(QStringLiteral("pbch"), true, ListOpen::Beside);
  DbfTable& t = lt.table();
  // The account is compared whole with `bch`, hence without blanks; the chosen one is masked again
  // on writing, the form the next lookup expects to strip.
  const QString account = bare(ndnk);
  const std::vector<uint32_t> rows = lt.rows();
  const uint32_t start = firstOf(lt, rows, [&](const DbfRecord& r) { return fieldText(r, t, QStringLiteral("bch")) == account; });
  if (auto c = run(lt, QStringLiteral("Выбор счета."), {accountColumn(t), column("im", "Наименование")}, rows, start))
    caller.write({{QStringLiteral("ndnk"), Value(masked(fieldText(*c, t, QStringLiteral("bch")), accountMask()))}});
}

bool& codeWithDepartment() {
  // One switch for the whole run of the program, working on kgf1 and kgf2 alike through
  // revenueValues(); it holds until setCodeWithDepartment() is called again.
  static bool on = false;
  return on;
}

// What a revenue code of the list writes: the administrator and the masked code; the
// administrator stands in front of the code too when the browse asks for it.
std::vector<std::pair<QString, Value>> revenueValues(const DbfRecord& c, const DbfTable& t) {
  // For a `rasd` of 18210102010011000110, `ved` gets 182 and `bk` gets 1 01 02010 01 1000 110;
  // with the switch on, `bk` becomes 182 1 01 02010 01 1000 110. Both forms, stripped of blanks,
  // are found again in `rasd` by the contains() tests of the revenue lists.
  const QString rasd = fieldText(c, t, QStringLiteral("rasd"));
  QString bk = masked(rasd.mid(3, 17), kRevenueMask);
  if (codeWithDepartment()) bk = rasd.left(3) + u' ' + bk;
  return {{QStringLiteral("ved"), Value(rasd.left(3))}, {QStringLiteral("bk"), Value(bk)}};
}

const char* const kRasdHeader = "Раздел(1,5,7,10,16,19,24 позиции)";

}  // namespace

void setCodeWithDepartment(bool on) { codeWithDepartment() = on; }

bool kgf1Refuses(const QString& vo) {
  // A blank kind is refused too. Kinds 2 and 4 pass, yet kgf1 has no list for `bk` under them, so
  // F1 opens nothing there.
  const QString v = vo.trimmed();
  return !(v == u"1" || v == u"2" || v == u"3" || v == u"4");
}

bool kgf2Refuses(const QString& vo, const QString& ndnk) {
  // The length counts blanks inside the account: with a blank kind, "1 20" (4 characters) passes
  // and "1 201" (5) is refused. Under kinds 1 to 3 the length does not matter.
  const QString v = vo.trimmed();
  return !(v == u"1" || v == u"2" || v == u"3") && ndnk.trimmed().size() > 4;
}

namespace {

// The common frame of both lists: the row's kind checked, the caller's buffered row committed,
// the list's tool bar and names for the time of `cases`, errors shown.
void lookup(bool refused, bool report, const std::function<void(Browse&, Caller&, const std::function<QString(const char*)>&)>& cases) {
  Browse* b = currentBrowse();
  if (!b || !b->window()) return;
  const uint32_t recno = b->currentRecno();
  // Without a current row the command ends silently; this stands before the refusal, whose message
  // would otherwise appear on an empty browse.
  if (!recno) return;
  if (refused) {
    ui::interaction().message(QStringLiteral("1 -доходы, 2 -расходы, 3 -ИФДБ"), QStringLiteral("Сообщение"), ui::Icon::Information);
    return;
  }
  Caller caller{b, recno};
  try {
    // Committed before the row is read, since the lists start from its values, and before
    // ListScope, so a failed commit leaves the tool bar and names untouched.
    caller.commit();
    ListScope scope(b, report);
    const DbfRecord row = caller.row();
    const DbfTable& ct = caller.table();
    cases(*b, caller, [&](const char* f) { return fieldText(row, ct, QString::fromLatin1(f)); });
  } catch (const Error& e) {
    // ListScope has already been left here, so the message comes up with the browse's own buttons
    // and names restored.
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
  }
  b->model().invalidate();
}

// Called before lookup() has checked anything, so a missing browse or row is handled here and
// gives empty text.
QString currentValue(const char* f) {
  Browse* b = currentBrowse();
  if (!b || !b->currentRecno()) return QString();
  return fieldText(b->table().read(b->currentRecno()), b->table(), QString::fromLatin1(f));
}

}  // namespace

void kgf1() {
  Browse* b = currentBrowse();
  if (!b) return;
  const QString field = b->currentField().trimmed().toLower();
  // Taken before the list opens, because `mgrbrw` names the list while it is open.
  const bool inKgp = mgrbrw.get().trimmed().compare(u"kgp", Qt::CaseInsensitive) == 0;
  lookup(kgf1Refuses(currentValue("vo")), false, [&](Browse&, Caller& caller, const auto& value) {
    const QString vo = value("vo").trimmed();
    if (field == u"chet" || (field == u"nbank" && !inKgp)) {
      ListTable lt(QStringLiteral("bchet"), true, ListOpen::Beside);
      DbfTable& t = lt.table();
      const std::vector<uint32_t> rows = lt.rows();
      // The separator keeps the pairs apart: bank 1 with account 23 gives "1|23", bank 12 with
      // account 3 gives "12|3"; joined directly, both would read "123".
      const QString want = value("nbank") + u'|' + value("chet");
      const uint32_t start = firstOf(lt, rows, [&](const DbfRecord& rec) {
        return fieldText(rec, t, QStringLiteral("nomb")) + u'|' + fieldText(rec, t, QStringLiteral("chet")) == want;
      });
      if (auto c = run(lt, QStringLiteral("Выбор бюджетного счёта."),
                       {column("nomb", "Банк"), column("chet", "Бюджетный счёт"), column("im", "Наименование")}, rows, start))
        caller.write({{QStringLiteral("chet"), Value(fieldText(*c, t, QStringLiteral("chet")))},
                      {QStringLiteral("nbank"), Value(fieldText(*c, t, QStringLiteral("nomb")))}});
    } else if (field == u"bk" && vo == u"1") {
      ListTable lt(QStringLiteral("tsp2n"), true, ListOpen::Beside);
      DbfTable& t = lt.table();
      const QString code = bare(value("bk"));
      std::optional<std::vector<uint32_t>> rows;
      std::vector<ui::BrowseColumn> cols{column("rasd", kRasdHeader)};
      if (year() >= 2019) {
        // From 2019 on the list is narrowed to the rows containing the row's code. A code found
        // nowhere leaves an empty list, not the full one, because `rows` is then set though it has
        // no elements; the full list is for earlier years and an empty code.
        if (!code.isEmpty())
          rows = lt.rows([&](const DbfRecord& r) { return fieldText(r, t, QStringLiteral("rasd")).contains(code); });
        cols.push_back(column("kosgu", "КОСГУ для кода счета"));
        cols.push_back(column("kosgu1", "КОСГУ из таблицы соответствия"));
      }
      if (!rows) rows = lt.rows();
      cols.push_back(column("im", "Наименование"));
      const uint32_t start = !rows->empty() ? rows->front() : 0;
      if (auto c = run(lt, QStringLiteral("Выбор раздела доходов."), cols, rows, start)) caller.write(revenueValues(*c, t));
    } else if (field == u"bk" && vo == u"3" && !inKgp) {
      sourceList(caller, value("bk"));
    } else if (field == u"ndnk" && inKgp) {
      // Only the kinds under which the account stands in the chart: nothing is written.
      ListTable lt(QStringLiteral("pbch"), true, ListOpen::Beside);
      DbfTable& t = lt.table();
      const QString account = bare(value("ndnk"));
      // Characters 2 to 8 are compared, so the first one is left free: 120111000 and 320111000
      // both give 2011100 and are listed together.
      const std::vector<uint32_t> rows =
          lt.rows([&](const DbfRecord& r) { return fieldText(r, t, QStringLiteral("bch")).mid(1, 7) == account.mid(1, 7); });
      run(lt, QString(), {column("rasdel", "Раздел"), accountColumn(t), column("im", "Наименование")}, rows,
          rows.empty() ? 0 : rows.front());
    } else if (field == u"ndnk") {
      accountList(caller, value("ndnk"));
    }
  });
}

void kgf2() {
  Browse* b = currentBrowse();
  if (!b) return;
  const QString field = b->currentField().trimmed().toLower();
  const bool refused = kgf2Refuses(currentValue("vo"), currentValue("ndnk"));
  lookup(refused, true, [&](Browse&, Caller& caller, const auto& value) {
    const QString vo = value("vo").trimmed();
    if (field == u"nrs" || field == u"nomb" || field == u"korg") {
      ListTable lt(QStringLiteral("bsporg1"), true, ListOpen::Beside);
      DbfTable& t = lt.table();
      const std::vector<uint32_t> rows = lt.rows();
      // Account and bank number together identify the row to stand on; `korg` is not compared,
      // though it is written with them.
      const QString want = value("nrs") + u'|' + value("nomb");
      const uint32_t start = firstOf(lt, rows, [&](const DbfRecord& r) {
        return fieldText(r, t, QStringLiteral("nrs")) + u'|' + fieldText(r, t, QStringLiteral("nomb")) == want;
      });
      if (auto c = run(lt, QStringLiteral("Выбор расчетного счёта."),
                       {column("nrs", "Расчетный счет"), column("nomb", "№ банка"), column("korg", "Краткое наименование"),
                        column("org", "Полное наименование")},
                       rows, start)) {
        std::vector<std::pair<QString, Value>> v;
        for (const char* f : {"nrs", "nomb", "korg"}) v.emplace_back(QString::fromLatin1(f), Value(fieldText(*c, t, QString::fromLatin1(f))));
        caller.write(v);
      }
    } else if ((field == u"bk" || field == u"dkd") && vo == u"1") {
      ListTable lt(QStringLiteral("tsp2n"), true, ListOpen::Beside);
      DbfTable& t = lt.table();
      const QString code = bare(value("bk"));
      const QString dkd = value("dkd");
      const std::vector<uint32_t> rows = lt.rows();
      // An empty code is contained in every `rasd`, so the additional classification alone then
      // decides the starting row.
      auto holds = [&](const DbfRecord& r) { return fieldText(r, t, QStringLiteral("rasd")).contains(code); };
      uint32_t start = 0;
      // Several rows may share a code, so one with the same `dkd` is sought first, then one with
      // the code alone, then the first row. Record number 0 stands for not found.
      for (uint32_t r : rows)
        if (const DbfRecord rec = t.read(r); holds(rec) && fieldText(rec, t, QStringLiteral("dkd")) == dkd) {
          start = r;
          break;
        }
      if (!start) start = firstOf(lt, rows, holds);
      std::vector<ui::BrowseColumn> cols{column("rasd", kRasdHeader), column("dkd", "ДопКлДоx")};
      if (year() >= 2021) cols.push_back(column("kim", "Тип средств"));
      if (year() >= 2019) {
        cols.push_back(column("kosgu", "КОСГУ для кода счета"));
        cols.push_back(column("kosgu1", "КОСГУ из таблицы соответствия"));
      }
      cols.push_back(column("im", "Наименование"));
      if (auto c = run(lt, QStringLiteral("Выбор раздела доходов."), cols, rows, start)) {
        auto v = revenueValues(*c, t);
        v.emplace_back(QStringLiteral("dkd"), Value(fieldText(*c, t, QStringLiteral("dkd"))));
        // Written whatever the year, although its column is shown from 2021 on.
        v.emplace_back(QStringLiteral("kim"), Value(fieldText(*c, t, QStringLiteral("kim"))));
        caller.write(v);
      }
    } else if (field == u"bk" && vo == u"3") {
      sourceList(caller, value("bk"));
    } else if (field == u"ndnk") {
      accountList(caller, value("ndnk"));
    } else if (field == u"ndog" || field == u"ddog") {
      ListTable lt(QStringLiteral("dogovor"), dogovorPath(), true, ListOpen::Beside);
      DbfTable& t = lt.table();
      const QString korg = value("korg").trimmed();
      // Contracts are limited to those of the row's organisation by exact name, outer blanks
      // aside; a row with a blank `korg` gets the contracts whose `korg` is blank.
      const std::vector<uint32_t> rows =
          lt.rows([&](const DbfRecord& r) { return fieldText(r, t, QStringLiteral("korg")).trimmed() == korg; });
      if (auto c = run(lt, QStringLiteral("Выбор договора."),
                       {column("korg", "Наименование"), column("ndog", "№ дог."), column("ddog", "Дата дог.")}, rows,
                       rows.empty() ? 0 : rows.front()))
        caller.write({{QStringLiteral("korg"), Value(fieldText(*c, t, QStringLiteral("korg")))},
                      {QStringLiteral("ndog"), Value(fieldText(*c, t, QStringLiteral("ndog")))},
                      {QStringLiteral("ddog"), c->get(QStringLiteral("ddog"))}});
    }
  });
  // From now on the down arrow adds a row to the statement, carrying what the owner carries.
  if (!refused && b->window())
    b->window()->keys().bind(QKeySequence(Qt::Key_Down), [bar = QPointer<bcbrwtoolbar>(b->toolBar())] {
      // The binding outlives this call, so the tool bar is held by a QPointer and checked at each
      // key press. It is made after a cancelled list too.
      if (bar) bar->press(QStringLiteral("bcctrlybutton1"));
    });
}

void registerLedgerLists() {
  Commands::instance().add(QStringLiteral("kgf1"), [](const CommandArgs&) { kgf1(); });
  Commands::instance().add(QStringLiteral("kgf2"), [](const CommandArgs&) { kgf2(); });
}

}  // namespace orve::refdata
