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

// The order forms name only fields of the work tables they print.
TEST(BooksPrint, TheOrderFormsAreBuiltInOverTheirWorkTables) {
  output::ReportPrinter p;
  const std::pair<const char*, QStringList> forms[] = {
      {"memeord", {"ved1", "bk1", "ndnk1", "ved2", "bk2", "ndnk2", "ost2"}},
      {"memeordu", {"nrs", "nomb", "nd", "nk", "bk1", "ost0"}}};
  for (const auto& [name, fields] : forms) {
    EXPECT_TRUE(p.formExists(QString::fromLatin1(name)));
    QStringList values;
    for (const auto& c : output::ReportPrinter::load(QString::fromLatin1(name)).columns) values << c.value;
    EXPECT_EQ(values, fields) << name;
  }
}

}  // namespace
}  // namespace orve::books
