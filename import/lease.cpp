// Land lease: the accrual rules, the contract register and the contract list (lease.h).
#include "import/lease.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <map>

#include "import/fields.h"
#include "import/for_impv.h"
#include "import/lease_balances.h"
#include "import/lease_postings.h"
#include "import/lease_year.h"
#include "import/registers.h"
#include "import/run.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/core/codepage.h"
#include "platform/dbf/dbf.h"

namespace orve::import::lease {

namespace {

// Enough digits that the sum of the parts rounds to the same kopeck as the exact fraction.
constexpr int kWorkScale = 12;

// Multiplies before dividing, so the only rounding here is at 12 decimals: 36500 for 59 of 365
// days gives exactly 5900. Rounding to kopecks is left to the callers, once, on the whole sum.
Decimal share(const Decimal& annual, int64_t days, int ofDays) {
  return (annual * Decimal::fromInt(days)).divide(Decimal::fromInt(ofDays), kWorkScale);
}

// Zero-based: 1 January gives 0 and 31 December 2019 gives 364. A caller that counts the day
// itself must add 1.
int64_t daysFromNewYear(const QDate& d) { return QDate(d.year(), 1, 1).daysTo(d); }

// A negative index, a blank or an unreadable text all give 0, so a damaged amount or number never
// stops the reading. Numbers held in character columns are parsed, which lets identifiers match
// whatever type their column has.
Decimal numberField(const DbfRecord& r, int f) {
  if (f < 0) return {};
  const Value v = r.get(f);
  return v.isNumber() ? v.number() : Decimal::parse(v.text().trimmed()).value_or(Decimal());
}
int64_t identField(const DbfRecord& r, int f) { return numberField(r, f).toInt64(); }
QDate dateField(const DbfRecord& r, int f) { return f < 0 ? QDate() : r.get(f).date(); }

}  // namespace

int daysOfYear(int year) { return year % 4 == 0 ? 366 : 365; }

// With an empty end and working year 2024 the term runs to 31.12.2025, and a termination in 2030
// then changes nothing, because it must not lie after that substitute end either.
QDate lastDay(const Term& t, int workingYear) {
  const QDate end = t.end.isValid() ? t.end : QDate(workingYear + 1, 12, 31);
  if (!t.termination.isValid() || end < t.termination) return end;
  return t.termination;
}

// A term inside one year works through the -1 in `whole`. With 36500 a year from 01.03.2019 to
// 30.06.2019, the last year gives 181 days and the first 306; minus one whole year of 365 that
// leaves 122 days, or 12200. Clamping `whole` at 0 would charge such a term a year too much.
Decimal wholeTerm(const Decimal& annual, const Term& t, int workingYear) {
  const QDate s = t.start, l = lastDay(t, workingYear);
  if (!s.isValid()) return {};
  const int whole = l.year() - s.year() - 1;
  // 31.12.2100 lies 364 days after its New Year, so adding 2 makes 366 of 366 and the year comes
  // to one full annual payment.
  const int64_t lastDays = daysFromNewYear(l) + (l.year() == 2100 ? 2 : 1);
  const int64_t firstDays = s.daysTo(QDate(s.year(), 12, 31)) + 1;
  const Decimal sum = annual * Decimal::fromInt(whole) + share(annual, lastDays, daysOfYear(l.year())) +
                      share(annual, firstDays, daysOfYear(s.year()));
  return sum.round(2).withScale(2);
}

// With 36500 a year from 01.10.2019 to 31.03.2021 there is one whole year (36500), 90 days of 2021
// (9000) and 92 days of 2019 (9200), together 54700. Ending on 31.03.2020 instead leaves no whole
// year, so only the 91 days of 2020 are charged, at 1/366 each.
Decimal additional(const Decimal& annual, const Term& t, int workingYear) {
  const QDate s = t.start, l = lastDay(t, workingYear);
  if (!s.isValid()) return {};
  const int whole = std::max(0, l.year() - s.year() - 1);
  Decimal sum = annual * Decimal::fromInt(whole) + share(annual, daysFromNewYear(l) + 1, daysOfYear(l.year()));
  if (whole > 0) sum += share(annual, daysOfYear(s.year()) - daysFromNewYear(s), daysOfYear(s.year()));
  return sum.round(2).withScale(2);
}

// ---- The register ----

std::optional<std::vector<Contract>> readRegister(const QString& folder, QString* missing) {
  const QDir dir(folder);
  // All three files are looked for before one is opened, so an incomplete register yields no
  // half-filled contracts. The first one absent, in this order, is the one reported.
  for (const char* name : {"es_3.dbf", "es_8.dbf", "es_9.dbf"}) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!QFileInfo::exists(path)) {
      if (missing) *missing = path;
      return std::nullopt;
    }
  }
  std::map<int64_t, QString> lessees;
  {
    auto t = DbfTable::open(dir.filePath(QStringLiteral("es_3.dbf")), OpenMode::ReadOnly);
    const int id = fieldOf(*t, "ident"), org = fieldOf(*t, "org");
    t->scan([&](const DbfRecord& r) {
      // `emplace` keeps the first lessee of a repeated `ident`; later duplicates are ignored.
      if (!r.deleted()) lessees.emplace(identField(r, id), rtrim(textOf(r, org)));
      return true;
    });
  }
  // The rate valid longest: the last one in ascending order of `d_end` (a stable order, so of
  // equal ends the later record counts).
  struct Rate {
    QDate end;
    Decimal annual;
  };
  // Rates by contract number, each list in record order. The stable sort below relies on that
  // order to let the later of two equal ends win.
  std::map<int64_t, std::vector<Rate>> rates;
  {
    auto t = DbfTable::open(dir.filePath(QStringLiteral("es_9.dbf")), OpenMode::ReadOnly);
    const int kod = fieldOf(*t, "kod"), annual = fieldOf(*t, "gstavka"), end = fieldOf(*t, "d_end");
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted()) rates[identField(r, kod)].push_back({dateField(r, end), numberField(r, annual)});
      return true;
    });
  }
  std::vector<Contract> out;
  auto t = DbfTable::open(dir.filePath(QStringLiteral("es_8.dbf")), OpenMode::ReadOnly);
  const int id = fieldOf(*t, "ident"), lessee = fieldOf(*t, "arend_id"), number = fieldOf(*t, "num_dog"),
            date = fieldOf(*t, "date_dog"), beg = fieldOf(*t, "beg_date"), end = fieldOf(*t, "end_date"),
            rast = fieldOf(*t, "rast_dat");
  // A contract whose lessee is not found keeps an empty name, and one without rates keeps `annual`
  // unset. Both are still returned; it is `inForce` that drops the contracts that pay nothing.
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    Contract c;
    c.ident = int(identField(r, id));
    const auto who = lessees.find(identField(r, lessee));
    if (who != lessees.end()) c.org = who->second;
    c.number = textOf(r, number).trimmed();
    c.date = dateField(r, date);
    c.term = {dateField(r, beg), dateField(r, end), dateField(r, rast)};
    auto own = rates.find(c.ident);
    if (own != rates.end() && !own->second.empty()) {
      std::vector<Rate>& list = own->second;
      // An empty end sorts first, as the platform orders empty dates.
      std::stable_sort(list.begin(), list.end(), [](const Rate& a, const Rate& b) {
        // An empty end becomes 0, below the day number of a real date. Of a rate of 1000 ending
        // 31.12.2018 and one of 1200 with no end, the 1000 is therefore taken.
        return (a.end.isValid() ? a.end.toJulianDay() : 0) < (b.end.isValid() ? b.end.toJulianDay() : 0);
      });
      c.annual = list.back().annual;
    }
    out.push_back(std::move(c));
    return true;
  });
  return out;
}

