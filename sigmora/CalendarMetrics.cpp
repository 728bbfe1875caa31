// The month calendar metrics and weekday names.
#include "CalendarMetrics.h"

#include "winuser.h"

int g_CalendarMetrics[CALENDAR_METRIC_COUNT];
bool g_CalendarFlag;
const char* const g_CalendarWeekdayNames[7] = {"日", "月", "火", "水", "木", "金", "土"};

// Later entries are built from earlier ones, so the order of steps matters.
void CalendarUnit_Load(void) {
  int* v = g_CalendarMetrics;
  const int c = 19;
  v[0] = c;
  v[1] = 3 * c / 2;
  v[2] = GetSystemMetrics(SM_CXEDGE);
  v[3] = GetSystemMetrics(SM_CYEDGE);
  // With an edge height of 2, d = 19 - 6 = 13, and v[9] = 26 + 7 * 18 = 152.
  const int d = c - 3 * v[3];
  v[4] = d;
  v[5] = d + 5;
  v[6] = d + 2;
  v[7] = d;
  v[8] = c + d + 3;
  v[9] = 2 * d + 7 * (d + 5);
  v[10] = 7 * (d + 2) + c + v[1] + 2;
  v[11] = v[9] + 2 * v[2];
  v[12] = v[10] + 2 * v[3];
  g_CalendarFlag = false;
}
