// The report form of browse "kgp" is built into the program, where the print button finds it.
#include <gtest/gtest.h>

#include "output/printer.h"

namespace orve::books {
namespace {

TEST(BooksPrint, TheLedgerFormIsBuiltIn) {
  output::ReportPrinter p;
  EXPECT_TRUE(p.formExists(QStringLiteral("glknd1")));
  EXPECT_EQ(output::ReportPrinter::load(QStringLiteral("GLKND1.FRX")).name, "glknd1");
}

}  // namespace
}  // namespace orve::books
