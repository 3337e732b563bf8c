// The edit cycle of the classifier browser on a demo installation: opening, confirmation with
// the stamp, the organisation cascade (all of it or none), and undo of a changed key.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/cascade.h"
#include "refdata/klasedit.h"
#include "refdata/mprbrw.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/state.h"
#include "refdata/tests/cycle_fixture.h"
#include "refdata/tests/demo_setup.h"
#include "tools/demo/demo.h"

using namespace orve;
using namespace orve::refdata;

namespace {

class EditCycleTest : public fixtures::CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    fill(path(QStringLiteral("bsporg")), {{{"korg", Value("АЛЬФА")}, {"org", Value("Альфа")}, {"klient", Value("old")}},
                                          {{"korg", Value("БЕТА")}, {"org", Value("Бета")}, {"klient", Value("old")}}});
    fill(path(QStringLiteral("bsporg1")), {{{"nrs", Value("1")}, {"korg", Value("АЛЬФА")}},
                                           {{"nrs", Value("2")}, {"korg", Value("БЕТА")}},
                                           {{"nrs", Value("3")}, {"korg", Value("АЛЬФА")}}});
    bspl = dir + QStringLiteral("/F2016/bspl.dbf");
    DbfTable::create(bspl, {DbfField::C("korg", 30), DbfField::C("im", 10)}).reset();
    fill(bspl, {{{"korg", Value("АЛЬФА")}, {"im", Value("a")}}, {{"korg", Value("АЛЬФАБЕТ")}, {"im", Value("b")}}});
  }
  // Runs the organisations' browser; `drive` gets the window and its tool bar.
  void browse(std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)> drive) {
    CycleTest::browse(QStringLiteral("BSPORG"), QStringLiteral("korg"), std::move(drive));
  }
  static int rowOf(ui::BrowseWindow& w, const QString& korg) { return CycleTest::rowOf(w, "korg", korg); }
  static void type(ui::BrowseWindow& w, int row, const QString& value) {
    const int col = w.model().columnOfField(QStringLiteral("korg"));
    EXPECT_TRUE(w.model().flags(w.model().index(row, col)) & Qt::ItemIsEditable);
    EXPECT_EQ(CycleTest::type(w, row, "korg", value), QString());
  }

  // Renames АЛЬФА to `to` in a cycle and presses the edit button again to confirm.
  static void renameAlpha(ui::BrowseWindow& w, shell::bcbrwtoolbar& bar, const QString& to) {
    const int row = rowOf(w, QStringLiteral("АЛЬФА"));
    w.setCurrent(row, 0);
    bar.press(QStringLiteral("bceditbutton1"));
    type(w, row, to);
    bar.press(QStringLiteral("bceditbutton1"));
  }

  QString bspl;
};

TEST_F(EditCycleTest, OpeningMakesTheRowUnderCorrectionAndConfirmationStampsIt) {
  bool writable = false, undo = false, find = true;
  QString key, qqdele;
  browse([&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    w.setCurrent(rowOf(w, QStringLiteral("БЕТА")), 0);
    bar.press(QStringLiteral("bceditbutton1"));
    writable = !w.model().readOnly();
    undo = bar.isEnabled(QStringLiteral("bcvosvratbutton1"));
    find = bar.isEnabled(QStringLiteral("bcfindbutton1"));
    key = shell::polerzap.get();
    if (engine::Cursor* qv = shell::WorkAreas::session().find(QStringLiteral("qv"))) {
      qv->goTop();
      qqdele = qv->eof() ? QStringLiteral("none") : qv->current().get(QStringLiteral("korg")).text().trimmed();
    }
    bar.press(QStringLiteral("bceditbutton1"));  // confirmed: nothing changed but the stamp
    EXPECT_TRUE(w.model().readOnly());
    EXPECT_EQ(shell::rzap.get(), 0);
    EXPECT_FALSE(bar.isEnabled(QStringLiteral("bcvosvratbutton1")));
    EXPECT_TRUE(bar.isEnabled(QStringLiteral("bcfindbutton1")));
    EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("qv")));
  });
  EXPECT_TRUE(writable);
  EXPECT_TRUE(undo);
  EXPECT_FALSE(find);
  EXPECT_EQ(key, QStringLiteral("БЕТА"));
  EXPECT_EQ(qqdele, QStringLiteral("БЕТА"));
  EXPECT_TRUE(waited(QStringLiteral("Режим корректировки.")));
  EXPECT_TRUE(waited(QStringLiteral("Корректировка завершена.")));
  const QStringList stamps = column(path(QStringLiteral("bsporg")), "klient");
  EXPECT_EQ(stamps.count(QStringLiteral("old")), 1);  // only the corrected row
  EXPECT_EQ(column(path(QStringLiteral("bsporg1")), "korg"), (QStringList{"АЛЬФА", "БЕТА", "АЛЬФА"}));
  EXPECT_EQ(column(bspl, "korg"), (QStringList{"АЛЬФА", "АЛЬФАБЕТ"}));
}

