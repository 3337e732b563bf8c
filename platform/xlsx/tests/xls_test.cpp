// .xls workbooks made here record by record (a compound file written through libgsf): formula
// results as the file caches them, whether or not LibreOffice can compute the formula; files
// with a password, cut short or mangled refused with a message that says so.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <functional>
#include <map>

#include "platform/core/error.h"
#include "platform/testsupport/testsupport.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/office.h"
#include "platform/xlsx/tests/office.h"

using namespace orve;
using namespace orve::xlsx;

namespace {

Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

QByteArray u16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
QByteArray u32(uint32_t v) { return u16(int(v & 0xFFFF)) + u16(int(v >> 16)); }
QByteArray f64(double d) {
  QByteArray b(8, '\0');
  std::memcpy(b.data(), &d, 8);
  return b;
}
QByteArray rec(int type, const QByteArray& data) { return u16(type) + u16(int(data.size())) + data; }
QByteArray bof(int kind) { return rec(0x0809, u16(0x0600) + u16(kind) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(0x06)); }
// A BIFF8 text as UTF-16: the length, a flags byte, the characters.
QByteArray wide(const QString& s, bool longLength) {
  QByteArray b = longLength ? u16(int(s.size())) : QByteArray(1, char(s.size()));
  b += char(1);
  for (QChar c : s) b += u16(c.unicode());
  return b;
}

// A FORMULA record with its cached result (8 bytes) and its tokens.
QByteArray formula(int row, int col, const QByteArray& result, const QByteArray& tokens) {
  return rec(0x0006, u16(row) + u16(col) + u16(15) + result + u16(0) + u32(0) + u16(int(tokens.size())) + tokens);
}
QByteArray special(int kind, int value) { return QByteArray(1, char(kind)) + char(0) + char(value) + QByteArray(3, '\0') + u16(0xFFFF); }

// A call of the add-in's function (tNameX, the add-in's name 1 of reference 0, then tFuncVar
// of 1 argument, function 255).
QByteArray addInCall() { return QByteArray("\x39", 1) + u16(0) + u16(1) + u16(0) + "\x22\x01" + u16(255); }

// One sheet "Расчёт": A1 12.5; B1 a call of a function the workbook's author had as an add-in
// (LibreOffice knows none by that name), its result 439.77 as cached; C1 TRUE; D1 a text;
// E1 1/0, #DIV/0!; then `more` records of cells below them.
QByteArray workbookStream(bool password = false, const QByteArray& more = {}) {
  QByteArray sheet = bof(0x0010) + rec(0x0200, u32(0) + u32(more.isEmpty() ? 1 : 8) + u16(0) + u16(5) + u16(0)) +
                     rec(0x0203, u16(0) + u16(0) + u16(15) + f64(12.5)) +
                     formula(0, 1, f64(439.77), addInCall()) +
                     formula(0, 2, special(1, 1), QByteArray("\x1D\x01", 2)) +
                     formula(0, 3, special(0, 0), QByteArray("\x17", 1) + wide(QStringLiteral("Итого"), false)) +
                     rec(0x0207, wide(QStringLiteral("Итого"), true)) +
                     formula(0, 4, special(2, 0x07), QByteArray("\x1E\x01\x00\x1E\x00\x00\x06", 7)) + more + rec(0x000A, {});
  QByteArray globals = bof(0x0005);
  if (password) globals += rec(0x002F, u16(0) + QByteArray(52, '\x11'));
  globals += rec(0x0042, u16(1200)) +
             // the add-in's functions: a reference to them and one name, ADDINFUNC
             rec(0x01AE, u16(1) + u16(0x3A01)) + rec(0x0017, u16(1) + u16(0) + u16(0xFFFE) + u16(0xFFFE)) +
             rec(0x0023, u16(0) + u32(0) + QByteArray(1, char(9)) + char(0) + "ADDINFUNC" + u16(2) + "\x1C\x17");
  // the sheet's position goes into its BOUNDSHEET record, whose length is known beforehand
  const QByteArray name = QByteArray(1, char(6)) + char(1) + wide(QStringLiteral("Расчёт"), false).mid(2);
  const int boundLen = 4 + 6 + int(name.size());
  const int pos = int(globals.size()) + boundLen + 4;
  globals += rec(0x0085, u32(uint32_t(pos)) + char(0) + char(0) + name) + rec(0x000A, {});
  return globals + sheet;
}

// A compound file of the given streams.
void writeCompound(const QString& path, const std::map<std::string, QByteArray>& streams) {
  gsf_init();
  GError* err = nullptr;
  GsfOutput* out = gsf_output_stdio_new(QFile::encodeName(path).constData(), &err);
  ASSERT_NE(out, nullptr);
  GsfOutfile* ole = gsf_outfile_msole_new(out);
  for (const auto& [name, data] : streams) {
    GsfOutput* s = gsf_outfile_new_child(ole, name.c_str(), FALSE);
    gsf_output_write(s, size_t(data.size()), reinterpret_cast<const guint8*>(data.constData()));
    gsf_output_close(s);
    g_object_unref(s);
  }
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  g_object_unref(out);
}

struct OfficeGuard {
  ~OfficeGuard() { setOfficeProgram(QString()); }
};

// Runs `check` with each reader of the cells: LibreOffice (where it is installed), then freexl.
void withEachReader(const test::TempDir& dir, const std::function<void(bool office)>& check) {
  OfficeGuard guard;
  for (bool office : {true, false}) {
    SCOPED_TRACE(office ? "LibreOffice" : "freexl");
    if (office && test::soffice().isEmpty()) continue;
    setOfficeProgram(office ? QString() : dir.file("no-such-program"));
    check(office);
  }
}

}  // namespace

