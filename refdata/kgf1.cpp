// The F1 pick-lists of the report browses: the list tables are opened shared beside whatever
// the browse shows and only read; the caller's row is written under its record lock.
#include "refdata/kgf1.h"

#include "platform/ui/interaction.h"
#include "refdata/picklist.h"
#include "refdata/picktools.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/routines.h"

namespace orve::refdata {

using namespace orve::shell;
using namespace pick;

namespace {

const QString kRevenueMask = QStringLiteral("9 99 99999 99 9999 999");
const QString kSourceMask = QStringLiteral("99 99 99 99 99 9999 999");

QString accountMask() {
  const QString m = f_ndnk.get();
  return m.trimmed().isEmpty() ? QStringLiteral("9 999 9N 99N A") : m;
}

QString masked(const QString& code, const QString& mask) { return f_bbc1(code, mask, QStringLiteral(" ")); }

QString bare(QString v) { return v.remove(u' '); }

int year() { return grgod.get().trimmed().toInt(); }

ui::BrowseColumn computed(const char* header, std::function<Value(const DbfRecord&)> f) {
  ui::BrowseColumn c;
  c.header = QString::fromUtf8(header);
  c.readOnly = true;
  c.compute = std::move(f);
  return c;
}

// The list's tool bar and the names the browse keeps, put back when the list is done.
class ListScope {
 public:
  explicit ListScope(Browse* b) : bar_(b ? b->toolBar() : nullptr), basa_(basa.get()) {
    if (bar_) {
      bar_->show(QStringLiteral("bcctrlwbutton1"));
      bar_->hide(QStringLiteral("bcctrlybutton1"));
      bar_->hide(QStringLiteral("bcdelebutton1"));
    }
    otkrdoku = QStringLiteral("ctrl+w");
  }
  ~ListScope() {
    if (bar_)
      for (const char* n : {"bcctrlwbutton1", "bcctrlybutton1", "bcdelebutton1"}) bar_->show(QString::fromLatin1(n));
    otkrdoku = QStringLiteral("f1");
    basa = basa_;
    ui::setLastKey(kAlt1);
  }

