// The input templates: the three builds over the demo database, their trees, the fills of a
// row, and the builds' files against a second workstation and a killed build.
#include <QFile>
#include <QRandomGenerator>
#include <QTreeWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QImage>
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/core/fileops.h"
#include "platform/engine/cursor.h"
#include "platform/ui/forms.h"
#include "shell/areas.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/formad.h"
#include "statement/gridcmds.h"
#include "statement/opening.h"
#include "statement/posting.h"
#include "statement/templates.h"
#include "statement/templates_form.h"
#include "statement/tests/fixture.h"

namespace orve::statement {
namespace {

// Twenty digits and three trailing blanks, 23 characters in all. Because field() trims what it
// reads, kUs610 has to be compared through trimmed(). The last three digits, 510 and 610, sit at
// characters 18-20, where a revenue code has its KOSGU.
const QString kUs510 = QStringLiteral("00001050201050000510   ");
const QString kUs610 = QStringLiteral("00001050201050000610   ");

// Shared ground for the tests. DemoSession::SetUp has to run first because it prepares l, from
// which the station folder and the TemplateInput are made. The builds read postings from
// databaseFolder and write their tables under stationFolder, so a test can change td01, build
// again with the same in and compare the results.
class Templates : public DemoSession {
 protected:
  void SetUp() override {
    DemoSession::SetUp();
    QDir(l.root).mkdir(QStringLiteral("ST"));
    shell::dfoxus = QStringLiteral("C:\\ST\\");
    in.databaseFolder = l.databaseFolder;
    in.stationFolder = l.root + QStringLiteral("/ST");
    in.us510 = kUs510;
  }
  // Appends a posting with the given fields to td01.
  void post(const std::map<QString, QString>& fields, bool deleted = false) {
    // The table is a local, so it is closed when post() returns and a build can follow at once.
    // The date and the sum are defaults set before the loop, which means that a field of the same
    // name in the map replaces them.
    auto t = DbfTable::open(l.databaseFolder + QStringLiteral("/td01.dbf"));
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dv"), Value(QDate(2016, 3, 9)));
    r.set(QStringLiteral("sumst"), Value(Decimal::fromInt(1)));
    for (const auto& [k, v] : fields) r.set(k, Value(v));
    t->append(r);
    if (deleted) t->setDeleted(t->recordCount(), true);
  }
  // A working copy of one blank row, current.
  engine::Cursor& row() {
    // fillRow writes into a cursor, not into a plain record, so the row lives in an opinf work
    // area of the session. The returned reference belongs to that work area. Repeated fills of one
    // test go to this same row, which lets a test see whether a later fill empties what an earlier
    // one left.
    const QString p = l.root + QStringLiteral("/ST/opinf.dbf");
    DbfTable::create(p, opinfFields());
    engine::Cursor& o = shell::WorkAreas::session().open(QStringLiteral("opinf"), p);
    o.appendBlank();
    return o;
  }
  static QString field(engine::Cursor& o, const char* f) { return o.get(QString::fromLatin1(f)).text().trimmed(); }
  // Gives the first node whose text begins as asked, or nullptr. The pointer leads into the
  // caller's vector, so the vector must outlive it and must not be changed meanwhile. Callers
  // check it with ASSERT_NE before using it.
  static const TemplateNode* nodeWith(const std::vector<TemplateNode>& nodes, const QString& textStart) {
    for (const TemplateNode& n : nodes)
      if (n.text.startsWith(textStart)) return &n;
    return nullptr;
  }
  TemplateInput in;
};

// Over a generated td01 of 20,000 postings the code rows of qshab.dbf are, as a set, the distinct
// combinations an independent reader computes from the file; groups are titled; a credit account
// of receipts puts the credit code first.
TEST_F(Templates, ShortTemplatesOverManyPostings) {
  {
    // The inner block closes td01 before buildShort and the Python reader open the file.
    auto t = DbfTable::open(l.databaseFolder + QStringLiteral("/td01.dbf"));
    // A fixed seed makes each run lay the same postings. Adding, removing or reordering a
    // bounded() call shifts the numbers drawn after it and so changes the whole data set.
    QRandomGenerator g(36);
    const QStringList revenue{QStringLiteral("18210102010011000110"), QStringLiteral("18210501011011000110"),
                              QStringLiteral("04811201010016000120")};
    const QStringList accounts{QStringLiteral("120211510"), QStringLiteral("121002000"), QStringLiteral("130405000"),
                               QStringLiteral("120211610"), QStringLiteral("140000000"), QStringLiteral("130111710"),
                               QStringLiteral("130111810")};
    for (int i = 0; i < 20000; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("dv"), Value(QDate(2016, 3, 1 + static_cast<int>(g.bounded(28)))));
      r.set(QStringLiteral("nd"), Value(accounts[static_cast<int>(g.bounded(accounts.size()))]));
      r.set(QStringLiteral("nk"), Value(accounts[static_cast<int>(g.bounded(accounts.size()))]));
      r.set(QStringLiteral("prd"), Value(QString::number(1 + g.bounded(3))));
      r.set(QStringLiteral("prk"), Value(QString::number(1 + g.bounded(3))));
      // The empty suffix fills the debit fields and "1" the credit fields, each with its own draw.
      // Draws 0, 1 and 2 give a revenue, an expense and a source code, while 3 and 4 leave the
      // side without one. Both sides are therefore bare in about 4 postings of 25, and these must
      // produce no code row.
      for (const QString& s : {QString(), QStringLiteral("1")}) {
        switch (g.bounded(5)) {
          case 0:
            r.set(QStringLiteral("rasdd") + s, Value(revenue[static_cast<int>(g.bounded(revenue.size()))]));
            if (g.bounded(3) == 0) r.set(QStringLiteral("dkd") + s, Value(QStringLiteral("D%1").arg(g.bounded(2))));
            if (g.bounded(3) == 0) r.set(QStringLiteral("kim") + s, Value(QStringLiteral("01.00.00")));
            break;
          case 1:
            r.set(QStringLiteral("rk") + s, Value(QStringLiteral("80%1").arg(g.bounded(2))));
            r.set(QStringLiteral("rasdr") + s, Value(QStringLiteral("0104")));
            r.set(QStringLiteral("cst") + s, Value(QStringLiteral("011010019%1").arg(g.bounded(2))));
            r.set(QStringLiteral("cstv") + s, Value(QStringLiteral("129")));
            r.set(QStringLiteral("st") + s, Value(QStringLiteral("21%1").arg(g.bounded(3))));
            if (g.bounded(2) == 0) r.set(QStringLiteral("rasddr") + s, Value(QStringLiteral("80120215002000000151")));
            break;
          case 2:
            r.set(QStringLiteral("ist") + s, Value(QStringLiteral("0000105020105000051%1").arg(g.bounded(2)).left(20)));
            break;
          default:
            break;
        }
      }
      r.set(QStringLiteral("sumst"), Value(Decimal::fromInt(1)));
      // About one posting in ten is marked deleted. dbfread passes over deleted records when it
      // iterates, so a build that counted them could bring in combinations missing from the
      // independent set.
      r.setDeleted(g.bounded(10) == 0);
      t->append(r);
    }
  }
  const QString path = buildShort(in);
  ASSERT_FALSE(path.isEmpty());
  std::set<QString> ours;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    auto f = [&](const char* n) { return r.get(QString::fromLatin1(n)).text().trimmed(); };
    // Rows without a debit account, or with neither a debit nor a credit code, are not code rows
    // and stay out of the comparison.
    if (f("nd").isEmpty() || (f("bk").isEmpty() && f("bk1").isEmpty())) return true;
    // The order of the ten parts must match the list k in the Python script below, and both sides
    // trim each part, since the sets are compared as plain strings.
    ours.insert(QStringList{f("bk"), f("nd"), f("prd"), f("bk1"), f("nk"), f("prk"), f("dkd"), f("dkd1"), f("kim"), f("kim1")}.join(u'|'));
    return true;
  });
  // Computes the expected keys from td01 without using the build. A code starts with its kind: "1
  // " revenue, "3 " source, "2 " expense, tried in that order. An expense code has fixed places:
  // administrator at 3-5, section at 7-11, then 11 characters of cst, 4 of cstv, 5 of pvid and 4
  // of st, for example "2 801 0104 0110100191 129". For an expense side the additional
  // classification is made of RASDDR and DKDR instead of DKD.
  const auto py = orve::test::runPython(
      QStringLiteral(
          "import sys, dbfread\n"
          "def v(r, f): return (r[f] or '')\n"
          "def code(r, s):\n"
          "    if v(r,'RASDD'+s).strip(): return '1 ' + v(r,'RASDD'+s).ljust(20)[:20] + ' '*10\n"
          "    if v(r,'IST'+s).strip(): return '3 ' + v(r,'IST'+s).ljust(20)[:20] + ' '*10\n"
          "    if v(r,'RASDR'+s).strip():\n"
          "        return ('2 ' + v(r,'RK'+s).ljust(3) + ' ' + v(r,'RASDR'+s).ljust(5)[:5] + v(r,'CST'+s).ljust(11)[:11]\n"
          "                + v(r,'CSTV'+s).ljust(4)[:4] + v(r,'PVID'+s).ljust(5)[:5] + v(r,'ST'+s).ljust(4)[:4])\n"
          "    return ''\n"
          "def dkd(r, s):\n"
          "    if v(r,'RASDD'+s).strip(): return v(r,'DKD'+s).rstrip() + ' '*20\n"
          "    return v(r,'RASDDR'+s).strip() + '    ' + v(r,'DKDR'+s).rstrip()\n"
          "out = set()\n"
          "for r in dbfread.DBF(sys.argv[1], encoding='cp1251'):\n"
          "    if not any(v(r,f).strip() for f in ('RASDD','IST','RASDR','RASDD1','IST1','RASDR1')): continue\n"
          "    k = [code(r,''), v(r,'ND'), v(r,'PRD'), code(r,'1'), v(r,'NK'), v(r,'PRK'), dkd(r,''), dkd(r,'1'), v(r,'KIM'), v(r,'KIM1')]\n"
          "    out.add('|'.join(x.strip() for x in k))\n"
          "for x in sorted(out): print(x)\n"),
      {l.databaseFolder + QStringLiteral("/td01.dbf")});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  const QStringList theirs = py.out.split(u'\n', Qt::SkipEmptyParts);
  // Guards the comparison after it, which would also hold for two empty sets.
  EXPECT_GT(theirs.size(), 100);
  EXPECT_EQ(ours, std::set<QString>(theirs.begin(), theirs.end()));

  const std::vector<TemplateNode> nodes = shortNodes(*t);
  QStringList roots;
  for (const TemplateNode& n : nodes)
    if (n.parent.isEmpty()) roots << n.text;
  EXPECT_EQ(roots, (QStringList{"1Доходы бюджета", "2Расходы бюджета", "3ИФДБ бюджета", "4Прочие корреспонденции"}));
  // nk with "510" at 7-9: "К " first.
  bool credit = false;
  t->scan([&](const DbfRecord& r) {
    // mid() counts from 0, so mid(6, 3) is characters 7-9: "120211510" gives "510".
    if (r.get(QStringLiteral("nk")).text().mid(6, 3) == u"510" && !r.get(QStringLiteral("bk1")).text().trimmed().isEmpty() &&
        !r.get(QStringLiteral("bk")).text().trimmed().isEmpty()) {
      credit = true;
      EXPECT_TRUE(r.get(QStringLiteral("rbkr")).text().startsWith(QStringLiteral("К "))) << r.get(QStringLiteral("rbkr")).text().toStdString();
    }
    return true;
  });
  EXPECT_TRUE(credit);
}

