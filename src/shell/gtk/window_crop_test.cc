#include "shell/gtk/window_crop.h"

#include <gtest/gtest.h>

namespace tarnel::shell::gtk {
namespace {

// A 600 x 300 window at (660, 0) showing a 200 x 40 pill at its top centre.
WindowCrop resting_pill() {
  WindowCrop crop;
  crop.resize(600, 300);
  crop.move(660, 0);
  EXPECT_FALSE(crop.shape(std::vector<CropRect>{{200, 0, 200, 40}}));
  EXPECT_FALSE(crop.settled());
  EXPECT_TRUE(crop.settle());
  crop.asked();
  return crop;
}

TEST(WindowCrop, GrowsToTheWholeWindowAtOnceAndShrinksToTheShapeOnlyWhenSettled) {
  WindowCrop crop = resting_pill();
  EXPECT_EQ(crop.box(), (CropRect{200, 0, 200, 40}));
  EXPECT_EQ(crop.window_rect(), (CropRect{860, 0, 200, 40}));
  // A smaller shape inside the box waits; the box keeps what is drawn.
  EXPECT_FALSE(crop.shape(std::vector<CropRect>{{250, 0, 100, 30}}));
  EXPECT_FALSE(crop.settled());
  EXPECT_EQ(crop.box(), (CropRect{200, 0, 200, 40}));
  // The pill under the pointer, a little larger: a little room around it.
  EXPECT_TRUE(crop.shape(std::vector<CropRect>{{196, 0, 208, 44}}));
  EXPECT_EQ(crop.box(), (CropRect{180, 0, 240, 60}));
  EXPECT_FALSE(crop.settled());
  // A menu opening past the box: the whole window, before it is drawn larger.
  EXPECT_TRUE(crop.shape(std::vector<CropRect>{{100, 0, 400, 42}, {280, 50, 40, 20}}));
  EXPECT_EQ(crop.box(), (CropRect{0, 0, 600, 300}));
  EXPECT_FALSE(crop.settled());
  // Settled: the box around both rectangles, cut to the window.
  EXPECT_FALSE(crop.shape(std::vector<CropRect>{{100, -2, 400, 250}, {280, 250, 40, 90}}));
  EXPECT_TRUE(crop.settle());
  EXPECT_EQ(crop.box(), (CropRect{100, 0, 400, 300}));
  EXPECT_TRUE(crop.settled());
  EXPECT_FALSE(crop.settle());
}

TEST(WindowCrop, WithoutAShapeTheWholeWindowAndWithAnEmptyOneAPixelAtTheTopCentre) {
  WindowCrop crop = resting_pill();
  EXPECT_TRUE(crop.shape(std::nullopt));
  EXPECT_EQ(crop.box(), (CropRect{0, 0, 600, 300}));
  EXPECT_TRUE(crop.settled());
  EXPECT_FALSE(crop.shape(std::vector<CropRect>{}));
  EXPECT_TRUE(crop.settle());
  EXPECT_EQ(crop.box(), (CropRect{300, 0, 1, 1}));
}

TEST(WindowCrop, FollowsTheFullWindowsSize) {
  WindowCrop crop = resting_pill();
  // Taller: the pill's box stays.
  EXPECT_FALSE(crop.resize(600, 400));
  EXPECT_EQ(crop.box(), (CropRect{200, 0, 200, 40}));
  // Shorter than the shape: the box keeps what still fits, at once.
  EXPECT_TRUE(crop.resize(600, 30));
  EXPECT_EQ(crop.box(), (CropRect{200, 0, 200, 30}));
  EXPECT_TRUE(crop.settled());
  // A window shown whole stays whole as it grows.
  EXPECT_TRUE(crop.shape(std::nullopt));
  EXPECT_TRUE(crop.resize(600, 500));
  EXPECT_EQ(crop.box(), (CropRect{0, 0, 600, 500}));
}

// While the display carries out a request, it still tells the rectangle of
// an earlier one: each is read as the full window's place it was asked for,
// never as a drift. A rectangle of its own choosing is read with the offset
// of the box of its size.
TEST(WindowCrop, ReadsTheFullWindowsPlaceBackFromTheBoxTheDisplayShows) {
  WindowCrop crop = resting_pill();
  crop.shape(std::vector<CropRect>{{100, 0, 400, 200}});  // the whole window
  crop.asked();
  crop.move(100, 50);
  crop.asked();
  struct Case {
    CropRect shown;
    std::array<int, 2> origin;
  } cases[] = {
      {{860, 0, 200, 40}, {660, 0}},    // the pill's request, not carried out yet
      {{660, 0, 600, 300}, {660, 0}},   // the whole window's
      {{100, 50, 600, 300}, {100, 50}}, // the move's
      {{100, 50, 200, 40}, {100, 50}},  // the move's place, not resized yet
      {{660, 0, 200, 40}, {660, 0}},    // resized to the pill's box, not moved yet
      {{900, 10, 200, 40}, {700, 10}},  // moved by the window manager, the pill's box
      {{30, 40, 600, 300}, {30, 40}},   // the same, whole
      {{30, 40, 10, 10}, {30, 40}},     // a size never asked for: the current box's offset
  };
  for (const auto& c : cases) EXPECT_EQ(crop.origin_of(c.shown), c.origin) << c.shown.x << "," << c.shown.y;
}

// A view that opens asks for a new box, then for its height and its place
// again and again (the keeper's position, size, position): the pill's box,
// which the display may still show, is not forgotten for those.
TEST(WindowCrop, AViewOpeningAsksOftenWithoutForgettingTheBoxStillShown) {
  WindowCrop crop = resting_pill();
  crop.shape(std::vector<CropRect>{{100, 0, 400, 250}});
  crop.asked();
  for (int i = 0; i < 10; ++i) {
    crop.move(660, 0);
    crop.asked();
    crop.resize(600, 344);
    crop.asked();
  }
  EXPECT_EQ(crop.origin_of({860, 0, 200, 40}), (std::array<int, 2>{660, 0}));
}

TEST(WindowCrop, TheFirstPlaceTheDisplayChoosesIsTheFullWindowsLessTheBox) {
  WindowCrop crop;
  crop.resize(600, 60);
  crop.shape(std::vector<CropRect>{{200, 0, 200, 40}});
  crop.settle();
  crop.placed_by_display({760, 500, 200, 40});
  EXPECT_EQ(crop.window_origin(), (std::array<int, 2>{560, 500}));
}

}  // namespace
}  // namespace tarnel::shell::gtk
