#pragma once
// Files being dragged, on a desktop where a drag announces itself (X11's
// XDND selection) rather than by the window it began on. Windows has no such
// announcement: there the radial watcher tells a file drag by the window
// class under the press, and this facility is absent.
namespace tarnel::platform {

class FileDrags {
 public:
  virtual ~FileDrags() = default;
  // Asked at every tick while the left button is held and no drag has been
  // recognised in this press (new_press: the first such tick of a press).
  // True once some program began dragging files during this press. Costs
  // the display nothing until a program takes the drag selection.
  virtual bool files_dragged(bool new_press) = 0;
  // Whether drags are watched at all (the radial style is on); not at
  // first. Unwatched, the display tells us nothing and files_dragged is
  // false.
  virtual void watch(bool on) = 0;
  // Asked at every tick while watched: takes in what the display told since
  // the last, so that nothing waits in the display for us however often a
  // program takes the drag selection.
  virtual void catch_up() = 0;
};

}  // namespace tarnel::platform
