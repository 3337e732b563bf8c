// The general lookup of frmbrw and its cases. The list tables are opened shared and only read;
// the caller's row is written under its record lock and committed at once.
#include "refdata/frmbrw.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <set>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/engine/keyexpr.h"
#include "platform/ui/interaction.h"
#include "refdata/cascade.h"
#include "refdata/editstate.h"
#include "refdata/picklist.h"
#include "refdata/picktools.h"
#include "refdata/widths.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::refdata {

using namespace orve::shell;

namespace {

using namespace pick;


// The table in the context is in upper case, so the literals must be too. is() wants the whole
// name, while has() accepts it anywhere inside: "BSPORG" in case 22 also matches BSPORG1.
bool is(const LookupContext& c, const char* t) { return c.table == QLatin1String(t); }
bool has(const LookupContext& c, const char* t) { return c.table.contains(QLatin1String(t)); }

// One case of the general lookup. `writes` lists "callerField=listField" pairs ("*" the field
// under the cursor; "a+b" list fields joined).
struct Case {
  // The number is more than a label: frmbrw() branches on it for the cases that need their own
  // filter, start value, list or extra fields. Renumbering an entry means changing those branches
  // as well.
  int number;
  const char* fields;  // comma-separated, lower case
  bool (*table)(const LookupContext&);
  const char* list;   // the list's table
  const char* key;    // the list's key; nullptr: the key of its tag named like it
  const char* title;
  // Null for cases 2 and 4, which put together what they write in their own code.
  const char* writes;
};

// The first entry that fits wins, so the order matters. With the cursor on nd1 of TSP4, case 2 is
// taken when vidbud is "2"; otherwise its condition fails and the search reaches case 11, which
// lists nd1 too.
const Case kCases[] = {
    {1, "nrs1,nomb1", [](const LookupContext& c) { return is(c, "BSPORG1"); }, "bsporg1", "nrs+nomb", "Выбор ПБС.",
     "nrs1=nrs,nomb1=nomb"},
    {2, "nd1,nk1", [](const LookupContext& c) { return is(c, "TSP4") && vidbud.get().trimmed() == u"2"; }, "tsp4", nullptr,
     "ВЫБОР ПРОВОДКИ ИЗ КОРРЕСП. СЧЕТОВ ", nullptr},
    {3, "korg,inn",
     [](const LookupContext& c) {
       return !is(c, "BORGKOD") && (c.file == u"bsporg1" || c.file == u"qe" || c.file == u"bspl");
     },
     "bsporg1", "nrs+nomb", "ВЫБОР КРАТКОГО НАИМЕНОВАНИЯ ПО ИНН -", "korg=korg"},
    {4, "vo", [](const LookupContext& c) { return is(c, "TSP4"); }, nullptr, "vo", "Бюджетные операции.", nullptr},
    {5, "lich,korg", [](const LookupContext& c) { return is(c, "DOGRP"); }, "qlich", "lich", "Лицевые счета.",
     "lich=lich,korg=korg"},
    {6, "rasdd", [](const LookupContext& c) { return is(c, "SDOPKOD"); }, "tsp2n", "rasd+dkd", "Коды  доходов бюджета. ",
     "rasdd=rasd,dkd=dkd"},
    {7, "chdk", [](const LookupContext& c) { return is(c, "TSP4"); }, "bchet", "chet+nomb", "Счёт бюджета. ", "chdk=chet+nomb"},
    {8, "nrs_", [](const LookupContext& c) { return is(c, "TSP2N"); }, "bsporg1", "nrs", "Расч.\\лицевой счет орг.", "nrs_=nrs"},
    {9, "dkd", [](const LookupContext& c) { return is(c, "TSP2N"); }, "tsp17", nullptr,
     "Дополнительная классификация доходов. ", "dkd=dkd"},
    {10, "dopkod_", [](const LookupContext& c) { return is(c, "TSP2N"); }, "sdopkod", "dopkod", "Код цели. ",
     "dopkod_=dopkod"},
    {11, "nd,nk,nd1,nk1", [](const LookupContext& c) { return is(c, "TSP4"); }, "pbch", "bch", "Бухгалтерский счёт.", "*=bch"},
    {12, "istd,istk", [](const LookupContext&) { return true; }, "tsp15", "ist", "ИФДБ.", "*=ist"},
    {13, "kod", [](const LookupContext& c) { return has(c, "TSP2N"); }, "tsp428", "kod", "Коды месячного отчета.", "kod=kod"},
    {14, "kod", [](const LookupContext& c) { return has(c, "TSP15"); }, "tsp428", "kod", "Коды месячного отчета.", "kod=kod"},
    {15, "krn", [](const LookupContext& c) { return is(c, "BSPORG1"); }, "tsp2", nullptr, "Коды филиалов,МО.", "krn=krn"},
    {16, "dkd,rasdd", [](const LookupContext& c) { return is(c, "BORGKOD"); }, "tsp2n", "rasd+dkd", "Классификация доходов. ",
     "rasdd=rasd,dkd=dkd"},
    {17, "rasd", [](const LookupContext& c) { return is(c, "BORGKOD"); }, "tsp1n", nullptr,
     "Разделы и подразделы расходов бюджета.", "rasd=rasd"},
    {18, "pvid", [](const LookupContext& c) { return is(c, "BORGKOD"); }, "tsp16", nullptr, "Подвиды расходов бюджета.",
     "pvid=pvid"},
    {19, "cst", [](const LookupContext& c) { return is(c, "BORGKOD"); }, "tsp12", nullptr, "Целевые статьи.", "cst=cst"},
    {20, "cstv", [](const LookupContext& c) { return is(c, "BORGKOD"); }, "tsp13", nullptr, "Виды расходов.", "cstv=cstv"},
    {21, "ved", [](const LookupContext& c) { return is(c, "BSPORG1"); }, "tsp11", nullptr, "Ведомства.", "ved=ved"},
    {22, "rk", [](const LookupContext& c) { return has(c, "BSPORG") || is(c, "BORGKOD"); }, "bsprk", nullptr,
     "Распорядители бюджетных средств.", "rk=rk"},
    {23, "grup", [](const LookupContext& c) { return has(c, "BSPORG1"); }, "gruppa", nullptr, "Группа организаций.", "grup=grup"},
    {24, "nomb", [](const LookupContext& c) { return !has(c, "BSPBANK"); }, "bspbank", nullptr, "Банки.", "nomb=nomb"},
};

// Field names are compared whole after the split, so "nd" does not match an entry that lists only
// "nd1". Both the field and the table condition must hold; with no such entry the result is
// nullptr.
const Case* findCase(const LookupContext& c) {
  for (const Case& k : kCases) {
    bool field = false;
    for (const QString& f : QString::fromLatin1(k.fields).split(u','))
      field = field || f == c.field;
    if (field && k.table(c)) return &k;
  }
  return nullptr;
}

// Created on the first call, so a dispatch can be added during static initialisation of another
// source file without depending on the order of initialisation.
std::vector<FrmbrwDispatch>& dispatches() {
  static std::vector<FrmbrwDispatch> d;
  return d;
}

const QString kEscHint = QStringLiteral(" Отказаться от выбора Esc.");



// The columns of a list: every field but `klient`, headed by the caption dictionary.
std::vector<ui::BrowseColumn> listColumns(const DbfTable& t, const QString& list) {
  std::vector<ui::BrowseColumn> out;
  for (const DbfField& f : t.fields()) {
    if (f.name.compare(u"klient", Qt::CaseInsensitive) == 0) continue;
    ui::BrowseColumn c;
    c.field = f.name;
    // The field nrs has a heading of its own in the list of banks; in the other lists it gets the
    // dictionary's caption like the rest.
    c.header = list == u"bspbank" && f.name.compare(u"nrs", Qt::CaseInsensitive) == 0 ? QStringLiteral("Корреспонд.счет")
                                                                                      : caption(f.name.toUpper());
    c.readOnly = true;
    out.push_back(std::move(c));
  }
  return out;
}


// The tool bar while a list of the general lookup is open, and afterwards.
struct ListBar {
  // Works by scope: the constructor notes the state of the buttons and sets them for the list, the
  // destructor sets them for the time after it. A null bar is allowed, and both then do nothing.
  explicit ListBar(bcbrwtoolbar* bar) : bar_(bar) {
    if (!bar_) return;
    for (const char* n : {"bcctrlwbutton1", "bcctrlybutton1", "bcappebutton1", "bceditbutton1", "bcsavebutton1", "bcfindbutton1"}) {
      const QString i = QString::fromLatin1(n);
      // The state has to be noted before the first change below, or the destructor would put back
      // the list's own settings.
      kept_.emplace_back(i, bar_->isShown(i), bar_->isEnabled(i));
    }
    set(true, {"bcctrlwbutton1"});
    bar_->show(QStringLiteral("bcctrlybutton1"));
    bar_->enable(QStringLiteral("bcctrlybutton1"), false);
    bar_->hide(QStringLiteral("bcappebutton1"));
    set(false, {"bcappebutton1", "bceditbutton1", "bcsavebutton1", "bcvosvratbutton1", "bcdelebutton1"});
    bar_->show(QStringLiteral("bcfindbutton1"));
    set(true, {"bcfilterbutton1", "bcsortubutton1", "bcsortvbutton1"});
  }
  // This is not a plain restore. Append is enabled whatever it was before, undo and delete are
  // enabled, and filter and sorts are disabled. The choice buttons get back both visibility and
  // enabled state; edit, save and find get back the enabled state.
  ~ListBar() {
    if (!bar_) return;
    for (const auto& [i, shown, enabled] : kept_) {
      if (i == u"bcappebutton1") {
        bar_->show(i, shown);
        bar_->enable(i, true);
      } else if (i == u"bcctrlwbutton1" || i == u"bcctrlybutton1") {
        bar_->show(i, shown);
        bar_->enable(i, enabled);
      } else {
        bar_->enable(i, enabled);
      }
    }
    set(true, {"bcvosvratbutton1", "bcdelebutton1"});
    set(false, {"bcfilterbutton1", "bcsortubutton1", "bcsortvbutton1"});
  }
  // Switching on also shows a button, while switching off leaves its visibility alone. So
  // bcappebutton1, hidden by the constructor just before, stays hidden when it is passed with
  // false.
  void set(bool on, std::initializer_list<const char*> names) {
    for (const char* n : names) {
      const QString i = QString::fromLatin1(n);
      bar_->show(i, bar_->isShown(i) || on);
      bar_->enable(i, on);
    }
  }

