import { AnimatePresence, motion } from "framer-motion";
import { CircleExclamationPoint } from "lucide-react";
import type { SettingsPalette } from "./palettes";

export interface ErrorToastProps {
  error: string | null;
  palette: SettingsPalette;
  /** Keep clear of the sidebar (mirrored for right to left). */
  sidebar?: boolean;
}

/** A failed save's text at the bottom of the window, sliding in and out. */
export function ErrorToast({ error, palette, sidebar = false }: ErrorToastProps) {
  const sides = sidebar ? "ltr:left-[232px] ltr:right-8 rtl:left-8 rtl:right-[232px]" : "left-8 right-8";
  return (
    <AnimatePresence>
      {error !== null && (
        <motion.div
          role="alert"
          data-toast
          initial={{ opacity: 0, y: 12 }}
          animate={{ opacity: 1, y: 0 }}
          exit={{ opacity: 0, y: 12 }}
          transition={{ duration: 0.18 }}
          // The error colours are tints: the page colour beneath keeps the
          // text readable over whatever scrolls behind the toast.
          style={{ backgroundColor: palette.page }}
          className={`fixed bottom-5 rounded-xl shadow-lg ${sides}`}
        >
          <div className={`flex items-center gap-2 rounded-xl px-4 py-2.5 text-[12.5px] ${palette.error}`}>
            <CircleExclamationPoint size={16} className="shrink-0" aria-hidden />
            <span className="min-w-0 break-words">{error}</span>
          </div>
        </motion.div>
      )}
    </AnimatePresence>
  );
}
