// Dates as the script prints them.
#pragma once

#include <string>

namespace pagehost {

// An automation DATE (days since 1899-12-30, the fraction the time of day) as
// "YYYY-MM-DD HH:MM:SS", to the nearest second. The value is printed as it is, in no time zone:
// the objects hand out their dates in UTC.
std::string DateText(double date);

}  // namespace pagehost
