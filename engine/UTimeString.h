// The date and time text of the page headers.
#pragma once

#include <QDateTime>
#include <functional>
#include <string>

// Today's date in the short date format of the user's locale, a blank, and the hour and minute
// as "HH:MM"; Shift_JIS.
std::string MakeDateTimeText();

// Where MakeDateTimeText reads the time; empty means the system clock.
using TDateTimeClock = std::function<QDateTime()>;
// Installs `clock` and returns the one it replaces.
TDateTimeClock SetDateTimeClock(TDateTimeClock clock);