std::vector<Contract> inForce(const std::vector<Contract>& all) {
  const QDate from(kStartYear, 1, 1);
  std::vector<Contract> out;
  for (const Contract& c : all) {
    if (!c.term.end.isValid() || c.term.end < from) continue;
    if (c.term.termination.isValid() && c.term.termination < from) continue;
    if (!c.term.start.isValid() || c.term.start >= from) continue;
    if (c.paying()) out.push_back(c);
  }
  return out;
}

void writeContractList(const QString& path, const std::vector<Contract>& contracts) {
  // The records below are filled by position, so this order and the indexes 0 to 6 must change
  // together. The opening balances read the table back by these names and match their rows on
  // `org`, `nd0`, `dd0` and `ident`.
  const std::vector<DbfField> fields{DbfField::C(QStringLiteral("org"), 254), DbfField::C(QStringLiteral("nd0"), 50),
                                     DbfField::D(QStringLiteral("dd0")),      DbfField::N(QStringLiteral("gstavka"), 16, 2),
                                     DbfField::D(QStringLiteral("dat1")),     DbfField::D(QStringLiteral("dat2")),
                                     DbfField::N(QStringLiteral("ident"), 10)};
  QDir().mkpath(QFileInfo(path).absolutePath());
  replaceWhole(path, aside(path), fields, [&](DbfTable& out) {
    std::vector<DbfRecord> recs;
    for (const Contract& c : contracts) {
      DbfRecord r = out.blank();
      r.set(0, c.org);
      r.set(1, c.number);
      r.set(2, Value(c.date));
      r.set(3, c.annual.value_or(Decimal()));
      r.set(4, Value(c.term.end));
      r.set(5, Value(c.term.termination));
      r.set(6, c.ident);
      recs.push_back(std::move(r));
    }
    if (!recs.empty()) out.append(recs);
  });
}


// ---- The postings ----

