// The menu tiles' glyphs, each on a 24-unit square in the current colour.
import { motion } from "framer-motion";

const svg = { width: 26, height: 26, viewBox: "0 0 24 24", fill: "none", "aria-hidden": true } as const;

export function WifiGlyph() {
  return (
    <svg {...svg}>
      <path d="M3.5 9.6a12 12 0 0 1 17 0" stroke="currentColor" strokeWidth={2.8} strokeLinecap="round" />
      <path d="M7.2 13.2a6.8 6.8 0 0 1 9.6 0" stroke="currentColor" strokeWidth={2.8} strokeLinecap="round" />
      <path d="M12 20.5l-2.6-3.1a3.4 3.4 0 0 1 5.2 0z" fill="currentColor" />
    </svg>
  );
}

export function BluetoothGlyph() {
  return (
    <svg {...svg}>
      <path
        d="M7 7.5l10 9-5 4.5v-18l5 4.5-10 9"
        stroke="currentColor"
        strokeWidth={2.1}
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function AirplaneGlyph() {
  return (
    <svg {...svg}>
      <path
        transform="rotate(90 12 12)"
        fill="currentColor"
        d="M12 2.2c.9 0 1.5.9 1.5 2v5.3l7.3 4.3v2l-7.3-2.2v4.6l2.2 1.6v1.7L12 20.6l-3.7.9v-1.7l2.2-1.6v-4.6l-7.3 2.2v-2l7.3-4.3V4.2c0-1.1.6-2 1.5-2z"
      />
    </svg>
  );
}

// A bell that swings once and gets a slash drawn through it when silent.
export function SilentGlyph({ active }: { active: boolean }) {
  return (
    <svg {...svg}>
      <defs>
        <mask id="menu-silent-cut">
          <rect width="24" height="24" fill="white" />
          <motion.path
            d="M4 3.5l16 17"
            stroke="black"
            strokeWidth={5}
            strokeLinecap="round"
            initial={false}
            animate={{ pathLength: active ? 1 : 0 }}
            transition={{ duration: 0.22 }}
          />
        </mask>
      </defs>
      <motion.g
        mask="url(#menu-silent-cut)"
        style={{ originX: "12px", originY: "3px" }}
        initial={false}
        animate={active ? { rotate: [0, -16, 14, -11, 8, -4, 0] } : { rotate: 0 }}
        transition={{ duration: 0.65 }}
      >
        <path d="M12 3a6 6 0 0 0-6 6v4.2L4.3 16.5h15.4L18 13.2V9a6 6 0 0 0-6-6z" fill="currentColor" />
        <path d="M9.8 18.5a2.3 2.3 0 0 0 4.4 0z" fill="currentColor" />
      </motion.g>
      <motion.path
        d="M4 3.5l16 17"
        stroke="currentColor"
        strokeWidth={2.2}
        strokeLinecap="round"
        initial={false}
        animate={{ pathLength: active ? 1 : 0, opacity: active ? 1 : 0 }}
        transition={{ duration: 0.22 }}
      />
    </svg>
  );
}

export function PrayerGlyph() {
  return (
    <svg {...svg}>
      <path d="M14.5 3.5a8.5 8.5 0 1 0 6 14.5A7 7 0 0 1 14.5 3.5z" fill="currentColor" />
      <path d="M18 5l.8 2.2L21 8l-2.2.8L18 11l-.8-2.2L15 8l2.2-.8z" fill="currentColor" />
    </svg>
  );
}

export function CalendarGlyph({ day }: { day: number }) {
  return (
    <svg {...svg}>
      <rect x="3.5" y="4" width="17" height="16.5" rx="4.5" stroke="currentColor" strokeWidth={2} />
      <path d="M3.8 9h16.4" stroke="currentColor" strokeWidth={2} />
      {/* Geometric precision: otherwise WebKit lays SVG text out in a font
          made for its on-screen scale, a new font (and glyph cache) at every
          step of the menu's opening spring, kept long after. */}
      <text x="12" y="18.2" textAnchor="middle" fontSize="8.5" fontWeight={800} fill="currentColor" textRendering="geometricPrecision">
        {day}
      </text>
    </svg>
  );
}

// An open dial whose hand turns once every 3 s while the countdown runs.
export function StopwatchGlyph({ running }: { running: boolean }) {
  return (
    <svg {...svg}>
      <path d="M10 2.5h4M12 2.5v2.5" stroke="currentColor" strokeWidth={2} strokeLinecap="round" />
      <path d="M17.5 8.5a8 8 0 1 1-3-2.2" stroke="currentColor" strokeWidth={2} strokeLinecap="round" />
      <motion.path
        d="M12 13.5V9"
        stroke="currentColor"
        strokeWidth={2.2}
        strokeLinecap="round"
        style={{ originX: "12px", originY: "13.5px" }}
        initial={false}
        animate={running ? { rotate: [0, 360] } : { rotate: 0 }}
        transition={running ? { duration: 3, ease: "linear", repeat: Infinity } : { duration: 0.2 }}
      />
    </svg>
  );
}

export function NotesGlyph() {
  return (
    <svg {...svg}>
      <path d="M14 20.5H7a3 3 0 0 1-3-3v-11a3 3 0 0 1 3-3h9a3 3 0 0 1 3 3V12" stroke="currentColor" strokeWidth={2} />
      <path d="M8 8.5h7M8 12.5h4.5" stroke="currentColor" strokeWidth={2} strokeLinecap="round" />
      <circle cx="18.5" cy="18" r="4" fill="currentColor" />
      <path d="M18.5 16v4M16.5 18h4" stroke="black" strokeWidth={1.6} strokeLinecap="round" />
    </svg>
  );
}
