import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { loadWindowRoot } from "./shell";
import { releaseCancelledAnimations } from "./shared/animationRelease";
import "./index.css";

releaseCancelledAnimations();

// The root's chunk comes first, then the first render: no empty frame while
// it loads.
void loadWindowRoot().then((root) => {
  createRoot(document.getElementById("root")!).render(<StrictMode>{root}</StrictMode>);
});
