#pragma once
// The blur behind the tarnel's glass: while the page draws the shape in glass
// or frosted, the compositing manager is asked to blur what lies behind the
// shape's rectangles (where it offers that; the shell decides).
#include <vector>

#include "shell/shell.h"
#include "tarnel/hit_rects.h"

namespace tarnel {

// The reported rectangles in physical pixels of a window with scale `scale`,
// grown outwards to whole pixels; empty and unreadable ones are left out.
std::vector<shell::PhysicalRect> blur_rects(const std::vector<HitRect>& rects, double scale);

// Gives `main` the blur its state asks for: the hit rectangles while
// BLUR_BEHIND is on, none otherwise. Main thread; failures are ignored (the
// next change of the shape or the look tries again).
void update_blur_behind(shell::App& app);

}  // namespace tarnel
