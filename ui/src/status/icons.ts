// Small black glyphs, shown inverted to white (filter: invert(1)).
const svg = (body: string) =>
  `data:image/svg+xml,${encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">${body}</svg>`)}`;

export const WIFI_ICON = svg(
  '<g fill="none" stroke="#000" stroke-width="2.2" stroke-linecap="round">' +
    '<path d="M2.5 9.2a13.5 13.5 0 0 1 19 0"/><path d="M5.8 12.6a8.8 8.8 0 0 1 12.4 0"/>' +
    '<path d="M9.1 15.9a4.2 4.2 0 0 1 5.8 0"/></g><circle cx="12" cy="19.2" r="1.7" fill="#000"/>',
);

// The classic rune, drawn with a 2-px round stroke.
export const BLUETOOTH_ICON = svg(
  '<path d="M7 7l10 10-5 5V2l5 5L7 17" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>',
);
