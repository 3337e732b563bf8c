// The database container: a catalogue "<name>.dbc" (a dBASE table with its memo file, so any
// dBASE reader can list it) of the tables that belong to the database, their tags and the
// relations whose rule refuses to delete a parent row that child rows depend on.
//
// Catalogue rows: OBJECTID, PARENTID, OBJECTTYPE ("Database", "Table", "Index", "Relation"),
// OBJECTNAME, PROPERTY (memo, "key=value" lines). A table row's PROPERTY holds its file
// relative to the container's folder; an index row (PARENTID = its table) holds the key
// expression; a relation row (PARENTID = the child table) holds parent table, parent tag and
// child tag. Each table of the container carries the catalogue's file name in its back-link.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/dbf/dbf.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"

namespace orve::engine {

struct RelationDef {
  QString parentTable, parentTag, childTable, childTag;
};

class Container {
 public:
  static std::unique_ptr<Container> create(const QString& dbcPath);
  static std::unique_ptr<Container> open(const QString& dbcPath, OpenMode mode = OpenMode::Shared);

  QString path() const { return path_; }
  QString folder() const;
  QString name() const;
  OpenMode mode() const { return catalogue_->mode(); }
  // The catalogue itself, as a table.
  DbfTable& catalogue() { return *catalogue_; }

  QStringList tables();
  bool hasTable(const QString& name);
  QString tablePath(const QString& name);
  std::vector<TagDef> tagsOf(const QString& table);
  std::vector<RelationDef> relations();

  // Creates a table of the container (its tags come later with addTag).
  void createTable(const QString& name, const std::vector<DbfField>& fields);
  // Takes a free table lying in the container's folder into the container.
  void addTable(const QString& name, const QString& realPath);
  void addTag(const QString& table, const TagDef& def);
  void addRelation(const RelationDef& r);
  // Opens a table of the container, ordered by the tag named after the table when it has one.
  std::unique_ptr<Cursor> openTable(const QString& name, OpenMode mode = OpenMode::Shared);

  // Empty when the current row of `cursor` (a row of `table`) may be deleted; otherwise the
  // Russian reason naming the dependent table.
  QString deleteRefusal(const QString& table, Cursor& cursor);
  // Deletes the current row after that check; throws orve::Error with the reason.
  void deleteRow(const QString& table, Cursor& cursor);

  // Removes a table from the container; its files stay as a free table.
  void removeTable(const QString& name);
  // Problems found in the catalogue and its tables (empty when consistent).
  QStringList validate();
  // Removes the deleted rows of the catalogue and checks it (exclusive use); returns validate().
  QStringList compact();

 private:
  Container() = default;
  int tableId(const QString& name);
  int nextId();
  void addRow(int parent, const QString& type, const QString& name, const QString& property);
  static QString prop(const QString& text, const QString& key);

  QString path_;
  std::unique_ptr<DbfTable> catalogue_;
};

}  // namespace orve::engine