 private:
  bcbrwtoolbar* bar_;
  // Button name, whether it was shown, whether it was enabled.
  std::vector<std::tuple<QString, bool, bool>> kept_;
};


// What "callerField=listField" pairs write, from the chosen row.
std::vector<std::pair<QString, Value>> pairs(const char* writes, const QString& field, const DbfRecord& chosen, const DbfTable& list) {
  // For example "rasdd=rasd,dkd=dkd" yields two values, "*=bch" yields the chosen bch for the
  // field under the cursor, and "chdk=chet+nomb" yields one value joined from two list fields.
  std::vector<std::pair<QString, Value>> out;
  for (const QString& p : QString::fromLatin1(writes).split(u',')) {
    const QString to = p.section(u'=', 0, 0), from = p.section(u'=', 1);
    QString v;
    for (const QString& part : from.split(u'+')) {
      // A list field the table lacks adds nothing, so its target is written blank rather than left
      // as it was.
      const int i = list.fieldIndex(part);
      if (i >= 0) v += chosen.get(i).text();
    }
    // Only a value from a single field loses its trailing blanks. A joined one is left as its
    // parts give it, since cutting blanks could move the second part out of its position.
    out.emplace_back(to == u"*" ? field : to, Value(from.contains(u'+') ? v : rtrim(v)));
  }
  return out;
}

// ---- The budget operations (case 4) ----

// The work copy of the budget operations, rebuilt from Bsp9.dbf unless it carries the same
// file date. Empty when the budget department's table is missing (the message is shown).
QString budgetOperations(bool* missing) {
  *missing = false;
  const QString folder = budgetDepartmentFolder();
  const QString src = folder.isEmpty() ? QString() : paths::resolveIn(folder, QStringLiteral("Bsp9.dbf"));
  if (src.isEmpty() || !QFileInfo::exists(src)) {
    *missing = true;
    return QString();
  }
  // The selection depends on vidbud, so each of the two selections has a copy under its own name
  // and switching does not overwrite the other.
  const bool chief = vidbud.get().trimmed() == u"2";
  const QString dir = QFileInfo(paths::resolve(edit::workPath(QStringLiteral("e")))).absolutePath();
  const QString copy = dir + (chief ? QStringLiteral("/qnB9.dbf") : QStringLiteral("/qB9.dbf"));
  const QDateTime stamp = QFileInfo(src).lastModified();
  // The times must be equal; a newer copy is not enough. A source replaced by an older file
  // therefore also causes a rebuild.
  if (QFileInfo::exists(copy) && QFileInfo(copy).lastModified() == stamp) return copy;
  auto bsp9 = DbfTable::open(src, OpenMode::Shared);
  const int vo = bsp9->fieldIndex(QStringLiteral("vo")), imvo = bsp9->fieldIndex(QStringLiteral("imvo"));
  // A field the source lacks reads as empty text, so a comparison with a wanted word fails instead
  // of raising an error.
  auto text = [&](const DbfRecord& r, const char* f) {
    const int i = bsp9->fieldIndex(QString::fromLatin1(f));
    return i < 0 ? QString() : r.get(i).text().trimmed();
  };
  QFile::remove(copy);
  {
    auto out = DbfTable::create(copy, {DbfField::C("vo", vo >= 0 ? bsp9->field(vo).width : 5),
                                       DbfField::C("imvo", imvo >= 0 ? bsp9->field(imvo).width : 254)});
    bsp9->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      // With vidbud "2" a row is taken if it is a specified plan row with pr "р", or if its voko
      // is "z" whatever the rest holds. Otherwise only actual money rows are taken, and those with
      // voko "z" are left out.
      const bool take = chief ? (text(r, "planfakt") == u"План" && text(r, "plan") == u"Уточненный" && text(r, "pr") == u"р") ||
                                    text(r, "voko") == u"z"
                              : text(r, "planfakt") == u"Факт" && text(r, "plan") == u"Деньги" && text(r, "voko") != u"z";
      if (!take) return true;
      DbfRecord o = out->blank();
      if (vo >= 0) o.set(0, r.get(vo));
      if (imvo >= 0) o.set(1, r.get(imvo));
      out->append(o);
      return true;
    });
  }
  // The inner block has ended by now, so the new table is closed before its file is stamped; a
  // later write would change the time again. If the file cannot be opened here, the times differ
  // and the next call simply rebuilds the copy.
  QFile f(copy);
  if (f.open(QIODevice::ReadWrite)) f.setFileTime(stamp, QFileDevice::FileModificationTime);
  return copy;
}

