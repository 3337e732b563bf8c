// The raw-byte pass: filters, grouping and sums on the records' bytes give what the decoded
// reading gives, row for row, in the same order, with the same exact sums.
#include <gtest/gtest.h>

#include <QFile>
#include <map>
#include <random>

#include "platform/dbf/rawscan.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;

namespace {

// Puts `bytes` into a field of a stored record, bypassing the checks of DbfRecord::set.
void patch(DbfTable& t, uint32_t recno, int field, const QByteArray& bytes) {
  // Record numbers start at 1, so record 1 begins right at headerLength(). The field's offset is
  // added to the record's first byte, with nothing extra for the deletion mark.
  const qint64 pos = t.headerLength() + static_cast<qint64>(recno - 1) * t.recordLength() + t.field(field).offset;
  // The bytes go in through a second handle on the same file. What the table still holds has to be
  // written out first, and the table is refreshed once that handle is closed.
  t.flush();
  QFile f(t.path());
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.seek(pos);
  // Pads with blanks to the field's width and cuts anything longer, so the neighbouring field is
  // never touched.
  f.write(bytes.leftJustified(t.field(field).width, ' ', true));
  f.close();
  t.refresh();
}

}  // namespace

TEST(RawScan, GroupsAndSumsAsTheDecodedReading) {
  test::TempDir tmp;
  auto t = DbfTable::create(tmp.file(QStringLiteral("td.dbf")),
                            {DbfField::D(QStringLiteral("dv")), DbfField::C(QStringLiteral("kod"), 5),
                             DbfField::C(QStringLiteral("nam"), 6), DbfField::N(QStringLiteral("sumst"), 20, 2)});
  // A fixed seed gives the same rows on every run, so a failing group can be found again.
  std::mt19937 rng(7);
  const QString names[] = {QStringLiteral("Б"), QStringLiteral("а"), QStringLiteral("ё Я"), QString(), QStringLiteral("z")};
  DbfRecord r = t->blank();
  for (int i = 0; i < 3000; ++i) {
    // Dates run from 2024-01-01 to 2025-02-03, and about one in five is empty. Rows thus fall on
    // both sides of the cut-off and into the sum for undated rows.
    r.set(0, rng() % 5 == 0 ? Value(QDate()) : Value(QDate(2024, 1, 1).addDays(static_cast<int>(rng() % 400))));
    r.set(1, QString::number(rng() % 40));
    r.set(2, names[rng() % 5]);
    // With two decimals this is 9999999999999999.99. Its negative takes 20 characters, the full
    // width of sumst.
    const int64_t big = 999999999999999999LL;  // 18 digits
    const int64_t v = rng() % 7 == 0 ? (rng() % 4 == 0 ? -big : big) : static_cast<int64_t>(rng() % 2000001) - 1000000;
    r.set(3, Decimal::fromInt(v, 2));
    r.setDeleted(rng() % 6 == 0);
    // Thirty rows of 999999999999999999 units add up to about 3e19, past the 9.2e18 of a signed
    // 64-bit number. Code 99 cannot come from rng() % 40, so no other row joins the group. The
    // deletion mark is cleared because the line above may have just set it.
    if (i % 100 == 0) {  // one group whose sums leave 64 bits
      r.set(0, QDate(2024, 1, 2));
      r.set(1, QStringLiteral("99"));
      r.set(2, QStringLiteral("big"));
      r.set(3, Decimal::fromInt(big, 2));
      r.setDeleted(false);
    }
    t->append(r);
  }
  t->flush();

  // Fast path: bytes of kod and nam as the key; three sums by the date against a cut-off. Run
  // over the scan's copies of the records and over the bytes where a byte scan read them.
  const int cut = raw::dateKey(QDate(2024, 6, 15));
  const raw::Slice kod = raw::slice(*t, 1), nam = raw::slice(*t, 2);
  struct Fast {
    raw::GroupedSums sums{3};
    std::vector<std::pair<QString, QString>> names;
  } copied, inPlace;
  // One body serves both scans, and only `decode` differs. Names are decoded just once per group,
  // when add() reports a new key, so names[g] belongs to group g.
  auto visit = [&](Fast& fast, const auto& rec, const auto& decode) {
    if (rec.deleted()) return true;
    std::string& key = fast.sums.key();
    // raw::append adds to the end, so the key has to start empty for each row.
    key.clear();
    raw::append(key, rec, kod);
    raw::append(key, rec, nam);
    bool fresh = false;
    raw::Sum* s = fast.sums.add(&fresh);
    if (fresh) fast.names.emplace_back(decode(rec, 1), decode(rec, 2));
    const int dv = raw::dateKey(rec, 0);
    const raw::Sum v = raw::units(rec, 3);
    // The empty date has key 0 and must be tested first, or it would count as an earlier month.
    // Against 20240615, 20240531 goes to s[0] (202405 < 202406), 20240610 to s[1], and 20240616 to
    // no sum.
    if (dv == 0) s[2] += v;
    else if (dv / 100 < cut / 100) s[0] += v;
    else if (dv <= cut) s[1] += v;
    return true;
  };
  t->scan([&](const DbfRecord& rec) { return visit(copied, rec, [](const DbfRecord& r, int f) { return r.text(f); }); });
  t->scanBytes([&](const RecordBytes& rec) {
    return visit(inPlace, rec, [](const RecordBytes& r, int f) { return raw::text(r, f); });
  });

  // Plain path: decoded values, first-seen order, Decimal sums.
  std::vector<std::pair<QString, QString>> order;
  // The map sorts by its key, so `order` keeps the first-seen sequence that the fast path is
  // compared with.
  std::map<std::pair<QString, QString>, std::array<Decimal, 3>> plain;
  const QDate cutDate(2024, 6, 15);
  t->scan([&](const DbfRecord& rec) {
    if (rec.deleted()) return true;
    const std::pair<QString, QString> k{rec.text(1), rec.text(2)};
    auto [it, fresh] = plain.try_emplace(k);
    if (fresh) order.push_back(k);
    const QDate dv = rec.date(0);
    const Decimal v = rec.number(3);
    if (!dv.isValid()) it->second[2] += v;
    else if (dv.year() * 12 + dv.month() < cutDate.year() * 12 + cutDate.month()) it->second[0] += v;
    else if (dv <= cutDate) it->second[1] += v;
    return true;
  });

  bool beyondInt64 = false;
  for (const Fast* fast : {&copied, &inPlace}) {
    // These two stop the test on a mismatch, since the loops below use one index for both the
    // groups and `order`.
    ASSERT_EQ(fast->names, order);
    ASSERT_EQ(fast->sums.size(), order.size());
    for (size_t g = 0; g < order.size(); ++g) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fast->sums.sum(g, i, 2).toString(), plain.at(order[g])[i].toString(2)) << g << ' ' << i;
        const raw::Sum m = fast->sums.sumsOf(g)[i];
        if (m > INT64_MAX || m < INT64_MIN) beyondInt64 = true;
      }
    }
  }
  EXPECT_TRUE(beyondInt64);  // the fixture's sums leave 64 bits
}

