// The album art, which flips in 3D to the next picture when the track
// changes, the way the user skipped.
import { AnimatePresence, motion } from "framer-motion";
import { useRef } from "react";
import type { MediaSite } from "./mediaSource";
import { SiteLogo } from "./SiteLogo";
import { skipDirection } from "./skipDirection";

export interface AlbumArtFlipProps {
  track: { title: string; artist: string; albumArt: string };
  site: MediaSite;
  placeholderSize: number;
  placeholderClass?: string;
  alt?: string;
  blurOnMount?: boolean;
  mountDelay?: number;
}

const FLIP_SPRING = { type: "spring", stiffness: 170, damping: 19, mass: 1 } as const;

export function AlbumArtFlip(p: AlbumArtFlipProps) {
  const key = `${p.track.title}\u0001${p.track.artist}`;
  const dirRef = useRef<{ key: string; d: number }>({ key, d: 1 });
  if (dirRef.current.key !== key) dirRef.current = { key, d: skipDirection() };
  const d = dirRef.current.d;
  const firstKey = useRef(key);
  const first = key === firstKey.current;
  const mountDelay = p.mountDelay ?? 0.1;
  return (
    <div style={{ position: "relative", width: "100%", height: "100%", perspective: 380 }}>
      <AnimatePresence initial={!!p.blurOnMount} custom={d}>
        <motion.div
          key={key}
          custom={d}
          style={{ position: "absolute", inset: 0, backfaceVisibility: "hidden", display: "grid", placeItems: "center" }}
          variants={{
            mount: { opacity: 0.6, filter: "blur(18px)" },
            enter: (dir: number) => ({ opacity: 0, x: `${14 * dir}%`, rotateY: 90 * dir, scale: 0.94, filter: "blur(10px)" }),
            shown: { opacity: 1, x: "0%", rotateY: 0, scale: 1, filter: "blur(0px)" },
            leave: (dir: number) => ({
              x: `${-14 * dir}%`,
              rotateY: -90 * dir,
              scale: 0.94,
              filter: "blur(4px)",
              opacity: 0,
              transition: {
                x: { duration: 0.26, ease: [0.4, 0, 0.8, 0.6] },
                rotateY: { duration: 0.26, ease: [0.4, 0, 0.8, 0.6] },
                scale: { duration: 0.26, ease: "easeIn" },
                filter: { duration: 0.26, ease: "easeIn" },
                opacity: { duration: 0, delay: 0.25 },
              },
            }),
          }}
          initial={first ? "mount" : "enter"}
          animate="shown"
          exit="leave"
          transition={
            first
              ? { opacity: { duration: 0.2, delay: mountDelay }, filter: { duration: 0.6, delay: mountDelay } }
              : {
                  x: { ...FLIP_SPRING, delay: 0.26 },
                  rotateY: { ...FLIP_SPRING, delay: 0.26 },
                  scale: { ...FLIP_SPRING, delay: 0.26 },
                  opacity: { duration: 0, delay: 0.26 },
                  filter: { duration: 0.55, delay: 0.26 },
                }
          }
        >
          {p.track.albumArt ? (
            <img
              src={p.track.albumArt}
              alt={p.alt ?? ""}
              draggable={false}
              style={{ width: "100%", height: "100%", objectFit: "cover" }}
            />
          ) : (
            <SiteLogo site={p.site} size={p.placeholderSize} className={p.placeholderClass} />
          )}
        </motion.div>
      </AnimatePresence>
    </div>
  );
}
