// The report forms of browses "kgp" and "kgf2" are built into the program, where the print button finds it.
#include <gtest/gtest.h>

#include "output/printer.h"

namespace orve::books {
namespace {

TEST(BooksPrint, TheLedgerFormsAreBuiltIn) {
  output::ReportPrinter p;
  for (const char* name : {"glknd1", "ved00", "ved", "ved2", "kart2"}) {
    EXPECT_TRUE(p.formExists(QString::fromLatin1(name))) << name;
    EXPECT_EQ(output::ReportPrinter::load(QString::fromLatin1(name).toUpper() + QStringLiteral(".FRX")).name, name);
  }
}

}  // namespace
}  // namespace orve::books
