// The month calendar unit: its cell and frame metrics, worked out at load from the window edge
// size, and the weekday names.
#pragma once

#define CALENDAR_METRIC_COUNT 13

// In order: cell size c, header height 3c/2, edge width and height, d = c - 3 * edge height,
// d + 5, d + 2, d, c + d + 3, 2d + 7(d + 5), 7(d + 2) + c + header + 2, and the last two
// widened by the edges on both sides.
extern int g_CalendarMetrics[CALENDAR_METRIC_COUNT];
extern bool g_CalendarFlag;
// Sunday first.
extern const char* const g_CalendarWeekdayNames[7];

void CalendarUnit_Load(void);