TEST_F(EditCycleTest, AChangedNameIsCarriedIntoExactlyTheRowsThatHeldIt) {
  browse([&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    const int row = rowOf(w, QStringLiteral("АЛЬФА"));
    w.setCurrent(row, 0);
    bar.press(QStringLiteral("bceditbutton1"));
    type(w, row, QStringLiteral("ГАММА"));
    EXPECT_EQ(w.model().displayText(row, w.model().columnOfField(QStringLiteral("korg"))).trimmed(), QStringLiteral("ГАММА"));
    bar.press(QStringLiteral("bceditbutton1"));
    EXPECT_TRUE(w.model().readOnly());
  });
  EXPECT_EQ(column(path(QStringLiteral("bsporg1")), "korg"), (QStringList{"ГАММА", "БЕТА", "ГАММА"}));
  EXPECT_EQ(column(bspl, "korg"), (QStringList{"ГАММА", "АЛЬФАБЕТ"}));
}

TEST_F(EditCycleTest, ATableHeldElsewhereStopsTheWholeCascadeAndTheCycleStaysOpen) {
  auto holder = std::make_unique<test::HeldElsewhere>([&] { DbfTable::open(bspl, OpenMode::Exclusive).release(); });
  bool stillOpen = false;
  browse([&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    renameAlpha(w, bar, QStringLiteral("ГАММА"));
    stillOpen = !w.model().readOnly() && bar.isEnabled(QStringLiteral("bcvosvratbutton1"));
    bar.press(QStringLiteral("bcvosvratbutton1"));  // undo: the old name back
    EXPECT_TRUE(w.model().readOnly());
  });
  holder.reset();
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(waited(QStringLiteral("Получатель не доступен для изменений.Файл bspl!")));
  bool refused = false;
  for (const auto& s : talk.shown())
    refused = refused || (s.text == QStringLiteral("Повторите завершение режима корректировки или выполните отмену.") &&
                          s.title == QStringLiteral("Корректировка не завершена!"));
  EXPECT_TRUE(refused);
  EXPECT_TRUE(waited(QStringLiteral("Отменены изменения в строке.")));
  EXPECT_EQ(column(path(QStringLiteral("bsporg1")), "korg"), (QStringList{"АЛЬФА", "БЕТА", "АЛЬФА"}));
  EXPECT_EQ(column(bspl, "korg"), (QStringList{"АЛЬФА", "АЛЬФАБЕТ"}));
  EXPECT_EQ(column(path(QStringLiteral("bsporg")), "korg").count(QStringLiteral("АЛЬФА")), 1);
}

TEST_F(EditCycleTest, ClosingTheWindowInACycleReopensItOnTheSameRowStillInTheCycle) {
  int openings = 0, first = -1, second = -1;
  bool writable = false;
  klassifHooks().opened = [&](ui::BrowseWindow& w) {
    shell::bcbrwtoolbar& bar = *shell::brotlbBar();
    if (++openings == 1) {
      first = rowOf(w, QStringLiteral("БЕТА"));
      w.setCurrent(first, 0);
      bar.press(QStringLiteral("bceditbutton1"));
    } else if (openings == 2) {
      second = w.currentRow();
      writable = !w.model().readOnly() && bar.isEnabled(QStringLiteral("bcvosvratbutton1"));
      bar.press(QStringLiteral("bcvosvratbutton1"));
    }
    w.end(ui::key::Esc);
  };
  mprbrw(QStringLiteral("BSPORG"), QStringLiteral("korg"), QStringLiteral("КЛАССИФИКАТОР ОРГАНИЗАЦИЙ ПО НАИМЕНОВАНИЯМ."));
  EXPECT_EQ(openings, 2);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(writable);
  EXPECT_TRUE(waited(QStringLiteral("ЗАВЕРШИТЕ КОРРЕКТИРОВКУ ! ")));
}

