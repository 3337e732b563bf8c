/*
 * Keeps the list of a database's tables, tags and relations as rows of one dBASE table, and keeps
 * the table files in step with it. A name leads to a row id through tableId(), ids tie index and
 * relation rows to their table, and details come out of the PROPERTY text through prop(). Adding a
 * table or a tag works on the table file first and writes the catalogue row through addRow() last,
 * so a failure on the file leaves no row behind. Lookups scan the catalogue anew on each call,
 * with no cache beside it.
 */
#include "platform/engine/container.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/paths.h"

namespace orve::engine {

namespace {
// Column positions in catalogueFields(). Rows are read and written by these numbers, so both must
// keep the same order.
enum { kId = 0, kParent = 1, kType = 2, kName = 3, kProperty = 4 };

std::vector<DbfField> catalogueFields() {
  return {DbfField::I(QStringLiteral("OBJECTID")), DbfField::I(QStringLiteral("PARENTID")),
          DbfField::C(QStringLiteral("OBJECTTYPE"), 10), DbfField::C(QStringLiteral("OBJECTNAME"), 128),
          DbfField::M(QStringLiteral("PROPERTY"))};
}
}  // namespace

// The first line with a matching key wins. Only the first '=' splits a line, so "expr=A=B" gives
// "A=B". A missing key and an empty value both come back empty.
QString Container::prop(const QString& text, const QString& key) {
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return line.mid(eq + 1).trimmed();
  }
  return QString();
}

std::unique_ptr<Container> Container::create(const QString& dbcPath) {
  std::unique_ptr<Container> c(new Container());
  c->path_ = dbcPath;
  DbfCreateOptions o;
  c->catalogue_ = DbfTable::create(dbcPath, catalogueFields(), o);
  // nextId() gives 1 on the empty catalogue. createTable() and addTable() rely on this when they
  // pass 1 as the parent.
  c->addRow(0, QStringLiteral("Database"), QStringLiteral("Database"), QString());
  // Destroys the creating handle first; assignment alone would run open() while that handle still
  // lived.
  c->catalogue_.reset();
  c->catalogue_ = DbfTable::open(dbcPath, OpenMode::Shared);
  return c;
}

std::unique_ptr<Container> Container::open(const QString& dbcPath, OpenMode mode) {
  std::unique_ptr<Container> c(new Container());
  c->path_ = dbcPath;
  c->catalogue_ = DbfTable::open(dbcPath, mode);
  // The methods address columns by number, so a file with these two in other places is refused
  // before use.
  if (c->catalogue_->fieldIndex(QStringLiteral("OBJECTTYPE")) != kType ||
      c->catalogue_->fieldIndex(QStringLiteral("PROPERTY")) != kProperty)
    throw Error(QStringLiteral("Файл не является базой данных"), dbcPath);
  return c;
}

QString Container::folder() const { return QFileInfo(path_).absolutePath(); }
QString Container::name() const { return QFileInfo(path_).completeBaseName(); }

// Highest id plus one: ids 1, 2 and 5 give 6. Unlike the lookups, this does not test deleted(), so
// a marked row that the scan delivers keeps its number taken.
int Container::nextId() {
  int id = 0;
  catalogue_->scan([&](const DbfRecord& r) {
    id = std::max<int>(id, static_cast<int>(r.number(kId).toInt64()));
    return true;
  });
  return id + 1;
}

void Container::addRow(int parent, const QString& type, const QString& name, const QString& property) {
  DbfRecord r = catalogue_->blank();
  r.set(kId, static_cast<int>(nextId()));
  r.set(kParent, parent);
  r.set(kType, type);
  r.set(kName, name.toLower());
  r.set(kProperty, property);
  catalogue_->append(r);
}

// Returns 0 for an unknown table; 0 is free for that because nextId() starts at 1.
int Container::tableId(const QString& name) {
  int id = 0;
  catalogue_->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.text(kType).trimmed() == QLatin1String("Table") &&
        r.text(kName).trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
      id = static_cast<int>(r.number(kId).toInt64());
      return false;
    }
    return true;
  });
  return id;
}

QStringList Container::tables() {
  QStringList out;
  catalogue_->refresh();
  catalogue_->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.text(kType).trimmed() == QLatin1String("Table")) out << r.text(kName).trimmed();
    return true;
  });
  return out;
}

bool Container::hasTable(const QString& name) { return tableId(name) != 0; }

