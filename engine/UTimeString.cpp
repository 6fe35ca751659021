/*
 * Builds the header's date and time text from a replaceable clock, falling back to the system time
 * when none is installed, and returns it in Shift_JIS.
 */
#include "engine/UTimeString.h"

#include <QLocale>
#include <cstdio>
#include <utility>

#include "platform/Encoding.h"

namespace {
TDateTimeClock& Clock() {
  static TDateTimeClock clock;
  return clock;
}
}  // namespace

TDateTimeClock SetDateTimeClock(TDateTimeClock clock) {
  return std::exchange(Clock(), std::move(clock));
}

std::string MakeDateTimeText() {
  // Read once, so that date and time cannot straddle midnight.
  const QDateTime now = Clock() ? Clock()() : QDateTime::currentDateTime();
  const QString date = QLocale::system().toString(now.date(), QLocale::ShortFormat);
  char time[8];
  std::snprintf(time, sizeof time, "%2.2d:%2.2d", now.time().hour(), now.time().minute());
  return Utf8ToSjis(date.toStdString() + ' ' + time);
}
