// The comparisons of the own classifiers with the parent database's (see reconcile.h).
#include "debtbook/reconcile.h"

#include <QFile>
#include <algorithm>
#include <map>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString l(const char* s) { return QString::fromLatin1(s); }

// A compared field: its own name, the name of the parent's value in q20, its caption and the
// caption of the parent's value.
struct Pair {
  const char *own, *parent, *caption, *parentCaption;
};
const Pair kOrganisation[] = {{"korg", "korg5", "Наименование", "Наименование (1)"},
                              {"inn", "inn5", "ИНН", "ИНН (1)"},
                              {"inn1", "inn6", "Сводный ИНН", "Сводный ИНН (1)"},
                              {"org", "org5", "Полное наименование", "Полное наименование (1)"}};
const Pair kContract[] = {{"sumdog", "sumdog1", "Сумма по дог.", "Сумма по дог.(1)"},
                          {"dv", "dv1", "Дата вып.", "Дата вып.(1)"},
                          {"dgash", "dgash1", "Дата гаш.", "Дата гаш.(1)"},
                          {"pri", "pri1", "Примечания", "Примечания (1)"},
                          {"foo", "foo1", "Форма об.об.", "Форма об.об.(1)"}};
const char* const kContractKey[] = {"vo", "rasd", "podrasd", "korg", "ndog", "ddog"};
const char* const kContractKeyCaptions[] = {"ВО", "Разд.", "П/разд.", "Наименование", "№ дог.", "Дата дог."};

// The rows of a table not marked deleted, their values by the fields named.
struct Rows {
  std::vector<DbfField> fields;  // the definitions of the fields named, in that order
  std::vector<std::vector<Value>> rows;
};

Rows readRows(const QString& path, const std::vector<QString>& names, OpenMode mode) {
  Rows out;
  auto t = DbfTable::open(path, mode);
  std::vector<int> at;
  for (const QString& n : names) {
    at.push_back(t->requireField(n));
    out.fields.push_back(t->field(at.back()));
  }
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    std::vector<Value> v;
    v.reserve(at.size());
    for (int i : at) v.push_back(r.get(i));
    out.rows.push_back(std::move(v));
    return true;
  });
  return out;
}

// A key part: texts without their trailing blanks, dates as the key expression writes them.
QString part(const Value& v) { return v.isDate() ? v.date().toString(QStringLiteral("dd/MM/yyyy")) : rtrim(v.text()); }

