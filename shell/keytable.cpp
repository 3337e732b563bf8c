/*
 * Rebuilds a key table in a wider layout and reads the user's replacement keys from it. convert()
 * takes the field list in a first opening, then copies the rows into a new table that is renamed
 * over the old one. applyNewKeys() needs the `nkla` column this adds, and passes its values to the
 * shared `f1` and `f2`.
 */
#include "shell/keytable.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "platform/dbf/dbf.h"
#include "shell/state.h"

namespace orve::shell::keytable {

// Index 9 gives "9", 10 gives "224", 12 gives "226"; three characters suffice up to index 785.
QString rowNumber(int index) { return QString::number(index < 10 ? index : 224 + (index - 10)); }

bool convert(const QString& path) {
  std::vector<DbfRecord> rows;
  std::vector<DbfField> fields;
  {
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    // A converted table has four fields, so a second call stops here.
    if (t->fieldCount() != 3 || t->fieldIndex(QStringLiteral("nkla")) >= 0) return false;
    for (DbfField f : t->fields()) {
      if (f.name.compare(QLatin1String("nom"), Qt::CaseInsensitive) == 0) {
        f.type = 'C';
        f.width = 3;
        f.decimals = 0;
      }
      fields.push_back(f);
    }
    fields.push_back(DbfField::C(QStringLiteral("nkla"), 10));
  }
  // The new table is written beside the old one and renamed over it.
  QString tmp = path + QStringLiteral(".new.dbf");
  {
    auto old = DbfTable::open(path, OpenMode::Exclusive);
    auto fresh = DbfTable::create(tmp, fields);
    int nom = fresh->fieldIndex(QStringLiteral("nom"));
    int index = 0;
    old->scan([&](const DbfRecord& r) {
      DbfRecord n = fresh->blank();
      for (int i = 0; i < old->fieldCount(); ++i) {
        int j = fresh->fieldIndex(old->field(i).name);
        if (j >= 0 && j != nom) n.set(j, r.get(i));
      }
      // Rows marked deleted use up a number too, as the order is the physical one.
      if (nom >= 0) n.set(nom, rowNumber(index++));
      n.setDeleted(r.deleted());
      fresh->append(n);
      return true;
    });
    // Renamed while both files are still held exclusively: nobody opens either in between.
    fresh->flush();
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
      fresh.reset();
      QFile::remove(tmp);
      throw Error(QStringLiteral("Таблица клавиш не преобразована"), path);
    }
  }
  return true;
}

void applyNewKeys(const QString& path) {
  if (!QFileInfo::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  int klab = t->fieldIndex(QStringLiteral("klab")), nkla = t->fieldIndex(QStringLiteral("nkla"));
  if (klab < 0 || nkla < 0) return;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    QString k = r.text(klab).trimmed().toUpper(), n = r.text(nkla).trimmed();
    if (n.isEmpty()) return true;
    // With several filled rows for one key the last wins; a blank `nkla` leaves the key unchanged.
    if (k == QLatin1String("F1")) f1 = n;
    if (k == QLatin1String("F2")) f2 = n;
    return true;
  });
}

}  // namespace orve::shell::keytable