// The chosen code at the end of the comma-separated list, unless one of its items is that code.
QString addOperation(const QString& listIn, const QString& code) {
  // Items are compared whole, so "1" is not found in "11,12". Adding "02" to "01,02" returns the
  // list unchanged, adding "03" gives "01,02,03", and adding "03" to a blank list gives "03".
  const QString list = listIn.trimmed();
  for (const QString& item : list.split(u',', Qt::SkipEmptyParts))
    if (item.trimmed() == code) return listIn;
  return list.isEmpty() ? code : list + u',' + code;
}

// Returns true once the row has been written, even when the code was already in the list. A
// missing source, a failed copy, an empty copy and a list left without a choice all give false.
bool budgetOperationsList(const Caller& caller) {
  bool missing = false;
  QString copy;
  try {
    copy = budgetOperations(&missing);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    return false;
  }
  if (missing) {
    ui::interaction().message(QStringLiteral("Не найдена база бюджетного отдела."), QStringLiteral("Сообщение"), ui::Icon::Warning);
    return false;
  }
  auto ops = engine::Cursor::open(copy, OpenMode::Shared);
  if (ops->table().recordCount() == 0) return false;
  PickList list;
  list.name = QStringLiteral("frm");
  list.title = QStringLiteral("Бюджетные операции.") + kEscHint;
  list.table = &ops->table();
  // The list holds plain pointers into ops, so ops must stay alive until showPickList has returned
  // and the chosen row has been read.
  list.cursor = ops.get();
  list.columns = {column("vo", "ВО"), column("imvo", "Наименование")};
  const PickResult r = showPickList(list);
  if (!r.chosen()) return false;
  const QString code = ops->table().read(r.recno).get(QStringLiteral("vo")).text().trimmed();
  // The write replaces the whole field, so its present content is read first and the code is added
  // to that.
  const QString now = fieldText(caller.row(), caller.table(), QStringLiteral("vo"));
  caller.write({{QStringLiteral("vo"), Value(addOperation(now, code))}});
  return true;
}

