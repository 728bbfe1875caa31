// The screen modes of the status window: shown items, texts, moves, buttons, progress bars.
#include <set>
#include <utility>
#include <vector>

#include "screen_fixture.h"

namespace {

using screentest::ScreenTest;
using screentest::Sjis;

// The 17 items whose visibility every mode sets; the background 209 and the close button 207 are
// not among them, so a mode change leaves those two as they were.
const int kSwitchItems[17] = {204, 205, 212, 213, 206, 215, 216, 218,
                              217, 219, 220, 221, 214, 210, 201, 222, 223};

// Each mode is checked in one pass, so a mode also has to undo what the mode before it showed;
// mode 9 must hide every item and leave each text and button label empty.
TEST_F(ScreenTest, EachModeShowsItsItemsTextsAndButtonImages) {
  struct Case {
    int mode;
    std::set<int> shown;
    const char* title;
    const char* sub1;
    const char* b1;
    const char* b2;
    const char* b3;
  } cases[] = {
      {1, {204, 205, 212, 213, 206, 201}, "プリンター情報収集", "プリンター情報を収集中", "収集中止", "はい", "いいえ"},
      {2, {221, 222, 223}, "プリンター情報収集", "", "収集中止", "はい", "いいえ"},
      {3, {204, 205, 220, 206, 201}, "一括印刷リスト受信", "一括印刷リストを受信中", "受信中止", "はい", "いいえ"},
      {4, {221, 201}, "一括印刷リスト受信", "", "閉じる", "はい", "いいえ"},
      {5, {204, 205, 212, 213, 206, 215, 216, 218, 217, 219, 201}, "一括印刷", "帳票ファイル作成", "印刷中止", "詳細", "閉じる"},
      {6, {214, 210, 201}, "一括印刷詳細", "", "閉じる", "はい", "いいえ"},
      {7, {204, 205, 220, 206, 201}, "PDFファイル受信", "PDFファイルを受信中", "受信中止", "はい", "いいえ"},
      {8, {221, 201}, "PDFファイル受信", "", "閉じる", "はい", "いいえ"},
      {9, {}, "", "", "", "", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ctl->ChangeGamenMode(c.mode);
    // An id absent from the case's set must be hidden, so a set like {221, 201} also proves that
    // the other 15 items are off.
    for (int id : kSwitchItems) EXPECT_EQ(Info(id).visible, c.shown.count(id) == 1) << id;
    EXPECT_EQ(Text(202), Sjis(c.title));
    EXPECT_EQ(Text(205), Sjis(c.sub1));
    EXPECT_EQ(ButtonLabel(201), Sjis(c.b1));
    EXPECT_EQ(ButtonLabel(222), Sjis(c.b2));
    EXPECT_EQ(ButtonLabel(223), Sjis(c.b3));
    EXPECT_TRUE(Info(209).visible);  // the background keeps its visibility
  }
  // The loop ended in mode 9 with item 214 emptied, so mode 6 must fill its text again; with no
  // run behind it, both counts read 0, and the full-width spaces are part of the expected text.
  ctl->ChangeGamenMode(6);
  EXPECT_EQ(Text(214), Sjis("一括印刷帳票数  0件　　　　確認事項  0件"));
  ctl->ChangeGamenMode(5);
  EXPECT_EQ(Text(216), Sjis("印刷"));
  // Plain ASCII, so the text is compared without conversion to Shift-JIS.
  EXPECT_EQ(Text(219), "()");
  EXPECT_EQ(Text(221), "");
}

// The window tree lists the children in order: the first five must be 215, 216, 204, 205 and 202,
// with the background 209 last, behind everything.
TEST_F(ScreenTest, LayoutOrdersTheItemsAndStartsTheAnimation) {
  ctl->ChangeGamenMode(3);
  plat::WindowInfo tree;
  plat::GetWindowTree(ctl->m_hWnd, &tree);
  std::vector<int> top;
  for (size_t i = 0; i < 5; ++i) top.push_back(tree.children[i].id);
  EXPECT_EQ(top, (std::vector<int>{215, 216, 204, 205, 202}));
  EXPECT_EQ(tree.children.back().id, 209);
  plat::WindowInfo anim = Info(220);
  EXPECT_TRUE(anim.animationOpen);
  EXPECT_TRUE(anim.animationPlaying);
  EXPECT_EQ(anim.animation.frames, 33);
  EXPECT_EQ(anim.rect.top, Info(228).rect.top);  // moved to the height of marker 228
}

// The top of item 206 is read before any mode change, to show that mode 5 really moves it away
// from where the template put it.
TEST_F(ScreenTest, ModeFiveMovesItemsToTheMarkersAndTheyStayThere) {
  const int y206 = Info(206).rect.top;
  ctl->ChangeGamenMode(5);
  const std::pair<int, int> moves[] = {{204, 224}, {205, 225}, {213, 227}, {206, 228},
                                       {215, 229}, {216, 230}, {217, 231}, {219, 232}};
  for (auto [item, marker] : moves) EXPECT_EQ(Info(item).rect.top, Info(marker).rect.top) << item;
  EXPECT_NE(Info(206).rect.top, y206);
  ctl->ChangeGamenMode(3);
  EXPECT_EQ(Info(206).rect.top, Info(228).rect.top);  // nothing moves back
}

// Modes 3 and 7 show the same five items, so their rectangles must match corner for corner; the
// item id is streamed so a failure names the item.
TEST_F(ScreenTest, ListAndPdfReceiveScreensPlaceTheirItemsAlike) {
  const int kShown[] = {204, 205, 220, 206, 201};
  ctl->ChangeGamenMode(3);
  std::vector<RECT> list;
  for (int id : kShown) list.push_back(Info(id).rect);
  ctl->ChangeGamenMode(7);
  for (size_t i = 0; i < list.size(); ++i) {
    const RECT pdf = Info(kShown[i]).rect;
    EXPECT_EQ(std::make_pair(pdf.left, pdf.top), std::make_pair(list[i].left, list[i].top)) << kShown[i];
    EXPECT_EQ(std::make_pair(pdf.right, pdf.bottom), std::make_pair(list[i].right, list[i].bottom)) << kShown[i];
  }
  // Band, busy animation, then the byte counter below it.
  EXPECT_LT(Info(204).rect.top, Info(220).rect.top);
  EXPECT_GE(Info(206).rect.top, Info(220).rect.bottom);
}

// The dialog units come out at the panel's size, and the push buttons of the progress screens
// sit on its centre line (a pixel or two off, as the template's units round).
TEST_F(ScreenTest, ProgressScreensCentreTheirButtonsOnThePanel) {
  // With a client area 600 wide, the centre line is x = 300, and a tolerance of 3 pixels absorbs
  // the rounding of dialog units.
  RECT panel;
  GetClientRect(ctl->m_hWnd, &panel);
  EXPECT_EQ(panel.right, 600);
  EXPECT_EQ(panel.bottom, 320);
  const auto centre = [this](int id) { return (Info(id).rect.left + Info(id).rect.right) / 2.0; };
  ctl->ChangeGamenMode(1);
  EXPECT_NEAR(centre(201), 300, 3);
  ctl->ChangeGamenMode(5);
  EXPECT_NEAR(centre(201), 300, 3);
  EXPECT_NEAR((centre(222) + centre(223)) / 2, 300, 3);  // 詳細 and 閉じる at the run's end
}

// The track 213 is 403 wide and the fill sits one pixel in at its left and top: 50% gives 200,
// 100% gives 400, and 150% also gives 400, so a value above 100 is held at the track's end.
TEST_F(ScreenTest, ProgressFillFollowsThePercentAndStopsAtTheTrackEnd) {
  ctl->ChangeGamenMode(5);
  const RECT track0 = Info(213).rect;
  const RECT track1 = Info(217).rect;
  ASSERT_EQ(track0.right - track0.left, 403);
  const std::pair<int, int> widths[] = {{0, 0}, {50, 200}, {100, 400}, {150, 400}};
  for (auto [percent, width] : widths) {
    // Bar 0 is fill 212 in track 213 and bar 1 is fill 218 in track 217; both are set each round,
    // so each pair is checked at the same percent.
    ctl->SetProgressBar(0, percent);
    ctl->SetProgressBar(1, percent);
    RECT f0 = Info(212).rect, f1 = Info(218).rect;
    EXPECT_EQ(f0.right - f0.left, width) << percent;
    EXPECT_EQ(f1.right - f1.left, width) << percent;
    EXPECT_EQ(f0.left, track0.left + 1);
    EXPECT_EQ(f0.top, track0.top + 1);
    EXPECT_EQ(f1.top, track1.top + 1);
    EXPECT_EQ(f0.bottom - f0.top, 19);
  }
}

// Set 1 carries the label "収集中止" and set 6 carries "詳細", as in the mode table; button 2 is item
// 222 and button 3 is item 223.
TEST_F(ScreenTest, ButtonsTakeImageSetsAndShowStates) {
  ctl->SetButtonImage(2, 9);  // any other set: set 1
  EXPECT_EQ(ButtonLabel(222), Sjis("収集中止"));
  ctl->SetButtonImage(3, 6);
  EXPECT_EQ(ButtonLabel(223), Sjis("詳細"));
  // The second argument 1 keeps the button shown and the third, 0, disables it: it is visible but
  // cannot be clicked.
  ctl->ShowButton(2, 1, 0);
  EXPECT_TRUE(Info(222).visible);
  EXPECT_FALSE(Info(222).enabled);
  ctl->ShowButton(7, 0, 0);  // no such button: nothing changes
  EXPECT_TRUE(Info(222).visible);
  // The close button 207 draws from an image list whose images are 26 pixels wide.
  EXPECT_TRUE(Info(207).hasImageList);
  EXPECT_EQ(Info(207).imageCx, 26);
}

// A colour of 0 is black; every listed item draws its text transparently over a hollow brush,
// while 234, which is not listed, gets the button-face system brush.
TEST_F(ScreenTest, StaticColoursOfTheColouredItemsAndTheDefaultBrush) {
  struct Case {
    int id;
    COLORREF colour;
  } coloured[] = {{202, RGB(255, 255, 255)}, {205, RGB(46, 75, 75)}, {216, RGB(46, 75, 75)},
                  {221, RGB(46, 75, 75)},    {206, 0},               {219, 0}, {214, 0}};
  for (auto c : coloured) {
    plat::StaticColours sc;
    ASSERT_TRUE(plat::QueryStaticColours(Item(c.id), &sc));
    EXPECT_EQ(sc.text, c.colour) << c.id;
    EXPECT_TRUE(sc.hollow) << c.id;
    EXPECT_EQ(sc.bkMode, TRANSPARENT) << c.id;
  }
  plat::StaticColours sc;
  ASSERT_TRUE(plat::QueryStaticColours(Item(234), &sc));
  EXPECT_FALSE(sc.hollow);
  EXPECT_EQ(sc.brush, GetSysColorBrush(COLOR_BTNFACE));
}

// ClickButton reports false for a hidden item: mode 2 shows only 221, 222 and 223, so button 201
// takes no click and its counter stays at 0.
TEST_F(ScreenTest, ClicksOnlySetTheClickMembers) {
  ctl->ChangeGamenMode(2);
  EXPECT_TRUE(plat::ClickButton(Item(222)));
  EXPECT_EQ(ctl->m_Button2Click, 1);
  EXPECT_FALSE(plat::ClickButton(Item(201)));  // hidden in mode 2
  EXPECT_EQ(ctl->m_Button1Click, 0);
  // The close button 207 is outside the mode's item list, so it takes a click in mode 2 as well.
  EXPECT_TRUE(plat::ClickButton(Item(207)));
  EXPECT_EQ(ctl->m_CloseClick, 1);
  ctl->ClearClickFlags();
  // The sum is 0 only when both counters were cleared.
  EXPECT_EQ(ctl->m_Button2Click + ctl->m_CloseClick, 0);
}

}  // namespace
