/*
 * Creates, repairs, reads and writes the one-record workstation table and copies its values into
 * session variables. repairRecord() comes first, since it sets `dftgmem`, from which the other
 * functions find the file. defaultAdminFolder() and takeSessionValues() then work through
 * recordValue() and writeRecord(). These open the table on each call and cache nothing, so a
 * change made by another program is seen at the next read.
 */
#include "shell/record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstdio>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::shell {
namespace {

QString recordPath() { return paths::resolve(dftgmem.get()); }

// A blank record that was never written: nothing to keep from it.
bool allEmpty(const QHash<QString, Value>& values) {
  // An empty set of values counts as blank too, which covers an old file with no live record.
  for (const Value& v : values)
    if (!v.isEmpty()) return false;
  return true;
}

// `ustvers` is set to 1 over any kept value, while `mes` and `arm` are filled only when blank. It
// therefore has to run after the kept values are copied in.
void fillDefaults(DbfRecord& rec, const DbfTable& t) {
  rec.set(t.requireField(QStringLiteral("ustvers")), Value(1));
  if (rec.get(QStringLiteral("mes")).text().trimmed().isEmpty()) rec.set(QStringLiteral("mes"), Value("01"));
  if (rec.get(QStringLiteral("arm")).text().trimmed().isEmpty()) rec.set(QStringLiteral("arm"), Value(defaultTitle()));
}

// The new table is written under a temporary name and renamed over the old one.
void rebuild(const QString& real, const QHash<QString, Value>& kept) {
  const QString tmp = real + QStringLiteral(".new");
  // Removes what an interrupted earlier run may have left under this name.
  QFile::remove(tmp);
  {
    // The inner block closes the new table before the file is renamed.
    std::unique_ptr<DbfTable> t = DbfTable::create(tmp, recordFields());
    DbfRecord rec = t->blank();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      int i = t->fieldIndex(it.key());
      // A field that the present layout no longer has is dropped.
      if (i < 0) continue;
      try {
        rec.set(i, it.value());
      } catch (const Error&) {
        // A value of another type in the old layout stays blank.
      }
    }
    fillDefaults(rec, *t);
    t->append(rec);
    t->flush();
  }
  // Both names lie in one folder, so a POSIX rename replaces the old file in a single step. If it
  // fails, the temporary file is removed and the old one is still in place.
  if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(real).constData()) != 0) {
    QFile::remove(tmp);
    throw Error(QStringLiteral("Не удалось заменить файл"), real);
  }
}


}  // namespace

// repairRecordFile() recognises an older layout by a count under 20. A field added here needs that
// limit raised as well, or existing files will not be rebuilt.
std::vector<DbfField> recordFields() {
  return {DbfField::C("org", 240),     DbfField::C("nrs", 20),   DbfField::C("nomb", 3),
          DbfField::C("god", 4),       DbfField::C("inn", 12),   DbfField::C("ptbc", 60),
          DbfField::C("parol", 10),    DbfField::C("kpp", 15),   DbfField::C("ptcp", 60),
          DbfField::C("mess", 20),     DbfField::C("otdel", 40), DbfField::C("mes", 2),
          DbfField::C("ptadm", 60),    DbfField::C("progrust", 50), DbfField::C("ptexe", 20),
          DbfField::N("umol", 1),      DbfField::C("arh", 20),   DbfField::N("ustvers", 1),
          DbfField::N("tese", 1),      DbfField::C("arm", 100)};
}

QString defaultTitle() { return QStringLiteral("АРМ \"ВЕРИДАН\"."); }

std::vector<DbfField> databaseListFields() {
  return {DbfField::C("nputh", 100), DbfField::C("ngod", 4),    DbfField::C("pri", 100),
          DbfField::C("dost", 1),    DbfField::C("PROGRN", 15), DbfField::C("oputh", 50)};
}

namespace {

void repairRecordFile() {
  // Set before recordPath() is called, because that function resolves this variable.
  dftgmem = dfoxus1.get() + QStringLiteral("TGMEM.dbf");
  QString real = recordPath();
  if (!QFileInfo::exists(real)) real = paths::resolve(dfoxus1.get() + QStringLiteral("tgmem.dbf"));

  if (QFileInfo::exists(real)) {
    QHash<QString, Value> kept;
    bool older = false;
    {
      // The block closes the old table before rebuild() puts another file in its place.
      std::unique_ptr<DbfTable> t = DbfTable::open(real, OpenMode::Shared);
      if (t->fieldCount() < 20) {
        older = true;
        const uint32_t n = t->recordCount();
        // Record numbers start at 1. Only the first live record is kept, so the rebuilt file has
        // exactly one.
        for (uint32_t r = 1; r <= n; ++r) {
          DbfRecord rec = t->read(r);
          if (rec.deleted()) continue;
          for (int i = 0; i < t->fieldCount(); ++i) kept.insert(t->field(i).name.toLower(), rec.get(i));
          break;
        }
      } else {
        bool any = false;
        t->scan([&](const DbfRecord& rec) {
          // The scan stops at the first live record. A table that is empty or holds only deleted
          // rows leaves `any` false and gets a default record.
          any = !rec.deleted();
          return !any;
        });
        if (!any) {
          DbfRecord rec = t->blank();
          fillDefaults(rec, *t);
          t->append(rec);
          t->flush();
        }
      }
    }
    // Runs after the block above has closed the file. A wholly blank old record is treated like
    // none, so only the defaults are written.
    if (older) rebuild(real, allEmpty(kept) ? QHash<QString, Value>() : kept);
    return;
  }
  // On a first start the folder may be missing as well; the empty set of values gives a record
  // with defaults only.
  QDir().mkpath(QFileInfo(real).absolutePath());
  rebuild(real, {});
}

// A folder or container kept in the record that leads out of the installation is not used: the
// user is told, and the field is emptied, as on a first start.
void dropOutsidePaths() {
  for (const char* f : {"ptbc", "ptadm", "ptcp"}) {
    const QString field = QString::fromLatin1(f);
    const QString stored = recordValue(field).text().trimmed();
    if (stored.isEmpty()) continue;
    try {
      // Called only for its exception; the resolved path isn't needed here.
      paths::resolve(stored);
    } catch (const Error& e) {
      ui::interaction().message(e.text(), QStringLiteral("Внимание!"), ui::Icon::Warning);
      writeRecord(field, Value(QString()));
    }
  }
}

}  // namespace

