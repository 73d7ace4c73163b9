import { useSettings } from "../settings";

// The radial overlay's page: a transparent full-window layer that the
// radial menu is drawn on.
export function RadialRoot() {
  useSettings();
  return <div data-window-root="radial" className="h-full w-full bg-transparent" />;
}