// Without postings both tables are written empty; an older qshab.dbf gets kim and kim1 first.
TEST_F(Templates, NoPostingsAndAnOlderLayout) {
  {
    auto t = DbfTable::open(l.databaseFolder + QStringLiteral("/td01.dbf"));
    // Record numbers start at 1 and run up to recordCount() inclusive. The postings are marked
    // deleted but stay in the file, so the builds meet a td01 that has records and no live ones.
    for (uint32_t i = 1; i <= t->recordCount(); ++i) t->setDeleted(i, true);
  }
  for (const QString& p : {buildShort(in), buildPostings(in)}) {
    // Having nothing to list is not a failure: a build still returns the path of its table, here
    // one with no records.
    ASSERT_FALSE(p.isEmpty());
    auto t = DbfTable::open(p, OpenMode::ReadOnly);
    EXPECT_EQ(t->recordCount(), 0u);
    EXPECT_TRUE(shortNodes(*t).empty());
  }
  const QString old = l.root + QStringLiteral("/ST/qshab.dbf");
  std::vector<DbfField> f;
  // Copies the current layout without kim and kim1 to get a table of the older form.
  // ensureQshabKim must then add both at a width of 30.
  for (const DbfField& d : qshabFields())
    if (d.name != u"kim" && d.name != u"kim1") f.push_back(d);
  DbfTable::create(old, f);
  EXPECT_TRUE(ensureQshabKim(old));
  auto t = DbfTable::open(old, OpenMode::ReadOnly);
  for (const char* n : {"kim", "kim1"}) {
    const int i = t->fieldIndex(QString::fromLatin1(n));
    ASSERT_GE(i, 0);
    EXPECT_EQ(t->field(i).width, 30);
  }
}