// The rows in the order of their keys (the first `k` values), each with its sort key built once.
struct Keyed {
  QByteArray key;
  const std::vector<Value>* row;
};
std::vector<Keyed> byKey(const Rows& rows, size_t k) {
  std::vector<Keyed> out;
  out.reserve(rows.rows.size());
  for (const auto& r : rows.rows) {
    Keyed x{QByteArray(), &r};
    for (size_t i = 0; i < k; ++i) appendSortKey(x.key, part(r[i]));
    out.push_back(std::move(x));
  }
  std::stable_sort(out.begin(), out.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  return out;
}

// The q20 of a comparison: the key fields, then each compared field followed by the parent's
// value; the key's own value is what both rows share. `keyParent` names the parent's key fields
// too (the organisations' nrs5 and nomb5).
int compare(const QString& own, const QString& parent, const QString& q20, const std::vector<QString>& key,
            const std::vector<const Pair*>& pairs, const std::vector<QString>& keyParent) {
  std::vector<QString> names = key;
  for (const Pair* p : pairs) names.push_back(l(p->own));
  const size_t k = key.size();
  // The parent's rows copied, the file closed again before the own table is read.
  const Rows theirs = readRows(parent, names, OpenMode::ReadOnly);
  const Rows ours = readRows(own, names, OpenMode::Shared);
  const std::vector<Keyed> theirKeys = byKey(theirs, k), ourKeys = byKey(ours, k);

  std::vector<DbfField> fields;
  for (size_t i = 0; i < k; ++i) {
    fields.push_back(ours.fields[i]);
    fields.back().name = key[i];
  }
  for (size_t i = 0; i < keyParent.size(); ++i) {
    fields.push_back(theirs.fields[i]);
    fields.back().name = keyParent[i];
  }
  for (size_t i = 0; i < pairs.size(); ++i) {
    fields.push_back(ours.fields[k + i]);
    fields.back().name = l(pairs[i]->own);
    fields.push_back(theirs.fields[k + i]);
    fields.back().name = l(pairs[i]->parent);
  }
  int listed = 0;
  replaceWhole(q20, q20 + QStringLiteral(".nw$"), fields, [&](DbfTable& t) {
    size_t j = 0;
    for (const Keyed& x : ourKeys) {
      while (j < theirKeys.size() && theirKeys[j].key < x.key) ++j;
      if (j == theirKeys.size() || theirKeys[j].key != x.key) continue;
      const auto& mine = *x.row;
      const auto& other = *theirKeys[j].row;  // the first of the parent's rows of the key
      bool differs = false;
      for (size_t i = 0; i < pairs.size(); ++i) differs = differs || !(mine[k + i] == other[k + i]);
      if (!differs) continue;
      DbfRecord r = t.blank();
      for (size_t i = 0; i < k; ++i) r.set(key[i], mine[i]);
      for (size_t i = 0; i < keyParent.size(); ++i) r.set(keyParent[i], other[i]);
      for (size_t i = 0; i < pairs.size(); ++i) {
        r.set(l(pairs[i]->own), mine[k + i]);
        r.set(l(pairs[i]->parent), other[k + i]);
      }
      t.append(r);
      ++listed;
    }
  });
  return listed;
}

ui::BrowseColumn column(const QString& field, const char* header, const QString& picture = QString()) {
  ui::BrowseColumn c;
  c.field = field;
  c.header = u(header);
  c.picture = picture;
  c.readOnly = true;
  return c;
}

// The parent's file of `stored` (a name in the parent database folder); empty after telling the
// user it is missing.
QString parentFile(const QString& stored) {
  const QString folder = shell::puth01.get().trimmed().isEmpty() ? shell::puth.get() : shell::puth01.get();
  const QString path = paths::resolve(paths::withSlash(folder.trimmed()) + stored);
  if (QFile::exists(path)) return path;
  warn(u("Нет файла ") + paths::shown(path));
  return QString();
}

// The browse of q20 with the record tool bar: filter, find, column sum and, but for the credits
// viewer, the save button with `saveTip`.
void browse(const QString& q20, const QString& name, const char* title, const char* saveTip, std::vector<ui::BrowseColumn> columns,
            std::function<bool(const DbfRecord&)> filter) {
  shell::WorkAreas& areas = shell::WorkAreas::session();
  const QString alias = QStringLiteral("q20");
  areas.close(alias);
  engine::Cursor& c = areas.open(alias, q20, OpenMode::Shared);
  const QString formerName = shell::mgrbrw.get(), formerBasa = shell::basa.get(), formerZag = shell::zag.get();
  shell::mgrbrw = name;
  shell::basa = QStringLiteral("q20.dbf");
  shell::zag = u(title);
  ui::BrowseSpec spec;
  spec.name = name;
  spec.title = u(title);
  spec.columns = std::move(columns);
  spec.filter = std::move(filter);
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (reconcileOpened()) reconcileOpened()(w);
  };
  {
    ui::BrowseWindow w(c.table(), spec);
    auto* bar = new shell::bcbrwtoolbar(ui::programWindow());
    for (const char* b : {"bcfilterbutton1", "bcfindbutton1", "bcaltsbutton1"}) bar->show(l(b));
    for (const char* b : {"bceditbutton1", "bcprintbutton1", "bcctrlybutton1", "bcappebutton1", "bcdelebutton1", "bcvosvratbutton1",
                          "bcctrlwbutton1"})
      bar->hide(l(b));
    const bool viewer = creditsViewer();
    bar->show(QStringLiteral("bcsavebutton1"), !viewer);
    if (auto* save = bar->button(QStringLiteral("bcsavebutton1"))) save->setToolTip(u(saveTip));
    if (QAction* a = bar->actionOf(QStringLiteral("bcsavebutton1"))) a->setToolTip(u(saveTip));
    runWithBar(w, bar, c);
  }
  areas.close(alias);
  shell::mgrbrw = formerName;
  shell::basa = formerBasa;
  shell::zag = formerZag;
}

}  // namespace

