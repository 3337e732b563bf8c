// The scripted interaction layer: what later tests rely on to check texts and answers.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"

using namespace orve::ui;

namespace {

// A long step of the kind the forms run: stops at a cancel, says how far it got.
int countWithProgress(int total, bool cancellable) {
  // The window comes from whichever interaction is in force, so a test that has set up a script
  // gets the scripted window here.
  auto p = interaction().progress(QStringLiteral("Ход работы"), QStringLiteral("Обработка"), total, cancellable);
  int done = 0;
  for (int i = 1; i <= total; ++i) {
    // A refused step ends the loop before done is updated. With a cancel at step 3, steps 1 and 2
    // were accepted and the result is 2.
    if (!p->step(i)) break;
    done = i;
  }
  // Reached after a cancel as well as after the last step, so the window is finished on both ways
  // out.
  p->finish();
  return done;
}

}  // namespace

TEST(Interaction, QuestionIsAnsweredFromTheScriptAndRecorded) {
  ScriptedInteraction s;
  ScopedInteraction scope(s);
  s.answer(Answer::Yes);
  // The last argument preselects No, while the script answers Yes. The checks below see both, so
  // the recorded preselection is what was asked for, not what was answered.
  bool yes = interaction().confirm(QStringLiteral("Завершить работу программы?"), QStringLiteral("Выход"), false);
  EXPECT_TRUE(yes);
  ASSERT_EQ(s.questions().size(), 1u);
  const Shown& q = s.last();
  EXPECT_EQ(q.text, QStringLiteral("Завершить работу программы?"));
  EXPECT_EQ(q.title, QStringLiteral("Выход"));
  EXPECT_EQ(q.buttons, Buttons::YesNo);
  EXPECT_EQ(q.preselected, Answer::No);
  EXPECT_EQ(q.icon, Icon::Question);
  EXPECT_EQ(s.unscripted(), 0);
}

TEST(Interaction, UnscriptedQuestionTakesThePreselectedButton) {
  ScriptedInteraction s;
  ScopedInteraction scope(s);
  Answer a = interaction().ask({QStringLiteral("Сохранить?"), QStringLiteral("Вопрос"), Buttons::YesNoCancel, Answer::Cancel, Icon::Question});
  EXPECT_EQ(a, Answer::Cancel);
  // No preselection named: the first button of the set.
  EXPECT_EQ(interaction().ask({QStringLiteral("Т"), QString(), Buttons::OkCancel}), Answer::Ok);
  // Both questions above found no scripted answer, and each of them counts.
  EXPECT_EQ(s.unscripted(), 2);
  interaction().message(QStringLiteral("Запись выполнена."));
  // Questions and plain messages go into one record, in the order of the calls.
  EXPECT_EQ(s.texts(), (QStringList{QStringLiteral("Сохранить?"), QStringLiteral("Т"), QStringLiteral("Запись выполнена.")}));
  EXPECT_EQ(s.last().buttons, Buttons::Ok);
}

TEST(Interaction, DialogsTakeRepliesAndCancels) {
  ScriptedInteraction s;
  ScopedInteraction scope(s);
  // Replies and cancels form one queue that dialogs of different kinds draw from in call order:
  // the path goes to openFileName, the first cancel to folderName, "12" and the second cancel to
  // the two input boxes.
  s.reply(QStringLiteral("/tmp/a.dbf")).cancel().reply(QStringLiteral("12")).cancel();
  EXPECT_EQ(interaction().openFileName(QStringLiteral("Выбор файла"), QStringLiteral("/tmp")), QStringLiteral("/tmp/a.dbf"));
  // A cancelled folder choice is an empty string, but a cancelled input box is an empty optional,
  // which keeps a cancel distinct from an empty entry.
  EXPECT_TRUE(interaction().folderName(QStringLiteral("Папка")).isEmpty());
  EXPECT_EQ(interaction().input(QStringLiteral("Месяц"), QStringLiteral("Ввод"), QStringLiteral("01")), QStringLiteral("12"));
  EXPECT_FALSE(interaction().input(QStringLiteral("Месяц"), QStringLiteral("Ввод"), QStringLiteral("01")).has_value());
  // With the script used up an input box keeps its initial text.
  EXPECT_EQ(interaction().input(QStringLiteral("Месяц"), QStringLiteral("Ввод"), QStringLiteral("01")), QStringLiteral("01"));
  interaction().wait(QStringLiteral("Ждите..."), 0.5, true);
  EXPECT_EQ(s.last().kind, Shown::Wait);
  EXPECT_DOUBLE_EQ(s.last().timeout, 0.5);
  EXPECT_TRUE(s.last().nowait);
}

TEST(Interaction, ProgressCancelsAtTheScriptedStepOnlyWhereAllowed) {
  ScriptedInteraction s;
  ScopedInteraction scope(s);
  // The number is matched against the scripted window's steps: the third one is refused, which
  // leaves two done.
  s.cancelProgressAtStep(3);
  EXPECT_EQ(countWithProgress(10, true), 2);
  EXPECT_EQ(countWithProgress(10, true), 10);  // the cancel was for the first window only
  // Set again because the first run used up the earlier request.
  s.cancelProgressAtStep(3);
  EXPECT_EQ(countWithProgress(10, false), 10);  // no cancel button: cannot be cancelled
  // The first record is the start of the first window, and its value is the total handed to
  // progress().
  EXPECT_EQ(s.shown().front().kind, Shown::ProgressStart);
  EXPECT_EQ(s.shown().front().value, 10);
}

