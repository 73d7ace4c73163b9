// The source's mark where there is no album art: the Netflix ribbon "N" for
// Netflix, else a pair of eighth notes.
import { EighthNotes } from "lucide-react";
import type { MediaSite } from "./mediaSource";

// A red ribbon N drawn for this page: two uprights joined by a diagonal, the
// diagonal shaded where it folds behind them.
const NETFLIX_SVG =
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 111 200">` +
  `<defs><linearGradient id="s" x1="0" y1="0" x2="0" y2="1">` +
  `<stop offset="0" stop-color="#b1060f" stop-opacity="0"/><stop offset="0.55" stop-color="#000" stop-opacity="0.42"/>` +
  `<stop offset="1" stop-color="#000" stop-opacity="0.6"/></linearGradient></defs>` +
  `<path fill="#b1060f" d="M0 0h39v200c-13 0-26 .8-39 2.2z"/>` +
  `<path fill="#b1060f" d="M72 0h39v202.4c-13-1.6-26-2.3-39-2.4z"/>` +
  `<path fill="url(#s)" d="M0 0h39v112l-39 90z"/>` +
  `<path fill="url(#s)" d="M111 200h-39V88l39-88z" transform="rotate(180 91.5 100)"/>` +
  `<path fill="#e50914" d="M0 0h39l72 200c-13-1.4-26-2-39-2z"/>` +
  `</svg>`;
export const NETFLIX_LOGO_URL = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(NETFLIX_SVG)}`;

export function SiteLogo({ site, size, className }: { site: MediaSite; size: number; className?: string }) {
  if (site === "netflix") {
    return <img src={NETFLIX_LOGO_URL} alt="Netflix" width={size} height={size} className={className} style={{ objectFit: "contain" }} />;
  }
  return <EighthNotes size={size} className={className} aria-hidden="true" />;
}