// The row under correction keeps the cursor, whatever key or click would move it; after Esc the
// move passes.
TEST_F(EditCycleTest, TheRowUnderCorrectionKeepsTheCursorUntilEsc) {
  int afterKey = -1, afterEsc = -1;
  browse([&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    const int row = rowOf(w, QStringLiteral("АЛЬФА"));
    w.setCurrent(row, 0);
    bar.press(QStringLiteral("bceditbutton1"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&w.view(), &down);
    afterKey = w.currentRow();
    ui::setLastKey(ui::key::Esc);
    const QPoint at = w.view().visualRect(w.model().index(1 - row, 1)).center();
    QMouseEvent click(QEvent::MouseButtonPress, at, w.view().viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w.view().viewport(), &click);
    afterEsc = w.currentRow();
    EXPECT_EQ(afterKey, row);
    bar.press(QStringLiteral("bcvosvratbutton1"));
  });
  EXPECT_NE(afterEsc, afterKey);
  const QString refusal =
      QStringLiteral("Переход невозможен. Подтвердите изменения кл. <Корректировка>  или отмените их кл. <Отмена изменений>.");
  int shown = 0;
  for (const auto& s : talk.shown())
    if (s.text == refusal) {
      ++shown;
      EXPECT_EQ(s.title, QStringLiteral("Режим корректировки."));
    }
  EXPECT_EQ(shown, 1);
}

// Types `value` into the korg cell of `row` through its cell editor and leaves it with Tab (Enter
// is the classifier browser's choice key).
void typeByKeys(ui::BrowseWindow& w, int row, const QString& value) {
  const QModelIndex at = w.model().index(row, w.model().columnOfField(QStringLiteral("korg")));
  w.view().setCurrentIndex(at);
  w.view().edit(at);
  auto* editor = qobject_cast<QLineEdit*>(w.view().indexWidget(at));
  ASSERT_NE(editor, nullptr);
  editor->setText(value);
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(editor, &tab);
}

// A row another workstation holds: the typed name stays in the cycle's buffer, the
// confirmation is refused with the message and the classifier is byte for byte as it was; once
// the row is free the confirmation writes it.
TEST_F(EditCycleTest, TypedValuesWaitForTheConfirmationAndARowHeldElsewhereIsRefused) {
  const QString org = path(QStringLiteral("bsporg"));
  const QByteArray before = test::readFile(org);
  auto holder = std::make_unique<test::HeldElsewhere>([org] {
    static auto c = engine::Cursor::open(org);
    c->rlock(1u);
  });
  QByteArray whileTyped, afterRefusal;
  browse([&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    const int row = rowOf(w, QStringLiteral("АЛЬФА"));
    w.setCurrent(row, 0);
    bar.press(QStringLiteral("bceditbutton1"));
    typeByKeys(w, row, QStringLiteral("ГАММА"));
    EXPECT_EQ(w.model().displayText(row, w.model().columnOfField(QStringLiteral("korg"))).trimmed(), QStringLiteral("ГАММА"));
    whileTyped = test::readFile(org);
    bar.press(QStringLiteral("bceditbutton1"));
    afterRefusal = test::readFile(org);
    EXPECT_FALSE(w.model().readOnly());  // the cycle stays open with the typed name
    EXPECT_EQ(w.model().displayText(row, w.model().columnOfField(QStringLiteral("korg"))).trimmed(), QStringLiteral("ГАММА"));
    holder.reset();
    bar.press(QStringLiteral("bceditbutton1"));
    EXPECT_TRUE(w.model().readOnly());
  });
  EXPECT_EQ(whileTyped, before);
  EXPECT_EQ(afterRefusal, before);
  EXPECT_NE(said(QString::fromUtf8(ui::BrowseModel::kRowHeld)), nullptr);
  EXPECT_EQ(column(org, "korg"), (QStringList{"ГАММА", "БЕТА"}));
  EXPECT_EQ(column(path(QStringLiteral("bsporg1")), "korg"), (QStringList{"ГАММА", "БЕТА", "ГАММА"}));
}

// A workstation killed in the middle of a cycle, after typing and before confirming, leaves
// none of the typed name in the classifier, and the organisations and their accounts agree.
TEST_F(EditCycleTest, AWorkstationKilledBeforeConfirmingLeavesNothingTyped) {
  const QString org = path(QStringLiteral("bsporg"));
  const pid_t kid = fork();
  if (kid == 0) {
    browse([&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
      const int row = rowOf(w, QStringLiteral("АЛЬФА"));
      w.setCurrent(row, 0);
      bar.press(QStringLiteral("bceditbutton1"));
      typeByKeys(w, row, QStringLiteral("ГАММА"));
      raise(SIGKILL);
    });
    _exit(3);
  }
  int st = 0;
  waitpid(kid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(column(org, "korg"), (QStringList{"АЛЬФА", "БЕТА"}));
  for (const QString& k : column(path(QStringLiteral("bsporg1")), "korg")) EXPECT_TRUE(column(org, "korg").contains(k)) << k.toStdString();
}

// A workstation killed during the confirmation of a renamed organisation, after the
// organisation's row and after each table of its cascade: on disk the half-written change is
// there (read without recovery), and the next open rolls it back, so the organisations, their
// accounts and the recipients all hold the old name.
TEST_F(EditCycleTest, AKillBetweenTheTablesOfAConfirmationLeavesThemAllOld) {
  const QString org = path(QStringLiteral("bsporg")), accounts = path(QStringLiteral("bsporg1"));
  const auto raw = [](const QString& file) {
    auto r = test::runPython(QStringLiteral("import sys, dbfread\n"
                                            "print('|'.join(rec['KORG'].strip() for rec in dbfread.DBF(sys.argv[1], encoding='cp1251')))\n"),
                             {file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out.trimmed();
  };
  const QStringList written{org, accounts, bspl};
  for (int stop = 0; stop < written.size(); ++stop) {
    const pid_t kid = fork();
    if (kid == 0) {
      int seen = 0;
      confirmationWritten() = [&](const QString&) {
        if (seen++ == stop) raise(SIGKILL);
      };
      browse([&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) { renameAlpha(w, bar, QStringLiteral("ГАММА")); });
      _exit(3);
    }
    int st = 0;
    waitpid(kid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << stop;
    // What the killed transaction had written is on disk until someone opens the folder.
    EXPECT_TRUE(raw(written[stop]).contains(QStringLiteral("ГАММА"))) << stop;
    EXPECT_EQ(column(org, "korg"), (QStringList{"АЛЬФА", "БЕТА"})) << stop;
    EXPECT_EQ(column(accounts, "korg"), (QStringList{"АЛЬФА", "БЕТА", "АЛЬФА"})) << stop;
    EXPECT_EQ(column(bspl, "korg"), (QStringList{"АЛЬФА", "АЛЬФАБЕТ"})) << stop;
    EXPECT_EQ(raw(org), QStringLiteral("АЛЬФА|БЕТА")) << stop;
    EXPECT_EQ(raw(bspl), QStringLiteral("АЛЬФА|АЛЬФАБЕТ")) << stop;
  }
  // Not killed, the same confirmation changes all three.
  browse([&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) { renameAlpha(w, bar, QStringLiteral("ГАММА")); });
  EXPECT_EQ(raw(org), QStringLiteral("ГАММА|БЕТА"));
  EXPECT_EQ(raw(accounts), QStringLiteral("ГАММА|БЕТА|ГАММА"));
  EXPECT_EQ(raw(bspl), QStringLiteral("ГАММА|АЛЬФАБЕТ"));
}

// Another workstation renames a row this one has in an open cycle and confirms; the undo here
// leaves their name and stamp (it says why), as an independent reader finds.
TEST_F(EditCycleTest, UndoNeverTakesBackAnotherWorkstationsConfirmedChange) {
  const QString org = path(QStringLiteral("bsporg"));
  browse([&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    const int row = rowOf(w, QStringLiteral("БЕТА"));
    w.setCurrent(row, 0);
    bar.press(QStringLiteral("bceditbutton1"));
    const pid_t other = fork();
    if (other == 0) {
      auto c = engine::Cursor::open(org);
      c->go(2);
      c->replace(QStringLiteral("korg"), Value(QStringLiteral("ДЕЛЬТА")));
      c->replace(QStringLiteral("klient"), Value(QStringLiteral("WS2#petrov17/03/10:00")));
      _exit(0);
    }
    int st = 0;
    waitpid(other, &st, 0);
    bar.press(QStringLiteral("bcvosvratbutton1"));
    EXPECT_TRUE(w.model().readOnly());
  });
  EXPECT_NE(said(QStringLiteral("Строка изменена другой локальной станцией после начала корректировки. Отмена не выполнена: "
                                "изменения другой станции сохранены.")),
            nullptr);
  auto r = test::runPython(QStringLiteral("import sys, dbfread\n"
                                          "for rec in dbfread.DBF(sys.argv[1], encoding='cp1251'):\n"
                                          "    d = {k.lower(): v for k, v in rec.items()}\n"
                                          "    print(d['korg'].strip() + '|' + d['klient'].strip())\n"),
                           {org});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.trimmed().split(u'\n'), (QStringList{"АЛЬФА|old", "ДЕЛЬТА|WS2#petrov17/03/10:00"}));
}

}  // namespace
