// `Bcsave` of the payment-documents page with "Ассигнования" on the form, over the demo's plan
// documents: the right click without a date refuses, the click opens the statement with the
// pending deletion of its own, which closing unstored or a refused opening drops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTreeWidget>

#include "platform/ui/events.h"
#include "platform/ui/forms.h"
#include "platform/engine/cursor.h"
#include "shell/areas.h"
#include "statement/formad.h"
#include "statement/paydocs.h"
#include "statement/paydocs_page.h"
#include "statement/store.h"
#include "statement/tests/fixture.h"

namespace orve::statement {
namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
const QDate kDate(2016, 3, 5);  // the demo's documents are posted on the 5th

class AssignPage : public StartedSession {
 protected:
  // The page needs the payment documents and, for "Ассигнования", the plans, so both are asked for
  // in the demo database.
  void options(demo::Options& o) override { o.paydocs = o.plans = true; }
  void SetUp() override {
    StartedSession::SetUp();
    shell::rdv = kDate;
    shell::vvvput = QString();
    // The pending deletion is global to the process; one left by another test would falsify the
    // checks on it.
    uzap_rasd5.reset();
  }
  void TearDown() override {
    // The form goes first, while the hooks and the session it works with still exist.
    form.reset();
    paydocs::hooks = {};
    uzap_rasd5.reset();
    StartedSession::TearDown();
  }
  // The form on page 5 with "Ассигнования" chosen and the first correspondence of the list selected.
  PayDocsPage* open() {
    form = std::make_unique<Formad>();
    form->fill();
    form->resize(1600, 900);
    ui::showActive(*form);
    // Pages are counted from 0, so index 4 is page 5. Events are processed after this step and
    // after the option's click, so the list is filled before its first row is selected.
    form->pageFrame()->setCurrentIndex(4);
    QApplication::processEvents();
    PayDocsPage* p = form->paymentsPage();
    p->sources()->option(paydocs::Assignments)->click();
    QApplication::processEvents();
    if (p->correspondences()->topLevelItemCount() > 0) p->correspondences()->topLevelItem(0)->setSelected(true);
    return p;
  }
  // Sends a press and a release to `Bcsave`, because `click()` cannot imitate the right button.
  // The release reports no button as still held, as a real one does.
  void press(Qt::MouseButton button) {
    QPushButton* save = form->paymentsPage()->findChild<QPushButton*>(QStringLiteral("Bcsave"));
    const QPoint pt(4, 4);
    QMouseEvent down(QEvent::MouseButtonPress, pt, save->mapToGlobal(pt), button, button, Qt::NoModifier);
    QApplication::sendEvent(save, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, pt, save->mapToGlobal(pt), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(save, &up);
    QApplication::processEvents();
  }
  QString said() const {
    QStringList out;
    for (const ui::Shown& s : talk.shown()) out << s.text;
    return out.join(u("|"));
  }
  std::unique_ptr<Formad> form;
};

TEST_F(AssignPage, RightClickWithoutADateRefuses) {
  PayDocsPage* p = open();
  ASSERT_EQ(p->source(), paydocs::Assignments);
  // Cleared only after the page is open and filled, so the refusal comes from the button itself.
  shell::rdv = QDate();
  press(Qt::RightButton);
  EXPECT_EQ(talk.shown().back().text, u("Не выбрана дата выписки")) << said().toStdString();
  // The refusal comes before any working copy is made.
  EXPECT_FALSE(QFile::exists(workingCopyPath()));
}

TEST_F(AssignPage, ClickOpensTheStatementAndClosingDropsThePendingDeletion) {
  PayDocsPage* p = open();
  ASSERT_GT(p->correspondences()->topLevelItemCount(), 0);
  press(Qt::LeftButton);
  engine::Cursor* opinf = shell::WorkAreas::session().find(QStringLiteral("opinf"));
  ASSERT_NE(opinf, nullptr) << said().toStdString();
  EXPECT_TRUE(form->editing());
  EXPECT_EQ(shell::rfbd.get(), QStringLiteral("opinf"));
  int rows = 0;
  // Rows carried over from the assignments are known by z_v, and each must have a debit account
  // starting with 15031. The count matters: with no such row the loop would check nothing.
  for (opinf->goTop(); !opinf->eof(); opinf->skip())
    if (opinf->get(QStringLiteral("z_v")).text().trimmed() == u("А")) {
      ++rows;
      EXPECT_EQ(opinf->get(QStringLiteral("nd")).text().trimmed().left(5), QStringLiteral("15031"));
    }
  EXPECT_GT(rows, 0);
  ASSERT_TRUE(uzap_rasd5.has_value());
  // The pending deletion is tied to date, account and bank, so it cannot apply to another
  // statement.
  EXPECT_TRUE(uzap_rasd5->belongsTo(kDate, l.account, l.bank));
  // The answer is queued before the click, because closing asks its question during the click.
  // "No" leaves the statement unstored, and the deletion has to go with it.
  talk.answer(ui::Answer::No);
  form->command(1)->click();
  QApplication::processEvents();
  EXPECT_FALSE(form->editing());
  EXPECT_FALSE(uzap_rasd5.has_value());
}

TEST_F(AssignPage, ARefusedOpeningDropsThePendingDeletion) {
  {
    auto j = DbfTable::open(journal());
    DbfRecord r = j->blank();
    r.set(QStringLiteral("klient"), Value(QStringLiteral("HOST#petrov")));
    r.set(QStringLiteral("td"), Value(QDate(2016, 3, 17)));
    r.set(QStringLiteral("dv"), Value(kDate));
    r.set(QStringLiteral("chet"), Value(l.account));
    r.set(QStringLiteral("nbank"), Value(l.bank));
    // The entry names the same date, account and bank as the statement about to be opened, and it
    // must be in the journal before the button is pressed.
    j->append(r);
  }
  open();
  press(Qt::LeftButton);
  EXPECT_TRUE(said().contains(u("Выписка вводится c другой локальной станции. Выберите режим просмотра."))) << said().toStdString();
  // A deletion kept after the refusal would belong to a statement that was never opened.
  EXPECT_FALSE(uzap_rasd5.has_value());
  EXPECT_FALSE(QFile::exists(workingCopyPath()));
}

}  // namespace
}  // namespace orve::statement
