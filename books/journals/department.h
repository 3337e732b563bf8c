// The budget department's database (the folder of the setting `vvvput`), as the journals read it:
// only read, shared, under names of its own ("dep_" + the table's name) in a query database of
// its own, so that it never shadows the own `bsporg1`, `bchet` or `td01`. Every table is closed
// when the `Department` goes out of scope, on every way out of a journal.
//
// An empty `vvvput`, a missing folder or a missing table gives no rows: the journal leaves that
// side out without a message of its own.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/dbf/dbf.h"
#include "platform/query/query.h"

namespace orve::books::journals {

class Department {
 public:
  // `storedFolder`: the department's folder as stored; by default the setting `vvvput`.
  Department();
  explicit Department(const QString& storedFolder);
  ~Department();
  Department(const Department&) = delete;
  Department& operator=(const Department&) = delete;

  // The folder setting is filled.
  bool known() const { return !folder_.isEmpty(); }
  // The real path of a table of the folder ("bd11" or "platpor\\tplat"); empty when missing.
  QString path(const QString& table) const;
  bool has(const QString& table) const { return !path(table).isEmpty(); }
  // The table opened read-only (nullptr when missing); it stays open until the end.
  DbfTable* table(const QString& table);
  // Every row of a table not marked deleted; nothing when the table is missing.
  void scan(const QString& table, const std::function<bool(const DbfRecord&)>& f);
  // The department's own query database: each table named as "dep_<name>" there, read-only.
  query::Database& database();
  // Closes every table and the department's query database.
  void close();

 private:
  QString folder_;  // real path; empty when the setting is empty
  std::map<QString, std::unique_ptr<DbfTable>> tables_;
  std::unique_ptr<query::Database> db_;
};

// The budget operations of `bsp9` that count as financing: those marked `prvd` "rr" (`rr`) or
// those whose `pr` is not "-"; trimmed codes `vo`. No table gives none.
std::set<QString> financingOperations(Department& dep, bool rr);
// The department's accounts of `bchet` whose `pbank` is not "-", as `orgKey(chet, nomb)`.
std::set<QString> payingAccounts(Department& dep);

}  // namespace orve::books::journals
