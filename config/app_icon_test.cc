/*
 * Checks the icon's drawing and conversion, then the assembled configuration that carries it.
 * Pixel tests index the result as top-down RGBA, so they fail if the row flip or the channel order
 * changes.
 */
#include "config/app_icon.h"

#include <gtest/gtest.h>

#include "config/app_context.h"

namespace tarnel {
namespace {

TEST(AppIcon, DrawnIconHasAlphaAndIsTopDown) {
  auto img = load_default_window_icon();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 32u);
  EXPECT_EQ(img->height, 32u);
  ASSERT_EQ(img->rgba.size(), 32u * 32 * 4);
  EXPECT_EQ(img->rgba[3], 0);                        // corner: clear
  // Pixel (6, 16): left of the pill's straight part, which starts at 8.32, but within its round
  // end.
  EXPECT_EQ(img->rgba[(16 * 32 + 6) * 4 + 3], 255);  // body of the pill: opaque
}

TEST(AppIcon, ColourWithoutAlphaTakesAlphaFromMask) {
  // 2x2, bottom-up: row 0 is the bottom row. Mask bit 1 = transparent.
  IconResource icon{.width = 2, .height = 2, .bgra = {}, .mask = {}, .monochrome = false};
  // All four alpha bytes are 0, which forces the mask path. Each pixel has its own values, so a
  // swapped row, column or channel shows.
  icon.bgra = {10, 20, 30, 0, 11, 21, 31, 0,   // bottom row
               12, 22, 32, 0, 13, 23, 33, 0};  // top row
  // Two pixels still take a 4-byte mask row; 0x80 is x = 0 and 0x40 is x = 1.
  icon.mask = {0x40, 0, 0, 0,                  // bottom row: right pixel transparent
               0x80, 0, 0, 0};                 // top row: left pixel transparent
  auto img = icon_to_rgba(icon);
  ASSERT_TRUE(img);
  const std::vector<uint8_t> expected{32, 22, 12, 0,   33, 23, 13, 255,   // top row first
                                      30, 20, 10, 255, 31, 21, 11, 0};
  EXPECT_EQ(img->rgba, expected);
}

TEST(AppIcon, MonochromeOrTruncatedGivesNoIcon) {
  IconResource mono = app_icon_resource(16);
  // Pixels and mask stay intact, so the flag alone must cause the refusal.
  mono.monochrome = true;
  EXPECT_FALSE(icon_to_rgba(mono));
  IconResource cut = app_icon_resource(16);
  // A 16 x 16 icon needs 1024 bytes.
  cut.bgra.resize(10);
  EXPECT_FALSE(icon_to_rgba(cut));
}

TEST(AppContext, MainWindowDefinition) {
  // An empty table will do, as loading the context looks up no asset.
  auto ctx = load_app_context(AssetProvider({}));
  EXPECT_EQ(ctx.product_name, "Solvo Tarnel");
  EXPECT_EQ(ctx.version, "1.0.0");
  ASSERT_EQ(ctx.windows.size(), 1u);
  const auto& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 420);
  EXPECT_EQ(w.height, 220);
  EXPECT_TRUE(w.transparent && w.always_on_top && w.skip_taskbar && w.visible && w.drag_drop_enabled);
  EXPECT_FALSE(w.decorations || w.resizable || w.shadow || w.center);
  EXPECT_FALSE(ctx.security.content_security_policy);
  EXPECT_TRUE(ctx.default_window_icon);
}

}  // namespace
}  // namespace tarnel
