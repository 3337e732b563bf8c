// The reports panel on the statement editor's form over the demo installation: the account box
// emptied by a double click through the window, and the statements over every account then.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "docreports/panel.h"
#include "docreports/selection.h"
#include "docreports/statbrowse.h"
#include "platform/core/paths.h"
#include "platform/mem/varstore.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "statement/formad.h"
#include "statement/tests/fixture.h"

namespace orve::docreports {
namespace {

class PanelOnTheForm : public statement::StartedSession {
 protected:
  void SetUp() override {
    keptRoot_ = paths::installRoot();
    statement::StartedSession::SetUp();
  }
  // The other statements' tests work on real folders without an installation root.
  void TearDown() override {
    nextBrowseOpened() = nullptr;
    statement::reportsPanel = {};
    statement::StartedSession::TearDown();
    VarStore::global().clear();
    paths::setInstallRoot(keptRoot_);
  }
  QString keptRoot_;
  // The title of the order of disposals (button 8, left click) as the browse shows it.
  QString disposalsTitle(statement::Formad& f) {
    auto* panel = f.findChild<ReportsPanel*>(QStringLiteral("reportsPanel"));
    QWidget* eight = panel ? panel->button(8) : nullptr;
    if (!eight) return QStringLiteral("<no button 8>");
    QString title;
    nextBrowseOpened() = [&](ui::BrowseWindow& w) {
      title = w.title();
      w.end(ui::key::Esc);
    };
    QTest::mouseClick(eight, Qt::LeftButton, {}, eight->rect().center());
    nextBrowseOpened() = nullptr;
    return title;
  }
};

// The account box is a drop-down with an edit field: a click on the field opens no list, so a
// double click there (two presses and releases through the window, as the desktop sends them)
// empties the box and the shared account, and the statements cover every account.
TEST_F(PanelOnTheForm, ADoubleClickOnTheAccountFieldChoosesAllAccounts) {
  registerPanel();
  auto main = std::make_unique<ui::MainWindow>();
  ui::showActive(*main);
  statement::Formad f;
  f.fill();
  f.resize(1400, 900);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  auto* box = f.findChild<QComboBox*>(QStringLiteral("rchetfrm"));
  ASSERT_TRUE(box);
  ASSERT_TRUE(box->lineEdit());
  ASSERT_FALSE(shell::rchet.get().isEmpty());
  EXPECT_TRUE(box->currentText().startsWith(shell::rchet.get().trimmed())) << box->currentText().toStdString();
  const QString chosen = disposalsTitle(f);
  EXPECT_TRUE(chosen.contains(QStringLiteral(" По банку "))) << chosen.toStdString();
  EXPECT_TRUE(chosen.contains(shell::rchet.get().trimmed())) << chosen.toStdString();

  QLineEdit* edit = box->lineEdit();
  const QPoint at = edit->mapTo(f.window(), edit->rect().center());
  QTest::mouseDClick(f.window()->windowHandle(), Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);  // no list left open
  EXPECT_TRUE(box->currentText().isEmpty()) << box->currentText().toStdString();
  EXPECT_TRUE(shell::rchet.get().isEmpty());
  EXPECT_TRUE(statement::rnbank.get().isEmpty());
  EXPECT_TRUE(currentScope().rchet.isEmpty());
  const QString all = disposalsTitle(f);
  EXPECT_TRUE(all.startsWith(QStringLiteral("Ведомость по выбытиям"))) << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("По банку"))) << all.toStdString();
}

}  // namespace
}  // namespace orve::docreports
