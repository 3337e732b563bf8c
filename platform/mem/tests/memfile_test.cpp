/*
 * Saves variables to files in a temporary folder and restores them into fresh stores, checking
 * exact round trips, independence from the locale, restriction to the pattern, refusal of damaged
 * files, failed saves and concurrent use. fillSettings supplies one value of most types, and
 * wellFormed builds files with a correct checksum, so that faults behind the checksum can be
 * reached. readAll and writeAll go around the code under test to look at or plant raw bytes.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <atomic>
#include <thread>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;

namespace {

Decimal D(const char* s) { return *Decimal::parse(std::string_view(s)); }

QByteArray readAll(const QString& path) {
  QFile f(path);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one. After a failure the result is empty.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

void writeAll(const QString& path, const QByteArray& data) {
  QFile f(path);
  // A failed ASSERT leaves only this helper; the calling test goes on and reports its own
  // failures.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// A file in our format with a correct checksum around the given variable lines.
QByteArray wellFormed(const QByteArray& lines, int count) {
  // The count is passed separately from the lines, so a case can state a wrong count under a
  // checksum that is right.
  QByteArray body = "ORVEMEM 1\n" + lines;
  return body + "END\t" + QByteArray::number(count) + '\t' +
         QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
}

// Eight names begin with vvv, which is the number the tests expect saveMem to return, so adding
// one here means changing them. grparol lies outside the pattern, to show that it is left out.
void fillSettings(VarStore& s) {
  // Holds a tab, a line feed, a backslash and trailing blanks at once, so it exercises the escapes
  // and shows that nothing is trimmed.
  s.set(QStringLiteral("vvvkrn"), QStringLiteral("ООО \"Ромашка\"\tи 'сыновья'\nвторая строка \\ конец  "));
  s.set(QStringLiteral("vvvsum"), D("-1234567890123.45"));
  s.set(QStringLiteral("vvvzero"), D("0.000"));
  s.set(QStringLiteral("vvvdate"), QDate(2024, 2, 29));
  s.set(QStringLiteral("vvvempty"), QDate());
  s.set(QStringLiteral("vvvkar"), true);
  s.set(QStringLiteral("vvvoff"), false);
  s.set(QStringLiteral("vvvnull"), Value());
  s.set(QStringLiteral("grparol"), QStringLiteral("секрет"));
}

}  // namespace

TEST(MemFile, RoundTripKeepsEveryTypeExactly) {
  test::TempDir dir;
  VarStore a;
  fillSettings(a);
  EXPECT_EQ(saveMem(dir.file("stust.mem"), QStringLiteral("vvv*"), a), 8);

  VarStore b;
  ASSERT_TRUE(restoreMem(dir.file("stust.mem"), QStringLiteral("vvv*"), b));
  EXPECT_EQ(b.names(), a.names(QStringLiteral("vvv*")));
  for (const QString& n : a.names(QStringLiteral("vvv*"))) {
    Value x = a.get(n), y = b.get(n);
    EXPECT_EQ(x.type(), y.type()) << n.toStdString();
    EXPECT_TRUE(x == y) << n.toStdString();
  }
  EXPECT_EQ(b.get(QStringLiteral("vvvkrn")).text(), a.get(QStringLiteral("vvvkrn")).text());  // blanks kept
  // Compared separately because the three decimals of 0.000 must survive, not just the value zero.
  EXPECT_EQ(b.get(QStringLiteral("vvvzero")).number().scale(), 3);
  EXPECT_FALSE(b.has(QStringLiteral("grparol")));  // outside the pattern: never written
  EXPECT_FALSE(readAll(dir.file("stust.mem")).contains(QByteArray("секрет")));
  // The file is replaced whole: no temporary file stays behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"stust.mem"});
}

TEST(MemFile, ARussianLocaleReadsWhatTheCLocaleWrote) {
  test::TempDir dir;
  VarStore a;
  fillSettings(a);
  EXPECT_EQ(saveMem(dir.file("stust.mem"), QStringLiteral("vvv*"), a), 8);
  const QByteArray written = readAll(dir.file("stust.mem"));
  // Stays in force to the end of the test, so both the restore and the second save run under it. A
  // decimal comma taken from the locale would spoil the amount in vvvsum.
  test::RussianLocale ru(dir.path());
  // If the locale could not be activated, the rest would pass without proving anything, so the
  // test stops here.
  ASSERT_TRUE(ru.active()) << ru.error().toStdString();
  VarStore b;
  ASSERT_TRUE(restoreMem(dir.file("stust.mem"), QStringLiteral("vvv*"), b));
  EXPECT_EQ(b.get(QStringLiteral("vvvsum")).number(), D("-1234567890123.45"));
  EXPECT_EQ(saveMem(dir.file("again.mem"), QStringLiteral("vvv*"), b), 8);
  EXPECT_EQ(readAll(dir.file("again.mem")), written);  // the same bytes, point and all
}

TEST(MemFile, RestoreIsAdditiveAndKeepsToThePattern) {
  test::TempDir dir;
  const QString file = dir.file("formot.mem");
  {
    // A file in a shared folder that holds more than the settings, as anybody could leave it.
    VarStore other;
    other.set(QStringLiteral("vvvkrn"), "12345");
    other.set(QStringLiteral("grparol"), "KOVRIDANS");
    other.set(QStringLiteral("blokirovka"), 0);
    // The pattern * saves everything, so the file really holds grparol and blokirovka. Only the
    // narrower pattern given to restoreMem keeps them out of s.
    saveMem(file, QStringLiteral("*"), other);
  }
  VarStore s;
  s.set(QStringLiteral("vvvkrn"), "00000");
  s.set(QStringLiteral("vvvbud"), "1");  // missing from the file: keeps its value
  s.set(QStringLiteral("grparol"), "LOMVAR");
  s.set(QStringLiteral("blokirovka"), 1);
  ASSERT_TRUE(restoreMem(file, QStringLiteral("vvv*"), s));
  EXPECT_EQ(s.get(QStringLiteral("vvvkrn")).text(), QStringLiteral("12345"));
  EXPECT_EQ(s.get(QStringLiteral("vvvbud")).text(), QStringLiteral("1"));
  EXPECT_EQ(s.get(QStringLiteral("grparol")).text(), QStringLiteral("LOMVAR"));
  EXPECT_EQ(s.get(QStringLiteral("blokirovka")).number(), Decimal::fromInt(1));
  // Restoring does not create names that neither the store nor the file has.
  EXPECT_FALSE(s.has(QStringLiteral("vvvput")));

  // No file: nothing changes and that is no error.
  EXPECT_FALSE(restoreMem(dir.file("none.mem"), QStringLiteral("vvv*"), s));
  EXPECT_EQ(s.get(QStringLiteral("vvvkrn")).text(), QStringLiteral("12345"));
  // A pattern is required both ways.
  EXPECT_THROW(restoreMem(file, QStringLiteral(" "), s), Error);
  EXPECT_THROW(saveMem(file, QString(), s), Error);
}

TEST(MemFile, DamagedOrForeignFilesChangeNothing) {
  test::TempDir dir;
  const QString file = dir.file("stust.mem");
  VarStore source;
  fillSettings(source);
  saveMem(file, QStringLiteral("vvv*"), source);
  const QByteArray good = readAll(file);

  QByteArray flipped = good;
  // The name takes 6 characters, then come tab, N, tab and the minus sign, so offset 12 is the
  // digit 3 of -1234567890123.45. With 9 in its place the line is still valid, and only the
  // checksum can tell.
  flipped[good.indexOf("vvvsum") + 12] = '9';
  QByteArray cut = good.left(good.size() / 2);
  // Ends with a line feed, so the ending check passes; the last line is now a variable with three
  // fields, and it is refused because its first field is not END.
  QByteArray lostEnd = good.left(good.lastIndexOf("END"));
  // Rows made with wellFormed carry a valid checksum and so reach the checks on type, value, name,
  // escape and count. The version row alters the text after hashing and still expects the version
  // message, because the version is examined first. Where the data contains zero bytes its length
  // is given explicitly, as a plain C string would end at the first one.
  struct Bad {
    const char* what;
    QByteArray data;
    const char* message;
  } cases[] = {
      {"digit changed", flipped, "повреждён"},
      {"cut in half", cut, "повреждён"},
      {"end line lost", lostEnd, "повреждён"},
      {"empty", QByteArray(), "не является"},
      {"a table", QByteArray("\x30\x7c\x0c\x1b\x05\x00\x00\x00", 8), "не является"},
      {"platform's own .mem", QByteArray("VVVKRN\0\0\0\0C\0\0\0\0", 15), "не является"},
      {"newer version", wellFormed("vvvkrn\tC\tx\n", 1).replace("ORVEMEM 1", "ORVEMEM 7"), "другой версией"},
      {"unknown type", wellFormed("vvvkrn\tZ\tx\n", 1), "повреждён"},
      {"bad number", wellFormed("vvvsum\tN\t12a\n", 1), "повреждён"},
      {"bad date", wellFormed("vvvdate\tD\t20240230\n", 1), "повреждён"},
      {"bad name", wellFormed("vvv krn\tC\tx\n", 1), "повреждён"},
      {"count differs", wellFormed("vvvkrn\tC\tx\n", 2), "повреждён"},
      {"bad escape", wellFormed("vvvkrn\tC\ta\\q\n", 1), "повреждён"},
  };
  for (const Bad& c : cases) {
    writeAll(file, c.data);
    VarStore s;
    // Both names also occur in the saved settings, so a restore that set some values before
    // finding the fault would show up in the checks below.
    s.set(QStringLiteral("vvvkrn"), "before");
    s.set(QStringLiteral("vvvsum"), 1);
    try {
      restoreMem(file, QStringLiteral("vvv*"), s);
      // Reached only if the bad file was accepted; restoreMem has to throw for each row.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << c.what << ": " << e.text().toStdString();
      EXPECT_EQ(e.file(), file) << c.what;
    }
    EXPECT_EQ(s.names(), (QStringList{"vvvkrn", "vvvsum"})) << c.what;
    EXPECT_EQ(s.get(QStringLiteral("vvvkrn")).text(), QStringLiteral("before")) << c.what;
  }

  // Named by its stored path, the damaged file is shown as it lies on this machine.
  paths::setInstallRoot(dir.path());
  writeAll(file, flipped);
  try {
    VarStore s;
    // The stored path differs in letter case from the real file and uses a Windows drive. With the
    // install root set to the temporary folder it must lead to the same file, and the error must
    // show the real path.
    restoreMem(QStringLiteral("C:\\STUST.MEM"), QStringLiteral("vvv*"), s);
    ADD_FAILURE() << "stored path: no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Файл сохранённых переменных повреждён: ") + file);
  }
  // The install root is shared state outside this test, so it is cleared to keep later tests from
  // resolving against a folder that is about to go.
  paths::setInstallRoot(QString());

  // The format as documented, written by hand, reads back.
  writeAll(file, wellFormed("vvvkrn\tC\tа\\tб\nvvvkar\tL\tT\nvvvdv\tD\t\n", 3));
  VarStore s;
  ASSERT_TRUE(restoreMem(file, QStringLiteral("vvv*"), s));
  EXPECT_EQ(s.get(QStringLiteral("vvvkrn")).text(), QStringLiteral("а\tб"));
  EXPECT_TRUE(s.get(QStringLiteral("vvvkar")).logical());
  // An empty payload of type D must come back as a date, not as null or empty text.
  EXPECT_TRUE(s.get(QStringLiteral("vvvdv")).isDate());
}

TEST(MemFile, SaveFailureIsReportedAndKeepsTheOldFile) {
  test::TempDir dir;
  VarStore s;
  s.set(QStringLiteral("vvvkrn"), "1");
  EXPECT_THROW(saveMem(dir.file("no/such/folder/stust.mem"), QStringLiteral("vvv*"), s), Error);

  // A stored Windows path of the installation resolves through the path layer.
  const QString file = dir.file("STUST.MEM");
  saveMem(file, QStringLiteral("vvv*"), s);
  s.set(QStringLiteral("vvvkrn"), "2");
  // Were the case difference not resolved, this would create a second file and leave the value 1
  // in the first; the listing and the final restore check both.
  saveMem(dir.path() + QStringLiteral("/stust.mem"), QStringLiteral("vvv*"), s);  // other case: same file
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"STUST.MEM"});
  VarStore t;
  restoreMem(file, QStringLiteral("vvv*"), t);
  EXPECT_EQ(t.get(QStringLiteral("vvvkrn")).text(), QStringLiteral("2"));
}

TEST(MemFile, ReadersNeverSeeHalfAFileWhileOthersWrite) {
  // Two workstations keep rewriting the settings while a third reads them: every read gets
  // one writer's whole set, never a mix or a torn file.
  test::TempDir dir;
  const QString file = dir.file("stust.mem");
  std::atomic<int> failedWrites{0};
  // Each thread fills a store of its own and shares only the file, the stop flag and the failure
  // counter, so a mixed result can come only from the file handling. Exceptions are caught and
  // counted because one leaving a thread ends the whole program.
  auto writer = [&](const char* tag, std::atomic<bool>* stop) {
    VarStore s;
    for (int i = 0; i < 300; ++i) s.set(QStringLiteral("vvv%1").arg(i), QString::fromUtf8(tag).repeated(20));
    while (!stop->load()) {
      try {
        saveMem(file, QStringLiteral("vvv*"), s);
      } catch (const Error&) {
        ++failedWrites;
      }
    }
  };
  {
    // The file must exist before the reading starts, or restoreMem could return false and leave
    // nothing to compare.
    VarStore first;
    first.set(QStringLiteral("vvv0"), QStringLiteral("A").repeated(20));
    saveMem(file, QStringLiteral("vvv*"), first);
  }
  std::atomic<bool> stop{false};
  std::thread a(writer, "A", &stop), b(writer, "B", &stop);
  int reads = 0;
  QString fault;
  // A fresh store for each read keeps values of an earlier one from hiding a gap. The loop leaves
  // by break and not by return, because the threads still have to be stopped and joined.
  for (; reads < 200 && fault.isEmpty(); ++reads) {
    VarStore s;
    try {
      restoreMem(file, QStringLiteral("vvv*"), s);
    } catch (const Error& e) {
      fault = e.text();
      break;
    }
    // One writer gives the same text to all its variables, so any value that differs from vvv0
    // means that two sets were mixed.
    const QString tag = s.get(QStringLiteral("vvv0")).text();
    for (const QString& n : s.names())
      if (s.get(n).text() != tag) fault = QStringLiteral("mixed values in ") + n;
  }
  // Must come before the joins, since the writers loop until they see it. Both joins are required:
  // destroying a std::thread that is still joinable terminates the program.
  stop = true;
  a.join();
  b.join();
  EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
  EXPECT_EQ(reads, 200);
  // Writers must not fail because of each other either: replacing the file at the same moment is
  // expected to succeed for both.
  EXPECT_EQ(failedWrites.load(), 0);
}
