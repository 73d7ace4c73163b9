// One-colour pictures of the actions, drawn in black so that the radial menu
// can recolour them; the file panel only asks whether an action has one.
// Groups of actions that do the same kind of thing share a picture.

function picture(viewBox: number, body: string): string {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${viewBox} ${viewBox}" fill="#000">${body}</svg>`;
  return `data:image/svg+xml;utf8,${encodeURIComponent(svg)}`;
}

const box = (body: string) => picture(24, body);

const ARCHIVE = box('<path d="M4 3h16v4H4zM5 8h14v13H5zm5 3v2h4v-2z"/>');
const ARCHIVE_RAR = box('<path d="M4 3h16v4H4zM5 8h14v13H5zm3 3v2h8v-2zm0 4v2h8v-2z"/>');
const ARCHIVE_7Z = box('<path d="M4 3h16v4H4zM5 8h14v13H5zm4 3v2h4l-3 6h2l3-6v-2z"/>');
const TERMINAL = box('<path d="M2 4h20v16H2zm3 4 4 4-4 4 1.4 1.4L11.8 12 6.4 6.6zm7 8v2h7v-2z"/>');
const TO_PNG = box('<path d="M3 4h18v16H3zm2 13h14l-4.5-6-3.5 4.5-2.5-3z"/><circle cx="8" cy="8.5" r="1.8"/>');
const TO_JPG = box('<path d="M3 4h18v16H3zm2 2v11l5-6 3 4 2-2 4 4V6z"/>');
const TO_WEBP = box('<path d="M3 4h18v16H3zm3 4 2 8h2l2-5 2 5h2l2-8h-2l-1.2 5L13 9h-2l-1.8 4L8 8z"/>');
const TO_ICO = box('<path d="M4 4h16v16H4zm3 3v10h10V7zm3 3h4v4h-4z"/>');
const TO_SVG = box('<path d="M12 2 3 20h18zm0 5 5.5 11h-11z"/><circle cx="12" cy="2.5" r="1.5"/>');
const TO_PDF = box('<path d="M5 2h10l5 5v15H5zm9 1v5h5zM8 12v6h2v-2h1a2 2 0 0 0 0-4z"/>');
const SHRINK = box('<path d="M3 3h7v2H6.4l4.3 4.3-1.4 1.4L5 6.4V10H3zm18 18h-7v-2h3.6l-4.3-4.3 1.4-1.4 4.3 4.3V14h2z"/>');
const REMOVE_BG = box('<path d="M15 3 21 9l-9 9H6l-3-3zM3 20h18v2H3z"/>');
const PDF_TO_DOCX = box('<path d="M5 2h10l5 5v15H5zm9 1v5h5zM7 11l1.5 7h1.7l1.3-4.5 1.3 4.5h1.7l1.5-7h-1.8l-.8 4-1.2-4h-1.4l-1.2 4-.8-4z"/>');
const EXTRACT = box('<path d="M11 2h2v10l3.5-3.5 1.4 1.4L12 15.8 6.1 9.9l1.4-1.4L11 12zM3 17h18v5H3z"/>');
const TO_MP4 = box('<path d="M2 4h20v16H2zm2 2v2h2V6zm0 10v2h2v-2zm14-10v2h2V6zm0 10v2h2v-2zM10 8v8l6-4z"/>');
const TO_AUDIO = box('<path d="M9 3h12v13.5a3.5 3.5 0 1 1-2-3.2V7h-8v11.5a3.5 3.5 0 1 1-2-3.2V3z"/>');
const TO_WAV = box('<path d="M2 11h2v2H2zm4-4h2v10H6zm4-4h2v18h-2zm4 5h2v8h-2zm4 2h2v4h-2z"/>');
const COPY = box('<path d="M8 2h12v14H8zM4 6h2v14h10v2H4z"/>');
const CUT = box('<path d="M6 2a4 4 0 0 1 3.5 6L12 10.5 19 3h3L13.5 12 22 21h-3l-7-7.5-2.5 2.5A4 4 0 1 1 8 14.5l2.5-2.5L8 9.5A4 4 0 1 1 6 2zm0 2a2 2 0 1 0 0 4 2 2 0 0 0 0-4zm0 12a2 2 0 1 0 0 4 2 2 0 0 0 0-4z"/>');
const RENAME = box('<path d="M16 2 22 8 9 21H3v-6zM2 22h20v0z"/>');
const PROPS = box('<path d="M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm-1 8v8h2v-8zm0-4v2h2V6z"/>');
const TRASH = box('<path d="M9 2h6v2h6v2H3V4h6zM5 8h14l-1 14H6zm4 3v8h2v-8zm4 0v8h2v-8z"/>');

export const ACTION_ICONS: Readonly<Record<string, string>> = {
  zip: ARCHIVE,
  rar: ARCHIVE_RAR,
  "7z": ARCHIVE_7Z,
  terminal: TERMINAL,
  img_png: TO_PNG,
  pdf_png: TO_PNG,
  img_jpg: TO_JPG,
  pdf_jpg: TO_JPG,
  img_webp: TO_WEBP,
  img_ico: TO_ICO,
  img_svg: TO_SVG,
  img_pdf: TO_PDF,
  doc_pdf: TO_PDF,
  img_shrink: SHRINK,
  pdf_shrink: SHRINK,
  img_rmbg: REMOVE_BG,
  pdf_docx: PDF_TO_DOCX,
  extract_folder: EXTRACT,
  vid_mp4: TO_MP4,
  vid_mp3: TO_AUDIO,
  aud_mp3: TO_AUDIO,
  aud_wav: TO_WAV,
  copy: COPY,
  cut: CUT,
  rename: RENAME,
  props: PROPS,
  trash: TRASH,
};
