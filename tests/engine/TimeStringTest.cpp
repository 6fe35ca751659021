/*
 * Checks the text made from a date and time, first with a substituted clock for chosen moments,
 * then with the clock that is in use by default.
 */
#include <gtest/gtest.h>

#include <regex>

#include "engine/UTimeString.h"
#include "tests/engine/GermanLocale.h"

namespace {

class TimeStringTest : public ::testing::Test {
 protected:
  // Without this, a clock set by one test would still answer in the next one.
  void TearDown() override { SetDateTimeClock(nullptr); }
};

TEST_F(TimeStringTest, ShortDateOfTheUserLocaleThenHourAndMinute) {
  const struct {
    QDateTime Now;
    const char* Text;
  } cases[] = {
      {QDateTime(QDate(2024, 3, 9), QTime(7, 5, 59)), "09.03.24 07:05"},
      {QDateTime(QDate(2025, 1, 1), QTime(0, 0)), "01.01.25 00:00"},
      {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "31.12.24 23:59"},
  };
  // Seconds are cut off, not rounded: 07:05:59 gives 07:05.
  for (const auto& c : cases) {
    SetDateTimeClock([&] { return c.Now; });
    EXPECT_EQ(MakeDateTimeText(), c.Text);
  }
}

TEST_F(TimeStringTest, ReadsTheSystemClockByDefault) {
  const QDate today = QDate::currentDate();
  const std::string text = MakeDateTimeText();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d\.\d\d\.\d\d \d\d:\d\d)"))) << text;
  // Unless the date changed between the two readings.
  if (QDate::currentDate() == today) {
    EXPECT_EQ(text.substr(0, 8), today.toString("dd.MM.yy").toStdString());
  }
}

}  // namespace
