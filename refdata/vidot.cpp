// The organisation pick-lists: tax numbers, consolidated accounts and sets of report forms.
#include "refdata/vidot.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <set>

#include "platform/ui/interaction.h"
#include "refdata/picklist.h"
#include "refdata/picktools.h"
#include "refdata/widths.h"
#include "shell/brwtoolbar.h"

namespace orve::refdata {

using namespace orve::shell;
using namespace pick;

namespace {

// The order of these names is a rule: the headers, the columns of kInitialSets, the field
// positions ensureVidot() fills by index and the digits in korg1 all follow it. Moving a name
// changes the meaning of texts already stored in korg1.
const char* const kSetFields[] = {"f1mm", "pril18", "f4", "f1", "f11"};
const char* const kSetHeaders[] = {"Ф.1мм,2", "Карточка ПД", "Форма 4", "Баланс 1", "Баланс 1_1"};
// The third row is the default for an account found in vnrs. No row here has f1mm, pril18, f1 and
// f11 all 1, so for other accounts a new file gives the first row.
const int kInitialSets[5][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 0, 1, 0, 1}, {0, 1, 1, 0, 1}};

int digit(const DbfRecord& r, const DbfTable& t, const char* f) {
  const int i = t.fieldIndex(QString::fromLatin1(f));
  return i < 0 ? 0 : r.get(i).text().trimmed().toInt();
}

// The text a set is written as: its five digits separated by commas.
QString setText(const DbfRecord& r, const DbfTable& t) {
  QStringList d;
  for (const char* f : kSetFields) d << QString::number(digit(r, t, f));
  return d.join(u',');
}

// The set the list stands on first (see vidot.h).
uint32_t defaultSet(ListTable& lt, const QString& korg1, const QString& nrs) {
  DbfTable& t = lt.table();
  const std::vector<uint32_t> rows = lt.rows([&t](const DbfRecord& r) { return !r.deleted(); });
  // korg1 is compared as text with setText(): "1,0,0,1,0" finds its set, free text finds none and
  // goes on to the default.
  if (!korg1.trimmed().isEmpty())
    for (uint32_t r : rows)
      if (setText(t.read(r), t) == korg1.trimmed()) return r;
  // Account 40101810 gives 40101, looked up as a substring of vnrs. The empty check matters
  // because contains() is true for an empty string, so a row without an account would count as
  // listed.
  const QString head = rtrim(nrs.left(5));
  const bool manager = !head.isEmpty() && vnrs.get().contains(head);
  for (uint32_t r : rows) {
    const DbfRecord rec = t.read(r);
    const bool f1mm = digit(rec, t, "f1mm") == 1, f1 = digit(rec, t, "f1") == 1;
    const bool pril18 = digit(rec, t, "pril18") == 1, f11 = digit(rec, t, "f11") == 1;
    if (manager ? (f1mm && f1 && !pril18 && !f11) : (f1mm && f1 && pril18 && f11)) return r;
  }
  return rows.empty() ? 0 : rows.front();
}

// A list's work table in the workstation folder, written anew.
std::unique_ptr<DbfTable> workTable(const QString& file, std::vector<DbfField> fields) {
  const QString path = paths::resolve(dfoxus.get() + file);
  // The work area of that name, bqq for bqq.dbf, may still hold an earlier list's table, so it is
  // closed before the file is removed.
  WorkAreas::session().close(QFileInfo(file).completeBaseName());
  QFile::remove(path);
  return DbfTable::create(path, std::move(fields));
}

ui::BrowseColumn heading(const char* field, const char* header, std::function<Value(const DbfRecord&)> f = {}) {
  ui::BrowseColumn c = column(field, header);
  if (f) {
    c.field.clear();
    c.compute = std::move(f);
  }
  return c;
}

}  // namespace

// Returns the path of the sets file, making it if missing. The table is built under a name with
// the process id, such as vidot.DBF.4711.new$, and renamed once complete, so other stations do not
// meet a half-filled vidot.DBF. QFile::rename() does not overwrite, which settles a race in favour
// of the first.
QString ensureVidot() {
  const QString path = paths::resolve(puth.get() + QStringLiteral("vidot.DBF"));
  if (QFileInfo::exists(path)) return path;
  const QString tmp = path + QStringLiteral(".%1.new$").arg(QCoreApplication::applicationPid());
  {
    std::vector<DbfField> fields;
    for (const char* f : kSetFields) fields.push_back(DbfField::N(QString::fromLatin1(f), 1, 0));
    auto t = DbfTable::create(tmp, fields);
    for (const auto& set : kInitialSets) {
      DbfRecord r = t->blank();
      for (int i = 0; i < 5; ++i) r.set(i, Value(Decimal::fromInt(set[i])));
      t->append(r);
    }
    t->sync();
  }
  // Another workstation that made the file first keeps its own.
  if (!QFile::rename(tmp, path)) QFile::remove(tmp);
  return path;
}