// Whichever reads the cells, LibreOffice or freexl, the formulas' results are those the file
// holds: the add-in's 439.77 (LibreOffice's own would be #NAME?), a logical, a text, an error.
TEST(XlsStream, FormulaResultsAsTheFileCachesThem) {
  test::TempDir dir;
  writeCompound(dir.file("calc.xls"), {{"Workbook", workbookStream()}});
  withEachReader(dir, [&](bool office) {
    Workbook b = readWorkbook(dir.file("calc.xls"));
    const Sheet& s = b.sheet(QStringLiteral("Расчёт")) ? *b.sheet(QStringLiteral("Расчёт")) : b.sheet(1);
    EXPECT_EQ(s.name(), QStringLiteral("Расчёт"));
    EXPECT_EQ(s.value(1, 1).number(), dec("12.5"));
    EXPECT_EQ(s.value(1, 2).number(), dec("439.77"));
    EXPECT_EQ(s.error(1, 2), QString());
    ASSERT_EQ(s.value(1, 3).type(), ValueType::Logical);
    EXPECT_TRUE(s.value(1, 3).logical());
    EXPECT_EQ(s.text(1, 4), QStringLiteral("Итого"));
    EXPECT_EQ(s.error(1, 5), QStringLiteral("#DIV/0!"));
    if (office) {
      EXPECT_FALSE(s.formula(1, 5).isEmpty());
    }
  });
}

// An Excel 5 workbook ("Book" stream) keeps its texts as bytes of the code page its CODEPAGE
// record names: a Western one reads as that code page, its euro sign and accents included.
TEST(XlsStream, Biff5TextsInTheirCodePage) {
  test::TempDir dir;
  // A1 7; B1 a formula whose cached text result the STRING record after it holds.
  const QByteArray text("Caf\xe9\x80", 5);
  QByteArray sheet = rec(0x0809, u16(0x0500) + u16(0x0010) + u16(0) + u16(0)) +
                     rec(0x0203, u16(0) + u16(0) + u16(15) + f64(7)) +
                     formula(0, 1, special(0, 0), QByteArray("\x17", 1) + char(text.size()) + text) +
                     rec(0x0207, u16(int(text.size())) + text) + rec(0x000A, {});
  QByteArray globals = rec(0x0809, u16(0x0500) + u16(0x0005) + u16(0) + u16(0)) + rec(0x0042, u16(1252));
  const QByteArray name = QByteArray(1, char(6)) + "Caf\xe9\x80";
  const int pos = int(globals.size()) + 4 + 6 + int(name.size()) + 4;
  globals += rec(0x0085, u32(uint32_t(pos)) + char(0) + char(0) + name) + rec(0x000A, {});
  writeCompound(dir.file("old.xls"), {{"Book", globals + sheet}});
  OfficeGuard guard;
  setOfficeProgram(dir.file("no-such-program"));
  Workbook b = readWorkbook(dir.file("old.xls"));
  ASSERT_GE(b.sheetCount(), 1);
  EXPECT_EQ(b.sheet(1).name(), QStringLiteral("Café€"));
  EXPECT_EQ(b.sheet(1).text(1, 2), QStringLiteral("Café€"));
}