// PROPERTY holds a path relative to the container, so the result follows the folder when the whole
// database is moved.
QString Container::tablePath(const QString& name) {
  int id = tableId(name);
  if (!id) throw Error(QStringLiteral("Нет таблицы %1 в базе данных").arg(name), path_);
  QString file;
  catalogue_->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.number(kId).toInt64() == id) {
      file = prop(r.get(kProperty).text(), QStringLiteral("path"));
      return false;
    }
    return true;
  });
  return paths::resolveIn(folder(), file);
}

// An unknown table gives an empty list, not an error: its id is 0, and addTag() writes no index
// row under parent 0.
std::vector<TagDef> Container::tagsOf(const QString& table) {
  int id = tableId(table);
  std::vector<TagDef> out;
  catalogue_->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.text(kType).trimmed() == QLatin1String("Index") && r.number(kParent).toInt64() == id) {
      QString p = r.get(kProperty).text();
      out.push_back({r.text(kName).trimmed(), prop(p, QStringLiteral("expr")), prop(p, QStringLiteral("descending")) == QLatin1String("1"),
                     prop(p, QStringLiteral("unique")) == QLatin1String("1")});
    }
    return true;
  });
  return out;
}

std::vector<RelationDef> Container::relations() {
  std::vector<RelationDef> out;
  catalogue_->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.text(kType).trimmed() == QLatin1String("Relation")) {
      QString p = r.get(kProperty).text();
      out.push_back({prop(p, QStringLiteral("parent")), prop(p, QStringLiteral("parenttag")), prop(p, QStringLiteral("child")),
                     prop(p, QStringLiteral("childtag"))});
    }
    return true;
  });
  return out;
}

// "Orders" becomes the file orders.dbf and a row with "path=orders.dbf" under the root row.
void Container::createTable(const QString& name, const std::vector<DbfField>& fields) {
  if (hasTable(name)) throw Error(QStringLiteral("Таблица %1 уже есть в базе данных").arg(name), path_);
  QString file = name.toLower() + QStringLiteral(".dbf");
  DbfCreateOptions o;
  o.backlink = QFileInfo(path_).fileName();
  DbfTable::create(paths::resolveIn(folder(), file), fields, o);
  addRow(1, QStringLiteral("Table"), name, QStringLiteral("path=") + file);
}

void Container::addTable(const QString& name, const QString& realPath) {
  if (hasTable(name)) throw Error(QStringLiteral("Таблица %1 уже есть в базе данных").arg(name), path_);
  {
    // The block closes the exclusive handle before the row is added. An empty back-link or one
    // naming this catalogue is accepted; another name stops the call before anything is changed.
    auto t = DbfTable::open(realPath, OpenMode::Exclusive);
    if (!t->backlink().isEmpty() && t->backlink().compare(QFileInfo(path_).fileName(), Qt::CaseInsensitive) != 0)
      throw Error(QStringLiteral("Таблица принадлежит другой базе данных"), realPath);
    t->setBacklink(QFileInfo(path_).fileName());
  }
  QString rel = QDir(folder()).relativeFilePath(realPath);
  addRow(1, QStringLiteral("Table"), name, QStringLiteral("path=") + rel);
}

void Container::addTag(const QString& table, const TagDef& def) {
  int id = tableId(table);
  if (!id) throw Error(QStringLiteral("Нет таблицы %1 в базе данных").arg(table), path_);
  {
    // The tag is built in the file before its row is written, so an expression that create()
    // rejects never reaches the catalogue.
    auto t = DbfTable::open(tablePath(table), OpenMode::Exclusive);
    TagSet tags(*t);
    tags.create(def);
  }
  addRow(id, QStringLiteral("Index"), def.name,
         QStringLiteral("expr=%1\ndescending=%2\nunique=%3").arg(def.expression).arg(def.descending ? 1 : 0).arg(def.unique ? 1 : 0));
}

// The row hangs under the child table, while the parent is known only by its name in PROPERTY;
// removeTable() has to look in both places. Tag names are not checked here.
void Container::addRelation(const RelationDef& r) {
  int child = tableId(r.childTable);
  if (!child || !tableId(r.parentTable)) throw Error(QStringLiteral("Связь между неизвестными таблицами"), path_);
  addRow(child, QStringLiteral("Relation"), r.parentTable + QLatin1Char('-') + r.childTable,
         QStringLiteral("parent=%1\nparenttag=%2\nchild=%3\nchildtag=%4").arg(r.parentTable, r.parentTag, r.childTable, r.childTag));
}

std::unique_ptr<Cursor> Container::openTable(const QString& name, OpenMode mode) {
  auto c = Cursor::open(tablePath(name), mode);
  c->setAlias(name.toLower());
  if (c->tags().find(name)) c->setOrder(name);
  return c;
}

