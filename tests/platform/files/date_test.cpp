// platform/files/date.cpp: dates by their fields in local time, the clock, the class record.

#include "platform/files/date.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "platform/object/classes.h"

namespace {

using fw::Date;
using fw::MakeRef;

// The zone of local time until the end of the scope.
class Zone {
 public:
  // Saves TZ only when it is set, so a process without TZ gets it unset again at the end rather
  // than set to an empty value.
  explicit Zone(const char* zone) {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    Use(zone);
  }
  ~Zone() { Use(saved_ ? saved_->c_str() : nullptr); }

 private:
  static void Use(const char* zone) {
    // tzset makes the C library reread TZ; without it the change would not reach local-time
    // conversions.
    zone ? setenv("TZ", zone, 1) : unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> saved_;
};

// Qt's own local-time conversion, used as the reference the Date results must equal.
std::int64_t LocalEpoch(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch();
}

// Sets the six fields one by one, year first, as the schedule reader does.
void SetInOrder(Date& date, int y, int mo, int d, int h, int mi, int s) {
  date.SetYear(y);
  date.SetMonth(mo);
  date.SetDay(d);
  date.SetHour(h);
  date.SetMinute(mi);
  date.SetSecond(s);
}

struct Fields {
  int y, mo, d, h, mi, s;
};

class DateClock : public ::testing::Test {
 protected:
  // A clock of 0 means the real clock, as NewDateHoldsTheClockToTheSecond shows, so no test leaves
  // a fixed time behind.
  void TearDown() override { Date::SetClockForTesting(0); }
};

// Setting fields one at a time passes through dates that may not exist. With now at 31 January
// 2026 and a target of 15 February, SetMonth(2) first names 31 February, which, if normalised on
// the spot, would become 3 March and never get back. The nows include a leap day, the year's last
// second and 02:30 on 25 October 2026, an hour that Berlin's clocks repeat.
TEST_F(DateClock, FieldsSetInOrderNameThatMomentWhateverTheCurrentDate) {
  const Zone zone("Europe/Berlin");
  const Fields nows[] = {{2026, 1, 31, 12, 0, 0}, {2024, 2, 29, 23, 59, 59},
                         {2026, 3, 31, 2, 30, 0}, {2026, 12, 31, 23, 59, 59},
                         {2026, 10, 25, 2, 30, 0}};
  const Fields targets[] = {{2026, 2, 15, 12, 0, 0},  {2026, 4, 30, 0, 0, 0},
                            {2025, 2, 28, 23, 59, 59}, {2024, 2, 29, 1, 2, 3},
                            {2009, 3, 5, 9, 7, 3},    {2026, 11, 30, 10, 20, 30},
                            {2010, 1, 1, 0, 0, 0}};
  for (const Fields& now : nows) {
    Date::SetClockForTesting(LocalEpoch(now.y, now.mo, now.d, now.h, now.mi, now.s));
    for (const Fields& t : targets) {
      auto date = MakeRef<Date>();
      SetInOrder(*date, t.y, t.mo, t.d, t.h, t.mi, t.s);
      SCOPED_TRACE(testing::Message() << "now " << now.y << "-" << now.mo << "-" << now.d
                                      << ", target " << t.y << "-" << t.mo << "-" << t.d);
      // TotalSeconds is compared as a double against Qt's count for the same local time.
      EXPECT_EQ(date->TotalSeconds(), static_cast<double>(LocalEpoch(t.y, t.mo, t.d, t.h, t.mi, t.s)));
      EXPECT_EQ(date->Year(), t.y);
      EXPECT_EQ(date->Month(), t.mo);
      EXPECT_EQ(date->Day(), t.d);
      EXPECT_EQ(date->Hour(), t.h);
      EXPECT_EQ(date->Minute(), t.mi);
      EXPECT_EQ(date->Second(), t.s);
    }
  }
}

TEST_F(DateClock, NewDateHoldsTheClockToTheSecond) {
  const Zone zone("UTC");
  Date::SetClockForTesting(1236244023);  // 2009-03-05 09:07:03 UTC
  auto date = MakeRef<Date>();
  EXPECT_EQ(date->TotalSeconds(), 1236244023.0);
  EXPECT_EQ(date->Year(), 2009);
  EXPECT_EQ(date->Month(), 3);
  EXPECT_EQ(date->Day(), 5);
  EXPECT_EQ(date->Hour(), 9);
  EXPECT_EQ(date->Minute(), 7);
  EXPECT_EQ(date->Second(), 3);

  // Back on the real clock, the new date lies within two seconds of time(nullptr) and has no
  // fraction.
  Date::SetClockForTesting(0);
  const double before = static_cast<double>(std::time(nullptr));
  const double now = MakeRef<Date>()->TotalSeconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 2);
  EXPECT_EQ(now, std::floor(now));
}

// Fields out of range are carried into the next field up when read: 31 April reads as 1 May, and
// month 13 as January of the next year.
TEST(Date, OutOfRangeFieldsReadBackNormalised) {
  const Zone zone("UTC");
  auto date = MakeRef<Date>();
  SetInOrder(*date, 2026, 4, 31, 10, 0, 0);  // 31 April
  EXPECT_EQ(date->Month(), 5);
  EXPECT_EQ(date->Day(), 1);

  SetInOrder(*date, 2026, 13, 1, 0, 0, 0);
  EXPECT_EQ(date->Year(), 2027);
  EXPECT_EQ(date->Month(), 1);

  SetInOrder(*date, 2026, 3, 0, 0, 0, 0);  // day 0: the last of February
  EXPECT_EQ(date->Month(), 2);
  EXPECT_EQ(date->Day(), 28);

  SetInOrder(*date, 2026, 12, 31, 23, 59, 60);
  EXPECT_EQ(date->Year(), 2027);
  EXPECT_EQ(date->Month(), 1);
  EXPECT_EQ(date->Day(), 1);
  EXPECT_EQ(date->Hour(), 0);
  EXPECT_EQ(date->Second(), 0);

  // Hour -1 borrows from the day before, across the turn of the year.
  SetInOrder(*date, 2026, 1, 1, -1, 0, 0);
  EXPECT_EQ(date->Year(), 2025);
  EXPECT_EQ(date->Hour(), 23);
  EXPECT_EQ(date->TotalSeconds(), static_cast<double>(LocalEpoch(2025, 12, 31, 23, 0, 0)));
}

// Every field is set to int32 max, min, 0 and -1. Whatever date that comes to, TotalSeconds stays
// finite, Month stays within 1 to 12 and Day is at least 1.
TEST(Date, ExtremeFieldsNeitherCrashNorOverflow) {
  const Zone zone("Europe/Berlin");
  auto date = MakeRef<Date>();
  const std::int32_t extremes[] = {std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::min(), 0, -1};
  for (std::int32_t v : extremes) {
    SetInOrder(*date, v, v, v, v, v, v);
    EXPECT_TRUE(std::isfinite(date->TotalSeconds())) << v;
    const std::int32_t month = date->Month();
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    // Year is only called, to show it does not crash; no value is expected.
    date->Year();
    EXPECT_GE(date->Day(), 1);
  }
}

TEST(Date, TimeInSpringForwardGapResolvesToARealTime) {
  const Zone zone("Europe/Berlin");
  auto date = MakeRef<Date>();
  SetInOrder(*date, 2026, 3, 29, 2, 30, 0);  // clocks jump from 02:00 to 03:00
  const double total = date->TotalSeconds();
  // The two accepted totals are 3600 seconds apart, matching an Hour of 1 or 3 with the minute
  // kept at 30.
  EXPECT_TRUE(total == 1774744200.0 || total == 1774747800.0) << total;
  EXPECT_TRUE(date->Hour() == 1 || date->Hour() == 3);
  EXPECT_EQ(date->Minute(), 30);

  // Either side of the gap is one second apart on the time line.
  SetInOrder(*date, 2026, 3, 29, 1, 59, 59);
  const double before = date->TotalSeconds();
  SetInOrder(*date, 2026, 3, 29, 3, 0, 0);
  // 01:59:59 before the jump and 03:00:00 after it are consecutive seconds, so the missing hour
  // adds nothing.
  EXPECT_EQ(date->TotalSeconds() - before, 1.0);
}

TEST(Date, TotalSecondsRoundTripsAndRejectsNonNumbers) {
  const Zone zone("Europe/Berlin");
  auto date = MakeRef<Date>();
  date->SetTotalSeconds(1771153200.0);  // 15 February 2026, 12:00 in Berlin
  EXPECT_EQ(date->Year(), 2026);
  EXPECT_EQ(date->Month(), 2);
  EXPECT_EQ(date->Day(), 15);
  EXPECT_EQ(date->Hour(), 12);
  EXPECT_EQ(date->TotalSeconds(), 1771153200.0);

  // Fractions are dropped toward negative infinity: .75 goes down, and -1.5 becomes -2, not -1.
  date->SetTotalSeconds(1771153200.75);  // whole seconds only
  EXPECT_EQ(date->TotalSeconds(), 1771153200.0);
  date->SetTotalSeconds(-1.5);
  EXPECT_EQ(date->TotalSeconds(), -2.0);

  // Values with no date behind them throw instead of being stored.
  EXPECT_THROW(date->SetTotalSeconds(std::nan("")), fw::OutOfBoundsException);
  EXPECT_THROW(date->SetTotalSeconds(INFINITY), fw::OutOfBoundsException);
  EXPECT_THROW(date->SetTotalSeconds(1e300), fw::OutOfBoundsException);
  EXPECT_EQ(date->TotalSeconds(), -2.0);  // a rejected value leaves the date as it was
}

TEST(Date, ClassRecordMakesDatesAndReachesTheFieldsByName) {
  const fw::ClassRecord& record = Date::ClassHandle();
  EXPECT_EQ(&record, fw::FindClass("Date"));
  fw::Ref<fw::Object> object = fw::RuntimeNewObject(record);
  ASSERT_TRUE(dynamic_cast<Date*>(object.Get()));
  for (const char* name : {"Year", "Month", "Day", "Hour", "Minute", "Second"}) {
    const fw::PropertyDeclaration* p = record.FindProperty(name);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(p->type, fw::PropertyType::Int32) << name;
  }
  const fw::PropertyDeclaration* total = record.FindProperty("TotalSeconds");
  ASSERT_TRUE(total);
  EXPECT_EQ(total->type, fw::PropertyType::Double);

  // The lower-case year finds the same property as Year, so property lookup here ignores case.
  record.FindProperty("year")->set(*object, std::int32_t{2010});
  record.FindProperty("Month")->set(*object, std::int32_t{1});
  record.FindProperty("Day")->set(*object, std::int32_t{1});
  EXPECT_EQ(fw::FromValue<std::int32_t>(record.FindProperty("Year")->get(*object)), 2010);
  // TotalSeconds goes through the same table, as a double.
  total->set(*object, 0.0);
  EXPECT_EQ(fw::FromValue<double>(total->get(*object)), 0.0);
}

}  // namespace