// Full templates: the organisations' keys, the roots (expenses only with filsetka.dbf), a
// revenue code with two kinds of funds as two nodes, and the view mode "Краткий" without flagged
// codes listing every code.
TEST_F(Templates, FullTemplates) {
  {
    auto t = DbfTable::open(l.databaseFolder + QStringLiteral("/tsp2n.dbf"));
    DbfRecord r = t->blank();
    // The same record is appended twice with a different kim, which gives one revenue code two
    // kinds of funds. The higher kind goes in first, so the checks below ask whether the nodes are
    // there and not in what order.
    r.set(QStringLiteral("rasd"), Value(QStringLiteral("18210102010011000110")));
    r.set(QStringLiteral("kim"), Value(QStringLiteral("02.00.00")));
    r.set(QStringLiteral("im"), Value(QStringLiteral("НДФЛ, другие средства")));
    t->append(r);
    r.set(QStringLiteral("kim"), Value(QStringLiteral("01.00.00")));
    t->append(r);
  }
  in.shortView = true;
  const QString path = buildFull(in);
  ASSERT_FALSE(path.isEmpty());
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  const std::vector<TemplateNode> nodes = fullNodes(*t);
  QStringList roots;
  for (const TemplateNode& n : nodes)
    if (n.parent.isEmpty()) roots << n.key;
  // Root keys are padded to 20 characters, so the trailing blanks are part of the key and must be
  // kept in any comparison or fillRow call.
  EXPECT_EQ(roots, (QStringList{"_ СПИСОК ОРГАНИЗАЦИЙ", "1 ДОХОДЫ БЮДЖЕТА    ", "3 ИФДБ              "}));
  // An organisation: its account in 7-26 and its bank in 28-30.
  const TemplateNode* org = nullptr;
  for (const TemplateNode& n : nodes)
    if (n.key.startsWith(QStringLiteral(" _")) && n.key.size() > 6) org = &n;
  ASSERT_NE(org, nullptr);
  // Character 6 and character 27 are blanks around the account. In zero-based terms the account is
  // mid(6, 20) and the bank mid(27, 3), the same slices that the fill of nrs and nomb is checked
  // against further down.
  EXPECT_EQ(org->key.mid(5, 1), QStringLiteral(" "));
  EXPECT_EQ(org->key.mid(26, 1), QStringLiteral(" "));
  // The lowest revenue code has its node; the two kinds of funds are two nodes.
  QStringList ndfl;
  for (const TemplateNode& n : nodes)
    if (n.key.startsWith(QStringLiteral("1 18210102010011000110"))) ndfl << n.key;
  EXPECT_TRUE(ndfl.contains(QStringLiteral("1 18210102010011000110")));
  // The kind of funds follows the 20-character code with no separator. In "1
  // 1821010201001100011001.00.00" characters 3-22 are the code and "01.00.00" starts at 23, so a
  // key can be split by position alone.
  EXPECT_TRUE(ndfl.contains(QStringLiteral("1 1821010201001100011001.00.00")));
  EXPECT_TRUE(ndfl.contains(QStringLiteral("1 1821010201001100011002.00.00")));
  int revenueNodes = 0;
  for (const TemplateNode& n : nodes)
    if (n.key.startsWith(QStringLiteral("1 ")) && n.parent != n.key) ++revenueNodes;
  EXPECT_GE(revenueNodes, 8);  // no code of the demo is flagged: all are listed

  engine::Cursor& o = row();
  FillInput fi;
  fi.set = TemplateSet::Full;
  fi.vidbud = QStringLiteral("1");
  fi.us610 = kUs610;
  // The key is taken apart again: characters 3-22 go to rasdd and the rest, "02.00.00", goes to
  // kim.
  ASSERT_TRUE(fillRow(o, *t, QStringLiteral("1 1821010201001100011002.00.00"), fi));
  EXPECT_EQ(field(o, "rasdd"), QStringLiteral("18210102010011000110"));
  EXPECT_EQ(field(o, "kim"), QStringLiteral("02.00.00"));
  EXPECT_EQ(field(o, "ist1"), kUs610.trimmed());  // a debit fill gives an empty ist1 the default
  ASSERT_TRUE(fillRow(o, *t, org->key, fi));
  EXPECT_EQ(field(o, "nrs"), org->key.mid(6, 20).trimmed());
  EXPECT_EQ(field(o, "nomb"), org->key.mid(27, 3).trimmed());

  // With the grid copy the expenses have their root.
  {
    auto g = DbfTable::create(l.root + QStringLiteral("/ST/filsetka.dbf"),
                              {DbfField::C(QStringLiteral("rk"), 3), DbfField::C(QStringLiteral("rasd"), 5), DbfField::C(QStringLiteral("cst"), 11),
                               DbfField::C(QStringLiteral("cstv"), 4), DbfField::C(QStringLiteral("pvid"), 5), DbfField::C(QStringLiteral("st"), 4),
                               DbfField::C(QStringLiteral("im"), 60)});
    // The first record has a section alone and becomes a parent node. The second reuses the same
    // record, so it keeps section 0104 and adds cst, cstv and st, which makes it a code that can
    // be filled under that section.
    DbfRecord r = g->blank();
    r.set(QStringLiteral("rasd"), Value(QStringLiteral("0104")));
    r.set(QStringLiteral("im"), Value(QStringLiteral("Правительство")));
    g->append(r);
    r.set(QStringLiteral("cst"), Value(QStringLiteral("0110100190")));
    r.set(QStringLiteral("cstv"), Value(QStringLiteral("129")));
    r.set(QStringLiteral("st"), Value(QStringLiteral("213")));
    g->append(r);
  }
  // Closes the table of the first build before the second one writes the same path. A table still
  // held open could make the build leave the file as it is, as HeldAndKilledBuilds shows for
  // another process.
  t.reset();
  auto t2 = DbfTable::open(buildFull(in), OpenMode::ReadOnly);
  const std::vector<TemplateNode> with = fullNodes(*t2);
  const TemplateNode* exp = nodeWith(with, QStringLiteral("0110100190"));
  ASSERT_NE(exp, nullptr);
  // The administrator is blank in the grid copy, and the key goes straight from the kind "2 " to
  // the section in five characters, "0104 ". The short templates differ here: they have the
  // administrator before the section.
  EXPECT_EQ(exp->key.left(7), QStringLiteral("2 0104 "));
  // With credit set, the same kind of key fills the fields ending in "1": the section goes to
  // rasdr1 and not to rasdr.
  fi.credit = true;
  ASSERT_TRUE(fillRow(o, *t2, exp->key, fi));
  EXPECT_EQ(field(o, "rasdr1"), QStringLiteral("0104"));
  EXPECT_EQ(field(o, "cst1"), QStringLiteral("0110100190"));
  EXPECT_EQ(field(o, "st1"), QStringLiteral("213"));
  EXPECT_TRUE(field(o, "rasddr1").isEmpty());
  EXPECT_FALSE(field(o, "rasd1").isEmpty());
  // A root and a section fill nothing.
  EXPECT_FALSE(fillRow(o, *t2, QStringLiteral("1 ДОХОДЫ БЮДЖЕТА    "), fi));
  EXPECT_FALSE(fillRow(o, *t2, exp->parent, fi));
}

