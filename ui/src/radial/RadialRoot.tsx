// The radial window's page: follows the radial watcher's events, shows the
// ring around the anchor while files are dragged from the desktop or a folder
// window, and the file panel, crop editor or paste hand-over afterwards, all
// driven by the shared file drop controller.
import { AnimatePresence } from "framer-motion";
import { useEffect, useRef, useState } from "react";
import { emit, invoke, onDragDropEvent, useBackendEvent } from "../bridge";
import { describeSelection, filePanelSize, useFileDrop } from "../files";
import { CropEditor, FilePanel } from "../files/views";
import { useI18n, useSettings } from "../settings";
import { TipLayer } from "../shared";
import { RadialMenu } from "./RadialMenu";
import { ReleaseTimer } from "./releaseTimer";

type Point = { x: number; y: number };

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), Math.max(lo, hi));

function readPoint(payload: unknown): Point | null {
  if (!Array.isArray(payload) || payload.length !== 2) return null;
  const [x, y] = payload as unknown[];
  return typeof x === "number" && typeof y === "number" ? { x, y } : null;
}

export function RadialRoot() {
  const { settings } = useSettings();
  const { t } = useI18n();
  const [anchor, setAnchor] = useState<Point>({ x: -9999, y: -9999 });
  const dragging = useRef(false);
  const dropped = useRef(false);
  // The watcher saw the button let go outside the ring: an OS drop that
  // still reaches this window (it spans the monitor, and a drag source may
  // aim at it where it lets the pointer through) was not meant for the ring.
  const releasedOutside = useRef(false);
  const cropDirty = useRef(false);
  const release = useRef(new ReleaseTimer());
  const tarnel = useFileDrop({
    enabled: true,
    sounds: settings.fileSounds,
    keepOnLeave: () => dragging.current,
    acceptDrop: () => !releasedOutside.current,
    confirmDanger: false,
    crop: true,
  });
  const latest = useRef(tarnel);
  latest.current = tarnel;

  useEffect(() => {
    for (const el of [document.documentElement, document.body, document.getElementById("root")])
      el?.style.setProperty("background", "transparent", "important");
  }, []);

  useBackendEvent<unknown>(
    "radial-start",
    (payload) => {
      const p = readPoint(payload);
      release.current.cancel();
      dragging.current = true;
      dropped.current = false;
      releasedOutside.current = false;
      if (p) setAnchor(p);
    },
    "Gagal mendengarkan radial-start",
  );
  useBackendEvent<unknown>(
    "radial-anchor",
    (payload) => {
      const p = readPoint(payload);
      if (p) setAnchor(p);
    },
    "Gagal mendengarkan radial-anchor",
  );
  useBackendEvent<unknown>(
    "radial-release",
    (inside) => {
      dragging.current = false;
      releasedOutside.current = inside !== true;
      release.current.release(inside === true, () => dropped.current, () => latest.current.clear());
    },
    "Gagal mendengarkan radial-release",
  );
  useEffect(() => () => release.current.cancel(), []);

  useEffect(() => {
    let gone = false;
    let unlisten: (() => void) | null = null;
    onDragDropEvent((e) => {
      if (e.payload.type === "enter") dropped.current = false;
      else if (e.payload.type === "drop") dropped.current = true;
    }).then(
      (fn) => (gone ? fn() : (unlisten = fn)),
      (err) => console.error("Gagal membaca event drag:", err),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  // The native side parks the window only when nothing is open here.
  useEffect(() => {
    invoke("radial_overlay_keep", { on: tarnel.active }).catch(() => {});
  }, [tarnel.active]);

  // A copy or cut is handed to the tarnel window, which offers the paste.
  useEffect(() => {
    const paste = tarnel.paste;
    if (paste?.phase !== "ready") return;
    void emit("radial-paste", { items: paste.items, mode: paste.mode }).catch(() => {});
    tarnel.pasteDismiss();
  }, [tarnel.paste, tarnel]);

  useEffect(() => {
    const down = (e: PointerEvent) => {
      const c = latest.current;
      if (!c.active || c.hovering) return;
      const target = e.target instanceof Element ? e.target : null;
      if (target?.closest("[data-radial-root]")) return;
      if (c.view === "crop") {
        if (!cropDirty.current) c.back();
      } else {
        c.clear();
      }
    };
    document.addEventListener("pointerdown", down, true);
    return () => document.removeEventListener("pointerdown", down, true);
  }, []);

  const theme = settings.fileMenuTheme;
  const first = tarnel.items[0];
  const w = window.innerWidth;
  const h = window.innerHeight;
  let view: React.ReactNode = null;
  if (tarnel.active && tarnel.view === "crop" && first) {
    view = (
      <div
        data-radial-root
        style={{ position: "fixed", left: clamp(anchor.x - 220, 8, w - 440 - 8), top: clamp(anchor.y - 300, 8, h - 600 - 8) }}
      >
        <CropEditor
          path={first.path}
          x={0}
          y={0}
          theme={theme === "dark" ? "dark" : "light"}
          busy={tarnel.status.crop === "running"}
          message={tarnel.message}
          onBack={tarnel.back}
          onDirtyChange={(d) => (cropDirty.current = d)}
          onApply={tarnel.cropRun}
          onClose={tarnel.clear}
        />
      </div>
    );
  } else if (tarnel.active && tarnel.view !== "menu") {
    const size = filePanelSize(tarnel.actions.length);
    view = (
      <div
        data-radial-root
        style={{
          position: "fixed",
          left: clamp(anchor.x - size.w / 2, 8, w - size.w - 8),
          top: clamp(anchor.y - size.h / 2, 8, h - size.h - 8),
          width: size.w,
          height: size.h,
          borderRadius: 28,
          background: "#050506",
          color: "#fff",
          boxShadow: "0 24px 60px rgba(0,0,0,0.45)",
          overflow: "hidden",
        }}
      >
        <FilePanel
          items={tarnel.items}
          actions={tarnel.actions}
          hovering={tarnel.hovering}
          hoverId={tarnel.hoverId}
          armedId={tarnel.armedId}
          status={tarnel.status}
          message={tarnel.message}
          view={tarnel.view}
          propsState={tarnel.propsState}
          onRun={tarnel.run}
          onRename={tarnel.renameRun}
          onBack={tarnel.back}
          onClose={tarnel.clear}
        />
      </div>
    );
  }

  return (
    <div data-window-root="radial" className="fixed inset-0 bg-transparent">
      <TipLayer />
      <AnimatePresence>
        {tarnel.active && tarnel.view === "menu" && (
          <RadialMenu
            key="ring"
            tarnel={tarnel}
            anchor={anchor}
            theme={theme}
            summary={describeSelection(tarnel.items, t)}
          />
        )}
      </AnimatePresence>
      {view}
    </div>
  );
}