// Takes the key from the parent's tag for the current row and seeks it in the child's tag. The
// first relation with a match gives the reason. The cursor must stand on a row, or current()
// throws.
QString Container::deleteRefusal(const QString& table, Cursor& cursor) {
  for (const RelationDef& r : relations()) {
    if (r.parentTable.compare(table, Qt::CaseInsensitive) != 0) continue;
    Tag* ptag = cursor.tags().find(r.parentTag);
    if (!ptag) continue;
    QByteArray key = ptag->key().key(cursor.current());
    auto child = Cursor::open(tablePath(r.childTable), OpenMode::Shared);
    if (!child->tags().find(r.childTag)) continue;
    child->setOrder(r.childTag);
    // The exact seek pads a character key to the child tag's width, so "AB" does not match a child
    // "ABC". A child row marked deleted is skipped by the fresh cursor and does not block.
    if (child->seekBytes(key, true)) {
      return QStringLiteral("Запись нельзя удалить: на неё ссылаются записи таблицы %1").arg(r.childTable);
    }
  }
  return QString();
}

void Container::deleteRow(const QString& table, Cursor& cursor) {
  QString why = deleteRefusal(table, cursor);
  if (!why.isEmpty()) throw Error(why, cursor.table().path());
  cursor.remove();
}

// Clears the back-link first, under exclusive use; if the file cannot be opened so, the catalogue
// stays unchanged. Rows are only marked deleted here, and compact() packs them away.
void Container::removeTable(const QString& name) {
  int id = tableId(name);
  if (!id) throw Error(QStringLiteral("Нет таблицы %1 в базе данных").arg(name), path_);
  // Must be resolved while the table's row is still live, because tablePath() skips deleted rows.
  QString file = tablePath(name);
  {
    auto t = DbfTable::open(file, OpenMode::Exclusive);
    t->setBacklink(QString());
  }
  QString lower = name.toLower();
  for (uint32_t i = 1; i <= catalogue_->recordCount(); ++i) {
    DbfRecord r = catalogue_->read(i);
    if (r.deleted()) continue;
    QString type = r.text(kType).trimmed();
    int rid = static_cast<int>(r.number(kId).toInt64()), parent = static_cast<int>(r.number(kParent).toInt64());
    // Catches relations where this table is the parent, whose PARENTID names the child. Removing
    // table 2 also marks a relation under table 5 when its "parent=" is table 2's name.
    bool relationOf = type == QLatin1String("Relation") &&
                      (prop(r.get(kProperty).text(), QStringLiteral("parent")).compare(lower, Qt::CaseInsensitive) == 0 ||
                       prop(r.get(kProperty).text(), QStringLiteral("child")).compare(lower, Qt::CaseInsensitive) == 0);
    if (rid == id || parent == id || relationOf) catalogue_->setDeleted(i, true);
  }
}

// Collects problems instead of stopping: a missing file skips the remaining checks of that table,
// and an Error from one table is listed before the next is tried. Tags are compared by name only.
QStringList Container::validate() {
  QStringList problems;
  QString me = QFileInfo(path_).fileName();
  for (const QString& t : tables()) {
    QString file = tablePath(t);
    if (!QFileInfo::exists(file)) {
      problems << QStringLiteral("Нет файла таблицы %1: %2").arg(t, file);
      continue;
    }
    try {
      auto tbl = DbfTable::open(file, OpenMode::ReadOnly);
      if (tbl->backlink().compare(me, Qt::CaseInsensitive) != 0)
        problems << QStringLiteral("Таблица %1 не ссылается на базу данных %2").arg(t, me);
      TagSet tags(*tbl);
      for (const TagDef& d : tagsOf(t)) {
        if (!tags.find(d.name)) problems << QStringLiteral("Нет тега %1 таблицы %2").arg(d.name, t);
      }
    } catch (const Error& e) {
      problems << e.text();
    }
  }
  for (const RelationDef& r : relations()) {
    if (!hasTable(r.parentTable) || !hasTable(r.childTable))
      problems << QStringLiteral("Связь %1-%2 ссылается на отсутствующую таблицу").arg(r.parentTable, r.childTable);
  }
  return problems;
}

QStringList Container::compact() {
  // A container fresh from create() is open shared and is refused here; it has to be opened again
  // with OpenMode::Exclusive.
  if (catalogue_->mode() != OpenMode::Exclusive)
    throw Error(QStringLiteral("Для сжатия база данных должна быть открыта монопольно"), path_);
  catalogue_->pack();
  return validate();
}

}  // namespace orve::engine