// ---- Case 1: the consolidated accounts ----

bool consolidatedAccounts(const Caller& caller, const Case& k) {
  // Offers the accounts that other rows already name as their consolidated account. A first scan
  // gathers the nrs1 and nomb1 pairs in use, then the rows whose own nrs and nomb form such a pair
  // are kept.
  ListTable lt(QStringLiteral("bsporg1"));
  DbfTable& t = lt.table();
  std::set<QString> used;
  t.scan([&](const DbfRecord& r) {
    const QString a = fieldText(r, t, QStringLiteral("nrs1"));
    // The bar between the parts keeps pairs distinct: "12" with "3" and "1" with "23" would
    // otherwise both read "123".
    if (!r.deleted() && !a.isEmpty()) used.insert(a + u'|' + fieldText(r, t, QStringLiteral("nomb1")));
    return true;
  });
  const std::vector<uint32_t> rows = lt.rows([&](const DbfRecord& r) {
    // While no row names a consolidated account yet, the set is empty and every row passes;
    // without this test the first one could never be chosen.
    return used.empty() || used.count(fieldText(r, t, QStringLiteral("nrs")) + u'|' + fieldText(r, t, QStringLiteral("nomb")));
  });
  PickList list;
  list.name = QStringLiteral("frm");
  list.title = QString::fromUtf8(k.title) + kEscHint;
  list.table = &t;
  list.cursor = &lt.cursor();
  list.rows = rows;
  ui::BrowseColumn name = column("korg", "Наименование");
  // The column shows a computed text, the full name org standing in where korg is blank, so it is
  // detached from the field korg.
  name.field.clear();
  name.compute = [&t](const DbfRecord& r) {
    const QString korg = fieldText(r, t, QStringLiteral("korg"));
    return Value(korg.isEmpty() ? fieldText(r, t, QStringLiteral("org")) : korg);
  };
  list.columns = {column("nrs", "ПБС"), column("nomb", "Банк"), name};
  const PickResult r = showPickList(list);
  if (!r.chosen()) return false;
  // The field name may be empty here because this case's pairs contain no "*".
  caller.write(pairs(k.writes, QString(), t.read(r.recno), t));
  return true;
}

}  // namespace

