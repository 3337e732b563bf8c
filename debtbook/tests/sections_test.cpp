// The seven sections of the debt book and what choosing one sets.
#include <gtest/gtest.h>

#include "debtbook/formvars.h"
#include "debtbook/sections.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

TEST(Sections, EachOptionSetsItsCodesTitlesFormAndExcelList) {
  // Option numbers are not section codes: options 1 and 2 are both section "1" and differ in
  // purasd, options 3, 4 and 5 give "2", "3" and "4", while 6 and 7 give their own number. Where
  // there is no subsection, purasd must hold one blank, which does not compare equal to an empty
  // string.
  struct Case {
    int option;
    const char *rasdsv, *purasd, *zagv2, *zagStart, *rbasa, *excelStart;  // excelStart null: the list is kept
  };
  const Case cases[] = {
      {1, "1", "1", "Кредиты, полученные от коммерческих банков. ", "По кредитным соглашениям", "dolg11.frx", "FIL RASD PODRASD KRN EDIZM"},
      {2, "1", "2", "Займы, полученные от коммерческих банков. ", "По иным долговым обззательствам", "dolg12.frx",
       "FIL RASD PODRASD KRN EDIZM DAT ORGP FOO PRI SROKD VIDBUD PROCST"},
      {3, "2", " ", "Объем обязательств по государственным гарантиям. ", "По договорам/соглашениям", "dolg2.frx",
       "FIL RASD PODRASD KRN EDIZM DAT FOO DV FORMO"},
      {4, "3", " ", "Ценные бумаги Doroveской области. ", "По государственным займам", "zaim.frx",
       "FIL RASD PODRASD KRN EDIZM DAT ORGP FOO PRI SROKD PR FORMO"},
      {5, "4", " ", "Договоры и соглашения о получении бюджетных ссуд и кредитов от бюджетов других уровней. ",
       "По договорам и соглашениям", "dolg4.frx", "FIL RASD PODRASD EDIZM DAT FOO"},
      {6, "6", " ", "Сводная информация по долговым обязательствам муниципальных образований. ",
       "Сводная информация по долговым обязательствам муниципальных образований", "dolg6.frx", nullptr},
      {7, "7", " ", "МУНИЦИПАЛЬНАЯ ДОЛГОВАЯ КНИГА. ", "МУНИЦИПАЛЬНАЯ ДОЛГОВАЯ КНИГА", "dolg.frx", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // Seeded again for each option, so that a list left by the previous option cannot pass for
    // this one's, and options 6 and 7 have a value they must leave alone.
    iscl_exl = QStringLiteral("KEPT ");
    chooseSection(c.option, false);
    EXPECT_EQ(rasdsv.get(), QString::fromUtf8(c.rasdsv));
    EXPECT_EQ(purasd.get(), QString::fromUtf8(c.purasd));
    EXPECT_EQ(zagv2.get(), QString::fromUtf8(c.zagv2));
    EXPECT_TRUE(shell::zag.get().startsWith(QString::fromUtf8(c.zagStart))) << shell::zag.get().toStdString();
    EXPECT_EQ(shell::rbasa.get(), QString::fromUtf8(c.rbasa));
    if (c.excelStart) {
      EXPECT_TRUE(iscl_exl.get().startsWith(QString::fromUtf8(c.excelStart))) << iscl_exl.get().toStdString();
      // The prefix check above does not see the end of the list, so the closing blank is checked
      // by itself.
      EXPECT_TRUE(iscl_exl.get().endsWith(u' '));
    } else {
      EXPECT_EQ(iscl_exl.get(), QStringLiteral("KEPT "));
    }
    // Only option 2 fills zag0. Option 3 comes right after it in the table, so this also proves
    // that a choice clears the text left by the one before.
    EXPECT_EQ(zag0.get().isEmpty(), c.option != 2);
  }
  // The runs of blanks that break the printed heading stand as they are.
  chooseSection(1, false);
  EXPECT_TRUE(shell::zag.get().contains(QStringLiteral("Федерации,           от имени")));
  chooseSection(2, false);
  EXPECT_TRUE(zag0.get().startsWith(QStringLiteral("(поручительства, векселя, заимстования")));
}

TEST(Sections, SectionOneOneAtTheCentreShowsTheBudgetCode) {
  chooseSection(1, true);
  // Compared whole, closing blank included. KRN and ID_1 are missing from this list, so finding
  // them below shows that the flag alone changes the list of the same option.
  EXPECT_EQ(iscl_exl.get(), QStringLiteral("FIL RASD PODRASD EDIZM DAT PRI SROKD VIDBUD VO BKN DVST GAR ID_2 OKOPF OKOPF2 YULOV YULOV2 PR "));
  chooseSection(1, false);
  // The blanks on both sides make the search match a whole field name and not a part of a longer
  // one.
  EXPECT_TRUE(iscl_exl.get().contains(QStringLiteral(" KRN ")));
  EXPECT_TRUE(iscl_exl.get().contains(QStringLiteral(" ID_1 ")));
}

TEST(Sections, CaptionsOfTheOptions) {
  const QStringList c = sectionCaptions();
  // A wrong count ends the test here, since the indexes below reach 6. Caption 0 belongs to option
  // 1, and so on.
  ASSERT_EQ(c.size(), 7);
  EXPECT_EQ(c[0], QStringLiteral("1.1 Кредиты, полученные от коммерческих банков. "));
  EXPECT_EQ(c[1], QStringLiteral("1.2. Займы, полученные от коммерческих банков. "));
  EXPECT_EQ(c[4], QStringLiteral("4. Договоры и соглашения о получении бюджетных ссуд и кредитов от бюджетов других уровней. "));
  EXPECT_EQ(c[5], QStringLiteral("Сводная информация  по долговым обязательствам"));
  EXPECT_EQ(c[6], QStringLiteral("Долговая книга"));
}

}  // namespace
}  // namespace orve::debtbook::test
