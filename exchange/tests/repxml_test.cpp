// The report-form XML: its value texts, the document it keeps, the report's head and sections
// read back with xmllint, the encodings, and the failures that leave the result as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <map>

#include "exchange/repxml.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/events.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"

namespace orve::exchange {
namespace {

// Builds small dbf tables and a template in a temporary folder, has l_650 or the dialog turn them
// into an XML report, and checks the saved file rather than the objects in memory. A Folder
// supplies the input files and captures the messages; xpath and attrs then query the result
// through the external xmllint program, which must be on the PATH, while bytesOf serves checks
// that depend on exact bytes. The install root is shared through paths, so a Folder has to exist
// before tables are made and must outlive the report. Messages pile up in its ui, so a test that
// counts them clears them before the step it checks.
QString u8(const char* s) { return QString::fromUtf8(s); }

using Row = std::map<std::string, std::string>;  // field → text ("" for blank); amounts as decimals

// Derives each column's type from its name: up to three characters starting with C, f, g or t
// makes an amount with two decimals, anything else is text. So C11, fk and tm become N(16,2),
// while kod, vo and rdt are text; the date is therefore stored as a string such as 01.01.2006. ctr
// fits the pattern but holds a line number such as 010, whose leading zero a numeric column would
// lose, hence its exception. A new short name with one of these first letters turns numeric unless
// it is excluded here.
std::vector<DbfField> fieldsOf(const std::vector<std::string>& names) {
  std::vector<DbfField> v;
  for (const std::string& n : names) {
    const QString q = QString::fromStdString(n);
    const bool amount = (n.size() <= 3 && (n[0] == 'C' || n[0] == 'f' || n[0] == 'g' || n[0] == 't') && n != "ctr" &&
                         n != "f5051");
    v.push_back(amount ? DbfField::N(q, 16, 2) : DbfField::C(q, n == "pole" ? 100 : 20));
  }
  return v;
}

// Column sets of the test tables, by form. The names matter twice: fieldsOf takes the column type
// from them, and the report looks its fields up by them, so a table lacking one is refused with a
// message, as the failure test shows for C5.
const std::vector<std::string> k414 = {"rdt", "ist", "pole", "vo", "ctr", "kod2", "kod3", "fk", "fc", "fm"};
const std::vector<std::string> k428 = {"kod", "C4", "C5", "C6", "C7", "C8", "C9", "C10", "C11"};
const std::vector<std::string> k421 = {"kod", "C4", "C5", "C6", "C7", "C8", "C9", "C10"};
const std::vector<std::string> k430 = {"kod", "C3", "C4", "C5",  "C6",  "C7",  "C8",  "C9",
                                       "C10", "C11", "C12", "C13", "C14", "C15", "C16"};
const std::vector<std::string> k65x = {"f5051", "vo", "kod", "kod2", "kod3", "ctr", "gk", "gc",
                                       "gm",    "tk", "tc",  "tm",   "fk",   "fc",  "fm"};

// The Version attribute and the Cyrillic Note are there to be found again after saving: they show
// that existing content survives the report being added and that non-ASCII text keeps its
// encoding.
const char* const kUtf8Template = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root Version=\"1\"><Note>шаблон</Note></Root>\n";

// Per-test environment. scope holds a reference to ui, so ui must stay declared before it; members
// are destroyed in reverse order, which ends the scope first. The destructor body runs before any
// member goes, so the install root is reset while the folder still exists.
struct Folder {
  test::TempDir dir;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  Folder() { paths::setInstallRoot(dir.path()); }
  ~Folder() { paths::setInstallRoot(QString()); }

