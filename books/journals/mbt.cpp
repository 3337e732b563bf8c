/*
 * Reads the `td01` postings and the opening balances into plain structs and answers yes/no
 * questions about accounts and codes by character position. `scanPostings` hands records on one at
 * a time, while `openings` returns them all together. Nothing is kept between calls, and only
 * `pageOption` depends on the open page.
 */
#include "books/journals/mbt.h"

#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "platform/dbf/dbf.h"

namespace orve::books::journals::mbt {

void scanPostings(const std::function<void(const Posting&)>& each) {
  auto t = openData(QStringLiteral("td01.dbf"));
  if (!t) return;
  Fields f{*t};
  const int dv = f("dv"), nd = f("nd"), nk = f("nk"), sumst = f("sumst"), rasdd = f("rasdd"), dkd = f("dkd"),
            kim = f("kim"), rasdd1 = f("rasdd1"), dkd1 = f("dkd1"), kim1 = f("kim1");
  // One object serves all records and is overwritten each time, so `each` must copy whatever it
  // wants to keep. It has no way to stop the scan.
  Posting p;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // Without a `dv` column the posting is still handed on, with a null date.
    p.dv = dv < 0 ? QDate() : r.date(dv);
    p.nd = text(r, nd).trimmed();
    p.nk = text(r, nk).trimmed();
    p.sumst = number(r, sumst);
    p.rasdd = text(r, rasdd).trimmed();
    p.dkd = text(r, dkd).trimmed();
    p.kim = text(r, kim).trimmed();
    p.rasdd1 = text(r, rasdd1).trimmed();
    p.dkd1 = text(r, dkd1).trimmed();
    p.kim1 = text(r, kim1).trimmed();
    each(p);
    return true;
  });
}

std::vector<Opening> openings() {
  std::vector<Opening> out;
  auto t = openData(QStringLiteral("ispol/ved00.dbf"));
  if (!t) return out;
  Fields f{*t};
  const int ndnk = f("ndnk"), ved = f("ved"), bk = f("bk"), dkd = f("dkd"), kim = f("kim"), ost0 = f("ost0");
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out.push_back({text(r, ndnk).trimmed(), text(r, ved).trimmed(), text(r, bk).trimmed(), text(r, dkd).trimmed(),
                     text(r, kim).trimmed(), number(r, ost0)});
    return true;
  });
  return out;  // the table closes here, right after it has been read
}

namespace {
bool oneOf(const QString& part, std::initializer_list<const char*> patterns) {
  for (const char* p : patterns)
    if (part == QLatin1String(p)) return true;
  return false;
}
}  // namespace

// The whole cut must equal a pattern, so an account too short never matches: "140110151" gives
// "40110151", which `income` accepts.
bool is8(const QString& account, std::initializer_list<const char*> patterns) { return oneOf(account.mid(1, 8), patterns); }
bool is5(const QString& account, std::initializer_list<const char*> patterns) { return oneOf(account.mid(1, 5), patterns); }

bool laterYear(const QString& account) {
  // An account of nine characters gives an empty string here, hence false.
  const QString c = account.mid(9, 1).toLower();
  return c == QLatin1String("a") || c == QLatin1String("b") || c == QLatin1String("c");
}

QString kosgu(const QString& account) { return account.mid(6, 3); }
bool code202(const QString& rasdd) { return rasdd.mid(3, 3) == QLatin1String("202"); }
bool code219(const QString& rasdd) { return rasdd.mid(3, 3) == QLatin1String("219"); }
// Narrower than `code202`: a code with "2021" there passes both tests, so a caller leaving
// dotations out has to ask this one too.
bool dotation(const QString& rasdd) { return rasdd.mid(3, 4) == QLatin1String("2021"); }
bool settlements(const QString& a) { return is5(a, {"20551", "20561"}); }
bool income(const QString& a) { return is8(a, {"40110151", "40110161"}); }
bool cash(const QString& a) { return is8(a, {"21002151", "21002161"}); }

bool pageOption(const char* name) {
  JournalsPage* p = currentPage();
  QCheckBox* c = p ? p->check(QString::fromLatin1(name)) : nullptr;
  return c && c->isChecked();
}

}  // namespace orve::books::journals::mbt
