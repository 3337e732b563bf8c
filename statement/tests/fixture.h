// The statement editor's tests: a demo installation of March 2016 with a few postings, the
// session's values set as the start-up sets them, today 17 March 2016 and this workstation
// "HOST#ivanov"; every message goes to a scripted interaction.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <memory>

#include "platform/core/paths.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "tools/demo/demo.h"

namespace orve::statement {

inline QString fixtureStation() { return QStringLiteral("HOST#ivanov"); }

class DemoSession : public ::testing::Test {
 protected:
  void SetUp() override {
    VarStore::global().clear();
    shell::WorkAreas::session().closeAll();
    demo::Options o;
    o.year = 2016;
    o.month = 3;
    o.postings = 5;
    l = demo::lay(tmp.file(QStringLiteral("inst")), o);
    paths::setInstallRoot(l.root);
    shell::puth = QStringLiteral("C:\\F2016\\");
    shell::puth01 = shell::puth.get();
    shell::basebdg = l.storedContainer;
    shell::grgod = QStringLiteral("2016");
    shell::grmes = QStringLiteral("03");
    shell::grmon = QStringLiteral("МАРТ");
    shell::grnrs = l.account;
    shell::vidbud = QStringLiteral("1");
    shell::setMachineUserSource(&fixtureStation);
    setTodaySource([] { return QDate(2016, 3, 17); });
    scoped = std::make_unique<ui::ScopedInteraction>(talk);
  }
  // The workstation folder "C:\ST\" and the editor's start, as the form runs it.
  void startStation() {
    QDir(l.root).mkdir(QStringLiteral("ST"));
    shell::dfoxus = QStringLiteral("C:\\ST\\");
    shell::kolscst = 10;
    ASSERT_FALSE(start().quit);
  }
  void TearDown() override {
    shell::WorkAreas::session().closeAll();
    shell::setMachineUserSource(nullptr);
    setTodaySource({});
  }
  orve::test::TempDir tmp;
  demo::Layout l;
  ui::ScriptedInteraction talk;
  std::unique_ptr<ui::ScopedInteraction> scoped;
};

}  // namespace orve::statement
