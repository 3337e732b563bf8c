// The report forms of browses "kgp" and "kgf2" are built into the program, where the print button finds it.
#include <gtest/gtest.h>

#include "output/printer.h"

namespace orve::books {
namespace {

TEST(BooksPrint, TheLedgerFormsAreBuiltIn) {
  output::ReportPrinter p;
  for (const char* name : {"glknd1", "ved00", "ved", "ved2", "kart2", "kart", "dkniga"}) {
    EXPECT_TRUE(p.formExists(QString::fromLatin1(name))) << name;
    EXPECT_EQ(output::ReportPrinter::load(QString::fromLatin1(name).toUpper() + QStringLiteral(".FRX")).name, name);
  }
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