 private:
  bcbrwtoolbar* bar_;
  QString basa_;
};

// Runs `list` over `lt` as the list "obkla"; the chosen row, or nullopt.
std::optional<DbfRecord> run(ListTable& lt, const QString& title, std::vector<ui::BrowseColumn> columns,
                             std::optional<std::vector<uint32_t>> rows, uint32_t start) {
  basa = lt.table().path().section(u'/', -1);
  PickList list{QStringLiteral("obkla"), title, &lt.table(), &lt.cursor(), std::move(columns), std::move(rows), start};
  const PickResult r = showPickList(list);
  lt.cursor().unlockAll();
  if (!r.chosen()) return std::nullopt;
  return lt.table().read(r.recno);
}

}  // namespace

bool kgf1Refuses(const QString& vo) {
  const QString v = vo.trimmed();
  return !(v == u"1" || v == u"2" || v == u"3" || v == u"4");
}

void kgf1() {
  Browse* b = currentBrowse();
  if (!b || !b->window()) return;
  const uint32_t recno = b->currentRecno();
  if (!recno) return;
  const QString field = b->currentField().trimmed().toLower();
  Caller caller{b, recno};
  const DbfRecord row = caller.row();
  const DbfTable& ct = caller.table();
  auto value = [&](const char* f) { return fieldText(row, ct, QString::fromLatin1(f)); };
  const QString vo = value("vo").trimmed();
  if (kgf1Refuses(vo)) {
    ui::interaction().message(QStringLiteral("1 -доходы, 2 -расходы, 3 -ИФДБ"), QStringLiteral("Сообщение"), ui::Icon::Information);
    return;
  }
  const bool inKgp = mgrbrw.get().trimmed().compare(u"kgp", Qt::CaseInsensitive) == 0;
  try {
    caller.commit();
    ListScope scope(b);
    if (field == u"chet" || (field == u"nbank" && !inKgp)) {
      ListTable lt(QStringLiteral("bchet"), true, true);
      DbfTable& t = lt.table();
      const std::vector<uint32_t> rows = lt.rows();
      const QString want = value("nbank") + u'|' + value("chet");
      uint32_t start = rows.empty() ? 0 : rows.front();
      for (uint32_t r : rows) {
        const DbfRecord rec = t.read(r);
        if (fieldText(rec, t, QStringLiteral("nomb")) + u'|' + fieldText(rec, t, QStringLiteral("chet")) == want) {
          start = r;
          break;
        }
      }
      if (auto c = run(lt, QStringLiteral("Выбор бюджетного счёта."),
                       {column("nomb", "Банк"), column("chet", "Бюджетный счёт"), column("im", "Наименование")}, rows, start))
        caller.write({{QStringLiteral("chet"), Value(fieldText(*c, t, QStringLiteral("chet")))},
                      {QStringLiteral("nbank"), Value(fieldText(*c, t, QStringLiteral("nomb")))}});
    } else if (field == u"bk" && vo == u"1") {
      ListTable lt(QStringLiteral("tsp2n"), true, true);
      DbfTable& t = lt.table();
      const QString code = bare(value("bk"));
      std::optional<std::vector<uint32_t>> rows;
      std::vector<ui::BrowseColumn> cols{column("rasd", "Раздел(1,5,7,10,16,19,24 позиции)")};
      if (year() >= 2019) {
        if (!code.isEmpty())
          rows = lt.rows([&](const DbfRecord& r) { return fieldText(r, t, QStringLiteral("rasd")).contains(code); });
        cols.push_back(column("kosgu", "КОСГУ для кода счета"));
        cols.push_back(column("kosgu1", "КОСГУ из таблицы соответствия"));
      } else {
        rows = lt.rows();
      }
      cols.push_back(column("im", "Наименование"));
      const uint32_t start = rows && !rows->empty() ? rows->front() : 0;
      if (auto c = run(lt, QStringLiteral("Выбор раздела доходов."), cols, rows, start)) {
        const QString rasd = fieldText(*c, t, QStringLiteral("rasd"));
        caller.write({{QStringLiteral("ved"), Value(rasd.left(3))}, {QStringLiteral("bk"), Value(masked(rasd.mid(3, 17), kRevenueMask))}});
      }
    } else if (field == u"bk" && vo == u"3" && !inKgp) {
      ListTable lt(QStringLiteral("tsp15"), true, true);
      DbfTable& t = lt.table();
      const std::vector<uint32_t> rows = lt.rows();
      const QString code = bare(value("bk"));
      uint32_t start = rows.empty() ? 0 : rows.front();
      for (uint32_t r : rows)
        if (!code.isEmpty() && fieldText(t.read(r), t, QStringLiteral("ist")).mid(3) == code) {
          start = r;
          break;
        }
      auto shown = [&t](const DbfRecord& r) {
        const QString ist = fieldText(r, t, QStringLiteral("ist"));
        return ist.trimmed().isEmpty() ? QString() : masked(ist.mid(3, 17), kSourceMask);
      };
      if (auto c = run(lt, QStringLiteral("Выбор ИФДБ."),
                       {computed("ИФДБ(1,5,8,11,14,17,20,25 позиции)", [shown](const DbfRecord& r) { return Value(shown(r)); }),
                        column("im", "Наименование")},
                       rows, start))
        caller.write({{QStringLiteral("bk"), Value(shown(*c))}});
    } else if (field == u"ndnk") {
      ListTable lt(QStringLiteral("pbch"), true, true);
      DbfTable& t = lt.table();
      const QString account = bare(value("ndnk"));
      const QString mask = accountMask();
      auto bchShown = computed("Счёт(1,3,7,10 позиции)",
                               [&t, mask](const DbfRecord& r) { return Value(masked(fieldText(r, t, QStringLiteral("bch")), mask)); });
      if (inKgp) {
        // Only the kinds under which the account stands in the chart: nothing is written.
        const std::vector<uint32_t> rows =
            lt.rows([&](const DbfRecord& r) { return fieldText(r, t, QStringLiteral("bch")).mid(1, 7) == account.mid(1, 7); });
        run(lt, QString(), {column("rasdel", "Раздел"), bchShown, column("im", "Наименование")}, rows, rows.empty() ? 0 : rows.front());
      } else {
        const std::vector<uint32_t> rows = lt.rows();
        uint32_t start = rows.empty() ? 0 : rows.front();
        for (uint32_t r : rows)
          if (fieldText(t.read(r), t, QStringLiteral("bch")) == account) {
            start = r;
            break;
          }
        if (auto c = run(lt, QStringLiteral("Выбор счета."), {bchShown, column("im", "Наименование")}, rows, start))
          caller.write({{QStringLiteral("ndnk"), Value(masked(fieldText(*c, t, QStringLiteral("bch")), mask))}});
      }
    }
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
  }
  b->model().invalidate();
}

void registerLedgerLists() {
  Commands::instance().add(QStringLiteral("kgf1"), [](const CommandArgs&) { kgf1(); });
}

}  // namespace orve::refdata