void runWithBar(ui::BrowseWindow& w, shell::bcbrwtoolbar* bar, engine::Cursor& cursor) {
  ui::MainWindow* main = ui::programWindow();
  if (main) bar->dock();
  shell::armBrowse(w, bar, &cursor);
  bar->buttonrefresh();
  if (main) ui::runBrowse(*main, w);
  if (shell::bcbrwtoolbar* b = shell::brotlbBar()) delete b;
}

std::function<void(ui::BrowseWindow&)>& reconcileOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

int compareOrganisations(const QString& own, const QString& parent, const QString& q20) {
  std::vector<const Pair*> pairs;
  for (const Pair& p : kOrganisation) pairs.push_back(&p);
  return compare(own, parent, q20, {QStringLiteral("nrs"), QStringLiteral("nomb")}, pairs, {QStringLiteral("nrs5"), QStringLiteral("nomb5")});
}

int compareContracts(const QString& own, const QString& parent, const QString& q20) {
  std::vector<const Pair*> pairs;
  for (const Pair& p : kContract) pairs.push_back(&p);
  std::vector<QString> key;
  for (const char* f : kContractKey) key.push_back(l(f));
  return compare(own, parent, q20, key, pairs, {});
}

void organisationsReconcile() {
  const QString parent = parentFile(QStringLiteral("bsporg1.dbf"));
  if (parent.isEmpty()) return;
  const QString q20 = stationFile(QStringLiteral("q20.dbf"));
  try {
    shell::WorkAreas::session().close(QStringLiteral("q20"));
    if (compareOrganisations(dbFile(QStringLiteral("bsporg1.dbf")), parent, q20) == 0) {
      ui::interaction().message(u(kNoDifferences), QString(), ui::Icon::Information);
      return;
    }
    std::vector<ui::BrowseColumn> cols{column(QStringLiteral("nrs"), "Расчетный счет"), column(QStringLiteral("nomb"), "№ б.")};
    for (const Pair& p : kOrganisation) {
      cols.push_back(column(l(p.own), p.caption));
      cols.push_back(column(l(p.parent), p.parentCaption));
    }
    browse(q20, QStringLiteral("nmrw"), "Сверка классификаторов организаций", "Замена информации в классификаторе организаций",
           std::move(cols), nullptr);
  } catch (const Error& e) {
    warnError(e);
  }
}

void contractsReconcile() {
  const QString parent = parentFile(QStringLiteral("ispol\\dogovor.dbf"));
  if (parent.isEmpty()) return;
  const QString q20 = stationFile(QStringLiteral("q20.dbf"));
  try {
    shell::WorkAreas::session().close(QStringLiteral("q20"));
    if (compareContracts(ispolFile(QStringLiteral("dogovor.dbf")), parent, q20) == 0) {
      ui::interaction().message(u(kNoDifferences), QString(), ui::Icon::Information);
      return;
    }
    std::vector<ui::BrowseColumn> cols;
    for (size_t i = 0; i < std::size(kContractKey); ++i) cols.push_back(column(l(kContractKey[i]), kContractKeyCaptions[i]));
    for (const Pair& p : kContract) {
      const QString picture = QLatin1String(p.own) == u"sumdog" ? svf.get() : QString();
      cols.push_back(column(l(p.own), p.caption, picture));
      cols.push_back(column(l(p.parent), p.parentCaption, picture));
    }
    // The contracts kind chosen on the form: credits kind "3", loans kind "2", none all.
    const int kind = pekl.get();
    std::function<bool(const DbfRecord&)> filter;
    if (kind == 1 || kind == 2) {
      const QString vo = kind == 1 ? QStringLiteral("3") : QStringLiteral("2");
      filter = [vo](const DbfRecord& r) { return rtrim(r.text(0)) == vo; };
    }
    browse(q20, QStringLiteral("nmrwdog"), "Сравнительная таблица классификаторов договоров",
           "Замена информации в классификаторе договоров", std::move(cols), filter);
  } catch (const Error& e) {
    warnError(e);
  }
}

}  // namespace orve::debtbook