// The order matters: the path check reads and writes the record, so the file must exist first.
void repairRecord() {
  repairRecordFile();
  dropOutsidePaths();
}

QString defaultAdminFolder() {
  const QString ptbc = recordValue(QStringLiteral("ptbc")).text().trimmed();
  const QString ptadm = recordValue(QStringLiteral("ptadm")).text().trimmed();
  if (ptbc.isEmpty()) return QString();
  // A stored folder that has its list is left alone, and the empty result tells the caller that
  // nothing was taken.
  if (!ptadm.isEmpty() && paths::exists(paths::joinStored(ptadm, QStringLiteral("planbasb.dbf")))) return QString();

  const QString program = dfoxus1.get();
  QString adm;
  // Letter case is ignored, as the stored path and the program folder may be spelled differently.
  if (!program.isEmpty() && ptbc.startsWith(program, Qt::CaseInsensitive)) {
    adm = program + QStringLiteral("ADMFIN\\");
  } else {
    QString dbFolder = paths::folderOf(ptbc);          // C:\INST\F2015\  .
    QString parent = paths::folderOf(dbFolder.chopped(dbFolder.isEmpty() ? 0 : 1));  // C:\INST\  .
    adm = parent + QStringLiteral("ADMFIN\\");
  }
  const QString list = paths::resolve(adm + QStringLiteral("planbasb.dbf"));
  // An existing list is used as it is and never overwritten.
  if (!QFileInfo::exists(list)) {
    if (!QDir().mkpath(QFileInfo(list).absolutePath())) return QString();
    try {
      DbfTable::create(list, databaseListFields());
    } catch (const Error&) {
      return QString();
    }
  }
  // Written only once the list exists, so a failure above leaves the stored folder unchanged.
  writeRecord(QStringLiteral("ptadm"), Value(adm));
  return adm;
}

void takeSessionValues() {
  auto text = [](const char* f) { return recordValue(QString::fromLatin1(f)).text(); };
  auto number = [](const char* f) {
    Value v = recordValue(QString::fromLatin1(f));
    // A null value, as for a missing field, or a value of another type counts as 0.
    return v.isNumber() ? static_cast<int>(v.number().toInt64()) : 0;
  };
  grptbc = text("ptbc").trimmed();
  grgod = text("god");
  grmes = text("mes");
  // Derived from the year and month, so it must follow the two lines above.
  grmon = monthName(grgod, grmes);
  grim = rtrim(text("org"));
  grinn = rtrim(text("inn"));
  grnrs = rtrim(text("nrs"));
  grkpp = rtrim(text("kpp"));
  grnomb = rtrim(text("nomb"));
  const QString otdel = rtrim(text("otdel"));
  grotdel = otdel.trimmed().isEmpty() ? otdel_s.get() : otdel;
  const QString parol = text("parol").trimmed();
  grparol = parol.isEmpty() ? roles::observer() : parol;
  grptadm = paths::withSlash(text("ptadm"));
  grptcp = text("ptcp").trimmed();
  grumol = number("umol");
  grustvers = number("ustvers");
  grtese = number("tese");
  grarm = text("arm").trimmed();
  grexe = QString();
  grkrn = QString();
}

Value recordValue(const QString& field) {
  std::unique_ptr<DbfTable> t = DbfTable::open(recordPath(), OpenMode::Shared);
  int i = t->fieldIndex(field);
  // An unknown field gives the same null as a file without a live record; callers can't tell the
  // two apart.
  if (i < 0) return Value();
  const uint32_t n = t->recordCount();
  for (uint32_t r = 1; r <= n; ++r) {
    DbfRecord rec = t->read(r);
    if (!rec.deleted()) return rec.get(i);
  }
  return Value();
}

void writeRecord(const QString& field, const Value& v) {
  std::unique_ptr<engine::Cursor> c = engine::Cursor::open(recordPath(), OpenMode::Shared);
  // Deleted rows are written too, so each row holds the same value in this field whichever one is
  // read later.
  c->setShowDeleted(true);
  for (c->goTop(); !c->eof(); c->skip()) c->replace(field, v);
}

}  // namespace orve::shell
