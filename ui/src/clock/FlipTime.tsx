import { AnimatePresence, motion } from "framer-motion";
import type { CSSProperties } from "react";
import { formatTimerText } from "./format";

const DROP_EASE: [number, number, number, number] = [0.33, 0, 0.25, 1];
const SETTLE_EASE: [number, number, number, number] = [0.3, 0, 0.2, 1];

/** One character that drops in when it changes while the old one falls away. */
export function FlipDigit({ ch }: { ch: string }) {
  return (
    <span style={{ position: "relative", display: "inline-block" }}>
      <AnimatePresence mode="popLayout" initial={false}>
        <motion.span
          key={ch}
          style={{ display: "inline-block" }}
          initial={{ y: "-45%", opacity: 0, filter: "blur(4px)" }}
          animate={{
            y: ["-45%", "10%", "0%"],
            opacity: 1,
            filter: "blur(0px)",
            transition: {
              y: { duration: 0.46, times: [0, 0.64, 1], ease: [DROP_EASE, SETTLE_EASE], delay: 0.03 },
              opacity: { duration: 0.2, delay: 0.03 },
              filter: { duration: 0.22, delay: 0.03 },
            },
          }}
          exit={{ y: "30%", opacity: 0, filter: "blur(4px)", transition: { duration: 0.18, ease: [0.3, 0, 0.6, 1] } }}
        >
          {ch}
        </motion.span>
      </AnimatePresence>
    </span>
  );
}

export function FlipTime({ seconds, className, style }: { seconds: number; className?: string; style?: CSSProperties }) {
  const text = formatTimerText(seconds);
  const chars = [...text];
  return (
    <span
      className={className}
      role="timer"
      aria-label={text}
      style={{ display: "inline-flex", fontVariantNumeric: "tabular-nums", ...style }}
    >
      {chars.map((ch, i) => {
        const place = chars.length - i; // counted from the right: the last digit keeps its identity
        return ch === ":" ? (
          <span key={`c${place}`} aria-hidden style={{ padding: "0 1px", transform: "translateY(-0.06em)", display: "inline-block" }}>
            :
          </span>
        ) : (
          <span key={`d${place}`} aria-hidden>
            <FlipDigit ch={ch} />
          </span>
        );
      })}
    </span>
  );
}
