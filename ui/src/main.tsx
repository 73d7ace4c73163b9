import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { loadWindowRoot } from "./shell";
import { animateOnPageFrames, releaseCancelledAnimations } from "./shared/animationRelease";
import "./index.css";

releaseCancelledAnimations();
animateOnPageFrames();

// The root's chunk comes first, then the first render: no empty frame while
// it loads.
void loadWindowRoot().then((root) => {
  createRoot(document.getElementById("root")!).render(<StrictMode>{root}</StrictMode>);
});