TEST(Interaction, ScopesNestAndRestore) {
  // Both scripts are declared ahead of the scopes, so they outlive them and can still be read once
  // the scopes have closed.
  ScriptedInteraction outer, inner;
  {
    ScopedInteraction a(outer);
    {
      ScopedInteraction b(inner);
      interaction().message(QStringLiteral("внутри"));
    }
    // The inner scope has ended, so this message must reach the outer script again.
    interaction().message(QStringLiteral("снаружи"));
  }
  EXPECT_EQ(inner.texts(), QStringList{QStringLiteral("внутри")});
  EXPECT_EQ(outer.texts(), QStringList{QStringLiteral("снаружи")});
  EXPECT_EQ(captionOf(Answer::Yes), QStringLiteral("Да"));
  EXPECT_EQ(captionOf(Answer::No), QStringLiteral("Нет"));
  EXPECT_EQ(captionOf(Answer::Cancel), QStringLiteral("Отмена"));
  EXPECT_EQ(captionOf(Answer::Ok), QStringLiteral("ОК"));
}

TEST(Interaction, ShellServicesAreRecorded) {
  ScriptedInteraction s;
  ScopedInteraction scope(s);
  // Decides what openWithShell returns; the call is recorded even when the result is false.
  s.setShellResult(false);
  // The list of titles windowExists finds; a title not in it, such as the second one asked for
  // below, does not exist.
  s.setWindows({QStringLiteral("Тарнель")});
  EXPECT_FALSE(interaction().openWithShell(QStringLiteral("/tmp/Руководство пользователя.doc")));
  EXPECT_EQ(s.last().kind, Shown::Shell);
  EXPECT_EQ(s.last().text, QStringLiteral("/tmp/Руководство пользователя.doc"));
  EXPECT_TRUE(interaction().windowExists(QStringLiteral("Тарнель")));
  EXPECT_FALSE(interaction().windowExists(QStringLiteral("Калькулятор")));
}

// Esc on a real message box: Cancel where offered, unless the question names another answer.
TEST(Interaction, EscapeGivesTheAnswerTheQuestionNames) {
  // Drops any scripted interaction, so that ask() below opens a real message box.
  setInteraction(nullptr);
  // With no escape answer named, a set that offers Cancel gives Cancel; a question naming No gives
  // No although Cancel is offered.
  for (const auto& [escape, expected] : {std::pair{Answer::None, Answer::Cancel}, std::pair{Answer::No, Answer::No}}) {
    // Armed before ask(), which does not return until the box is answered; the timer fires in the
    // box's own event loop. The key event is made with new because postEvent takes ownership of
    // it.
    QTimer::singleShot(50, [] {
      if (QWidget* w = QApplication::activeModalWidget())
        QApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    Question q{QStringLiteral("Продолжить?"), QStringLiteral("Вопрос"), Buttons::YesNoCancel};
    q.escape = escape;
    EXPECT_EQ(q.escapeAnswer(), expected);
    EXPECT_EQ(interaction().ask(q), expected);
  }
}

// A text file another window saves while this one does stays whole: a reader sees the one text
// or the other, never a mix, and a writer killed in the middle leaves the last text saved.
TEST(TextFile, SavedWholeBesideAnotherWriterAndAKilledOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("credit.txt"));
  // In cp1251 each letter takes one byte, so with both line ends as CR LF a saved file has 200000
  // + 2 + 5 + 2 = 200009 bytes.
  const auto text = [](QChar c) { return QString(200000, c) + QStringLiteral("\nИТОГО\n"); };
  // The expected bytes: saveTextFile is given bare line feeds and must write CR LF in cp1251.
  const QByteArray a = orve::toCp1251(QString(text(u'А')).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
  const QByteArray b = orve::toCp1251(QString(text(u'Б')).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
  saveTextFile(path, text(u'А'));
  // Everything below compares with a and b, so the test stops here if the plain save already
  // differs.
  ASSERT_EQ(orve::test::readFile(path), a);
  EXPECT_TRUE(orve::test::inProcesses(2, [&] {
    // Processes whose ids differ in parity write opposite letters in the same round: an even id
    // starts with А and goes on with Б, an odd id the other way round.
    const bool mine = getpid() % 2 == 0;
    for (int i = 0; i < 30; ++i) {
      saveTextFile(path, text((i % 2 == 0) == mine ? u'А' : u'Б'));
      // The other process may have saved since this one did, so either text is right here, but it
      // must be complete.
      const QByteArray seen = orve::test::readFile(path);
      if (seen != a && seen != b) throw orve::Error(QStringLiteral("a part of a text"));
    }
  }));
  for (const int afterMs : {0, 2, 5, 10}) {
    const pid_t pid = fork();
    // The child never leaves this loop and so never runs on into the rest of the test; the kill
    // below is what ends it.
    if (pid == 0) {
      for (;;) saveTextFile(path, text(u'Б'));
    }
    // usleep counts in microseconds. The delays place the kill at different points of the child's
    // work, with 0 possibly before its first save is done.
    usleep(useconds_t(afterMs * 1000));
    kill(pid, SIGKILL);
    // Waits until the child is really gone, so nothing is writing while the file is read.
    waitpid(pid, nullptr, 0);
    const QByteArray seen = orve::test::readFile(path);
    EXPECT_TRUE(seen == a || seen == b) << afterMs;
  }
}
