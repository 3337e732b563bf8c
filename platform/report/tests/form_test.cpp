// Form files: reading, writing back, faults with their line, finding a form by name.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "platform/core/error.h"
#include "platform/report/form.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;
using namespace orve::report;

namespace {

// The tests feed form texts to parseForm, compare the result field by field, and check that
// formText writes a form which parses back to the same text. The folder tests build throwaway
// directories and drive layForms, which copies the missing forms from one folder to another, then
// findForm, which turns a loose name into a path, and loadForm, which reads that path. Contents
// differ between source and target files where a test must tell which copy was read. One test
// forks child processes, so it relies on POSIX calls.
const char* kForm = R"(; ledger by codes
[form]
name = glknd1
paper = A3
orientation = landscape
margins = 25 10 10 12.5
size = 9
numbers = yes

[title]
line = bold 12 | Главная книга
line = right | {prub}

[column]
caption = Код\nбюджетной классификации
value = bk
width = 60
repeat = yes

[column]
caption = Сумма
value = sumst
kind = amount
total = sum
blankzero = yes
align = center

[group]
by = vo
header = Вид {vo}
footer = Итого по виду {vo}:
newpage = yes

[summary]
caption = ВСЕГО:
line = left | Исполнитель ________ {fioO1}

[footer]
line = right | Стр. {_pageno}
)";

}  // namespace

// The four margins stand in the order left, top, right, bottom, so 12.5 is read back as the bottom
// one.
TEST(ReportForm, ReadsEverySectionAndWritesItBack) {
  const ReportForm f = parseForm(QString::fromUtf8(kForm));
  EXPECT_EQ(f.name, "glknd1");
  EXPECT_EQ(f.page.paper, QPageSize::A3);
  EXPECT_EQ(f.page.orientation, QPageLayout::Landscape);
  EXPECT_DOUBLE_EQ(f.page.margins.bottom(), 12.5);
  EXPECT_TRUE(f.numbers);
  // The sizes are asserted, not merely expected, because the lines after them index the lists and
  // would run past the end of a shorter one.
  ASSERT_EQ(f.title.size(), 2u);
  EXPECT_TRUE(f.title[0].bold);
  EXPECT_DOUBLE_EQ(f.title[0].size, 12);
  EXPECT_EQ(f.title[0].text, QString::fromUtf8("Главная книга"));
  EXPECT_EQ(f.title[1].align, Qt::AlignRight);
  ASSERT_EQ(f.columns.size(), 2u);
  // In the raw string of kForm the caption holds a backslash and the letter n; the parser must
  // turn the pair into a real line break, which is what the escape in the expected string stands
  // for.
  EXPECT_EQ(f.columns[0].caption, QString::fromUtf8("Код\nбюджетной классификации"));
  EXPECT_TRUE(f.columns[0].repeat);
  EXPECT_EQ(f.columns[1].kind, ColumnKind::Amount);
  EXPECT_EQ(f.columns[1].total, TotalKind::Sum);
  EXPECT_TRUE(f.columns[1].blankZero);
  ASSERT_EQ(f.groups.size(), 1u);
  EXPECT_TRUE(f.groups[0].newPage);
  EXPECT_EQ(f.summaryCaption, QString::fromUtf8("ВСЕГО:"));
  EXPECT_EQ(f.summary[0].align, Qt::AlignLeft);

  // The writer's output is compared with its own output after another parse, so the layout and the
  // leading comment line of kForm play no part: writing has to reach a fixed point at once.
  const QString text = formText(f);
  EXPECT_EQ(formText(parseForm(text)), text);
}

// A bar separates options from text when what precedes it reads as options. In "a | b" the "a" is
// no option, so the whole line is text with the default centring; in "| x | y" the part before the
// first bar is empty, so the text starts after it and keeps the second bar.
TEST(ReportForm, BarInsideTextIsNotTakenForOptions) {
  const ReportForm f = parseForm(QStringLiteral("[title]\nline = a | b\nline = | x | y\n[column]\nvalue = a\n"));
  EXPECT_EQ(f.title[0].text, "a | b");
  EXPECT_EQ(f.title[0].align, Qt::AlignHCenter);
  EXPECT_EQ(f.title[1].text, "x | y");
  EXPECT_EQ(formText(parseForm(formText(f))), formText(f));
}

