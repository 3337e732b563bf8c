// Fixtures of the backup tests: a database folder laid out as the program keeps it, a second
// process that holds a file as another workstation would, a progress window that presses Esc.
#pragma once

#include "maintenance/backup/archiving.h"
#include "maintenance/backup/zipcopy.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"

#include <QDateTime>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace orve::test {

void setModified(const QString& path, const QDateTime& when);
// Entry names of an archive, in order (empty when it cannot be read).
QStringList entryNames(const QString& archive);

// budget.dbc/.dct/.dcx, td01.dbf/.cdx, stust.mem, a workbook, and the folders ispol (with ARCH),
// platpor, nvers and Copy.
void makeDatabase(const QString& dir);

// Another workstation: a child process holding the file's open marker (the byte region the
// table engine locks for "opened by someone").
class Holder {
 public:
  explicit Holder(const QString& realPath);
  ~Holder();

 private:
  QProcess p_;
};

// Presses Esc when it is asked for the `n`-th time whether to stop.
struct EscAfter : zip::ZipProgressView {
  explicit EscAfter(int n) : n_(n) {}
  void setText(const QString& t) override { texts << t; }
  void say(qint64 d, qint64 t) override { last = {d, t}; }
  bool stopRequested() override { return ++asked_ >= n_; }
  QStringList texts;
  std::pair<qint64, qint64> last{0, 0};

 private:
  int n_;
  int asked_ = 0;
};

// Every test: a scripted interaction, no progress window, the default hooks.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  ui::ScriptedInteraction ui_;
  std::unique_ptr<ui::ScopedInteraction> scope_;
  TempDir dir_;
  std::function<qint64(const QString&)> saved_;
};

}  // namespace orve::test