// Opens the pick-list for the browse's current field and writes the choice to the row that was
// current at the key. A field without a branch opens no list. The tool bar, carry list, otkrdoku
// and basa are changed on the way and set again at the end, so a return added in between would
// leave them changed.
void vidot() {
  Browse* b = currentBrowse();
  if (!b || !b->window()) return;
  const uint32_t recno = b->currentRecno();
  if (!recno) return;
  const QString field = b->currentField().trimmed().toLower();
  KeepArea keep;
  // A QPointer turns null if the tool bar is destroyed while the list runs, hence the second check
  // at the end.
  QPointer<bcbrwtoolbar> bar = b->toolBar();
  ui::BrowseModel& model = b->model();
  otkrdoku = QStringLiteral("ctrl+w");
  if (bar) {
    for (const char* n : {"bcfilterbutton1", "bcsortubutton1", "bcsortvbutton1", "bcprintbutton1"}) bar->hide(QString::fromLatin1(n));
    bar->show(QStringLiteral("bcdelebutton1"));
  }
  model.setCarry({});
  Caller caller{b, recno};
  const DbfTable& ct = caller.table();
  const DbfRecord row = caller.row();
  auto value = [&](const char* f) { return fieldText(row, ct, QString::fromLatin1(f)); };
  // The organisation's name in the lists: `borg` where the classifier has it, else `korg`.
  const QString nameField = ct.fieldIndex(QStringLiteral("borg")) >= 0 ? QStringLiteral("borg") : QStringLiteral("korg");
  const QString kept = mgrbrw.get();
  auto show = [&](ListTable& lt, const QString& title, std::vector<ui::BrowseColumn> cols, std::optional<std::vector<uint32_t>> rows,
                  uint32_t start, bool editable = false) {
    PickList list{kept, title, &lt.table(), &lt.cursor(), std::move(cols), std::move(rows), start, editable};
    const PickResult r = showPickList(list);
    // Row locks taken by the korg1 validator last until here and are dropped whichever key ended
    // the list.
    lt.cursor().unlockAll();
    return r;
  };
  try {
    caller.commit();
    if (field == u"inn") {
      basa = QStringLiteral("bqq.dbf");
      {
        ListTable src(QStringLiteral("bsporg1"), QString(), true, ListOpen::Own);
        auto q = workTable(QStringLiteral("bqq.dbf"), {DbfField::C(QStringLiteral("borg"), width::korg), DbfField::C(QStringLiteral("inn"), width::inn)});
        std::set<QString> seen;
        for (uint32_t r : src.rows([](const DbfRecord& rec) { return !rec.deleted(); })) {
          const DbfRecord rec = src.table().read(r);
          const QString inn = fieldText(rec, src.table(), QStringLiteral("inn"));
          // Blank numbers are left out, and a repeated one keeps the name from its first row.
          if (inn.trimmed().isEmpty() || !seen.insert(inn).second) continue;
          DbfRecord n = q->blank();
          n.set(0, Value(fieldText(rec, src.table(), nameField)));
          n.set(1, Value(inn));
          q->append(n);
        }
      }
      ListTable lt(QStringLiteral("bqq"), paths::resolve(dfoxus.get() + QStringLiteral("bqq.dbf")), false, ListOpen::Own);
      const std::vector<uint32_t> rows = lt.rows();
      const PickResult r = show(lt, QStringLiteral("Выбор ИНН. Отказ от выбора -Esc."),
                                {column("borg", "Организация"), column("inn", "ИНН")}, std::nullopt,
                                pickStart(rows, [&lt](uint32_t n) { return fieldText(lt.table().read(n), lt.table(), QStringLiteral("inn")); },
                                          value("inn")));
      if (r.chosen()) caller.write({{QStringLiteral("inn"), Value(fieldText(lt.table().read(r.recno), lt.table(), QStringLiteral("inn")))}});
    } else if (field == u"nrs1" || field == u"nomb1") {
      ListTable lt(QStringLiteral("bsporg1"), QString(), true, ListOpen::Own);
      DbfTable& t = lt.table();
      auto f = [&t](const DbfRecord& r, const char* n) { return fieldText(r, t, QString::fromLatin1(n)); };
      std::set<QString> seen;
      // An account is listed only if it names itself as consolidated: 40204810/044 naming
      // 40101810/044 is dropped. The insert into `seen` stays last, so a rejected row cannot keep
      // out a later good one with the same account.
      const std::vector<uint32_t> rows = lt.rows([&](const DbfRecord& r) {
        if (r.deleted() || f(r, "nrs").trimmed().isEmpty()) return false;
        if (f(r, "nrs1") + u'|' + f(r, "nomb1") != f(r, "nrs") + u'|' + f(r, "nomb")) return false;
        return seen.insert(f(r, "nrs") + u'|' + f(r, "nomb")).second;
      });
      const PickResult r = show(
          lt, QStringLiteral("Выбор сводного расчётного счёта. Отказ от выбора -Esc."),
          {heading(nameField.toLatin1().constData(), "Организация"),
           heading("nrs", "Расчётный счёт", [f](const DbfRecord& rec) { return Value(f(rec, "nrs") + u' ' + f(rec, "nomb")); })},
          rows, rows.empty() ? 0 : rows.front());
      if (r.taken()) {
        const DbfRecord c = t.read(r.recno);
        // Both halves of the account are written together, whichever of the two fields the key was
        // pressed on.
        caller.write({{QStringLiteral("nrs1"), Value(f(c, "nrs"))}, {QStringLiteral("nomb1"), Value(f(c, "nomb"))}});
      }
    } else if (field == u"korg1") {
      ListTable lt(QStringLiteral("vidot"), ensureVidot(), false, ListOpen::Kept);
      const uint32_t start = defaultSet(lt, value("korg1"), value("nrs"));
      if (bar) bar->show(QStringLiteral("bcctrlybutton1"));
      basa = QStringLiteral("vidot.dbf");
      engine::Cursor& cur = lt.cursor();
      std::vector<ui::BrowseColumn> cols;
      for (int i = 0; i < 5; ++i) {
        ui::BrowseColumn c = column(kSetFields[i], kSetHeaders[i]);
        c.readOnly = false;
        c.errorTitle = QStringLiteral("Ошибка");
        c.keepEditing = true;
        // A set is changed under its row's lock, held until the list ends.
        c.validate = [&cur](const Value& v, const DbfRecord& r) -> QString {
          // The digit is checked first, so a refused value locks nothing, and a row already locked
          // by an earlier edit is not locked again.
          const QString d = v.text().trimmed();
          if (d != u"0" && d != u"1") return QStringLiteral("Введите 0 или 1");
          if (!cur.isLocked(r.recno()) && !cur.rlock(r.recno())) return QStringLiteral("Запись занята другим пользователем.");
          return QString();
        };
        cols.push_back(c);
      }
      const PickResult r = show(lt, QStringLiteral("Формы отчетов. Включить - 1. Исключить - 0. "), cols, std::nullopt, start, true);
      // The set is read after the list has ended, so digits edited there are in the text written
      // to korg1.
      if (r.chosen()) caller.write({{QStringLiteral("korg1"), Value(setText(lt.table().read(r.recno), lt.table()))}});
    }
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
  }
  // Reached after a choice, a refusal or a reported Error alike. Fixed values are set, not those
  // found on entry, so the calling browse is taken to be the one over bsporg1.
  otkrdoku = QStringLiteral("f1");
  basa = QStringLiteral("bsporg1.dbf");
  if (bar) {
    for (const char* n : {"bcfilterbutton1", "bcsortubutton1", "bcsortvbutton1", "bcprintbutton1"}) bar->show(QString::fromLatin1(n));
    bar->hide(QStringLiteral("bcdelebutton1"));
    bar->hide(QStringLiteral("bcctrlybutton1"));
  }
  model.setCarry({QStringLiteral("nrs1"), QStringLiteral("nomb1"), QStringLiteral("inn"), QStringLiteral("korg1")});
  // Replaces the key that ended the list, so code asking for the last key afterwards does not see
  // that one.
  ui::setLastKey(kAlt1);
  model.invalidate();
}

}  // namespace orve::refdata
