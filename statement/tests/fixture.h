// The statement editor's tests: a demo installation of March 2016 with a few postings, the
// session's values set as the start-up sets them, today 17 March 2016 and this workstation
// "HOST#ivanov"; every message goes to a scripted interaction.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/core/paths.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/opening.h"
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
    options(o);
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
  // What a suite lays beyond the common installation.
  virtual void options(demo::Options&) {}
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

// The form's start done, with the workstation folder ST and the demo's account chosen.
class StartedSession : public DemoSession {
 protected:
  void SetUp() override {
    DemoSession::SetUp();
    startStation();
    shell::rchet = l.account;
    rnbank = l.bank;
    rnord = QStringLiteral("05");
  }
  QString journal() const { return l.databaseFolder + QStringLiteral("/protbuch.dbf"); }
  QString td01() const { return l.databaseFolder + QStringLiteral("/td01.dbf"); }
};

// Copies of the first live posting of `td01` under `dv`, numbered 1 to n, amounts i.25.
inline void cloneDay(const QString& td01, const QDate& dv, int n) {
  auto t = DbfTable::open(td01);
  DbfRecord model;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    model = r;
    return false;
  });
  for (int i = 1; i <= n; ++i) {
    DbfRecord r = t->blank();
    for (int f = 0; f < t->fieldCount(); ++f) r.set(f, model.get(f));
    r.set(QStringLiteral("dv"), Value(dv));
    r.set(QStringLiteral("n_zap"), Value(i));
    r.set(QStringLiteral("sumst"), Value(*Decimal::parse(QString::number(i) + QStringLiteral(".25"))));
    t->append(r);
  }
}

// Runs `child(k)` for k = 0 .. n-1 in processes of their own, released at the same moment; the
// exit codes in order (-1 for a process that did not exit normally, 99 one that was not released).
inline std::vector<int> runTogether(int n, const std::function<int(int)>& child) {
  int go[2];
  if (pipe(go) != 0) return {};
  std::vector<pid_t> kids;
  for (int k = 0; k < n; ++k) {
    const pid_t p = fork();
    if (p == 0) {
      ::close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 1) _exit(99);
      _exit(child(k));
    }
    kids.push_back(p);
  }
  ::close(go[0]);
  const std::string release(static_cast<size_t>(n), 'x');
  const bool released = write(go[1], release.data(), release.size()) == static_cast<ssize_t>(release.size());
  ::close(go[1]);
  std::vector<int> codes;
  for (pid_t p : kids) {
    int st = 0;
    waitpid(p, &st, 0);
    codes.push_back(released && WIFEXITED(st) ? WEXITSTATUS(st) : -1);
  }
  return codes;
}

}  // namespace orve::statement
