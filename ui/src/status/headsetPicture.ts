// Our own drawing of an over-ear headset, 694 : 434, as an SVG data URI.
const BODY =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 694 434">' +
  '<defs><linearGradient id="b" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#f4f4f6"/><stop offset="1" stop-color="#b9bac0"/></linearGradient>' +
  '<linearGradient id="c" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#5d5f66"/><stop offset="1" stop-color="#26272b"/></linearGradient></defs>' +
  '<path d="M120 300C120 130 222 40 347 40S574 130 574 300" fill="none" stroke="url(#b)" stroke-width="34" stroke-linecap="round"/>' +
  '<path d="M150 290C150 150 240 78 347 78S544 150 544 290" fill="none" stroke="#8c8d93" stroke-width="8" stroke-linecap="round" opacity=".6"/>' +
  '<rect x="62" y="230" width="132" height="190" rx="58" fill="url(#b)"/>' +
  '<rect x="92" y="252" width="86" height="148" rx="40" fill="url(#c)"/>' +
  '<rect x="500" y="230" width="132" height="190" rx="58" fill="url(#b)"/>' +
  '<rect x="516" y="252" width="86" height="148" rx="40" fill="url(#c)"/>' +
  "</svg>";

export const HEADSET_PICTURE = `data:image/svg+xml,${encodeURIComponent(BODY)}`;
export const HEADSET_PICTURE_RATIO = 694 / 434;

// Decoded once after the window's first frame, so the first notice draws at once.
export function decodeHeadsetPicture(): void {
  try {
    const img = new Image();
    img.src = HEADSET_PICTURE;
    img.decode?.().catch(() => {});
  } catch {
    // no image support (tests): nothing to warm up
  }
}
