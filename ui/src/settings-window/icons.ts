// Small monochrome line drawings, drawn black on a 24-unit grid; the
// palette's icon filter turns them white in the dark look.
function lineIcon(body: string): string {
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#000" ` +
    `stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round">${body}</svg>`;
  return `data:image/svg+xml;utf8,${encodeURIComponent(svg)}`;
}

export const TAB_ICONS = {
  general: lineIcon(
    '<path d="M4 7h9M17 7h3M4 17h3M11 17h9"/><circle cx="15" cy="7" r="2"/><circle cx="9" cy="17" r="2"/>',
  ),
  appearance: lineIcon(
    '<path d="M12 3a9 9 0 1 0 0 18c1.1 0 1.6-.8 1.6-1.6 0-1.2-1-1.4-1-2.5 0-.9.7-1.6 1.6-1.6H16a5 5 0 0 0 5-5C21 6.4 17 3 12 3z"/>' +
      '<circle cx="7.5" cy="11" r="1"/><circle cx="10" cy="7" r="1"/><circle cx="14.5" cy="7" r="1"/>',
  ),
  install: lineIcon('<path d="M8 7l-5 5 5 5M16 7l5 5-5 5M13.5 5l-3 14"/>'),
} as const;

export const ROW_ICONS = {
  enable: lineIcon('<rect x="3" y="8" width="18" height="8" rx="4"/><circle cx="16" cy="12" r="2"/>'),
  autostart: lineIcon('<circle cx="12" cy="12" r="9"/><path d="M10 8.5v7l6-3.5z"/>'),
  reserve: lineIcon('<rect x="3" y="9" width="18" height="12" rx="2"/><path d="M9 4h6M3 6h18"/>'),
  avoidCaption: lineIcon('<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M3 9h18M14 6.5h1M17 6.5h1"/><path d="M11 13l6 2-2.5 1-1 2.5z"/>'),
  tarnelMenu: lineIcon('<rect x="4" y="4" width="6" height="6" rx="1.5"/><rect x="14" y="4" width="6" height="6" rx="1.5"/><rect x="4" y="14" width="6" height="6" rx="1.5"/><rect x="14" y="14" width="6" height="6" rx="1.5"/>'),
  fileDrop: lineIcon('<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5M12 11v6M9 14l3 3 3-3"/>'),
  menuStyle: lineIcon('<circle cx="12" cy="12" r="8"/><circle cx="12" cy="12" r="2.5"/><path d="M12 4v3M12 17v3M4 12h3M17 12h3"/>'),
  radial: lineIcon('<circle cx="12" cy="12" r="8"/><path d="M12 4a8 8 0 0 1 0 16z" fill="#000"/>'),
  sounds: lineIcon('<path d="M4 10v4h4l5 4V6L8 10z"/><path d="M16.5 9a4 4 0 0 1 0 6M19 6.5a7.5 7.5 0 0 1 0 11"/>'),
  disable: lineIcon('<path d="M12 3v8"/><path d="M6.3 6.8a8 8 0 1 0 11.4 0"/>'),
  menuTheme: lineIcon('<rect x="3" y="5" width="18" height="14" rx="4"/><path d="M3 11c5 2 13 2 18 0"/>'),
} as const;