// Posting templates: the line puts the credit part first when the debit KOSGU is that of us510,
// "пв" only with a sub-kind; a posting template of kind "1" writes C + st, a short template of
// kind "2" writes the parts by position.
TEST_F(Templates, PostingAndShortFills) {
  // The debit code ends in 510, the KOSGU of in.us510, so the credit part must open the line. Its
  // code 18210102010011000110 is shown as 182, then 10102010011000, then КОСГУ110.
  post({{"nd", "120211510"}, {"prd", "1"}, {"nk", "121002000"}, {"prk", "1"}, {"rasdd", "18210102010011000510"},
        {"rasdd1", "18210102010011000110"}});
  // The sub-kind 00001 is given on the debit side and not on the credit side, so "пв00001" is
  // expected after the debit KOSGU while the credit part has no "пв". The credit account 120211610
  // appears in the line by its first seven characters, 1202116.
  post({{"nd", "130405000"}, {"prd", "2"}, {"nk", "120211610"}, {"prk", "2"}, {"rk", "801"}, {"rasdr", "0104"},
        {"cst", "0110100190"}, {"cstv", "129"}, {"pvid", "00001"}, {"st", "213"}, {"rk1", "801"}, {"rasdr1", "0104"},
        {"cst1", "0110100190"}, {"cstv1", "129"}, {"st1", "213"}});
  auto p = DbfTable::open(buildPostings(in), OpenMode::ReadOnly);
  const std::vector<TemplateNode> nodes = postingNodes(*p);
  const TemplateNode* rev = nodeWith(nodes, QStringLiteral("к182 10102010011000"));
  ASSERT_NE(rev, nullptr) << "credit part first";
  EXPECT_TRUE(rev->text.contains(QStringLiteral("КОСГУ110 -д182 10102010011000")));
  const TemplateNode* exp = nodeWith(nodes, QStringLiteral("д801 01040110100190129"));
  ASSERT_NE(exp, nullptr);
  EXPECT_TRUE(exp->text.contains(QStringLiteral("КОСГУ213пв00001")));
  EXPECT_TRUE(exp->text.contains(QStringLiteral("-к801 01040110100190129  1202116КОСГУ213 "))) << exp->text.toStdString();

  engine::Cursor& o = row();
  FillInput fi;
  fi.set = TemplateSet::Postings;
  // Puts an expense section in the row beforehand. The revenue template must empty it, otherwise
  // the row would carry a revenue code and part of an expense code on one side.
  o.replace(QStringLiteral("rasdr"), Value(QStringLiteral("0104")));
  ASSERT_TRUE(fillRow(o, *p, rev->key, fi));
  EXPECT_EQ(field(o, "nd"), QStringLiteral("120211510"));
  EXPECT_EQ(field(o, "rasdd"), QStringLiteral("18210102010011000510"));
  EXPECT_EQ(field(o, "rasdd1"), QStringLiteral("18210102010011000110"));
  EXPECT_TRUE(field(o, "rasdr").isEmpty());
  EXPECT_TRUE(field(o, "rasd").isEmpty());
  // Fills the same row again, now from an expense posting. The rasdd written by the revenue
  // template just before must be gone afterwards.
  ASSERT_TRUE(fillRow(o, *p, exp->key, fi));
  EXPECT_EQ(field(o, "rk"), QStringLiteral("801"));
  EXPECT_EQ(field(o, "cst"), QStringLiteral("0110100190"));
  EXPECT_EQ(field(o, "st"), QStringLiteral("213"));
  EXPECT_EQ(field(o, "pvid"), QStringLiteral("00001"));
  EXPECT_TRUE(field(o, "rasddr").isEmpty());
  EXPECT_TRUE(field(o, "rasdd").isEmpty());
  EXPECT_EQ(field(o, "rasd"), rasdOfRow(o.current(), QString(), 10, 3).trimmed());
  // Needed beside the comparison above, which would also hold if the row and rasdOfRow both gave
  // an empty code.
  EXPECT_FALSE(field(o, "rasd").isEmpty());
  for (const TemplateNode& n : nodes) {
    // A node without a parent is a heading, and fillRow must refuse it by returning false.
    if (n.parent.isEmpty()) {
      EXPECT_FALSE(fillRow(o, *p, n.key, fi));
    }
  }

  auto s = DbfTable::open(buildShort(in), OpenMode::ReadOnly);
  const std::vector<TemplateNode> sn = shortNodes(*s);
  const TemplateNode* code = nodeWith(sn, QStringLiteral("Д 801 0104"));
  ASSERT_NE(code, nullptr);
  fi.set = TemplateSet::Short;
  ASSERT_TRUE(fillRow(o, *s, code->key, fi));
  EXPECT_EQ(field(o, "rk"), QStringLiteral("801"));  // positions 3-5 of the code
  EXPECT_EQ(field(o, "rasdr"), QStringLiteral("0104"));
  EXPECT_EQ(field(o, "cst"), QStringLiteral("0110100190"));
  EXPECT_EQ(field(o, "cstv"), QStringLiteral("129"));
  EXPECT_EQ(field(o, "pvid"), QStringLiteral("00001"));
  EXPECT_EQ(field(o, "st"), QStringLiteral("213"));
  EXPECT_FALSE(fillRow(o, *s, code->parent, fi));  // a correspondence node
  // A revenue template over that row: no administrator is left on either side.
  const TemplateNode* revenue = nodeWith(sn, QStringLiteral("Д 18210102010011000510"));
  ASSERT_NE(revenue, nullptr);
  ASSERT_TRUE(fillRow(o, *s, revenue->key, fi));
  EXPECT_TRUE(field(o, "rk1").isEmpty());
  EXPECT_TRUE(field(o, "rasd1").isEmpty());
  // The posting laid at the start has ...510 on the debit and ...110 on the credit. The node
  // picked is the debit one, and the credit code is expected in the row too.
  EXPECT_EQ(field(o, "rasdd1"), QStringLiteral("18210102010011000110"));
}

