// A small installation in a temporary folder: the program folder PROG, the workstation folder
// WS and the database folder F2015 below the installation root, a scripted interaction, an
// empty variable store and a fixed network user.
#pragma once

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/settings.h"
#include "shell/state.h"

namespace orve::shell::test {

inline QString g_user = QStringLiteral("HOST#ivanov");
inline QString testUser() { return g_user; }
inline Value dec(const char* s) { return Value(*Decimal::parse(std::string_view(s))); }

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::setInstallRoot(tmp.path());
    for (const char* d : {"PROG", "WS", "F2015"}) QDir(tmp.path()).mkpath(QString::fromLatin1(d));
    folders = {tmp.file(QStringLiteral("PROG")), tmp.file(QStringLiteral("WS"))};
    VarStore::global().clear();
    WorkAreas::session().closeAll();
    settings::reset();
    g_user = QStringLiteral("HOST#ivanov");
    setMachineUserSource(&testUser);
    scoped = std::make_unique<ui::ScopedInteraction>(ui);
  }
  void TearDown() override {
    WorkAreas::session().closeAll();
    setMachineUserSource(nullptr);
    scoped.reset();
  }

  // A table with rows of values in field order; `deleted` marks rows by index.
  static void makeTable(const QString& real, const std::vector<DbfField>& fields,
                        const std::vector<std::vector<Value>>& rows, const std::vector<int>& deleted = {}) {
    auto t = DbfTable::create(real, fields);
    for (size_t r = 0; r < rows.size(); ++r) {
      DbfRecord rec = t->blank();
      for (size_t i = 0; i < rows[r].size(); ++i) rec.set(static_cast<int>(i), rows[r][i]);
      if (std::find(deleted.begin(), deleted.end(), static_cast<int>(r)) != deleted.end()) rec.setDeleted(true);
      t->append(rec);
    }
  }

  // The table as python3-dbfread sees it: {"fields": [[name, type, length, decimals]...],
  // "records": [{field: value}...]} (deleted rows left out, values as text).
  static QJsonObject readByPython(const QString& real) {
    const auto r = orve::test::runPython(QStringLiteral(R"(
import json, sys
from dbfread import DBF
t = DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')
out = {'fields': [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],
       'records': [{k: ('' if v is None else str(v)) for k, v in r.items()} for r in t]}
print(json.dumps(out, ensure_ascii=False))
)"),
                                         {real});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
  }

  QString real(const QString& stored) const { return paths::resolve(stored); }

  orve::test::TempDir tmp;
  Folders folders;
  ui::ScriptedInteraction ui;
  std::unique_ptr<ui::ScopedInteraction> scoped;
};

// A value of a record read back by dbfread (names in any case), "<missing>" when absent.
inline QString jsonField(const QJsonObject& r, const char* name) {
  for (auto it = r.begin(); it != r.end(); ++it)
    if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return it.value().toString();
  return QStringLiteral("<missing>");
}

}  // namespace orve::shell::test
