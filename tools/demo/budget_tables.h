// Test databases of the subsystems' tests, with the tables of the real layout: a container with the classifiers
// `tsp4`, `bsporg1`, `bchet` (refdata's layouts) and `td01` (the statement layout), rows
// given field by field.
#pragma once

#include <QDir>
#include <QString>
#include <map>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "refdata/classifiers.h"
#include "statement/posting.h"

namespace orve::test {

using Row = std::map<QString, Value>;

// Creates `realFolder`/budget.dbc with the four tables, each filled with its rows.
inline void layBudget(const QString& realFolder, const std::vector<Row>& tsp4, const std::vector<Row>& bsporg1,
                      const std::vector<Row>& bchet, const std::vector<Row>& td01, const std::vector<int>& deletedTd01 = {}) {
  QDir().mkpath(realFolder);
  auto c = engine::Container::create(realFolder + QStringLiteral("/budget.dbc"));
  const auto fill = [](const std::vector<Row>& rows, const std::vector<int>& deleted) {
    return [&rows, &deleted](DbfTable& t) {
      for (size_t i = 0; i < rows.size(); ++i) {
        DbfRecord r = t.blank();
        for (const auto& [k, v] : rows[i]) r.set(k, v);
        const uint32_t n = t.append(r);
        for (int d : deleted)
          if (static_cast<size_t>(d) == i) t.setDeleted(n, true);
      }
    };
  };
  const std::vector<int> none;
  const std::pair<const char*, const std::vector<Row>*> tables[] = {{"tsp4", &tsp4}, {"bsporg1", &bsporg1}, {"bchet", &bchet}};
  for (const auto& [name, rows] : tables)
    refdata::createClassifier(*c, *refdata::findClassifier(QString::fromLatin1(name)), fill(*rows, none));
  c->createTable(QStringLiteral("td01"), statement::td01Fields());
  {
    auto t = DbfTable::open(c->tablePath(QStringLiteral("td01")), OpenMode::Exclusive);
    fill(td01, deletedTd01)(*t);
  }
}

}  // namespace orve::test
