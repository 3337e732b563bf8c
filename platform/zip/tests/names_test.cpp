/*
 * Runs one table of archive entry names through safeParts and checks each for either the exact
 * list of parts or a refusal.
 */
#include "platform/zip/names.h"

#include <gtest/gtest.h>

#include "platform/testsupport/testsupport.h"

using namespace orve::zip;

TEST(ZipNames, SafePartsTable) {
  struct Case {
    const char* name;
    QStringList parts;  // empty: refused
  };
  // A drive prefix followed by a separator is dropped, while ".." refuses the whole name even
  // where a real part precedes it.
  const Case cases[] = {
      {"C:\\data\\a.dbf", {"data", "a.dbf"}},
      {"ispol\\kg00.dbf", {"ispol", "kg00.dbf"}},
      {"a/b/c.txt", {"a", "b", "c.txt"}},
      {"ispol/", {"ispol"}},
      {"./x.txt", {"x.txt"}},
      {"../../x.txt", {}},
      {"..\\x.txt", {}},
      {"a/../../x.txt", {}},
      {"/tmp/x", {}},
      {"\\x", {}},
      {"C:\\..\\x", {}},
      {"C:x", {}},
      {"C:\\\\x", {}},
      {"a:b/c", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    auto got = safeParts(QString::fromUtf8(c.name));
    if (c.parts.isEmpty()) {
      EXPECT_FALSE(got.has_value()) << c.name;
    } else {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(*got, c.parts) << c.name;
    }
  }
}

