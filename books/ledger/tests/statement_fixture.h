// The statements' test database: td01 with postings given field by field, bsporg1 with a few
// counterparties (one marked "-", a superior, budget codes and ministry codes), tsp2, tsp11 and
// the statement opening balances ispol\ved00.dbf.
#pragma once

#include <QDir>
#include <initializer_list>
#include <utility>

#include "books/ledger/vedost.h"
#include "platform/testsupport/testsupport.h"
#include "refdata/classifiers.h"
#include "statement/posting.h"

namespace orve::books::test {

using namespace orve::test;

// Db's constructor writes these accounts to bsporg1 as counterparties, except kMissing, which gets
// no row there, so a posting on it has no organisation to be named by.
inline const char* const kAlpha = "40101810000000000001";
inline const char* const kBeta = "40101810000000000002";
inline const char* const kGamma = "40101810000000000003";
inline const char* const kMinistry = "40101810000000000004";   // carries the ministry code 802
inline const char* const kMissing = "40101810000000000007";    // not in bsporg1
inline const char* const kMinus = "40101810000000000008";      // marked "-"
inline const char* const kSuperior = "40101810000000000009";
// The three codes differ only in their fourteenth digit (1, 2 or 3) and share the ending 0110, so
// a check on the tail of a code cannot tell them apart.
inline const char* const kCode1 = "18210102010011000110";
inline const char* const kCode2 = "18210102010012000110";
inline const char* const kCode3 = "18210102010013000110";

// An opening balance in short form, which opening() turns into a ledger row. `kop` is a signed
// amount in kopecks: -1500 becomes -15.00.
struct Opening {
  const char* vo;
  QString ndnk;
  const char* ved;
  const char* bk;
  const char* nrs;
  int64_t kop;
  const char* dkd = "";
};

// The constructor makes the tables and closes them again; postings and opening balances are added
// afterwards by the test. Every table lives in `dir` and goes with it, so a Db must outlive
// whatever reads its paths.
class Db {
 public:
  Db() {
    // The folder has to exist before opening() writes ispol/ved00.dbf into it.
    QDir(dir.path()).mkpath(QStringLiteral("ispol"));
    DbfTable::create(dir.file("td01.dbf"), statement::td01Fields());
    auto org = DbfTable::create(dir.file("bsporg1.dbf"), refdata::findClassifier(QStringLiteral("bsporg1"))->fields);
    // The gaps matter: Альфа has a krn found in tsp2 and a superior, Гамма a krn that tsp2 lacks,
    // Бета neither, and the superior has only the full name `org`, with `korg` empty.
    struct O {
      const char *nrs, *korg, *org, *korg1, *krn, *nrs1, *rk;
    } orgs[] = {{kAlpha, "Альфа", "", "", "10101001", kSuperior, ""},
                {kBeta, "Бета", "", "", "", "", ""},
                {kGamma, "Гамма", "", "", "99999999", "", ""},
                {kMinistry, "Министерство финансов", "", "", "", "", "802"},
                {kMinus, "Минус", "", "-", "", "", ""},
                {kSuperior, "", "ГРБС полное", "", "", "", ""}};
    for (const O& o : orgs) {
      DbfRecord r = org->blank();
      r.set("nrs", QString::fromLatin1(o.nrs));
      r.set("nomb", QStringLiteral("001"));
      r.set("korg", QString::fromUtf8(o.korg));
      r.set("org", QString::fromUtf8(o.org));
      r.set("korg1", QString::fromLatin1(o.korg1));
      r.set("krn", QString::fromLatin1(o.krn));
      r.set("nrs1", QString::fromLatin1(o.nrs1));
      // The superior's bank is filled only together with its account: `*o.nrs1` is the first
      // character, which is zero for an empty string.
      r.set("nomb1", QString::fromLatin1(*o.nrs1 ? "001" : ""));
      r.set("rk", QString::fromLatin1(o.rk));
      org->append(r);
    }
    auto tsp2 = DbfTable::create(dir.file("tsp2.dbf"), refdata::findClassifier(QStringLiteral("tsp2"))->fields);
    // The second key is padded with four blanks to the eight characters of a full krn.
    for (const auto& [krn, name] : {std::pair{"10101001", "Поселение"}, {"1010    ", "Район"}}) {
      DbfRecord r = tsp2->blank();
      r.set("krn", QString::fromLatin1(krn));
      r.set("org", QString::fromUtf8(name));
      tsp2->append(r);
    }
    auto tsp11 = DbfTable::create(dir.file("tsp11.dbf"), refdata::findClassifier(QStringLiteral("tsp11"))->fields);
    DbfRecord r = tsp11->blank();
    r.set("ved", QStringLiteral("905"));
    r.set("im", QStringLiteral("Министерство образования"));
    tsp11->append(r);
  }

  std::unique_ptr<DbfTable> openPostings() { return DbfTable::open(dir.file("td01.dbf"), OpenMode::Exclusive); }

  // A posting: "dv" as yyyy-MM-dd, "sumst" as a decimal, other fields as texts; counterparty
  // bank "001" and the budget account 03231643706100006600 unless given.
  void post(std::initializer_list<std::pair<const char*, const char*>> values) {
    // The table is opened exclusively for this one record and closed on return, so a handle from
    // openPostings() must be released before post() is called.
    auto td = openPostings();
    DbfRecord r = td->blank();
    r.set("nomb", QStringLiteral("001"));
    r.set("chet", QStringLiteral("03231643706100006600"));
    r.set("nbank", QStringLiteral("001"));
    // Given values are set after the defaults and so replace them: {"nomb", ""} leaves a posting
    // without a bank. The text of "sumst" must parse, as the result is dereferenced at once.
    for (const auto& [n, v] : values) {
      const QString name = QString::fromLatin1(n), text = QString::fromUtf8(v);
      if (name == QLatin1String("dv")) r.set(name, QDate::fromString(text, QStringLiteral("yyyy-MM-dd")));
      else if (name == QLatin1String("sumst")) r.set(name, *Decimal::parse(text));
      else r.set(name, text);
    }
    td->append(r);
  }

  void opening(std::initializer_list<Opening> rows) {
    std::vector<::orve::ledger::VedRow> v;
    for (const Opening& o : rows) {
      ::orve::ledger::VedRow r;
      r.vo = QString::fromLatin1(o.vo);
      r.ndnk = o.ndnk;
      r.ved = QString::fromLatin1(o.ved);
      r.bk = QString::fromUtf8(o.bk);
      r.dkd = QString::fromLatin1(o.dkd);
      r.nrs = QString::fromLatin1(o.nrs);
      r.nomb = QStringLiteral("001");
      // The scale of 2 puts the decimal point before the kopecks: 4000 gives 40.00.
      r.ost0 = Decimal::fromInt(o.kop, 2);
      v.push_back(r);
    }
    ::orve::ledger::writeVed(dir.file("ispol/ved00.dbf"), v);
  }

  // Declared last, yet built before the constructor body that creates the tables in it.
  TempDir dir;
};

}  // namespace orve::books::test
