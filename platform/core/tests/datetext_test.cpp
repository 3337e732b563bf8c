/*
 * Feeds short texts to dayMonthYear and checks that the accepted spellings all yield one date,
 * while other texts yield an invalid QDate.
 */
#include <gtest/gtest.h>

#include "platform/core/datetext.h"

using namespace orve;

TEST(DayMonthYear, EverySeparatorAndBothYearsGiveTheSameDate) {
  const QDate d(2026, 3, 5);
  for (const char* t : {"05.03.2026", "5/3/2026", "05,03,2026", "05-03-2026", "05.03.26", "05/03/26", "05,03,26", " 05.03.2026 ",
                        "2026-03-05", "05.03.2026 0:00:00", "05.03.2026 г.", "05,03,2026г"})
    EXPECT_EQ(dayMonthYear(QString::fromUtf8(t)), d) << t;
}

TEST(DayMonthYear, OtherTextIsTheEmptyDate) {
  // The right shape is not enough: 31.02.2026 has it, but February has no day 31.
  for (const char* t : {"", "  .  .    ", "31.02.2026", "05.13.2026", "05.03.202", "05.03.20261", "05.03", "2026.03.05", "№ 5.3.2026",
                        "05..03.2026", "05.03.2026.1", "сто рублей", "12345.67"})
    EXPECT_FALSE(dayMonthYear(QString::fromUtf8(t)).isValid()) << t;
}
