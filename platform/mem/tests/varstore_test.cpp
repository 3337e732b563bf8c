/*
 * Exercises the variable store by three routes: direct calls by name, typed Var handles, and the
 * resolver through which expressions read. Tests that need plain state build a local store, so
 * their names don't leak into each other. The last two work on the process-wide store, which
 * belongs to the thread that first calls global(), so there the order of calls matters.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/error.h"
#include "platform/expr/expr.h"
#include "platform/mem/varstore.h"

using namespace orve;

namespace {
// Dereferences the parse result unchecked, so the literal must be a valid decimal.
Decimal D(const char* s) { return *Decimal::parse(std::string_view(s)); }
}  // namespace

TEST(MemVarStore, NamesAreCaseInsensitiveAndChecked) {
  VarStore s;
  s.set(QStringLiteral("GrGod"), "2024");
  EXPECT_TRUE(s.has(QStringLiteral("grgod")));
  EXPECT_EQ(s.get(QStringLiteral("GRGOD")).text(), QStringLiteral("2024"));
  s.set(QStringLiteral("grgod"), 2025);  // a variable takes whatever type it is given
  EXPECT_TRUE(s.get(QStringLiteral("GrGod")).isNumber());
  s.remove(QStringLiteral("GRGOD"));
  EXPECT_FALSE(s.has(QStringLiteral("grgod")));
  EXPECT_THROW(s.get(QStringLiteral("grgod")), Error);
  EXPECT_FALSE(s.find(QStringLiteral("grgod")).has_value());
  for (const char* bad : {"", "1abc", "a b", "a.b", "a\tb"}) EXPECT_THROW(s.set(QString::fromUtf8(bad), 1), Error) << bad;
  s.set(QStringLiteral("fioО1"), "Иванов");  // Cyrillic letters are letters too
  EXPECT_TRUE(s.has(QStringLiteral("FIOо1")));
}

TEST(MemVarStore, PatternsSelectNames) {
  VarStore s;
  for (const char* n : {"vvvkrn", "vvvbud", "vvv", "avvv", "fset1", "fsetx", "grgod"}) s.set(QString::fromUtf8(n), 1);
  // '*' also matches an empty run, so "vvv" itself is listed; "avvv" is not, as a pattern must fit
  // from the first character. The hash has no order, names() sorts.
  EXPECT_EQ(s.names(QStringLiteral("vvv*")), (QStringList{"vvv", "vvvbud", "vvvkrn"}));
  EXPECT_EQ(s.names(QStringLiteral("VVV*, fset?")), (QStringList{"fset1", "fsetx", "vvv", "vvvbud", "vvvkrn"}));
  EXPECT_EQ(s.names(QStringLiteral("*krn")), (QStringList{"vvvkrn"}));
  EXPECT_EQ(s.names().size(), 7);
  EXPECT_TRUE(s.names(QStringLiteral("zz*")).isEmpty());
}

TEST(MemVarStore, TypedHandlesShareOneValue) {
  VarStore s;
  Var<QString> grgod("grgod", QStringLiteral("2024"), s);
  Var<QString> sameYear("GRGOD", QStringLiteral("1999"), s);  // a second declaration keeps the value
  EXPECT_EQ(sameYear.get(), QStringLiteral("2024"));
  sameYear = QStringLiteral("2025");  // a callee assigns: everybody sees it
  EXPECT_EQ(QString(grgod), QStringLiteral("2025"));

  Var<Decimal> rub("rub", D("1000"), s);
  Var<QDate> rdv("rdv", QDate(2024, 3, 1), s);
  Var<bool> tese("tese", false, s);
  Var<int> blokirovka("blokirovka", 0, s);
  blokirovka = 1;
  tese = true;
  EXPECT_EQ(s.get(QStringLiteral("blokirovka")).number(), Decimal::fromInt(1));
  EXPECT_TRUE(s.get(QStringLiteral("tese")).logical());
  EXPECT_EQ(rub.get(), D("1000"));
  EXPECT_EQ(rdv.get(), QDate(2024, 3, 1));
  s.remove(QStringLiteral("rdv"));
  // With the variable gone the handle falls back to QDate(), which is invalid; the initial date is
  // not restored.
  EXPECT_FALSE(rdv.get().isValid());

  // Stored conditions read the same variables through the store's resolver.
  EXPECT_TRUE(expr::condition(QStringLiteral("m.grgod = '2025' AND rub = 1000 AND blokirovka = 1 AND tese"), s.resolver()));
  // The resolver answers for an empty alias or "m"; "td01" gets nothing, and the evaluator throws.
  EXPECT_THROW(expr::evaluate(QStringLiteral("td01.grgod"), s.resolver()), Error);
}

TEST(MemVarStore, GlobalStoreBacksDefaultHandles) {
  Var<QString> v("test_global_var", QStringLiteral("x"));
  EXPECT_EQ(VarStore::global().get(QStringLiteral("test_global_var")).text(), QStringLiteral("x"));
  VarStore::global().remove(QStringLiteral("test_global_var"));
}

// The program's store belongs to the GUI thread; a store of one's own may go anywhere.
TEST(VarStoreDeathTest, GlobalStoreStopsTheProgramOffTheGuiThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Makes this thread the owner. The "threadsafe" style runs the test anew in a child process,
  // where without this call the thread below would be the first user, own the store and survive.
  orve::VarStore::global().set(QStringLiteral("probe"), orve::Value(1));
  EXPECT_DEATH(std::thread([] { orve::VarStore::global().has(QStringLiteral("probe")); }).join(),
               "outside the GUI thread");
  // A default-constructed store has no owner thread, so checkThread() lets it pass here.
  std::thread([] {
    orve::VarStore own;
    own.set(QStringLiteral("x"), orve::Value(2));
    EXPECT_TRUE(own.has(QStringLiteral("x")));
  }).join();
}