// A hook run just before the list of banks is shown, when the shell's names already describe that
// list. It is empty until assigned, and frmbrw() tests it before the call.
std::function<void()>& apre1() {
  static std::function<void()> f;
  return f;
}
// The counterpart of apre1, run after the list of banks has been released.
std::function<void()>& apre10() {
  static std::function<void()> f;
  return f;
}

// Dispatches are asked in the order they were added and ahead of the built-in cases; the first
// whose condition holds takes the key press.
void addFrmbrwDispatch(FrmbrwDispatch d) { dispatches().push_back(std::move(d)); }

// Looks at the built-in cases only, so a context that a dispatch would take can still give 0 or a
// case number here.
int lookupCase(const LookupContext& c) {
  const Case* k = findCase(c);
  return k ? k->number : 0;
}

void frmbrw() {
  Browse* b = currentBrowse();
  if (!b || !b->window()) return;
  // Normalised before the context is built, because the table conditions compare it with
  // upper-case literals.
  basa = basa.get().trimmed().toUpper();
  const LookupContext ctx{b->currentField().trimmed().toLower(), basa.get(), b->tableName().toLower()};
  // A dispatch runs before anything is saved or switched off below, so nothing is restored after
  // it: it finds the row guard as it was and must look after the shell's names itself.
  for (const FrmbrwDispatch& d : dispatches())
    if (d.applies && d.applies(ctx)) {
      d.run(ctx);
      return;
    }
  // The row guard is off while the list is open.
  const int keptRzap = rzap.get();
  const QString keptGuard = polerzap.get();
  rzap = 0;
  polerzap = QString();
  // The caller's row is held by record number. When that is 0 no case is looked for, and the key
  // does nothing.
  Caller caller{b, b->currentRecno()};
  const QString callerArea = WorkAreas::session().selected();
  const QString keptBasa = basa.get(), keptPole = pole.get(), keptZag = zag1.get();
  bool written = false;
  // Puts the shell's names, the selected area and the row guard back as they were on entry. Each
  // return from here on has to call it first, or the classifier would go on with the list's names
  // and without its guard.
  auto finish = [&] {
    WorkAreas::session().select(callerArea);
    basa = keptBasa;
    pole = keptPole;
    zag1 = keptZag;
    rzap = keptRzap;
    polerzap = keptGuard;
    // After a write the key of the row may have changed, so the guard is computed anew. keyOf
    // evaluates the expression in pole, which is why pole is given back above first. If the
    // evaluation throws, the guard saved on entry stays.
    if (written && !keptPole.trimmed().isEmpty()) {
      try {
        polerzap = edit::keyOf(caller.table(), caller.row());
      } catch (const std::exception&) {
      }
    }
    // The window is tested again, as it may have gone while the list was open.
    if (b->window()) {
      // Back on the classifier under correction: the cycle's buttons, whatever the list moved.
      if (b->window()->objectName().compare(u"klassif", Qt::CaseInsensitive) == 0 && !b->model().readOnly())
        edit::cycleButtons(b->toolBar());
      b->model().invalidate();
    }
  };
  // The case.
  const Case* k = caller.recno ? findCase(ctx) : nullptr;
  if (!k) {
    finish();
    return;
  }
  try {
    // Done before the row is read, since the start value and the filters below are taken from that
    // row.
    caller.commit();
    if (k->number == 1) {
      // Handled ahead of the wait message and the ListBar, so this list opens without either.
      written = consolidatedAccounts(caller, *k);
      finish();
      return;
    }
    ui::interaction().wait(QStringLiteral("Обращение к классификатору."), 1, true);
    ListBar bar(b->toolBar());
    if (k->number == 4) {
      written = budgetOperationsList(caller);
      vixod = 1000;
      finish();
      return;
    }
    const DbfRecord row = caller.row();
    const DbfTable& ct = caller.table();
    // The value to look for.
    QString value = fieldText(row, ct, ctx.field);
    // Skips the first character and takes up to 11 after it: "A1234567890123" is looked up as
    // "12345678901". This is only the start value; what gets written is the chosen bch.
    if (k->number == 11) value = value.mid(1, 11);
    // A blank source code is looked up by characters 7 to 9 of the account on the same side, nd
    // for istd and nk for istk: "123456789" gives "789".
    if (k->number == 12 && value.trimmed().isEmpty())
      value = fieldText(row, ct, ctx.field == u"istd" ? QStringLiteral("nd") : QStringLiteral("nk")).mid(6, 3);
    // The list's table.
    std::unique_ptr<ListTable> lt;
    std::unique_ptr<engine::Cursor> pairsTable;
    QString title = QString::fromUtf8(k->title);
    // Left empty except in cases 3, 13 and 14, which set a filter.
    std::function<bool(const DbfRecord&)> keep;
    std::vector<ui::BrowseColumn> columns;
    if (k->number == 2) {
      // Distinct pairs of the correspondences but the current row's own.
      const QString own = fieldText(row, ct, QStringLiteral("nd")) + u'|' + fieldText(row, ct, QStringLiteral("nk"));
      ListTable src(QStringLiteral("tsp4"));
      const int nd = src.table().fieldIndex(QStringLiteral("nd")), nk = src.table().fieldIndex(QStringLiteral("nk"));
      const int w = nd >= 0 ? src.table().field(nd).width : width::account;
      // The pairs go into a scratch table in the folder of the work tables. It is removed before
      // creation, in case an earlier one was left, and again after the choice.
      const QString path = QFileInfo(paths::resolve(edit::workPath(QStringLiteral("e")))).absolutePath() + QStringLiteral("/qfrm.dbf");
      QFile::remove(path);
      {
        auto out = DbfTable::create(path, {DbfField::C("nd", w + 2 + (nk >= 0 ? src.table().field(nk).width : w)),
                                           DbfField::C("im", width::im)});
        std::set<QString> seen;
        for (uint32_t r : src.rows()) {
          const DbfRecord rec = src.table().read(r);
          if (rec.deleted()) continue;
          const QString d = fieldText(rec, src.table(), QStringLiteral("nd")), c = fieldText(rec, src.table(), QStringLiteral("nk"));
          // The row's own pair is tested first, then the insert refuses a pair already seen. Of
          // several rows with one pair the first in list order supplies the name.
          if (d + u'|' + c == own || !seen.insert(d + u'|' + c).second) continue;
          DbfRecord o = out->blank();
          // Padding nd to w puts nk at a fixed place. With w = 5, "123" and "456" make "123  -
          // 456"; after the choice left(5) gives "123" back and mid(7) gives "456".
          o.set(0, Value(d.leftJustified(w) + QStringLiteral("- ") + c));
          o.set(1, rec.get(QStringLiteral("im")));
          out->append(o);
        }
      }
      pairsTable = engine::Cursor::open(path, OpenMode::Shared);
      columns = {column("nd", "Проводка"), column("im", "Наименование")};
      const QString listKey = QStringLiteral("nd");
      basa = QStringLiteral("QFRM");
      pole = listKey;
      zag1 = title;
      PickList list{QStringLiteral("frm"), title + kEscHint, &pairsTable->table(), pairsTable.get(), columns, std::nullopt, 0};
      const PickResult r = showPickList(list);
      vixod = 1000;
      if (r.taken()) {
        const QString pair = pairsTable->table().read(r.recno).get(0).text();
        caller.write({{QStringLiteral("nd1"), Value(pair.left(w).trimmed())}, {QStringLiteral("nk1"), Value(pair.mid(w + 2).trimmed())}});
        written = true;
      }
      // The cursor is released before the file is erased, because Windows does not delete a file
      // that is still open in the usual way.
      pairsTable.reset();
      QFile::remove(path);
      finish();
      return;
    }
    // Only tsp428, used by cases 13 and 14, is opened with the flag off. The list name is null in
    // case 4 alone, and that case has already returned.
    const bool ordered = !QString::fromLatin1(k->list ? k->list : "").startsWith(QLatin1String("tsp428"));
    lt = std::make_unique<ListTable>(QString::fromLatin1(k->list), ordered);
    DbfTable& t = lt->table();
    if (k->number == 3) {
      const QString inn = fieldText(row, ct, QStringLiteral("inn"));
      const QString account = fieldText(row, ct, QStringLiteral("nrs")) + u'|' + fieldText(row, ct, QStringLiteral("nomb"));
      // The filter remembers the names it has let through. The set is shared because std::function
      // may copy the lambda, and all copies must see the same names.
      auto names = std::make_shared<std::set<QString>>();
      // Keeps rows with the caller's INN but another account, one per full name; a blank INN keeps
      // none. The filter has a memory, so it is good for a single pass: a second one would find
      // each name already present and reject it.
      keep = [&t, inn, account, names](const DbfRecord& r) {
        if (r.deleted() || inn.isEmpty() || fieldText(r, t, QStringLiteral("inn")) != inn) return false;
        if (fieldText(r, t, QStringLiteral("nrs")) + u'|' + fieldText(r, t, QStringLiteral("nomb")) == account) return false;
        return names->insert(fieldText(r, t, QStringLiteral("org"))).second;
      };
      title += inn;
      columns = {column("korg", "korg"), column("nrs", "nrs"), column("nomb", "nomb"), column("org", "org")};
      for (auto& c : columns) c.header = caption(c.field.toUpper());
    } else if (k->number == 13) {
      // Rows with vo "1" are kept unless u2 is "1", and even then when the name contains an
      // asterisk.
      keep = [&t](const DbfRecord& r) {
        return fieldText(r, t, QStringLiteral("vo")) == u"1" &&
               (fieldText(r, t, QStringLiteral("u2")) != u"1" || fieldText(r, t, QStringLiteral("im")).contains(u'*'));
      };
    } else if (k->number == 14) {
      // Here u2 "1" excludes a row outright; the asterisk makes no exception as it does in case
      // 13.
      keep = [&t](const DbfRecord& r) {
        return fieldText(r, t, QStringLiteral("vo")) == u"4" && fieldText(r, t, QStringLiteral("u2")) != u"1";
      };
    }
    // Case 3 has set its own columns; the other cases that get here show the list table's fields.
    if (columns.empty()) columns = listColumns(t, QString::fromLatin1(k->list));
    std::vector<uint32_t> rows = lt->rows(keep);
    if (k->number == 3 && rows.empty()) {
      ui::interaction().message(QStringLiteral("Наименования не найдены"), QStringLiteral("Сообщение"), ui::Icon::Information);
      finish();
      return;
    }
    // The list's names, its position, the list itself.
    const QString listKey = lt->key(k->key);
    engine::KeyExpr key(listKey, t);
    basa = QString::fromLatin1(k->list).toUpper();
    pole = listKey;
    zag1 = title;
    // The search is given the filtered rows, not the whole table, so the list is not asked to
    // start on a row it does not show.
    const uint32_t start = pickStart(rows, [&](uint32_t r) { return keyText(key, t.read(r)); }, value);
    if (k->number == 24 && apre1()) apre1()();
    PickList list{QStringLiteral("frm"), title + kEscHint, &t, &lt->cursor(), columns, rows, start};
    const PickResult r = showPickList(list);
    // 9-11.
    lt->cursor().unlockAll();
    vixod = 1000;
    if (r.taken()) {
      const DbfRecord chosen = t.read(r.recno);
      std::vector<std::pair<QString, Value>> values = pairs(k->writes, ctx.field, chosen, t);
      if (k->number == 11) {
        // The account's name goes into the row along with its code, cut to 200 characters.
        values.emplace_back(QStringLiteral("im"), Value(fieldText(chosen, t, QStringLiteral("im")).trimmed().left(200)));
        const QString iskl = fieldText(chosen, t, QStringLiteral("iskl")).trimmed();
        // Only a single digit from 1 to 9 is passed on: "3" stays "3", while "0", "12" or a blank
        // become empty text, which clears whatever the row held before.
        const bool digit = iskl.size() == 1 && iskl[0].isDigit() && iskl != u"0";
        values.emplace_back(ctx.field == u"nd" ? QStringLiteral("prd") : QStringLiteral("prk"), Value(digit ? iskl : QString()));
      }
      caller.write(values);
      // Set only once the write has returned. If it throws, finish() keeps the old guard instead
      // of computing one from a row that was not written.
      written = true;
    }
    // The list is released here, ahead of the closing hook and not at the end of the block, so the
    // hook runs with this lookup's hold on the table already gone.
    lt.reset();
    if (k->number == 24 && apre10()) apre10()();
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
  }
  finish();
}

}  // namespace orve::refdata