TEST(ReportForm, FaultsNameTheLineAndTheFile) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[form]\n[colum]\n", "строка 2: неизвестный раздел"},
      {"[column]\nvalue = a\nalign = middle\n", "строка 3: выравнивание"},
      {"[column]\nvalue = a\nwidth = wide\n", "строка 3: недопустимое число"},
      {"[column]\nvalue = a\ntotal = avg\n", "строка 3: итог"},
      {"value = a\n", "строка 1: параметр вне раздела"},
      {"[form]\nmargins = 1 2 3\n", "строка 2: поля страницы"},
      {"[form]\npaper = A0\n", "строка 2: неизвестный формат"},
      {"[form]\n", "нет ни одной колонки"},
      {"[column]\ncaption = x\n", "у колонки 1 не задано значение"},
  };
  for (const Case& c : cases) {
    try {
      // The second argument is just a label for the messages: no x.frx exists, and the error must
      // hand the name back through file().
      parseForm(QString::fromUtf8(c.text), QStringLiteral("x.frx"));
      ADD_FAILURE() << c.text;
    } catch (const Error& e) {
      EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.expected))) << e.text().toStdString();
      EXPECT_EQ(e.file(), "x.frx");
    }
  }
}

// The program's forms reach an installation's forms folder; a form it holds already stays.
TEST(ReportForm, LaidIntoTheFormsFolderWhereItLacksThem) {
  test::TempDir dir;
  QDir().mkpath(dir.file(QStringLiteral("carried")));
  QDir().mkpath(dir.file(QStringLiteral("forms")));
  // ASSERT_TRUE leaves the lambda, not the test, and needs it to return void. The file is flushed
  // and closed when f goes out of scope, before layForms reads it.
  auto write = [&](const char* name, const char* text) {
    QFile f(dir.file(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("carried/glknd1.frx", "[column]\nvalue = a\n");
  write("carried/memeord.frx", "[column]\nvalue = b\n");
  write("carried/notes.txt", "x");
  // The site's own form differs in letter case and in its value. Comparing names exactly would lay
  // a second glknd1 beside it on a case-sensitive file system; the value "site" read below shows
  // that the local form won.
  write("forms/GLKND1.FRX", "[column]\nvalue = site\n");
  const QString forms = dir.file(QStringLiteral("forms"));
  // The result lists just the forms laid by this call: glknd1 is held already and notes.txt is no
  // form.
  EXPECT_EQ(layForms(forms, dir.file(QStringLiteral("carried"))), QStringList{"memeord.frx"});
  EXPECT_EQ(loadForm(findForm(forms, QStringLiteral("glknd1"))).columns.at(0).value, "site");
  EXPECT_EQ(loadForm(findForm(forms, QStringLiteral("memeord"))).columns.at(0).value, "b");
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("forms/notes.txt"))));
  EXPECT_TRUE(layForms(forms, dir.file(QStringLiteral("carried"))).isEmpty());  // laying again changes nothing
  // A new installation gets the folder.
  EXPECT_EQ(layForms(dir.file(QStringLiteral("new/forms")), dir.file(QStringLiteral("carried"))).size(), 2);
}

