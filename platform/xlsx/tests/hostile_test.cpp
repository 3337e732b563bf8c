// Crafted workbooks and documents, as a hostile or broken sender could make them: each reads
// right or is refused with our message, quickly, and within a bounded amount of memory.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <climits>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/error.h"
#include "platform/testsupport/testsupport.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/word.h"
#include "platform/xlsx/zipio.h"

using namespace orve;
using namespace orve::xlsx;

namespace {

const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

struct Crafted {
  QByteArray sheetData;  // what goes inside <sheetData>
  QByteArray afterData;  // elements after it (mergeCells, drawing …)
  QByteArray strings;    // the <si> entries of the shared strings, when there are any
  QByteArray drawing;    // the anchors of a drawing, when there is one
  bool utf16 = false;    // the shared strings in UTF-16, as the format allows
  int sheets = 1;        // sheets of the book, each with the same sheet data
  bool onePart = false;  // every sheet entry points to the part of the first
  // Streamed inside <sheetData> after sheetData: `big` `bigRepeat` times, then `tail`, so that a
  // part of hundreds of megabytes is never built whole by the test either.
  QByteArray big;
  int bigRepeat = 0;
  QByteArray tail;
};

QByteArray png1x1() {
  return QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==");
}

void writeCrafted(const QString& path, const Crafted& c) {
  ZipWriter z(path);
  const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const QByteArray pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
  z.add(QStringLiteral("_rels/.rels"), "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                                           "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  QByteArray entries, rels = "<Relationships xmlns=\"" + pkg + "\">";
  for (int i = 1; i <= c.sheets; ++i) {
    const QByteArray n = QByteArray::number(i), part = QByteArray::number(c.onePart ? 1 : i);
    entries += "<sheet name=\"Лист" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "s\"/>";
    rels += "<Relationship Id=\"rId" + n + "s\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + part + ".xml\"/>";
  }
  z.add(QStringLiteral("xl/workbook.xml"),
        QByteArray("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + rel + "\"><sheets>" + entries + "</sheets></workbook>");
  if (!c.strings.isEmpty()) rels += "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  z.add(QStringLiteral("xl/_rels/workbook.xml.rels"), rels + "</Relationships>");
  if (!c.strings.isEmpty()) {
    QByteArray sst = QByteArray("<sst xmlns=\"") + kMain + "\">" + c.strings + "</sst>";
    if (c.utf16) {
      QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + QString::fromUtf8(sst);
      sst = QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(x.utf16()), x.size() * 2);
    }
    z.add(QStringLiteral("xl/sharedStrings.xml"), sst);
  }
  for (int i = 1; i <= (c.onePart ? 1 : c.sheets); ++i) {
    z.begin(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i));
    z.append(QByteArray("<worksheet xmlns=\"") + kMain + "\" xmlns:r=\"" + rel + "\"><sheetData>");
    z.append(c.sheetData);
    for (int k = 0; k < c.bigRepeat; ++k) z.append(c.big);
    z.append(c.tail);
    z.append(QByteArray("</sheetData>") + c.afterData + (c.drawing.isEmpty() ? "" : "<drawing r:id=\"rId1\"/>") + "</worksheet>");
    z.end();
  }
  if (!c.drawing.isEmpty()) {
    z.add(QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"), "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" +
                                                                      rel + "/drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>");
    z.add(QStringLiteral("xl/drawings/drawing1.xml"),
          "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
              rel + "\">" + c.drawing + "</xdr:wsDr>");
    z.add(QStringLiteral("xl/drawings/_rels/drawing1.xml.rels"), "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" +
                                                                     rel + "/image\" Target=\"../media/image1.png\"/></Relationships>");
    z.add(QStringLiteral("xl/media/image1.png"), png1x1());
  }
  z.commit();
}

QByteArray repeat(const QByteArray& piece, int n) {
  QByteArray out;
  out.reserve(piece.size() * n);
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// A picture anchored from A1 to a row far past the sheet, with no size of its own.
QByteArray hugeAnchor() {
  return "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff>"
         "</xdr:from><xdr:to><xdr:col>99999999</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2000000000</xdr:row>"
         "<xdr:rowOff>999999999999999</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"p\"/><xdr:cNvPicPr/>"
         "</xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId1\"/></xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/>"
         "</xdr:twoCellAnchor>";
}

struct Case {
  const char* name;
  Crafted file;
  std::function<void(const Workbook&)> check;  // for a file that reads
  const char* refusal = nullptr;               // for one that is refused: a part of the message
  ReadLimits limits = ReadLimits();
  // how long the read may take: long enough for a file of hundreds of megabytes on a busy
  // machine, far from the minutes of work that grows with the square of the file
  qint64 maxMs = 5000;
};

ReadLimits text1m() {
  ReadLimits l;
  l.textChars = 1'000'000;
  return l;
}

// A case of a file that takes seconds to unpack and parse whatever the reader does.
Case heavy(Case c) {
  c.maxMs = 30000;
  return c;
}

std::vector<Case> craftedCases() {
  std::vector<Case> cases;
  // shared-string cells without a valid number are empty, never string 0
  cases.push_back({"shared strings",
                   {"<row r=\"1\"><c r=\"A1\" t=\"s\"/><c r=\"B1\" t=\"s\"><v></v></c><c r=\"C1\" t=\"s\"><v>7</v></c>"
                    "<c r=\"D1\" t=\"s\"><v>-1</v></c><c r=\"E1\" t=\"s\"><v>x</v></c><c r=\"F1\" t=\"s\"><v>1</v></c></row>",
                    "", "<si><t>первый</t></si><si><t>второй</t></si>", ""},
                   [](const Workbook& b) {
                     const Sheet& s = b.sheet(1);
                     for (int c = 1; c <= 5; ++c) EXPECT_TRUE(s.value(1, c).isNull()) << c;
                     EXPECT_EQ(s.text(1, 6), QStringLiteral("второй"));
                   }});
  {
    Crafted f{"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "", "<si><t>Доходы бюджета</t></si>", ""};
    f.utf16 = true;
    cases.push_back({"shared strings in UTF-16", f, [](const Workbook& b) { EXPECT_EQ(b.sheet(1).text(1, 1), QStringLiteral("Доходы бюджета")); }});
  }
  // error values are errors, not numbers or texts
  cases.push_back({"errors",
                   {"<row r=\"1\"><c r=\"A1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"B1\" t=\"e\"><v>#NULL!</v></c></row>"},
                   [](const Workbook& b) {
                     const Sheet& s = b.sheet(1);
                     EXPECT_EQ(s.error(1, 1), QStringLiteral("#DIV/0!"));
                     EXPECT_EQ(s.formula(1, 1), QStringLiteral("1/0"));
                     EXPECT_TRUE(s.value(1, 1).isNull());
                     EXPECT_EQ(s.error(1, 2), QStringLiteral("#NULL!"));
                   }});
  // nesting 100,000 deep inside a cell, a row and a shared string
  cases.push_back({"deep nesting",
                   {"<row r=\"1\"><c r=\"A1\"><v>5</v>" + repeat("<x>", 100000) + repeat("</x>", 100000) +
                        "</c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>",
                    "", "<si><r><t>a</t></r>" + repeat("<r>", 100000) + repeat("</r>", 100000) + "<r><t>b</t></r></si>", ""},
                   [](const Workbook& b) {
                     EXPECT_EQ(b.sheet(1).value(1, 1).number(), Decimal::fromInt(5));
                     EXPECT_EQ(b.sheet(1).text(2, 1), QStringLiteral("ab"));
                   }});
  // one shared string of 1,000 runs shown by 100,000 cells: the cells share its runs (copies
  // would take 10 GB)
  cases.push_back({"rich string in many cells",
                   {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + repeat("<row>" + repeat("<c t=\"s\"><v>0</v></c>", 100) + "</row>", 1000),
                    "", "<si>" + repeat("<r><rPr><b/></rPr><t>ж</t></r>", 1000) + "</si>", ""},
                   [](const Workbook& b) {
                     const Sheet& s = b.sheet(1);
                     ASSERT_NE(s.cell(1001, 100), nullptr);
                     EXPECT_EQ(s.cell(1001, 100)->rich().size(), 1000u);
                     EXPECT_TRUE(s.cell(1001, 100)->rich()[999].font->bold);
                     EXPECT_EQ(s.text(1, 1).size(), 1000);
                   }});
  // a thousand pictures anchored at a row far past the sheet
  cases.push_back({"huge anchors",
                   {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "", "", repeat(hugeAnchor(), 1000)},
                   [](const Workbook& b) {
                     const Sheet& s = b.sheet(1);
                     ASSERT_EQ(s.pictures().size(), 1000u);
                     EXPECT_GT(s.pictures()[0].height, 0);
                     EXPECT_LT(s.pictures()[0].height, 2e7);  // the sheet's height at most, and a little
                   }});
  // a thousand rows with one cell each in the last column
  {
    QByteArray rows;
    for (int r = 1; r <= 1000; ++r) rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>" + QByteArray::number(r) + "</v></c></row>";
    cases.push_back({"sparse wide rows", {rows}, [](const Workbook& b) {
                       const Sheet& s = b.sheet(1);
                       EXPECT_EQ(s.value(1000, 16384).number(), Decimal::fromInt(1000));
                       EXPECT_EQ(s.row(1000)->cells.size(), 1u);
                       EXPECT_EQ(s.lastUsedCell(), (CellRef{1000, 16384}));
                     }});
  }
  // a row of 16,385 cells without references: the last one is past the sheet
  cases.push_back({"a row past the last column",
                   {"<row r=\"1\">" + repeat("<c><v>1</v></c>", 16385) + "</row>"},
                   [](const Workbook& b) {
                     EXPECT_EQ(b.sheet(1).value(1, 16384).number(), Decimal::fromInt(1));
                     EXPECT_EQ(b.sheet(1).row(1)->cells.size(), 16384u);
                   }});
  // merged ranges listed out of order still do not overlap
  cases.push_back({"merges",
                   {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                    "<mergeCells><mergeCell ref=\"A5:B6\"/><mergeCell ref=\"A1:C2\"/><mergeCell ref=\"B2:D3\"/></mergeCells>"},
                   [](const Workbook& b) {
                     const auto& m = b.sheet(1).merges();
                     ASSERT_EQ(m.size(), 2u);
                     EXPECT_EQ(m[0].toString(), QStringLiteral("A5:B6"));
                     EXPECT_EQ(m[1].toString(), QStringLiteral("B2:D3"));
                   }});
  // a cell and a hidden row at the bottom of 100 sheets: a row each, not a million
  {
    Crafted f{"<row r=\"1048575\" hidden=\"1\"/><row r=\"1048576\" ht=\"30\" customHeight=\"1\"><c r=\"A1048576\"><v>3</v></c></row>"};
    f.sheets = 100;
    cases.push_back({"rows at the bottom of 100 sheets", f, [](const Workbook& b) {
                       ASSERT_EQ(b.sheetCount(), 100);
                       const Sheet& s = b.sheet(100);
                       EXPECT_EQ(s.value(1048576, 1).number(), Decimal::fromInt(3));
                       EXPECT_EQ(s.rows().size(), 2u);
                       EXPECT_TRUE(s.row(1048575)->hidden);
                       EXPECT_EQ(s.rowHeight(1048576), 30);
                       EXPECT_EQ(s.rowCount(), 1048576);
                     }});
  }
  // a thousand sheet entries pointing to one part: it is read once, for the first of them
  {
    Crafted f{"<row r=\"1\"><c r=\"A1\"><v>9</v></c></row>" + repeat("<row r=\"2\"><c><v>1</v></c></row>", 3000)};
    f.sheets = 1000;
    f.onePart = true;
    cases.push_back({"one part under many sheets", f, [](const Workbook& b) {
                       ASSERT_EQ(b.sheetCount(), 1000);
                       EXPECT_EQ(b.sheet(1).value(1, 1).number(), Decimal::fromInt(9));
                       EXPECT_EQ(b.sheet(2).rowCount(), 0);
                       EXPECT_EQ(b.sheet(1000).name(), QStringLiteral("Лист1000"));
                     }});
  }
  // as many sheets as a book may have, read in linear time; the sheets' names found by index
  {
    Crafted f{"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"};
    f.sheets = 10000;
    cases.push_back(heavy({"10,000 sheets", f, [](const Workbook& b) {
                       ASSERT_EQ(b.sheetCount(), 10000);
                       EXPECT_EQ(b.sheet(10000).value(1, 1).number(), Decimal::fromInt(1));
                       EXPECT_EQ(b.indexOf(QStringLiteral("лист9999")), 9999);
                     }}));
  }
  // 65,536 merged ranges listed bottom up: every overlap check finds its neighbours by index
  {
    QByteArray list;
    for (int r = 65535; r >= 1; --r) list += "<mergeCell ref=\"A" + QByteArray::number(r) + ":C" + QByteArray::number(r) + "\"/>";
    cases.push_back({"merges bottom up", {"", "<mergeCells>" + list + "<mergeCell ref=\"B7:B8\"/></mergeCells>"}, [](const Workbook& b) {
                       const Sheet& s = b.sheet(1);
                       EXPECT_EQ(s.merges().size(), 65534u);
                       EXPECT_EQ(s.mergeAt(8, 2)->toString(), QStringLiteral("B7:B8"));
                       EXPECT_FALSE(s.mergeAt(8, 3));
                       EXPECT_EQ(s.mergeAt(65535, 2)->toString(), QStringLiteral("A65535:C65535"));
                     }});
  }
  // 40,000,000 elements inside each other (120 MB of XML): the parser would hold them all
  {
    Crafted f{"<row r=\"1\"><c r=\"A1\"><v>5</v>"};
    f.big = repeat("<x>", 1 << 20);
    f.bigRepeat = 40;
    cases.push_back(heavy({"nesting past the cap", f, {}, "больше 1000000 вложенных элементов"}));
#if !defined(__SANITIZE_ADDRESS__)
    // without the cap the parser runs out of memory: that is what the message says, not damage
    ReadLimits deep;
    deep.depth = INT_MAX;
    cases.push_back(heavy({"nesting out of memory", f, {}, "не хватило памяти", deep}));
#endif
  }
  // one text of 300,000,000 characters in a small file; and a comment of 40 MB
  {
    Crafted f{"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"};
    f.big = QByteArray(1 << 20, 'a');
    f.bigRepeat = 300;
    f.tail = "</t></is></c></row>";
    cases.push_back(heavy({"a text past the cap", f, {}, "больше 256000000 знаков текста"}));
    Crafted g{"<!--"};
    g.big = QByteArray(1 << 20, 'a');
    g.bigRepeat = 40;
    g.tail = "-->";
    cases.push_back(heavy({"a comment past the cap", g, {}, "элемент больше 4 МБ"}));
  }
  // over the caps: unpacked bytes, cells, text
  {
    ReadLimits small;
    small.inflatedBytes = 1 << 20;
    cases.push_back({"inflated over the cap", {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + repeat("<foo a=\"1\"/>", 200000)}, {},
                     "распакованные части больше 1 МБ", small});
    ReadLimits cells;
    cells.cells = 1000;
    cases.push_back({"cells over the cap", {"<row r=\"1\">" + repeat("<c><v>1</v></c>", 1001) + "</row>"}, {}, "больше 1000 ячеек", cells});
    ReadLimits text;
    text.textChars = 1000;
    cases.push_back({"text over the cap", {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "", "<si><t>" + repeat("ж", 1001) + "</t></si>"},
                     {}, "больше 1000 знаков текста", text});
    // each cell's copy of a shared formula is text kept: 10,000 characters copied to 1,000
    // cells pass a cap of 1,000,000, and the copies stop where they do
    QByteArray first = "SUM(A1:B2)" + repeat("+A1", 3330);
    cases.push_back({"shared formula copies over the cap",
                     {"<row r=\"1\"><c r=\"C1\"><f t=\"shared\" si=\"0\" ref=\"C1:C1001\">" + first + "</f><v>1</v></c></row>" +
                      repeat("<row><c r=\"C1\"><f t=\"shared\" si=\"0\"/><v>1</v></c></row>", 1000)},
                     {}, "больше 1000000 знаков текста", text1m()});
    // the memory the cells keep: 30,000 cells of numbers fit in 4 MB, as many of their own
    // texts or formulas do not
    ReadLimits held;
    held.heldBytes = 4 << 20;
    const QByteArray row = "<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row>";
    cases.push_back({"numbers within the memory budget", {repeat(row, 10000)},
                     [](const Workbook& b) { EXPECT_EQ(b.sheet(1).value(10000, 3).number(), Decimal::fromInt(3)); }, nullptr, held});
    cases.push_back({"texts over the memory budget",
                     {repeat("<row>" + repeat("<c t=\"inlineStr\"><is><t>Организация по месту учёта № 1</t></is></c>", 3) + "</row>", 10000)}, {},
                     "ячейкам нужно больше 4 МБ памяти", held});
    cases.push_back({"formulas over the memory budget",
                     {"<row><c><f t=\"shared\" si=\"0\" ref=\"A1:C10000\">B1+C1</f></c></row>" +
                      repeat("<row>" + repeat("<c><f t=\"shared\" si=\"0\"/></c>", 3) + "</row>", 10000)}, {},
                     "ячейкам нужно больше 4 МБ памяти", held});
    ReadLimits merges;
    merges.mergesPerSheet = 10;
    QByteArray list;
    for (int r = 1; r <= 11; ++r) list += "<mergeCell ref=\"A" + QByteArray::number(r) + ":B" + QByteArray::number(r) + "\"/>";
    cases.push_back({"merges over the cap", {"", "<mergeCells>" + list + "</mergeCells>"}, {}, "больше 10 объединённых областей", merges});
    ReadLimits sheets;
    sheets.sheets = 10;
    Crafted eleven{"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"};
    eleven.sheets = 11;
    cases.push_back({"sheets over the cap", eleven, {}, "больше 10 листов", sheets});
    // rows kept for their settings alone count as cells do
    ReadLimits rows;
    rows.cells = 1000;
    cases.push_back({"row settings over the cap", {repeat("<row hidden=\"1\"/>", 1001)}, {}, "больше 1000 ячеек", rows});
    // a width for the last column keeps every column before it
    ReadLimits columns;
    columns.cells = 100000;
    Crafted wide{"", "<cols><col min=\"16384\" max=\"16384\" width=\"5\" customWidth=\"1\"/></cols>"};
    wide.sheets = 10;
    cases.push_back({"column settings over the cap", wide, {}, "больше 100000 ячеек", columns});
  }
  return cases;
}

struct LimitsGuard {
  ~LimitsGuard() { setReadLimits(ReadLimits()); }
};

// The address space the process has now.
rlim_t addressSpace() {
  QFile vm(QStringLiteral("/proc/self/statm"));
  if (!vm.open(QIODevice::ReadOnly)) return 0;
  return rlim_t(vm.readAll().split(' ').value(0).toLongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
}

// How a read in a child process went whose address space was limited to what this process
// has and `room` more: "" when the file read, the message when it was refused, "crashed" when
// the child did not end by itself (out of memory, a signal).
struct Outcome {
  QString text;
  qint64 ms = 0;
};

Outcome readLimited(const QString& path, const ReadLimits& limits, rlim_t room) {
  int fds[2];
  if (::pipe(fds) != 0) return {QStringLiteral("crashed")};
  const rlim_t have = addressSpace();
  QElapsedTimer t;
  t.start();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__)
    rlimit lim{have + room, have + room};
    ::setrlimit(RLIMIT_AS, &lim);
#else
    // The address sanitizer needs the address space it reserves: the read runs unlimited.
    (void)have;
    (void)room;
#endif
    setReadLimits(limits);
    QByteArray out;
    try {
      readWorkbook(path);
      out = "ok";
    } catch (const Error& e) {
      out = e.text().toUtf8();
    } catch (...) {
      out = "other";
    }
    if (::write(fds[1], out.constData(), size_t(out.size())) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  QByteArray got;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome o;
  o.ms = t.elapsed();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.isEmpty()) o.text = QStringLiteral("crashed");
  else if (got != "ok") o.text = QString::fromUtf8(got);
  return o;
}

}  // namespace

TEST(XlsxHostile, CraftedWorkbooksReadRightOrAreRefused) {
  test::TempDir dir;
  LimitsGuard guard;
  for (const Case& c : craftedCases()) {
    SCOPED_TRACE(c.name);
    QString path = dir.file(QString::fromUtf8(c.name) + QStringLiteral(".xlsx"));
    writeCrafted(path, c.file);
    // read first where the memory is 1 GB more than the test has: the file must fit in it
    Outcome o = readLimited(path, c.limits, rlim_t(1) << 30);
    EXPECT_LT(o.ms, c.maxMs);
    if (c.refusal) {
      EXPECT_TRUE(o.text.startsWith(QStringLiteral("Книга слишком велика: "))) << o.text.toStdString();
      EXPECT_TRUE(o.text.contains(QString::fromUtf8(c.refusal))) << o.text.toStdString();
      EXPECT_TRUE(o.text.contains(path));
      continue;
    }
    ASSERT_EQ(o.text, QString()) << o.text.toStdString();
    setReadLimits(c.limits);
    try {
      c.check(readWorkbook(path));
    } catch (const Error& e) {
      ADD_FAILURE() << e.text().toStdString();
    }
    setReadLimits(ReadLimits());
  }
}

// Documents nested 100,000 deep (runs, hyperlinks, content controls; RTF groups) read without
// running out of stack.
TEST(XlsxHostile, DeeplyNestedDocumentsRead) {
  test::TempDir dir;
  QByteArray deep = repeat("<w:hyperlink><w:sdt><w:sdtContent><w:r>", 30000) + "<w:t>x</w:t>" +
                    repeat("</w:r></w:sdtContent></w:sdt></w:hyperlink>", 30000);
  QByteArray doc = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:tbl><w:tr>"
                   "<w:tc><w:p>" + deep + "</w:p></w:tc></w:tr></w:tbl></w:body></w:document>";
  {
    ZipWriter z(dir.file("deep.docx"));
    z.add(QStringLiteral("word/document.xml"), doc);
    z.commit();
  }
  word::Document d = word::readDocument(dir.file("deep.docx"));
  ASSERT_EQ(d.tables.size(), 1u);
  EXPECT_EQ(d.tables[0].cell(1, 1)->text, QStringLiteral("x"));

  test::writeFile(dir.file("deep.rtf"), "{\\rtf1\\ansi\\trowd\\cellx1000\\pard\\intbl " + repeat("{", 50000) + "y" + repeat("}", 50000) +
                                            "\\cell\\row}");
  word::Document r = word::readDocument(dir.file("deep.rtf"));
  ASSERT_EQ(r.tables.size(), 1u);
  EXPECT_EQ(r.tables[0].cell(1, 1)->text, QStringLiteral("y"));
  test::writeFile(dir.file("deeper.rtf"), "{\\rtf1\\ansi " + repeat("{", 200000) + "}");
  EXPECT_THROW(word::readDocument(dir.file("deeper.rtf")), Error);
}

// An RTF table of 20,000 rows whose cell edges differ from row to row (a grid of 30,000
// columns): each cell finds its columns by a search of the grid, not by a walk of all of it
// (18 billion steps for this file).
TEST(XlsxHostile, LargeRtfTableReadsInLinearTime) {
  test::TempDir dir;
  QByteArray rtf = "{\\rtf1\\ansi ";
  for (int r = 0; r < 20000; ++r) {
    rtf += "\\trowd";
    for (int c = 1; c <= 30; ++c) rtf += "\\cellx" + QByteArray::number(c * 30000 + (r % 1000) * 25);
    rtf += "\\pard\\intbl ";
    for (int c = 1; c <= 30; ++c) rtf += QByteArray::number(r) + "\\cell ";
    rtf += "\\row\n";
  }
  test::writeFile(dir.file("big.rtf"), rtf + "\\pard\\par}");
  QElapsedTimer t;
  t.start();
  word::Document d = word::readDocument(dir.file("big.rtf"));
  EXPECT_LT(t.elapsed(), 15000);
  ASSERT_EQ(d.tables.size(), 1u);
  ASSERT_EQ(d.tables[0].rowCount(), 20000);
  EXPECT_EQ(d.tables[0].cell(20000, 30)->text, QStringLiteral("19999"));
}

// A sheet of 64 MB of XML with few cells, a thousand cells in the last column and a sheet of
// many small cells read in a child process whose address space is limited to what the program
// already has and 400 MB: a reader that built a tree of the whole sheet, or kept every cell up
// to the last column, would not fit.
TEST(XlsxHostile, PeakMemoryStaysBounded) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs the address space it reserves";
#endif
  test::TempDir dir;
  QByteArray rows;
  for (int r = 1; r <= 1000; ++r) rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
  writeCrafted(dir.file("wide.xlsx"), {rows});
  writeCrafted(dir.file("big.xlsx"), {"<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>" + repeat("<row r=\"2\"><foo a=\"1\" b=\"2\"/></row>", 2000000)});
  QByteArray many;
  for (int r = 1; r <= 2000; ++r) many += "<row r=\"" + QByteArray::number(r) + "\">" + repeat("<c><v>1.25</v></c>", 100) + "</row>";
  writeCrafted(dir.file("many.xlsx"), {many});
  QFile vm(QStringLiteral("/proc/self/statm"));
  ASSERT_TRUE(vm.open(QIODevice::ReadOnly));
  const rlim_t have = rlim_t(vm.readAll().split(' ').value(0).toLongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit lim{have + (rlim_t(400) << 20), have + (rlim_t(400) << 20)};
    ::setrlimit(RLIMIT_AS, &lim);
    int rc = 0;
    try {
      if (readXlsx(dir.file("wide.xlsx")).sheet(1).value(1000, 16384).number() != Decimal::fromInt(1)) rc = 2;
      if (readXlsx(dir.file("big.xlsx")).sheet(1).value(1, 1).number() != Decimal::fromInt(7)) rc = 3;
      if (readXlsx(dir.file("many.xlsx")).sheet(1).value(2000, 100).number() != Decimal::fromInt(125, 2)) rc = 4;
    } catch (...) {
      rc = 5;
    }
    ::_exit(rc);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// 3,900,000 cells of numbers, of one rich shared string and of one error value each read in a
// child whose address space is what the program has and 384 MB: 64 bytes a cell and its
// column (a cell of 144 bytes, or runs and texts copied to every cell, would not fit).
TEST(XlsxHostile, MillionsOfCellsFitInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs the address space it reserves";
#endif
  test::TempDir dir;
  struct Sheetful {
    const char* name;
    QByteArray cell;
    QByteArray strings;
  };
  const Sheetful files[] = {
      {"numbers", "<c><v>1.25</v></c>", ""},
      {"rich", "<c t=\"s\"><v>0</v></c>", "<si><r><t>Итого </t></r><r><rPr><b/></rPr><t>за год</t></r></si>"},
      {"errors", "<c t=\"e\"><v>#N/A</v></c>", ""},
  };
  for (const Sheetful& f : files) {
    SCOPED_TRACE(f.name);
    const QString path = dir.file(QString::fromUtf8(f.name) + QStringLiteral(".xlsx"));
    Crafted c{"", "", f.strings};
    c.big = "<row>" + repeat(f.cell, 3900) + "</row>";
    c.bigRepeat = 1000;
    writeCrafted(path, c);
    EXPECT_EQ(readLimited(path, ReadLimits(), rlim_t(384) << 20).text, QString());
  }
  // what they read, read here without a limit
  Workbook rich = readWorkbook(dir.file("rich.xlsx"));
  EXPECT_EQ(rich.sheet(1).text(1000, 3900), QStringLiteral("Итого за год"));
  EXPECT_EQ(rich.sheet(1).cell(1000, 3900)->rich().size(), 2u);
  EXPECT_EQ(rich.sheet(1).row(1000)->cells.size(), 3900u);
}

// Cells that share a block as read (one shared string, one error value) each change alone.
TEST(XlsxHostile, CellsReadAsOneChangeAlone) {
  test::TempDir dir;
  const QString path = dir.file("shared.xlsx");
  writeCrafted(path, {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>0</v></c>"
                      "<c r=\"D1\" t=\"e\"><v>#N/A</v></c><c r=\"E1\" t=\"e\"><f>NA()</f><v>#N/A</v></c>"
                      "<c r=\"F1\" t=\"e\"><v>#N/A</v></c></row>",
                      "", "<si><r><t>a</t></r><r><rPr><i/></rPr><t>b</t></r></si>"});
  Workbook b = readWorkbook(path);
  Sheet& s = b.sheet(1);
  s.setRichText(1, 1, {{QStringLiteral("x"), std::nullopt}, {QStringLiteral("y"), std::nullopt}, {QStringLiteral("z"), std::nullopt}});
  s.setFormula(1, 2, QStringLiteral("1+1"), Decimal::fromInt(2));
  s.setError(1, 4, QStringLiteral("#REF!"));
  s.at(1, 6).setFormula(QStringLiteral("NA()"));
  EXPECT_EQ(s.cell(1, 1)->rich().size(), 3u);
  EXPECT_EQ(s.cell(1, 2)->rich().size(), 0u);
  EXPECT_EQ(s.formula(1, 2), QStringLiteral("1+1"));
  ASSERT_EQ(s.cell(1, 3)->rich().size(), 2u);
  EXPECT_TRUE(s.cell(1, 3)->rich()[1].font->italic);
  EXPECT_EQ(s.text(1, 3), QStringLiteral("ab"));
  EXPECT_EQ(s.formula(1, 3), QString());
  EXPECT_EQ(s.error(1, 4), QStringLiteral("#REF!"));
  EXPECT_EQ(s.error(1, 5), QStringLiteral("#N/A"));
  EXPECT_EQ(s.formula(1, 5), QStringLiteral("NA()"));
  EXPECT_EQ(s.error(1, 6), QStringLiteral("#N/A"));
  EXPECT_EQ(s.formula(1, 6), QStringLiteral("NA()"));
  s.clearContents(1, 5);
  EXPECT_FALSE(s.cell(1, 5)->hasContent());
  EXPECT_EQ(s.error(1, 6), QStringLiteral("#N/A"));
  EXPECT_EQ(s.formula(1, 6), QStringLiteral("NA()"));
}