// A second workstation holding qshab.dbf open keeps it: the build shows the file there is. A
// build killed half-way leaves the file before it whole.
TEST_F(Templates, HeldAndKilledBuilds) {
  const QString path = buildShort(in);
  ASSERT_FALSE(path.isEmpty());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The bytes of the finished file are the reference for both the held build and the failed
  // writes.
  const QByteArray before = f.readAll();
  f.close();
  // Gives the next build a posting that the kept file was made without, so that a rebuilt file can
  // differ from the bytes saved above.
  post({{"nd", "140000000"}, {"prd", "4"}, {"nk", "120211510"}, {"prk", "4"}, {"rasdd1", "18210102010011000110"}});
  // Two pipes order the processes. On ready the child tells that it has the table open, and on
  // done the parent lets it go. Without the first, the build could start before the file is held.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    auto held = DbfTable::open(path, OpenMode::Shared);
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    // Blocks with the table still open until the parent has built and compared. _exit then ends
    // the child without running the test framework's or the parent's cleanup a second time.
    if (read(done[0], &c, 1) != 1) _exit(3);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // A build that cannot replace the file still returns its path, so the caller shows the earlier
  // table and needs no separate case for it.
  EXPECT_EQ(buildShort(in), path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  f.close();
  ASSERT_EQ(write(done[1], &c, 1), 1);
  int st = 0;
  waitpid(child, &st, 0);
  // A write failing anywhere in the new file (its header, its rows, its count): the old one
  // stays as it was.
  for (int n = 1; n <= 3; ++n) {
    // Makes the n-th write of the build fail. The fault is cleared right after the build, before
    // the file is read back and the next round begins.
    fileops::failAt(fileops::Op::Write, n);
    EXPECT_EQ(buildShort(in), path);
    fileops::clearFaults();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "write " << n;
    f.close();
  }

  // Many postings, so the build takes a while; the child is killed inside it.
  {
    auto t = DbfTable::open(l.databaseFolder + QStringLiteral("/td01.dbf"));
    for (int i = 0; i < 30000; ++i) {
      DbfRecord r = t->blank();
      // Each posting gets its own debit account, from "120200000" for i = 0 to "120229999" for the
      // last. The combinations are thus distinct, and the build has as many to write out as it has
      // postings to read.
      r.set(QStringLiteral("nd"), Value(QStringLiteral("1202%1").arg(i, 5, 10, QLatin1Char('0'))));
      r.set(QStringLiteral("rasdd"), Value(QStringLiteral("18210102010011000110")));
      t->append(r);
    }
  }
  // The three delays aim at different moments of the build. Where exactly a kill lands depends on
  // the machine, so the check accepts the earlier table as well as a finished new one and asks
  // just that dbfread can read the file to its end.
  for (int delayMs : {40, 120, 300}) {
    const pid_t k = fork();
    if (k == 0) {
      buildShort(in);
      _exit(0);
    }
    usleep(static_cast<useconds_t>(delayMs) * 1000);
    // If the child has already finished, it remains a zombie until waitpid below, so its process
    // number cannot have passed to another process and the signal does no harm.
    kill(k, SIGKILL);
    waitpid(k, &st, 0);
    const auto py = orve::test::runPython(QStringLiteral("import sys, dbfread\nprint(len(list(dbfread.DBF(sys.argv[1]))))\n"), {path});
    EXPECT_EQ(py.exitCode, 0) << "the file is whole after a kill at " << delayMs << " ms: " << py.err.toStdString();
  }
}

// On the form: the switch shown with the statement, a set in the tree, Bctree's two widths,
// Command12 and Bcclea hiding the tree, and the close hiding everything.
TEST_F(Templates, OnTheForm) {
  QDir(l.root).mkdir(QStringLiteral("ST"));
  shell::kolscst = 10;
  ASSERT_FALSE(start().quit);
  shell::rchet = l.account;
  rnbank = l.bank;
  rnord = QStringLiteral("05");
  // The day's postings have to be in td01 before the form is filled and the statement opened.
  cloneDay(l.databaseFolder + QStringLiteral("/td01.dbf"), QDate(2016, 3, 9), 2);
  shell::rdv = QDate(2016, 3, 9);
  Formad f;
  f.resize(1200, 700);
  f.show();
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  TemplatePanel& t = *f.templates();
  EXPECT_TRUE(t.switcher()->isVisible());
  EXPECT_EQ(t.switcher()->value(), 0);
  t.switcher()->option(2)->click();
  EXPECT_TRUE(t.tree()->isVisible());
  EXPECT_GT(t.tree()->topLevelItemCount(), 0);
  EXPECT_EQ(t.tree()->width(), 195);
  t.sizeButton()->click();
  EXPECT_EQ(t.tree()->width(), 590);
  t.sizeButton()->click();
  EXPECT_EQ(t.tree()->width(), 195);
  // Taken while the tree is shown at its narrow width. Once Command12 hides the tree, the grid
  // must start further left than this, in the room set free.
  const int narrowLeft = f.grid1()->x();
  // QIcon has no equality operator, so the icon is drawn at 16 pixels and compared as a QImage,
  // which compares pixel by pixel.
  const auto picture = [&f] { return f.command(12)->icon().pixmap(16).toImage(); };
  const QImage normalPicture = picture();
  f.command(12)->click();
  EXPECT_FALSE(t.tree()->isVisible());
  EXPECT_LT(f.grid1()->x(), narrowLeft);
  EXPECT_NE(picture(), normalPicture);  // the picture follows the state
  f.command(12)->click();
  EXPECT_TRUE(t.tree()->isVisible());
  EXPECT_EQ(picture(), normalPicture);
  t.hideButton()->click();
  EXPECT_FALSE(t.tree()->isVisible());
  // Closing by this button also sets the switch back to 0, so another set has to be chosen to
  // bring the tree back.
  EXPECT_EQ(t.switcher()->value(), 0);
  t.switcher()->option(3)->click();
  EXPECT_TRUE(t.tree()->isVisible());
  // A double click fills the current row; in a statement closed for changes it does nothing.
  t.switcher()->option(2)->click();
  auto* m = static_cast<ui::BrowseModel*>(f.grid1()->model());
  // The fill goes to the grid's current row, so one has to be current first.
  f.grid1()->setCurrentIndex(m->index(0, 0));
  // Goes down the first branch to a node without children, because headings fill nothing.
  QTreeWidgetItem* leaf = t.tree()->topLevelItem(0);
  while (leaf && leaf->childCount() > 0) leaf = leaf->child(0);
  ASSERT_NE(leaf, nullptr);
  // The click hands the node over and fill() then uses it. Afterwards rnode must be empty again.
  t.nodeClicked(leaf);
  EXPECT_TRUE(t.fill());
  EXPECT_TRUE(rnode.get().isEmpty());
  // The answer is laid ready before closeStatement, which asks about the changed row while it
  // runs.
  talk.answer(ui::Answer::No);  // the changes are not kept
  ASSERT_TRUE(f.closeStatement());
  EXPECT_FALSE(t.tree()->isVisible());
  EXPECT_FALSE(t.switcher()->isVisible());

  cloneDay(l.databaseFolder + QStringLiteral("/td01.dbf"), QDate(2016, 2, 9), 2);
  shell::rdv = QDate(2016, 2, 9);
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  t.switcher()->option(2)->click();
  m = static_cast<ui::BrowseModel*>(f.grid1()->model());  // the grid has a model of its own now
  f.grid1()->setCurrentIndex(m->index(0, 0));
  // The leaf found earlier belongs to the first statement's tree, so it is looked up again in the
  // tree shown now.
  t.nodeClicked(leaf = [&] {
    QTreeWidgetItem* it = t.tree()->topLevelItem(0);
    while (it && it->childCount() > 0) it = it->child(0);
    return it;
  }());
  ASSERT_NE(leaf, nullptr);
  EXPECT_FALSE(t.fill());
}

}  // namespace
}  // namespace orve::statement