LandCase landCaseOf(const QString& c) {
  // Plain substring tests in order of precedence: a text with "205", "40149" and "40141" is case
  // A, and one with "205", "40141" and "40110" is case B.
  const auto has = [&](const char* s) { return c.contains(QString::fromLatin1(s)); };
  if (has("205") && has("40149")) return LandCase::A;
  if (has("205") && has("40141")) return LandCase::B;
  if (has("40141") && has("40110")) return LandCase::C;
  return LandCase::None;
}

QString fixedIncomeCode(int number) {
  static const char* const codes[] = {"71011105012041000120", "71011105024041000120", "71011105312041000120",
                                      "71011105324041000120", "71011104042042000120"};
  // The range is tested before the index is formed, so the 0 that a text without digits yields
  // gives an empty code.
  return number >= 1 && number <= 5 ? QString::fromLatin1(codes[number - 1]) : QString();
}

namespace {
// The value of the leading digits of a text (blanks before them skipped), 0 without any.
int leadingNumber(const QString& text) {
  // Reading stops once the value reaches six digits, which keeps it inside an int. A full code
  // such as "71011105012041000120" reads as 710111, not a number from 1 to 5, and so
  // `rowIncomeCode` passes it on as text.
  const QString t = text.trimmed();
  int k = 0, n = 0;
  while (k < t.size() && t[k].isDigit() && n < 100000) n = n * 10 + t[k++].digitValue();
  return n;
}
}  // namespace

// Only the leading digits decide, so "3" and "3 text" both take the third fixed code.
QString rowIncomeCode(const QString& rasdd, const QString& descriptionCode) {
  const QString t = rasdd.trimmed();
  if (t.isEmpty()) return descriptionCode;
  const QString fixed = fixedIncomeCode(leadingNumber(t));
  return fixed.isEmpty() ? t : fixed;
}

// The order of the calls is the rule, since each one that applies overwrites the digit. Type "14"
// gives "7" under Matched, where the test for 1 comes last, but "3" under Additional, where the
// test for 4 does.
std::optional<QChar> typeDigit(const QString& type, const QString& note, TypeRules rules) {
  const bool mup = note.contains(QStringLiteral("МУП"));
  const auto holds = [&](char c) { return type.contains(QLatin1Char(c)); };
  std::optional<QChar> digit;
  const auto rule = [&](bool applies, char d) {
    if (applies) digit = QLatin1Char(d);
  };
  switch (rules) {
    case TypeRules::Matched:
      rule(mup || holds('4'), '3');
      rule(holds('3'), '6');
      rule(holds('2'), '4');
      rule(holds('1'), '7');
      break;
    case TypeRules::Additional:
      rule(holds('2'), '4');
      rule(holds('3'), '6');
      rule(holds('1'), '7');
      rule(holds('4') || mup, '3');
      break;
    case TypeRules::ByValue: {
      // The whole leading number is compared here, not single characters: "14" matches none of the
      // three values, and only the note can then give a digit.
      const int value = leadingNumber(type);
      rule(mup, '3');
      rule(value == 3, '6');
      rule(value == 2, '4');
      rule(value == 1, '7');
      break;
    }
  }
  return digit;
}

// A short account is padded with blanks, so the digit always stands ninth.
QString withDigit(const QString& debit, QChar digit) { return debit.left(8).leftJustified(8, QLatin1Char(' ')) + digit; }

// Credit "140110172" with debit "120521563" gives "140110" + "1" + "21", that is "140110121".
QString leaseCredit(const QString& credit, const QString& debit) {
  return credit.left(6).leftJustified(6, QLatin1Char(' ')) + QLatin1Char('1') + debit.mid(4, 2);
}

// "140110**" with "121" becomes "140110121". Both marks must be present, so an account already
// complete is not touched.
QString withKosgu(const QString& account, const QString& kosgu) {
  if (!account.contains(QStringLiteral("401")) || !account.contains(QStringLiteral("**"))) return account;
  return account.left(6) + kosgu;
}

// The table is written even when the register is missing. Otherwise the list of an earlier run
// would stay in `q23` and its contracts would be matched against the new rows.
int makeContractList(const QString& sourcePath) {
  const std::optional<std::vector<Contract>> all = readRegister(fileops::folderOf(paths::real(sourcePath)));
  const std::vector<Contract> listed = all ? inForce(*all) : std::vector<Contract>{};
  writeContractList(stationTable(QStringLiteral("q23.dbf")), listed);
  return int(listed.size());
}

void registerLease() {
  setLeaseSteps(
      [](ForImpv& form, const RunValues&) {
        makeContractList(form.path_txt->text().trimmed());
        return true;
      },
      landLeaseImport);
  // The hooks in place are taken out, two of them replaced and the whole set put back, so hooks
  // installed by other modules survive.
  RunHooks h = setRunHooks({});
  h.balanceAccruals = balanceStep;
  h.leaseAccruals = [](RunContext& c) { leaseOfTheYear(c); };
  setRunHooks(std::move(h));
}

}  // namespace orve::import::lease
