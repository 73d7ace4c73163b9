import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { loadWindowRoot } from "./shell";
import { animateOnPageFrames, releaseCancelledAnimations } from "./shared/animationRelease";
import { applyPlatformFonts } from "./shared/platformFonts";
import "./index.css";

releaseCancelledAnimations();
animateOnPageFrames();
applyPlatformFonts();

// The root's chunk comes first, then the first render: no empty frame while
// it loads. The render runs at once, in the task that brought the root: a
// render left to React's scheduler waited behind one of the engine's frames.
void loadWindowRoot().then((root) => {
  const page = createRoot(document.getElementById("root")!);
  flushSync(() => page.render(<StrictMode>{root}</StrictMode>));
});
