/*
 * Checks the backend choice, the start-up text built from it and the two small mappings around it.
 * Each function gets plain values, so the tests need no display, compositor or environment
 * variable.
 */
#include "shell/gtk/session_choice.h"

#include <gtest/gtest.h>

namespace tarnel::shell::gtk {
namespace {

TEST(SessionChoice, FollowsTheSessionTheCompositorAndTheUser) {
  // The facts stand in the order Wayland, X11, forced, layer shell: {true, true, false, nullopt}
  // is a Wayland session with an X server whose compositor gave no answer. It must give XWayland
  // as a plain refusal does, but with another reason.
  struct Case {
    SessionFacts facts;
    SessionBackend backend;
    const char* line;
  } cases[] = {
      {{false, true, false, std::nullopt}, SessionBackend::X11, "[session] x11: an X11 session"},
      // Asking for X11 outside a Wayland session changes nothing.
      {{false, true, true, std::nullopt}, SessionBackend::X11, "[session] x11: an X11 session"},
      {{true, true, false, true}, SessionBackend::WaylandLayerShell,
       "[session] wayland layer-shell: the compositor offers the layer shell"},
      {{true, false, false, true}, SessionBackend::WaylandLayerShell,
       "[session] wayland layer-shell: the compositor offers the layer shell"},
      {{true, true, true, true}, SessionBackend::X11, "[session] x11: asked for by TARNEL_FORCE_X11"},
      {{true, true, false, false}, SessionBackend::XWayland, "[session] xwayland: the compositor offers no layer shell"},
      {{true, true, false, std::nullopt}, SessionBackend::XWayland,
       "[session] xwayland: the compositor did not answer in time"},
      {{true, false, false, false}, SessionBackend::WaylandPlain,
       "[session] wayland: the compositor offers no layer shell and there is no X server"},
  };
  for (const auto& c : cases) {
    auto choice = choose_session(c.facts);
    // The expected line is printed on a mismatch, to tell which row failed.
    EXPECT_EQ(choice.backend, c.backend) << c.line;
    EXPECT_EQ(session_line(choice), c.line);
  }
}

TEST(SessionChoice, GdkOpensTheChosenDisplay) {
  EXPECT_STREQ(gdk_backend_of(SessionBackend::X11), "x11");
  // Under XWayland GTK talks to an X server, so only the reason differs from X11, not the GDK
  // value.
  EXPECT_STREQ(gdk_backend_of(SessionBackend::XWayland), "x11");
  EXPECT_STREQ(gdk_backend_of(SessionBackend::WaylandLayerShell), "wayland");
  EXPECT_STREQ(gdk_backend_of(SessionBackend::WaylandPlain), "wayland");
}

TEST(SessionChoice, ForceX11TakesAnyValueButEmptyOrZero) {
  // getenv gives nullptr for an unset variable.
  EXPECT_FALSE(force_x11_asked(nullptr));
  EXPECT_FALSE(force_x11_asked(""));
  EXPECT_FALSE(force_x11_asked("0"));
  EXPECT_TRUE(force_x11_asked("1"));
  EXPECT_TRUE(force_x11_asked("yes"));
}

}  // namespace
}  // namespace tarnel::shell::gtk