// An array formula over C2:C4 (each cell's FORMULA record points to the ARRAY record after the
// first) calling the add-in: the cells below the first hold no formula once converted, only
// the result computed for them, yet read as the file caches them, as the first does.
TEST(XlsStream, ArrayFormulaCellsReadAsCached) {
  test::TempDir dir;
  auto part = [](int row, const QByteArray& result) { return formula(row, 2, result, QByteArray("\x01", 1) + u16(1) + u16(2)); };
  const QByteArray array = part(1, f64(10)) +
                           rec(0x0221, u16(1) + u16(3) + char(2) + char(2) + u16(0) + u32(0) + u16(int(addInCall().size())) + addInCall()) +
                           part(2, special(0, 0)) + rec(0x0207, wide(QStringLiteral("двадцать"), true)) + part(3, special(2, 0x07));
  writeCompound(dir.file("array.xls"), {{"Workbook", workbookStream(false, array)}});
  withEachReader(dir, [&](bool) {
    Workbook b = readWorkbook(dir.file("array.xls"));
    const Sheet& s = b.sheet(1);
    EXPECT_EQ(s.value(2, 3).number(), dec("10"));
    EXPECT_EQ(s.error(2, 3), QString());
    EXPECT_EQ(s.text(3, 3), QStringLiteral("двадцать"));
    EXPECT_EQ(s.error(3, 3), QString());
    EXPECT_EQ(s.error(4, 3), QStringLiteral("#DIV/0!"));
  });
}

// The caps of a read hold whichever reads the cells: the memory the cells would keep (a
// budget smaller than five cells), the cells the file's formula results make (four results
// past a cap of three, refused as the stream is scanned), and the text of those results (a
// cached "Итого" past a cap of three characters, never a book with the rest left as computed).
TEST(XlsStream, CellsPastTheCapsAreRefused) {
  test::TempDir dir;
  writeCompound(dir.file("calc.xls"), {{"Workbook", workbookStream()}});
  ReadLimits held, cells, text;
  held.heldBytes = 256;
  cells.cells = 3;
  text.textChars = 3;
  const std::pair<ReadLimits, const char*> caps[] = {
      {held, "Книга слишком велика: ячейкам нужно больше 0 МБ памяти"},
      {cells, "Книга слишком велика: больше 3 ячеек"},
      {text, "Книга слишком велика: больше 3 знаков текста"},
  };
  for (const auto& [limits, message] : caps) {
    SCOPED_TRACE(message);
    setReadLimits(limits);
    withEachReader(dir, [&](bool) {
      try {
        readWorkbook(dir.file("calc.xls"));
        ADD_FAILURE() << "read";
      } catch (const Error& e) {
        EXPECT_TRUE(e.text().startsWith(QString::fromUtf8(message))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(dir.file("calc.xls"))) << e.text().toStdString();
      }
    });
  }
  setReadLimits(ReadLimits());
}

// A workbook with a password (an .xls with its FILEPASS record, an .xlsx saved encrypted, which
// is a compound file too), one cut short, one mangled and one of no workbook at all: each
// refused, with a message that says which, never read as text.
TEST(XlsStream, EncryptedDamagedAndForeignFilesAreRefused) {
  test::TempDir dir;
  writeCompound(dir.file("calc.xls"), {{"Workbook", workbookStream()}});
  const QByteArray good = test::readFile(dir.file("calc.xls"));
  writeCompound(dir.file("password.xls"), {{"Workbook", workbookStream(true)}});
  writeCompound(dir.file("password.xlsx"), {{"EncryptionInfo", QByteArray(200, '\x04')}, {"EncryptedPackage", QByteArray(4096, '\x5A')}});
  writeCompound(dir.file("mangled.xls"), {{"Workbook", QByteArray("not a workbook stream at all, but text") + QByteArray(600, 'x')}});
  writeCompound(dir.file("other.xls"), {{"Contents", QByteArray(600, 'w')}});
  test::writeFile(dir.file("cut.xls"), good.left(good.size() / 2));
  // the workbook stream's records overwritten in places, past the first
  QByteArray holed = workbookStream();
  for (qsizetype i = 24; i < holed.size(); i += 7) holed[i] = char(0xFF);
  writeCompound(dir.file("holed.xls"), {{"Workbook", holed}});
  const std::pair<const char*, const char*> cases[] = {
      {"password.xls", "Книга защищена паролем"},
      {"password.xlsx", "Книга защищена паролем"},
      {"mangled.xls", "Повреждена книга Excel 97-2003"},
      {"other.xls", "Файл не является книгой Excel 97-2003"},
      {"cut.xls", "Повреждена книга Excel 97-2003"},
      {"holed.xls", ""},
  };
  for (auto [file, message] : cases) {
    SCOPED_TRACE(file);
    try {
      Workbook b = readWorkbook(dir.file(file));
      ADD_FAILURE() << "read: " << b.sheet(1).text(1, 1).toStdString();
    } catch (const Error& e) {
      // a file that neither LibreOffice nor freexl could read may be refused by either
      const bool either = !*message && (e.text().startsWith(QStringLiteral("Повреждена книга Excel 97-2003")) ||
                                        e.text().startsWith(QStringLiteral("Файл не читается как книга Excel 97-2003")));
      EXPECT_TRUE(either || (*message && e.text().startsWith(QString::fromUtf8(message)))) << e.text().toStdString();
      EXPECT_TRUE(e.text().contains(dir.file(file))) << e.text().toStdString();
    }
  }
}
