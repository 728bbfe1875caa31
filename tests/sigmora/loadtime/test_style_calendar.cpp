// What the library's load steps leave in the style and calendar units, and the colour schemes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CalendarMetrics.h"
#include "StyleColors.h"

namespace {

// The colours checked per scheme: the first, second and fifth entries of g_StyleColors, and
// entries 157 and 158, the 158th and 159th.
struct Telling {
  COLORREF first, second, fifth, v158, v159;
};
// The rows every scheme is known by; scheme 8 has no 158th and 159th.
const Telling kTelling[STYLE_SCHEME_COUNT] = {
    {RGB(223, 229, 242), RGB(169, 190, 222), RGB(0, 128, 255), RGB(200, 200, 200), RGB(16, 44, 107)},
    {RGB(223, 229, 242), RGB(169, 190, 222), RGB(83, 137, 204), RGB(200, 200, 200), RGB(20, 50, 110)},
    {RGB(230, 238, 230), RGB(172, 204, 183), RGB(110, 120, 50), RGB(200, 200, 200), RGB(0, 80, 50)},
    {RGB(225, 220, 238), RGB(176, 162, 210), RGB(124, 110, 125), RGB(200, 200, 200), RGB(95, 45, 120)},
    {RGB(223, 229, 242), RGB(169, 190, 222), RGB(83, 137, 204), RGB(170, 170, 170), RGB(23, 48, 110)},
    {RGB(255, 240, 227), RGB(255, 197, 194), RGB(130, 130, 130), RGB(170, 170, 170), RGB(255, 102, 102)},
    {RGB(250, 235, 204), RGB(255, 202, 140), RGB(130, 130, 130), RGB(170, 170, 170), RGB(240, 102, 0)},
    {RGB(227, 242, 197), RGB(205, 227, 174), RGB(80, 120, 5), RGB(170, 170, 170), RGB(20, 122, 20)},
    {RGB(222, 222, 212), RGB(185, 179, 168), RGB(135, 115, 70), 0, 0},
};

// A copy of the whole colour table, so schemes can be compared after later calls change it.
std::vector<COLORREF> Colours() { return std::vector<COLORREF>(g_StyleColors, g_StyleColors + STYLE_COLOR_COUNT); }

// Runs first in its process: nothing has changed the units since the library was loaded.
TEST(LoadTime, StepsLeaveSchemeZeroAndTheCalendarMetrics) {
  // Has to run before any test here calls ApplyColorScheme, since it checks the values exactly as
  // the load steps left them.
  EXPECT_EQ(g_StyleSelector, 2);
  EXPECT_EQ(g_StyleSchemeNo, 0);
  EXPECT_EQ(g_StyleSingleColor1, RGB(240, 183, 69));
  EXPECT_EQ(g_StyleSingleColor2, RGB(247, 227, 179));
  EXPECT_EQ(g_StyleFlag1, 1);
  EXPECT_EQ(g_StyleFlag2, 1);
  EXPECT_EQ(g_StyleColors[0], kTelling[0].first);
  EXPECT_EQ(g_StyleColors[4], kTelling[0].fifth);
  // Entry 158 is the 159th colour, so it is compared with v159.
  EXPECT_EQ(g_StyleColors[158], kTelling[0].v159);

  // Edges of 2 pixels: d = 19 - 6 = 13.
  const int expected[CALENDAR_METRIC_COUNT] = {19, 28, 2, 2, 13, 18, 15, 13, 35, 152, 154, 156, 158};
  EXPECT_EQ(std::vector<int>(g_CalendarMetrics, g_CalendarMetrics + CALENDAR_METRIC_COUNT),
            std::vector<int>(expected, expected + CALENDAR_METRIC_COUNT));
  EXPECT_FALSE(g_CalendarFlag);
}

TEST(LoadTime, SchemesSetTheirRowsAndSchemeEightKeepsTheLastTwo) {
  std::vector<std::vector<COLORREF>> seen;
  for (int s = 0; s < STYLE_SCHEME_COUNT; ++s) {
    ApplyColorScheme(s);
    EXPECT_EQ(g_StyleSchemeNo, s);
    const Telling& t = kTelling[s];
    EXPECT_EQ(g_StyleColors[0], t.first) << s;
    EXPECT_EQ(g_StyleColors[1], t.second) << s;
    EXPECT_EQ(g_StyleColors[4], t.fifth) << s;
    // Scheme 8 sets neither of the last two entries, so they keep what scheme 7, applied in the
    // previous pass, left there.
    const Telling& last = s == 8 ? kTelling[7] : t;  // applied right after scheme 7
    EXPECT_EQ(g_StyleColors[157], last.v158) << s;
    EXPECT_EQ(g_StyleColors[158], last.v159) << s;
    seen.push_back(Colours());
  }
  // 55 variables have one colour in every scheme.
  int same = 0;
  // Only entries 0 to 156 are counted: under scheme 8, entries 157 and 158 depend on the scheme
  // applied before it.
  for (int i = 0; i < 157; ++i) {
    bool all = std::all_of(seen.begin(), seen.end(), [&](const auto& c) { return c[i] == seen[0][i]; });
    same += all;
  }
  EXPECT_EQ(same, 55);
}

TEST(LoadTime, OtherSchemeNumbersAreStoredAndChangeNoColour) {
  // Scheme 3 gives a known table to compare against.
  ApplyColorScheme(3);
  const std::vector<COLORREF> before = Colours();
  for (int s : {9, -1, 1000}) {
    // Numbers with no scheme, here 9, -1 and 1000, are still stored in g_StyleSchemeNo but leave
    // every colour as it was.
    ApplyColorScheme(s);
    EXPECT_EQ(g_StyleSchemeNo, s);
    EXPECT_EQ(Colours(), before) << s;
  }
}

}  // namespace