// Workstations starting together lay the same folder: every form ends up whole, and one killed
// while laying leaves no part of a form under a form's name.
TEST(ReportForm, LaidWholeByTwoProgramsAtOnceAndByOneKilled) {
  test::TempDir dir;
  const QString carried = dir.file(QStringLiteral("carried"));
  QDir().mkpath(carried);
  std::map<QString, QByteArray> forms;
  for (int i = 0; i < 12; ++i) {
    // The filler makes each form about 400 KB, so that writing takes long enough for two processes
    // to overlap or for a kill to land midway. The number at the end makes the twelve contents
    // differ, which would expose a mix-up between files.
    QByteArray text = "[column]\nvalue = a\n" + QByteArray(400000, '#') + QByteArray::number(i);
    const QString name = QStringLiteral("f%1.frx").arg(i);
    QFile f(carried + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    forms[name] = text;
  }
  // Whatever carries a .frx name must match its source byte for byte; `complete` further demands
  // that all twelve are there. Files under other extensions are not looked at, so a half-written
  // temporary does not count as a form.
  auto whole = [&](const QString& folder, bool complete) {
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.frx")}, QDir::Files);
    if (complete) {
      EXPECT_EQ(names.size(), static_cast<qsizetype>(forms.size())) << folder.toStdString();
    }
    for (const QString& n : names) {
      QFile f(folder + QLatin1Char('/') + n);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), forms[n]) << n.toStdString();
    }
  };
  // The child ends with _exit, which skips exit handlers and the destructors of objects copied by
  // fork, among them `dir`, and keeps the child from running on into the rest of the tests.
  auto child = [&](const QStringList& folders) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (const QString& folder : folders) layForms(folder, carried);
      _exit(0);
    }
    return pid;
  };
  QStringList shared;
  for (int i = 0; i < 4; ++i) shared << dir.file(QStringLiteral("together%1").arg(i));
  // Both children walk the same four folders in the same order, which gives them several chances
  // to meet. The folders are examined after both have ended with status 0.
  const pid_t a = child(shared), b = child(shared);
  for (pid_t p : {a, b}) {
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (const QString& folder : shared) whole(folder, true);

  QStringList many;
  // Two hundred folders of twelve large forms are meant to outlast the 30 ms before the kill.
  // Where it lands varies from run to run, so the checks below hold for any moment.
  for (int i = 0; i < 200; ++i) many << dir.file(QStringLiteral("killed%1").arg(i));
  const pid_t k = child(many);
  usleep(30000);
  kill(k, SIGKILL);
  int status = 0;
  // Waiting makes sure the child is gone before its folders are read. The status is not checked,
  // since a child that finished early is as acceptable as a killed one.
  waitpid(k, &status, 0);
  for (const QString& folder : many) {
    if (!QDir(folder).exists()) continue;
    whole(folder, false);
    layForms(folder, carried);  // the next start completes the folder
    whole(folder, true);
  }
}

TEST(ReportForm, FoundByNameWithoutRegardToCaseAndNeverOutsideTheFolder) {
  test::TempDir dir;
  QDir().mkpath(dir.file(QStringLiteral("Forms/ISPOL")));
  for (const char* name : {"Forms/GLKND1.FRX", "Forms/ISPOL/Kart.frx", "secret.frx"}) {
    QFile f(dir.file(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[column]\nvalue = a\n");
  }
  // The folder is asked for as "forms" while the disk has "Forms", so the folder's own name is
  // matched without regard to case too, and the path returned has the spelling on disk.
  const QString forms = dir.file(QStringLiteral("forms"));
  EXPECT_EQ(findForm(forms, QStringLiteral("glknd1")), dir.file(QStringLiteral("Forms/GLKND1.FRX")));
  EXPECT_EQ(findForm(forms, QStringLiteral("GlKnd1.frx")), dir.file(QStringLiteral("Forms/GLKND1.FRX")));
  EXPECT_EQ(findForm(forms, QStringLiteral("ispol\\kart")), dir.file(QStringLiteral("Forms/ISPOL/Kart.frx")));
  // A foreign extension is replaced by that of a form, as a name taken from a table would need.
  EXPECT_EQ(findForm(forms, QStringLiteral("glknd1.dbf")), dir.file(QStringLiteral("Forms/GLKND1.FRX")));
  EXPECT_TRUE(findForm(forms, QStringLiteral("memeord")).isEmpty());
  // secret.frx does exist beside the folder, so the empty answer comes from refusing to climb out
  // of it, not from a missing file. The absolute path further down is refused likewise.
  EXPECT_TRUE(findForm(forms, QStringLiteral("..\\secret")).isEmpty());
  // A form lying outside, linked into the forms folder, is not read.
  ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("secret.frx")), dir.file(QStringLiteral("Forms/linked.frx"))));
  EXPECT_TRUE(findForm(forms, QStringLiteral("linked")).isEmpty());
  EXPECT_TRUE(findForm(forms, dir.file(QStringLiteral("secret.frx"))).isEmpty());
  EXPECT_TRUE(findForm(forms, QString()).isEmpty());
  // The file has no name parameter, so the name comes from the file name without its extension, in
  // the case found on disk.
  EXPECT_EQ(loadForm(findForm(forms, QStringLiteral("glknd1"))).name, "GLKND1");
}
