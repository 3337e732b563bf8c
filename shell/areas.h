// The work areas of the session: the tables the program has open, each under an alias, and
// which of them is current. Routines that open a table for a moment (voc_temp, showmess, the
// journal's rebuild) remember the current area and select it again before they return, and
// close only what they opened themselves.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

#include "platform/dbf/dbf.h"
#include "platform/engine/cursor.h"

namespace orve::shell {

class WorkAreas {
 public:
  static WorkAreas& session();

  // Opens the table at `realPath` under `alias` (an area of that alias is closed first) and
  // makes it current. Throws orve::Error (FileInUse when another workstation holds it).
  engine::Cursor& open(const QString& alias, const QString& realPath, OpenMode mode = OpenMode::Shared);
  // The area of an alias (any case), or nullptr.
  engine::Cursor* find(const QString& alias) const;
  // The alias of the area that has the file at `realPath` open, or empty.
  QString aliasOfFile(const QString& realPath) const;
  bool isOpen(const QString& alias) const { return find(alias) != nullptr; }

  // Makes an area current; an unknown alias selects none. Empty selects none.
  void select(const QString& alias);
  QString selected() const { return current_; }
  engine::Cursor* current() const { return find(current_); }
  // The number of an area (1, 2 ... in the order opened, reused when closed); 0 for none.
  int number(const QString& alias) const;

  void close(const QString& alias);
  void closeAll();
  QStringList aliases() const;

 private:
  struct Area {
    int number = 0;
    std::unique_ptr<engine::Cursor> cursor;
  };
  std::map<QString, Area> areas_;  // key: alias in lower case
  QString current_;
};

// Remembers the current area and selects it again when the scope ends.
class KeepArea {
 public:
  KeepArea() : alias_(WorkAreas::session().selected()) {}
  ~KeepArea() { WorkAreas::session().select(alias_); }
  KeepArea(const KeepArea&) = delete;
  KeepArea& operator=(const KeepArea&) = delete;
  const QString& alias() const { return alias_; }

 private:
  QString alias_;
};

}  // namespace orve::shell