TEST(RawScan, FieldBytesReadAsThePlainReader) {
  test::TempDir tmp;
  auto t = DbfTable::create(tmp.file(QStringLiteral("t.dbf")),
                            {DbfField::D(QStringLiteral("dv")), DbfField::N(QStringLiteral("s"), 20, 2)});
  t->append(t->blank());
  struct Case {
    const char* bytes;
    const char* units;  // empty: an error
  } const numbers[] = {
      {"", "0"},           {"12", "1200"},       {"-12.5", "-1250"},   {"  0.07", "7"},
      {"+3", "300"},       {"1,5", "150"},       {"999999999999999999", "99999999999999999900"},
      {"-", ""},           {"1.2.3", ""},        {"12a", ""},          {".", ""},
  };
  for (const Case& c : numbers) {
    // Numbers are set to the right over all 20 bytes, so patch() has nothing left to pad. The
    // empty case becomes a field of blanks, which reads as 0.
    patch(*t, 1, 1, QByteArray(c.bytes).rightJustified(20, ' '));
    const DbfRecord r = t->read(1);
    if (!*c.units) {
      EXPECT_THROW(raw::units(r, 1), Error) << c.bytes;
      EXPECT_THROW(t->scanBytes([](const RecordBytes& b) { return raw::units(b, 1) == 0; }), Error) << c.bytes;
      continue;
    }
    // Scale 0 shows the bare count of hundredths: "1,5" gives 150. The 18-digit case gives
    // 99999999999999999900, more than 64 bits hold.
    EXPECT_EQ(Decimal::fromRaw(raw::units(r, 1), 0).toString(), QString::fromLatin1(c.units)) << c.bytes;
    EXPECT_EQ(Decimal::fromRaw(raw::units(r, 1), 2).toString(), r.number(1).toString()) << c.bytes;
    t->scanBytes([&](const RecordBytes& b) {
      EXPECT_EQ(raw::units(b, 1), raw::units(r, 1)) << c.bytes;
      return true;
    });
  }
  struct DateCase {
    const char* bytes;
    int key;  // -1: an error
  } const dates[] = {
      {"        ", 0}, {"00000000", 0}, {"20240229", 20240229}, {"20230229", -1},
      {"20241231", 20241231}, {"20241301", -1}, {"2024 101", -1}, {"20240100", -1},
      {"20240128", 20240128}, {"20240131", 20240131}, {"19990431", -1}, {"2024013 ", -1},
  };
  // The refused dates include 29 February of a common year, month 13, day 0, 31 April and a blank
  // among the digits. Only a field wholly of blanks or zeros reads as the empty date, key 0.
  for (const DateCase& c : dates) {
    patch(*t, 1, 0, QByteArray(c.bytes));
    const DbfRecord r = t->read(1);
    if (c.key < 0) {
      EXPECT_THROW(raw::dateKey(r, 0), Error) << c.bytes;
      EXPECT_THROW(t->scanBytes([](const RecordBytes& b) { return raw::dateKey(b, 0) == 0; }), Error) << c.bytes;
    } else {
      EXPECT_EQ(raw::dateKey(r, 0), c.key) << c.bytes;
      t->scanBytes([&](const RecordBytes& b) {
        EXPECT_EQ(raw::dateKey(b, 0), c.key) << c.bytes;
        return true;
      });
    }
  }
}