  // A table `name`.dbf with the fields and rows; returns its path without ".dbf".
  QString table(const QString& name, const std::vector<std::string>& fields, const std::vector<Row>& rows) {
    const QString base = dir.file(name);
    auto t = DbfTable::create(base + QStringLiteral(".dbf"), fieldsOf(fields));
    for (const Row& r : rows) {
      // Starts from a blank record, so a field the row leaves out stays blank. That is how a test
      // expresses a missing amount: omit the key, since an empty text in a numeric column would
      // not parse to a number.
      DbfRecord rec = t->blank();
      for (const auto& [f, v] : r) {
        const QString q = QString::fromStdString(f);
        // The key deleted is a marker, not a column: its presence alone flags the record and its
        // text is ignored. It has to be tested first, because the next branch looks the key up as
        // a field of the table.
        if (f == "deleted") rec.setDeleted(true);
        else if (t->field(t->fieldIndex(q)).type == 'N') rec.set(q, Value(*Decimal::parse(QString::fromStdString(v))));
        else rec.set(q, Value(QString::fromStdString(v)));
      }
      t->append(rec);
    }
    return base;
  }
  // Opening for writing truncates, so calling this again with the same name replaces the content;
  // the failure test uses that to restore r.xml before each case. The QFile closes when the
  // function returns, so the caller gets a path whose bytes are already written out.
  QString file(const QString& name, const QByteArray& bytes) {
    QFile f(dir.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return dir.file(name);
  }
  QString tmpl() { return file(QStringLiteral("t.xml"), kUtf8Template); }
  QString result() const { return dir.file(QStringLiteral("r.xml")); }
  // A report of tables 1 to 4 (or 9), the 428 tables empty unless given.
  QStringList fourTables(const std::vector<Row>& rows414) {
    return {table(QStringLiteral("f414"), k414, rows414), table(QStringLiteral("f_428d"), k428, {}),
            table(QStringLiteral("f_428r"), k428, {}), table(QStringLiteral("f_428i"), k428, {})};
  }
};

// xmllint's answer to an XPath query over the file ("" when it finds nothing).
QString xpath(const QString& file, const QString& expr) {
  QProcess p;
  // Arguments go as a list without a shell, so quotes and brackets in the XPath need no escaping.
  // An attribute set comes back as name="value" pairs with entities still escaped, whereas
  // string() prints the decoded value; expected texts differ accordingly.
  p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expr, file});
  p.waitForFinished(30000);
  QString out = QString::fromUtf8(p.readAllStandardOutput());
  if (out.endsWith(QLatin1Char('\n'))) out.chop(1);
  return out;
}
bool wellFormed(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
  p.waitForFinished(30000);
  // Both conditions are needed: the exit code means something only after a normal exit, and
  // xmllint reports a parse error through a non-zero code.
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
// The values of one attribute over the nodes an XPath selects, in document order.
QStringList attrs(const QString& file, const QString& expr) {
  QStringList v;
  // Captures what stands between the quotes and drops the attribute name, so a Px with Num 1 and
  // an amount yields two entries, "1" and "1.00". The named raw-string delimiter is required
  // because the pattern itself contains a closing bracket followed by a quote.
  static const QRegularExpression re(QStringLiteral(R"re([^\s=]+="([^"]*)")re"));
  for (auto it = re.globalMatch(xpath(file, expr)); it.hasNext();) v << it.next().captured(1);
  return v;
}
// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray bytesOf(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(RepXml, ValueTexts) {
  struct {
    const char* amount;
    const char* text;
  } values[] = {{"1234.5", "1234.50"}, {"7", "7.00"},     {"-0.5", "-0.50"},
                {"0", "0.00"},         {"0.005", "0.01"}, {"-0.005", "-0.01"}};
  for (const auto& c : values) EXPECT_EQ(l_Parse::getValue(*Decimal::parse(QString::fromLatin1(c.amount))), c.text) << c.amount;
  // Spaces inside a code go as well as those around it, so a code typed in groups equals its
  // compact form; a code made of spaces ends up empty.
  EXPECT_EQ(l_Parse::getCode(QStringLiteral("182 1 01")), QStringLiteral("182101"));
  EXPECT_EQ(l_Parse::getCode(QStringLiteral("   ")), QString());
  EXPECT_EQ(l_Parse::getDate(QDate(2005, 11, 1)), QStringLiteral("2005-11-01"));
  EXPECT_EQ(l_Parse::getDate(QDate()), QStringLiteral("0000-00-00"));
  EXPECT_EQ(l_Parse::getMonth(QDate(2005, 11, 1)), u8("Ноябрь 2005 года"));
  EXPECT_EQ(l_Parse::getMonth(QDate()), u8("неизвестная дата"));
  EXPECT_EQ(l_Parse::GetPrevMonth(QDate(2006, 1, 15)), QDate(2005, 12, 15));
  EXPECT_EQ(l_Parse::GetPrevMonth(QDate(2006, 3, 1)), QDate(2006, 2, 1));
  // The same day must exist in the previous month. 31 March gives an invalid date instead of
  // moving to the end of February, which is what QDate::addMonths(-1) would do, so that call alone
  // cannot replace this method.
  EXPECT_FALSE(l_Parse::GetPrevMonth(QDate(2006, 3, 31)).isValid());
  EXPECT_FALSE(l_Parse::GetPrevMonth(QDate()).isValid());
  struct {
    const char* text;
    bool digits;
  } strs[] = {{" 123 ", true}, {"12 3", false}, {"12a", false}, {"", true}, {"   ", true}};
  for (const auto& c : strs) EXPECT_EQ(l_Parse::IsStrDigit(QString::fromLatin1(c.text)), c.digits) << c.text;
}

TEST(RepXml, DocumentKeepsOrderTemplateAndOneReport) {
  Folder f;
  l_Parse doc;
  ASSERT_TRUE(doc.load(f.tmpl()));
  pugi::xml_node n = doc.Create_Node_Element(QStringLiteral("Form"));
  doc.Create_Attrubute(n, QStringLiteral("Code"), QStringLiteral("1"));
  doc.Create_Attrubute(n, QStringLiteral("Name"), QStringLiteral("x"));
  doc.Create_Attrubute(n, QStringLiteral("Status"), QStringLiteral("0"));
  doc.Create_Node_Element(QStringLiteral("Stray"));  // never attached: not saved
  doc.Add_Node(doc.get_root(), n);
  ASSERT_TRUE(doc.Save(f.result()));
  const QByteArray saved = bytesOf(f.result());
  // Attributes are compared as one run of bytes because their order, the order of creation, is
  // part of the output format; an XPath query would not show a change of order.
  EXPECT_TRUE(saved.contains("<Form Code=\"1\" Name=\"x\" Status=\"0\""));
  EXPECT_FALSE(saved.contains("Stray"));
  EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

  // The template's content stays and the report is the root's last child, once per report.
  const QStringList tables = f.fourTables({{{"rdt", "01.01.2006"}, {"vo", "1"}, {"ctr", "010"}, {"fk", "1"}}});
  l_650 w;
  ASSERT_TRUE(w.Create_Report(f.tmpl(), tables, f.result(), {}));
  // The second run uses the same object and the same result path. A Report left over from the
  // first run, in memory or in the file, would make the count below 2.
  ASSERT_TRUE(w.Create_Report(f.tmpl(), tables, f.result(), {}));
  EXPECT_EQ(xpath(f.result(), QStringLiteral("count(/Root/Report)")), QStringLiteral("1"));
  EXPECT_EQ(xpath(f.result(), QStringLiteral("name(/Root/*[last()])")), QStringLiteral("Report"));
  EXPECT_EQ(xpath(f.result(), QStringLiteral("string(/Root/Note)")), u8("шаблон"));
  EXPECT_EQ(xpath(f.result(), QStringLiteral("string(/Root/@Version)")), QStringLiteral("1"));
  EXPECT_TRUE(f.ui.shown().empty());
}

TEST(RepXml, HeadOfTheReport) {
  Folder f;
  const std::vector<Row> head = {{{"rdt", "01.01.2006"}, {"ist", "  0401 "}, {"pole", " Город N "}, {"vo", "1"}}};
  struct {
    int codelen;
    const char* names;  // attribute names of Source in order
    const char* classCode;
  } cases[] = {{5, "ClassCode ClassName Code Name Status", "Гор"},
               {2, "ClassCode ClassName Code Name Status", "Рег"},
               {3, "Code Name Status", ""}};
  // The code length chooses the class: 5 gives the city class, 2 the regional one, and with 3 both
  // class attributes are left out altogether, not written empty. The padded ist and pole values
  // check trimming: the outer spaces go, the one inside the name stays.
  for (const auto& c : cases) {
    l_650 w;
    l_Condit cond;
    cond.l_codelen = c.codelen;
    ASSERT_TRUE(w.Create_Report(f.tmpl(), f.fourTables(head), f.result(), cond));
    const QString r = f.result();
    QStringList names;
    static const QRegularExpression re(QStringLiteral(R"re(([^\s=]+)=")re"));
    // Reads the names rather than the values, which attrs would drop, to check both the presence
    // and the order of the Source attributes.
    for (auto it = re.globalMatch(xpath(r, QStringLiteral("//Source/@*"))); it.hasNext();) names << it.next().captured(1);
    EXPECT_EQ(names.join(u' '), QString::fromLatin1(c.names)) << c.codelen;
    EXPECT_EQ(xpath(r, QStringLiteral("string(//Source/@ClassCode)")), u8(c.classCode));
    EXPECT_EQ(xpath(r, QStringLiteral("string(//Source/@Code)")), QStringLiteral("0401"));
    // The period is the month before rdt: 01.01.2006 in the table becomes 2005-12-01, crossing the
    // year boundary, with the month name derived from the same shifted date.
    EXPECT_EQ(xpath(r, QStringLiteral("string(//Source/@Name)")), u8("Город N"));
    EXPECT_EQ(attrs(r, QStringLiteral("//Period/@*")),
              (QStringList{QStringLiteral("03"), QStringLiteral("2005-12-01"), u8("Декабрь 2005 года"), QStringLiteral("0")}));
  }
  // 31 March has no day in February; an empty table gives an empty head and no form 414.
  l_650 w;
  ASSERT_TRUE(w.Create_Report(f.tmpl(), f.fourTables({{{"rdt", "31.03.2006"}, {"vo", "1"}, {"fk", "1"}}}), f.result(), {}));
  EXPECT_EQ(xpath(f.result(), QStringLiteral("string(//Period/@Date)")), QStringLiteral("0000-00-00"));
  EXPECT_EQ(xpath(f.result(), QStringLiteral("string(//Period/@Name)")), u8("неизвестная дата"));
  ASSERT_TRUE(w.Create_Report(f.tmpl(), f.fourTables({}), f.result(), {}));
  EXPECT_EQ(xpath(f.result(), QStringLiteral("string(//Period/@Date)")), QStringLiteral("0000-00-00"));
  // Counting attributes equal to an empty text proves that Code is present but blank; string()
  // would return the same empty text if the attribute were absent.
  EXPECT_EQ(xpath(f.result(), QStringLiteral("count(//Source/@Code[.=''])")), QStringLiteral("1"));
  EXPECT_EQ(xpath(f.result(), QStringLiteral("count(//Form)")), QStringLiteral("0"));
}

TEST(RepXml, OrderOfSections) {
  Folder f;
  // The vo values are deliberately out of order, 6 2 1 3 5 4, while the sections are expected in
  // ascending order, so sorting comes from the report and not from the table. The row with vo 3
  // gives no section: 41403 is absent from both expected lists. The date is needed just in the
  // first row, from which the head is taken.
  const std::vector<Row> r414 = {{{"rdt", "01.10.2006"}, {"vo", "6"}, {"ctr", "1"}, {"fk", "1"}},
                                 {{"vo", "2"}, {"ctr", "1"}, {"fk", "1"}},
                                 {{"vo", "1"}, {"ctr", "1"}, {"fk", "1"}},
                                 {{"vo", "3"}, {"ctr", "1"}, {"fk", "1"}},
                                 {{"vo", "5"}, {"ctr", "1"}, {"fk", "1"}},
                                 {{"vo", "4"}, {"ctr", "1"}, {"fk", "1"}}};
  const std::vector<Row> one = {{{"kod", "1"}, {"C4", "1"}}};
  QStringList quarter;
  quarter << f.table(QStringLiteral("f414"), k414, r414);
  // With period 4 the list has nine positions: form 414, six 428 tables, then 421 and 430. The dv,
  // rv and iv tables give the 428v codes, the plain ones 42801 to 42803.
  for (const char* n : {"f_428d", "f_428r", "f_428i", "f_428dv", "f_428rv", "f_428iv"})
    quarter << f.table(QString::fromLatin1(n), k428, one);
  quarter << f.table(QStringLiteral("f421"), k421, {{{"kod", "1"}, {"C4", "1"}}})
          << f.table(QStringLiteral("f430"), k430, {{{"kod", "1"}, {"C3", "1"}}});
  l_650 w;
  l_Condit c;
  c.l_period = 4;
  ASSERT_TRUE(w.Create_Report(f.tmpl(), quarter, f.result(), c));
  EXPECT_EQ(attrs(f.result(), QStringLiteral("//Source/Form/@Code")).join(u' '),
            QStringLiteral("41401 41402 41404 41405 41406 42801 42802 42803 428v01 428v02 428v03 42101 43001"));
  EXPECT_TRUE(wellFormed(f.result()));

  // A month: form 414 and the three 428 tables, in the order of their positions; a table
  // named in capitals fills nothing.
  QStringList month = quarter.mid(0, 4);
  month[1] = f.table(QStringLiteral("F_428D"), k428, one);
  // After the swap the list reads f414, F_428D, f_428i, f_428r, and the expected forms are 42803
  // before 42802. The table name therefore decides which form is written and the position decides
  // where it goes; the name comparison is case-sensitive.
  month.swapItemsAt(2, 3);
  ASSERT_TRUE(w.Create_Report(f.tmpl(), month, f.result(), {}));
  EXPECT_EQ(attrs(f.result(), QStringLiteral("//Source/Form/@Code")).join(u' '),
            QStringLiteral("41401 41402 41404 41405 41406 42803 42802"));
}

TEST(RepXml, FormDetails) {
  Folder f;
  // Each row checks one rule: the first belongs to section 2 though it comes first, the second has
  // a blank line number, the third has codes but no amounts, and the deleted fourth must not raise
  // the count for section 1 to 3.
  QStringList t = f.fourTables({{{"rdt", "01.10.2006"}, {"vo", "2"}, {"ctr", "020"}, {"kod2", "0102"}, {"kod3", "1 2"}, {"fc", "2.5"}},
                                {{"vo", "1"}, {"ctr", ""}, {"kod2", "x"}, {"fk", "1"}, {"fm", "-3"}},
                                {{"vo", "1"}, {"ctr", "010"}, {"kod2", "182 101"}},
                                {{"vo", "1"}, {"ctr", "030"}, {"fk", "9"}, {"deleted", ""}}});
  // The name is the same as before, so the path in the list does not change and the empty table is
  // simply replaced by one with a row.
  t[2] = f.table(QStringLiteral("f_428r"), k428, {{{"kod", "18201020000000000110"}, {"C11", "5"}}});
  l_650 w;
  ASSERT_TRUE(w.Create_Report(f.tmpl(), t, f.result(), {}));
  const QString r = f.result();
  // 414: rows of section 1 in their order; a blank line number gives no code attributes.
  EXPECT_EQ(xpath(r, QStringLiteral("count(//Form[@Code='41401']//Data)")), QStringLiteral("2"));
  EXPECT_EQ(xpath(r, QStringLiteral("count(//Form[@Code='41401']//Data[1]/@*)")), QStringLiteral("0"));
  // Each filled amount becomes a Px with its column number and value: fk is 1 and fm is 3. The
  // blank fc between them produces no Px and does not shift the numbering.
  EXPECT_EQ(attrs(r, QStringLiteral("//Form[@Code='41401']//Data[1]/Px/@*")),
            (QStringList{QStringLiteral("1"), QStringLiteral("1.00"), QStringLiteral("3"), QStringLiteral("-3.00")}));
  // Once a line number is present all three code attributes are written, even a blank one: kod2
  // "182 101" becomes 182101 and the missing kod3 an empty text.
  EXPECT_EQ(attrs(r, QStringLiteral("//Form[@Code='41401']//Data[2]/@*")),
            (QStringList{QStringLiteral("182101"), QString(), QStringLiteral("010")}));
  EXPECT_EQ(xpath(r, QStringLiteral("count(//Form[@Code='41401']//Data[2]/Px)")), QStringLiteral("0"));
  EXPECT_EQ(attrs(r, QStringLiteral("//Form[@Code='41402']//Data/@*")),
            (QStringList{QStringLiteral("0102"), QStringLiteral("12"), QStringLiteral("020")}));
  EXPECT_EQ(xpath(r, QStringLiteral("count(//Form[@Code='41401']/@Status | //Form[@Code='41401']//DocStatus)")), QStringLiteral("0"));
  EXPECT_EQ(xpath(r, QStringLiteral("count(//Form[@Code='41401']/Column)")), QStringLiteral("3"));
  // 428: Status, DocStatus first, the expense code cut into its parts, the column titles.
  EXPECT_EQ(xpath(r, QStringLiteral("string(//Form[@Code='42802']/@Status)")), QStringLiteral("0"));
  EXPECT_EQ(xpath(r, QStringLiteral("name(//Form[@Code='42802']/Document/*[1])")), QStringLiteral("DocStatus"));
  // The 20-character code is cut into parts of 3, 4, 7, 3 and 3 characters: 182, 0102, 0000000,
  // 000 and 110.
  EXPECT_EQ(attrs(r, QStringLiteral("//Form[@Code='42802']//Data/@*")),
            (QStringList{QStringLiteral("182"), QStringLiteral("0102"), QStringLiteral("0000000"), QStringLiteral("000"),
                         QStringLiteral("110")}));
  EXPECT_EQ(xpath(r, QStringLiteral("string(//Form[@Code='42802']/Column[@Num='8']/@Name)")), u8("Исполнено местные бюджеты (ЗАТО)"));
  // Column numbers start from C4 as 1, so C11 is number 8, the same number as the Column title
  // checked above.
  EXPECT_EQ(attrs(r, QStringLiteral("//Form[@Code='42802']//Px/@*")), (QStringList{QStringLiteral("8"), QStringLiteral("5.00")}));
  // attrs discards names, so the Cyrillic attribute names and their order are checked in the raw
  // UTF-8 bytes.
  EXPECT_NE(bytesOf(r).indexOf(u8("ППП=\"182\" РзПр=\"0102\" ЦСР=\"0000000\" ВР=\"000\" ПСР=\"110\"").toUtf8()), -1);
}

TEST(RepXml, Forms649To651) {
  Folder f;
  // One table serves the three forms; f5051 tells whose row it is. The 414 row must be ignored by
  // all of them, and the 651 row with vo 3 yields no section, as 65103 is missing from the
  // expected codes.
  const QString t = f.table(QStringLiteral("f65x"), k65x,
                            {{{"f5051", "649"}, {"vo", "3"}, {"kod", "9600"}, {"gk", "1"}},
                             {{"f5051", "649"}, {"vo", "1"}, {"kod", "1 00"}, {"tm", "2"}},
                             {{"f5051", "650"}, {"vo", "3"}, {"kod", "9600"}, {"fk", "3"}},
                             {{"f5051", "651"}, {"vo", "3"}, {"kod2", "1"}, {"fk", "4"}},
                             {{"f5051", "651"}, {"vo", "6"}, {"kod2", "0102"}, {"kod3", "2"}, {"ctr", ""}},
                             {{"f5051", "414"}, {"vo", "1"}, {"kod", "1"}, {"fk", "5"}}});
  l_650 w;
  // Builds the report step by step as Create_Report is not used here. The order matters: load
  // provides the document, Create_Head returns the Source node the sections are attached to, and
  // that node is a handle into the document, so it must not be used after another load.
  ASSERT_TRUE(w.load(f.tmpl()));
  const pugi::xml_node source = w.Create_Head(QDate(2006, 2, 1), QStringLiteral("1"), QStringLiteral("x"), {});
  w.Create_649(source, t);
  w.Create_650(source, t);
  w.Create_651(source, t);
  ASSERT_TRUE(w.Save(f.result()));
  const QString r = f.result();
  ASSERT_TRUE(wellFormed(r));
  EXPECT_EQ(attrs(r, QStringLiteral("//Source/Form/@Code")).join(u' '), QStringLiteral("64901 64903 65003 65106"));
  EXPECT_EQ(xpath(r, QStringLiteral("string(//Form[@Code='64903']/@Name)")),
            u8("Раздел 3. ПРОФИЦИТ БЮДЖЕТА (со знаком &quot;плюс&quot;) ДЕФИЦИТ БЮДЖЕТА (со знаком &quot;минус&quot;)"));
  EXPECT_EQ(xpath(r, QStringLiteral("string(//Form[@Code='65003']/@Name)")),
            u8("Раздел 3. ПРОФИЦИТ БЮДЖЕТА (со знаком &amp;quot;плюс&amp;quot;) ДЕФИЦИТ БЮДЖЕТА (со знаком "
               "&amp;quot;минус&amp;quot;)"));
  EXPECT_TRUE(bytesOf(r).contains("&amp;amp;quot;"));
  EXPECT_EQ(attrs(r, QStringLiteral("//Form[@Code='64901']//Data/@*")), QStringList{QStringLiteral("100")});
  // Form 649 counts its amounts through gk, gc, gm, tk, tc and tm, so tm is column 6.
  EXPECT_EQ(attrs(r, QStringLiteral("//Form[@Code='64901']//Px/@*")), (QStringList{QStringLiteral("6"), QStringLiteral("2.00")}));
  // Form 651 sets its codes with a blank line number; no Status and no DocStatus anywhere.
  EXPECT_EQ(attrs(r, QStringLiteral("//Form[@Code='65106']//Data/@*")),
            (QStringList{QStringLiteral("0102"), QStringLiteral("2"), QString()}));
  EXPECT_EQ(xpath(r, QStringLiteral("count(//Form/@Status | //DocStatus)")), QStringLiteral("0"));
}

TEST(RepXml, EncodingOfTheTemplateIsKept) {
  Folder f;
  // The title mixes bytes of code page 1251 with a character reference for a sign the page lacks.
  // Loading turns both into ordinary characters, and saving has to write the sign as a reference
  // again or it would be lost.
  const QString cp = f.file(QStringLiteral("t1251.xml"),
                            QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Root Title=\"") +
                                toCp1251(u8("Свод")) + " &#8776;\"/>\n");
  const QStringList t = f.fourTables({{{"rdt", "01.01.2006"}, {"pole", "Район №1"}, {"vo", "1"}, {"ctr", "1"}, {"fk", "1"}}});
  l_650 w;
  ASSERT_TRUE(w.Create_Report(cp, t, f.result(), {}));
  const QByteArray bytes = bytesOf(f.result());
  EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
  EXPECT_TRUE(bytes.contains(toCp1251(u8("Name=\"Доходы\""))));
  EXPECT_TRUE(bytes.contains(toCp1251(u8("Район №1"))));
  EXPECT_TRUE(bytes.contains("&#8776;"));  // "≈" has no place in code page 1251
  EXPECT_TRUE(wellFormed(f.result()));
  EXPECT_EQ(xpath(f.result(), QStringLiteral("string(//Form[@Code='41401']/@Name)")), u8("Доходы"));
  EXPECT_EQ(xpath(f.result(), QStringLiteral("string(//Source/@Name)")), u8("Район №1"));
  EXPECT_EQ(xpath(f.result(), QStringLiteral("string(/Root/@Title)")), u8("Свод ≈"));

  // The same object now takes a UTF-8 template, which shows that the encoding comes from the
  // current template and is not carried over from the previous report.
  ASSERT_TRUE(w.Create_Report(f.tmpl(), t, f.result(), {}));
  EXPECT_TRUE(bytesOf(f.result()).contains(u8("Name=\"Доходы\"").toUtf8()));
  EXPECT_TRUE(wellFormed(f.result()));
}

TEST(RepXml, FailuresLeaveTheResultAsItWas) {
  Folder f;
  const QByteArray before = "<old/>";
  const QString good = f.tmpl();
  const QStringList tables = f.fourTables({{{"rdt", "01.01.2006"}, {"vo", "1"}, {"fk", "1"}}});
  const QString noField = f.table(QStringLiteral("nofield"), {"kod", "C4"}, {{{"kod", "1"}}});
  // The table without C5 has to be called f_428d to be read as that form, but the main folder
  // already holds a good table of that name, hence the subfolder. It is created before the rename,
  // because renaming does not create folders.
  QFile::copy(noField + QStringLiteral(".dbf"), f.dir.file(QStringLiteral("sub_f_428d.dbf")));
  QDir(f.dir.path()).mkdir(QStringLiteral("sub"));
  QFile::rename(f.dir.file(QStringLiteral("sub_f_428d.dbf")), f.dir.file(QStringLiteral("sub/f_428d.dbf")));
  const QString missing = f.dir.file(QStringLiteral("none"));
  // Returns a copy of the good list with one position replaced; positions count from 1, as in the
  // messages. Gaps are filled with empty names: with(7, missing) leaves 5 and 6 empty, and since
  // the monthly report complains about 7, empty unused positions are accepted while a named file
  // must exist even where it is not used.
  auto with = [&](int pos, const QString& path) {
    QStringList l = tables;
    while (l.size() < pos) l << QString();
    l[pos - 1] = path;
    return l;
  };
  struct Case {
    const char* what;
    QString tmpl;
    QStringList list;
    int period;
    QString text;
    QString title;
  } cases[] = {
      {"no template", f.dir.file(QStringLiteral("no.xml")), tables, 12,
       u8("Не найдены шаблоны отчетов ") + f.dir.file(QStringLiteral("no.xml")), u8("Возврат")},
      {"missing table", good, with(3, missing), 12, u8("Не найден файл данных по отчету ") + missing + QStringLiteral(".dbf"),
       u8("Возврат")},
      {"missing unused table", good, with(7, missing), 12,
       u8("Не найден файл данных по отчету ") + missing + QStringLiteral(".dbf"), u8("Возврат")},
      {"not xml", f.file(QStringLiteral("bad.xml"), "<Root><a></Root>"), tables, 12,
       u8("Шаблон отчета ") + f.dir.file(QStringLiteral("bad.xml")) + u8(" не является XML-документом."), u8("Возврат")},
      {"other encoding", f.file(QStringLiteral("koi.xml"), "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><Root/>"), tables, 12,
       u8("Шаблон отчета ") + f.dir.file(QStringLiteral("koi.xml")) + u8(" в кодировке KOI8-R не поддерживается."),
       u8("Возврат")},
      {"empty used position", good, with(2, QString()), 12, u8("Не задан файл данных для позиции 2"), u8("Возврат")},
      {"quarter without 421", good, tables, 4, u8("Не задан файл данных для позиции 5"), u8("Возврат")},
      {"field missing", good, with(2, f.dir.file(QStringLiteral("sub/f_428d"))), 12,
       u8("В файле данных ") + f.dir.file(QStringLiteral("sub/f_428d.dbf")) + u8(" нет поля C5"), u8("Возврат")},
  };
  for (const Case& c : cases) {
    // A fresh result file and an empty message list for every case, so that neither a change nor a
    // message from one case can pass as the outcome of the next.
    f.file(QStringLiteral("r.xml"), before);
    f.ui.clear();
    l_650 w;
    l_Condit cond;
    cond.l_period = c.period;
    EXPECT_FALSE(w.Create_Report(c.tmpl, c.list, f.result(), cond)) << c.what;
    // Stops the test if the count is wrong, since front() on an empty list is undefined. Exactly
    // one message also means that a failure is not reported twice.
    ASSERT_EQ(f.ui.shown().size(), 1) << c.what;
    EXPECT_EQ(f.ui.shown().front().text, c.text) << c.what;
    EXPECT_EQ(f.ui.shown().front().title, c.title) << c.what;
    EXPECT_EQ(f.ui.shown().front().icon, ui::Icon::Warning) << c.what;
    EXPECT_EQ(bytesOf(f.result()), before) << c.what;
  }
  // A result that cannot be written: a stop box; the folder stays without a stray file.
  f.ui.clear();
  l_650 w;
  // The folder nodir does not exist, so everything up to writing succeeds and the failure comes
  // from the save itself; this is why the icon is Critical here and Warning in the cases above.
  const QString unwritable = f.dir.file(QStringLiteral("nodir/r.xml"));
  EXPECT_FALSE(w.Create_Report(good, tables, unwritable, {}));
  ASSERT_EQ(f.ui.shown().size(), 1);
  EXPECT_EQ(f.ui.shown().front().text, u8("Ошибка записи файла ") + unwritable);
  EXPECT_EQ(f.ui.shown().front().title, u8("Ошибка!"));
  EXPECT_EQ(f.ui.shown().front().icon, ui::Icon::Critical);
}

TEST(RepXml, DialogOffersTheTablesAndWritesTheReport) {
  Folder f;
  const QStringList t = f.fourTables({{{"rdt", "01.01.2006"}, {"vo", "1"}, {"ctr", "1"}, {"fk", "1"}}});
  auto form = repxmlForm();
  form->show();
  auto text = [&](const char* n) { return form->control<QLineEdit>(QString::fromLatin1(n)); };
  text("Text1")->setText(f.tmpl());
  text("Text2")->setText(f.result());
  // The answer must be queued before the click, because the file choice is asked for and answered
  // while the click is being handled.
  f.ui.reply(t[0] + QStringLiteral(".dbf"));
  QTest::mouseClick(form->control<QPushButton>(QStringLiteral("BcTable1")), Qt::LeftButton);
  EXPECT_EQ(text("Table1")->text(), t[0]);
  // Choosing the first table also fills the other fields with tables of the standard names found
  // in the same folder; a name with no file there leaves its field empty.
  EXPECT_EQ(text("Table2")->text(), f.dir.path() + QStringLiteral("/f_428d"));
  EXPECT_EQ(text("Table4")->text(), f.dir.path() + QStringLiteral("/f_428i"));
  EXPECT_TRUE(text("Table5")->text().isEmpty());  // the folder has no f_428dv
  EXPECT_TRUE(text("Table8")->text().isEmpty());
  f.ui.clear();
  QTest::mouseClick(form->control<QPushButton>(QStringLiteral("Bccreate")), Qt::LeftButton);
  ASSERT_EQ(f.ui.questions().size(), 1u);
  EXPECT_EQ(f.ui.questions().front().text, u8("Отчет записан в файл ") + f.result());
  EXPECT_EQ(xpath(f.result(), QStringLiteral("string(//Source/Form/@Code)")), QStringLiteral("41401"));
  ui::pressKey(form.get(), Qt::Key_Escape);
  EXPECT_TRUE(form->released());
}

// A budget's own report: one table of forms 649, 650 and 651 gives the head from its first row and
// their sections in the forms' order; a table without the head's fields is named and nothing is
// written.
TEST(RepXml, DialogWritesTheFormsOfOneTable) {
  Folder f;
  // The head fields are added in front of the usual columns so that the first row can supply date,
  // code and name; the table called bare below has the same columns without them.
  std::vector<std::string> fields = {"rdt", "ist", "pole"};
  fields.insert(fields.end(), k65x.begin(), k65x.end());
  const QString t = f.table(QStringLiteral("own"), fields,
                            {{{"rdt", "01.03.2024"}, {"ist", "1011"}, {"pole", "Северный район"}, {"f5051", "651"}, {"vo", "2"},
                              {"kod2", "0104"}, {"kod3", "211"}, {"ctr", "020"}, {"fm", "264810.00"}},
                             {{"f5051", "650"}, {"vo", "2"}, {"kod", "0104"}, {"fm", "402115.00"}},
                             {{"f5051", "649"}, {"vo", "1"}, {"kod", "1 01 02010 01 0000 110"}, {"gm", "4200000.00"}},
                             {{"f5051", "650"}, {"vo", "1"}, {"kod", "1 01 02010 01 0000 110"}, {"fm", "318420.15"}}});
  const QString bare = f.table(QStringLiteral("bare"), k65x, {{{"f5051", "650"}, {"vo", "1"}, {"kod", "1"}, {"fm", "1"}}});
  auto form = repxmlForm();
  form->show();
  auto text = [&](const char* n) { return form->control<QLineEdit>(QString::fromLatin1(n)); };
  text("Text1")->setText(f.tmpl());
  text("Text2")->setText(f.result());
  f.ui.reply(t + QStringLiteral(".dbf"));
  // Space presses a focused push button in Qt, so this also covers using the form from the
  // keyboard.
  ui::pressKey(form->control<QPushButton>(QStringLiteral("BcTable10")), Qt::Key_Space);
  EXPECT_EQ(text("Table10")->text(), t);
  f.ui.clear();
  ui::pressKey(form->control<QPushButton>(QStringLiteral("Bccreate2")), Qt::Key_Space);
  ASSERT_EQ(f.ui.questions().size(), 1u);
  EXPECT_EQ(f.ui.questions().front().text, u8("Отчет записан в файл ") + f.result());
  const QString r = f.result();
  ASSERT_TRUE(wellFormed(r));
  EXPECT_EQ(attrs(r, QStringLiteral("//Source/Form/@Code")).join(u' '), QStringLiteral("64901 65001 65002 65102"));
  EXPECT_EQ(xpath(r, QStringLiteral("string(//Source/@Name)")), u8("Северный район"));
  EXPECT_EQ(xpath(r, QStringLiteral("string(//Period/@Date)")), QStringLiteral("2024-02-01"));
  EXPECT_EQ(attrs(r, QStringLiteral("//Form[@Code='65001']//Px/@*")), (QStringList{QStringLiteral("3"), QStringLiteral("318420.15")}));
  EXPECT_EQ(attrs(r, QStringLiteral("//Form[@Code='65102']//Data/@*")),
            (QStringList{QStringLiteral("0104"), QStringLiteral("211"), QStringLiteral("020")}));

  // The good report is kept as a reference: the second attempt writes to the same path, and its
  // refusal must leave these bytes unchanged.
  const QByteArray before = bytesOf(r);
  text("Table10")->setText(bare);
  f.ui.clear();
  ui::pressKey(form->control<QPushButton>(QStringLiteral("Bccreate2")), Qt::Key_Space);
  ASSERT_EQ(f.ui.questions().size(), 1u);
  EXPECT_EQ(f.ui.questions().front().title, u8(kXmlTitle));
  EXPECT_TRUE(f.ui.questions().front().text.contains(QStringLiteral("rdt"))) << f.ui.questions().front().text.toStdString();
  EXPECT_EQ(bytesOf(r), before);
}

}  // namespace
}  // namespace orve::exchange