namespace orve::statement {
namespace {

// A td01 of 330,000 postings shows the build's progress; a cancel leaves the table built before
// as it was, and the build done again takes the new postings. td01 has only the fields the
// postings fill.
TEST_F(Templates, ALongBuildShowsItsProgressAndACancelKeepsTheTable) {
  const QString td = l.databaseFolder + QStringLiteral("/td01.dbf");
  // Replaces td01 with a small table of identical rows that have the same code on both sides.
  // However many rows are laid, they make one combination, so the size affects how long the build
  // runs and not what it yields.
  const auto lay = [&](int rows, const char* code) {
    QFile::remove(td);
    auto t = DbfTable::create(td, {DbfField::C("nd", 10), DbfField::C("prd", 1), DbfField::C("nk", 10), DbfField::C("prk", 1),
                                   DbfField::C("rasdd", 20), DbfField::C("rasdd1", 20)});
    DbfRecord r = t->blank();
    for (const auto& [f, v] : std::initializer_list<std::pair<const char*, const char*>>{
             {"nd", "120211510"}, {"prd", "1"}, {"nk", "121002000"}, {"prk", "1"}, {"rasdd", code}, {"rasdd1", code}})
      r.set(QString::fromLatin1(f), QString::fromLatin1(v));
    t->append(std::vector<DbfRecord>(static_cast<size_t>(rows), r));
  };
  // Lists the debit codes in table order, so comparing two lists also notices a changed order.
  const auto codes = [&](const QString& path) {
    QStringList out;
    auto t = DbfTable::open(path, OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      out << r.text(t->fieldIndex(QStringLiteral("bk"))).trimmed();
      return true;
    });
    return out;
  };
  lay(1, "18210102010011000110");
  const QString path = buildShort(in);
  ASSERT_FALSE(path.isEmpty());
  const QStringList before = codes(path);
  ASSERT_TRUE(before.contains(QStringLiteral("1 18210102010011000110")));
  // One posting is too little work for a progress window: either nothing was shown or the last
  // thing shown was not its start.
  EXPECT_TRUE(talk.shown().empty() || talk.shown().back().kind != ui::Shown::ProgressStart);

  // The new code ends in 210 where the built table has 110. This tells a kept table from a rebuilt
  // one after the cancel.
  lay(330000, "18210102010011000210");
  // Drops what was shown so far, so that front() below is the first thing this build shows.
  talk.clear();
  talk.cancelProgressAtStep(2);
  // A cancelled build returns the usual path, just as a held one does, and the table there is
  // still the one made from the single posting.
  EXPECT_EQ(buildShort(in), path);
  EXPECT_EQ(codes(path), before);
  ASSERT_FALSE(talk.shown().empty());
  EXPECT_EQ(talk.shown().front().kind, ui::Shown::ProgressStart);
  EXPECT_TRUE(talk.shown().front().cancellable);

  talk.clear();
  // No cancel is set for this run, so it goes to its end: the 210 code replaces the 110 one, and
  // the progress shown must be closed.
  EXPECT_EQ(buildShort(in), path);
  EXPECT_TRUE(codes(path).contains(QStringLiteral("1 18210102010011000210")));
  EXPECT_FALSE(codes(path).contains(QStringLiteral("1 18210102010011000110")));
  EXPECT_EQ(talk.shown().back().kind, ui::Shown::ProgressEnd);
}

}  // namespace
}  // namespace orve::statement
