// The drop controller: follows the OS file drags over this window, asks the
// native side what was dragged, offers the actions that fit and runs them.
// The tarnel and the radial window each hold one. Everything runs on the
// page's thread; generation counters drop answers that come after the state
// they belong to was replaced.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, onDragDropEvent, type DragDropPayload } from "../bridge";
import { localizeMessage, useI18n } from "../settings";
import { playSound, preloadSounds, setSoundsEnabled, type SoundName } from "../shared";
import {
  ACTION_CLEAR_MS,
  CLIPBOARD_CLEAR_MS,
  CONVERT_ACTIONS,
  DROP_ANIMATION_MS,
  INSTANT_ACTIONS,
  NO_FILE_TOOLS,
  PASTE_DONE_MS,
  buildActions,
  samePaths,
  withCropAction,
  type FileAction,
  type FileItem,
  type FileToolAvailability,
} from "./model";
import { actionAtPoint, inspectPaths, pasteHereFolder } from "./native";

export type PasteMode = "copy" | "cut";
export type PastePhase = "ready" | "picking" | "running" | "done" | "error";

export interface PasteState {
  items: FileItem[];
  mode: PasteMode;
  phase: PastePhase;
  dest?: string;
  message?: string;
}

export interface FileDropOptions {
  enabled?: boolean;
  sounds?: boolean;
  keepOnLeave?: () => boolean;
  // Read at each OS drop: a drop it refuses clears instead of opening the
  // menu (the drag already ended elsewhere in the owner's eyes).
  acceptDrop?: () => boolean;
  confirmDanger?: boolean;
  crop?: boolean;
}

export type ActionStatus = "running" | "done" | "error";
export type FileView = "menu" | "rename" | "props" | "crop";

export interface FileProperties {
  count: number;
  name: string;
  location: string;
  isDir: boolean;
  ext: string;
  size: number;
  files: number;
  folders: number;
  approx: boolean;
  createdMs: number | null;
  modifiedMs: number | null;
  accessedMs: number | null;
  readOnly: boolean;
  hidden: boolean;
  extra: string | null;
}

export interface PropsState {
  loading: boolean;
  data?: FileProperties | null;
  error?: string;
}

export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface FileDropController {
  items: FileItem[];
  actions: FileAction[];
  hovering: boolean;
  hoverId: string | null;
  armedId: string | null;
  status: Record<string, ActionStatus>;
  message: string | null;
  paste: PasteState | null;
  view: FileView;
  propsState: PropsState | null;
  active: boolean;
  run(id: string): void;
  clear(): void;
  back(): void;
  renameRun(newName: string): void;
  cropRun(rect: CropRect): void;
  pasteRun(): void;
  pasteBrowse(): void;
  pasteDismiss(): void;
  adoptPaste(items: FileItem[], mode: PasteMode): void;
  play(name: SoundName): void;
}

interface FileToolResult {
  message: unknown;
  output?: string | null;
}

export function useFileDrop(options: FileDropOptions = {}): FileDropController {
  const { enabled = true, sounds = true, keepOnLeave, acceptDrop, confirmDanger = true, crop = false } = options;
  const { t } = useI18n();

  const [items, setItems] = useState<FileItem[]>([]);
  const [tools, setTools] = useState<FileToolAvailability>(NO_FILE_TOOLS);
  const [hovering, setHovering] = useState(false);
  const [hoverId, setHoverId] = useState<string | null>(null);
  const [armedId, setArmedId] = useState<string | null>(null);
  const [status, setStatus] = useState<Record<string, ActionStatus>>({});
  const [message, setMessage] = useState<string | null>(null);
  const [paste, setPaste] = useState<PasteState | null>(null);
  const [view, setView] = useState<FileView>("menu");
  const [propsState, setPropsState] = useState<PropsState | null>(null);

  const actions = useMemo(() => withCropAction(buildActions(items, tools, t), items, crop, t), [items, tools, crop, t]);

  // Mutable state of the handlers, read through refs so that every callback
  // stays stable across renders. Written and read on the page's thread only.
  const live = useRef({
    items: [] as FileItem[],
    tools: NO_FILE_TOOLS,
    paste: null as PasteState | null,
    t,
    crop,
    sounds,
    confirmDanger,
    keepOnLeave,
    acceptDrop,
  });
  live.current.items = items;
  live.current.tools = tools;
  live.current.paste = paste;
  live.current.t = t;
  live.current.crop = crop;
  live.current.sounds = sounds;
  live.current.confirmDanger = confirmDanger;
  live.current.keepOnLeave = keepOnLeave;
  live.current.acceptDrop = acceptDrop;

  const dragGen = useRef(0);
  const propsGen = useRef(0);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pasteTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pasteBusy = useRef(false);
  const busy = useRef(false);
  const lastPos = useRef<{ x: number; y: number } | undefined>(undefined);
  const frame = useRef<number | null>(null);
  const lastHover = useRef<string | null>(null);

  const play = useCallback((name: SoundName) => {
    if (live.current.sounds) playSound(name);
  }, []);

  const cancelClear = useCallback(() => {
    if (clearTimer.current !== null) clearTimeout(clearTimer.current);
    clearTimer.current = null;
  }, []);
  const cancelPasteTimer = useCallback(() => {
    if (pasteTimer.current !== null) clearTimeout(pasteTimer.current);
    pasteTimer.current = null;
  }, []);
  const dropFrame = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
  }, []);

  const setHover = useCallback(
    (id: string | null) => {
      if (id === lastHover.current) return;
      lastHover.current = id;
      setHoverId(id);
      if (id !== null) play("choose");
    },
    [play],
  );

  const clear = useCallback(() => {
    dragGen.current++;
    propsGen.current++;
    dropFrame();
    cancelClear();
    lastHover.current = null;
    setItems([]);
    setHovering(false);
    setHoverId(null);
    setArmedId(null);
    setMessage(null);
    setStatus({});
    setView("menu");
    setPropsState(null);
  }, [cancelClear, dropFrame]);

  const startClear = useCallback(
    (ms: number) => {
      cancelClear();
      clearTimer.current = setTimeout(() => {
        clearTimer.current = null;
        clear();
      }, ms);
    },
    [cancelClear, clear],
  );

  const openProps = useCallback(
    async (selection: FileItem[]) => {
      const gen = ++propsGen.current;
      cancelClear();
      setArmedId(null);
      setStatus({});
      setMessage(null);
      setView("props");
      setPropsState({ loading: true });
      try {
        const reply = await invoke<FileProperties & { extra: unknown }>("file_properties", {
          paths: selection.map((i) => i.path),
        });
        if (gen !== propsGen.current) return;
        const data = reply ? { ...reply, extra: reply.extra ? localizeMessage(live.current.t, reply.extra) : null } : null;
        setPropsState({ loading: false, data });
      } catch (err) {
        if (gen !== propsGen.current) return;
        const text = localizeMessage(live.current.t, err);
        setPropsState({ loading: false, error: text || live.current.t("fileMsg.propsFailed") });
      }
    },
    [cancelClear],
  );

  const runAction = useCallback(
    async (id: string, selection: FileItem[], dropped = false) => {
      const { t: tr, tools: tl, crop: cr } = live.current;
      const list = withCropAction(buildActions(selection, tl, tr), selection, cr, tr);
      const action = list.find((a) => a.id === id);
      if (!action || selection.length === 0) return;
      if (id === "crop" || id === "rename") {
        cancelClear();
        setArmedId(null);
        setStatus({});
        setMessage(null);
        setView(id);
        invoke("tarnel_focus").catch(() => {});
        return;
      }
      if (id === "props") {
        void openProps(selection);
        return;
      }
      const least = dropped && action.svg ? DROP_ANIMATION_MS : 0;
      const started = performance.now();
      cancelClear();
      setArmedId(null);
      setMessage(null);
      setStatus({ [id]: "running" });
      const command = CONVERT_ACTIONS.has(id) ? "file_convert" : "file_action";
      try {
        const reply = await invoke<FileToolResult>(command, { action: id, paths: selection.map((i) => i.path) });
        const remaining = Math.max(0, least - (performance.now() - started));
        setStatus({ [id]: "done" });
        setMessage(localizeMessage(live.current.t, reply?.message) || null);
        if (id === "copy" || id === "cut") {
          cancelPasteTimer();
          setPaste({ items: selection, mode: id, phase: "ready" });
          startClear(CLIPBOARD_CLEAR_MS + remaining);
          return;
        }
        if (!INSTANT_ACTIONS.has(id)) {
          if (remaining > 0) setTimeout(() => play("checklist"), remaining);
          else play("checklist");
        }
        startClear(ACTION_CLEAR_MS + remaining);
      } catch (err) {
        console.error(`Aksi "${id}" gagal:`, err);
        setStatus({ [id]: "error" });
        setMessage(localizeMessage(live.current.t, err) || live.current.t("fileMsg.actionFailed"));
      }
    },
    [cancelClear, cancelPasteTimer, openProps, play, startClear],
  );

  const run = useCallback((id: string) => void runAction(id, live.current.items), [runAction]);

  const back = useCallback(() => {
    propsGen.current++;
    setView("menu");
    setPropsState(null);
    setMessage(null);
    setStatus({});
  }, []);

  const renameRun = useCallback(
    async (newName: string) => {
      const selection = live.current.items;
      if (selection.length === 0 || busy.current) return;
      busy.current = true;
      cancelClear();
      setMessage(null);
      setStatus({ rename: "running" });
      try {
        const reply = await invoke<{ message: unknown; paths: string[] }>("file_rename", {
          paths: selection.map((i) => i.path),
          newName,
        });
        const renamed = await inspectPaths(reply?.paths ?? []).catch(() => [] as FileItem[]);
        if (renamed.length > 0) setItems(renamed);
        setView("menu");
        setStatus({ rename: "done" });
        setMessage(localizeMessage(live.current.t, reply?.message) || null);
        play("checklist");
        startClear(ACTION_CLEAR_MS);
      } catch (err) {
        setStatus({});
        setMessage(localizeMessage(live.current.t, err) || live.current.t("fileMsg.renameFailed"));
      } finally {
        busy.current = false;
      }
    },
    [cancelClear, play, startClear],
  );

  const cropRun = useCallback(
    async (rect: CropRect) => {
      const first = live.current.items[0];
      if (!first || busy.current) return;
      busy.current = true;
      cancelClear();
      setMessage(null);
      setStatus({ crop: "running" });
      try {
        const reply = await invoke<FileToolResult>("file_crop_apply", {
          path: first.path,
          x: rect.x,
          y: rect.y,
          width: rect.width,
          height: rect.height,
        });
        setView("menu");
        setStatus({ crop: "done" });
        setMessage(localizeMessage(live.current.t, reply?.message) || null);
        play("checklist");
        startClear(ACTION_CLEAR_MS);
      } catch (err) {
        setStatus({});
        setMessage(localizeMessage(live.current.t, err) || live.current.t("fileMsg.cropFailed"));
      } finally {
        busy.current = false;
      }
    },
    [cancelClear, play, startClear],
  );

  const pasteTo = useCallback(
    async (how: "here" | "browse") => {
      const state = live.current.paste;
      if (!state || (state.phase !== "ready" && state.phase !== "error") || pasteBusy.current) return;
      pasteBusy.current = true;
      cancelPasteTimer();
      const own = state.items;
      // A new copy or cut replaced the items: this paste no longer speaks.
      const stale = () => live.current.paste?.items !== own;
      const update = (next: PasteState | null) => {
        live.current.paste = next;
        setPaste(next);
      };
      const tr = live.current.t;
      try {
        let folder: string | null;
        try {
          if (how === "browse") {
            update({ ...state, phase: "picking", message: undefined });
            folder = await invoke<string | null>("file_pick_folder", { start: own[0]?.path ?? null });
          } else {
            update({ ...state, phase: "running", dest: undefined, message: undefined });
            folder = await pasteHereFolder();
          }
        } catch (err) {
          if (stale()) return;
          const fallback = how === "browse" ? "fileMsg.dialogFailed" : "fileMsg.folderReadFailed";
          update({ ...state, phase: "error", message: localizeMessage(tr, err) || tr(fallback) });
          return;
        }
        if (stale()) return;
        if (!folder) {
          if (how === "browse") update({ ...state, phase: "ready", message: undefined });
          else update({ ...state, phase: "error", message: tr("fileMsg.destNotFound") });
          return;
        }
        update({ ...state, phase: "running", dest: folder, message: undefined });
        try {
          const reply = await invoke<FileToolResult>("file_paste", {
            paths: own.map((i) => i.path),
            dest: folder,
            cut: state.mode === "cut",
          });
          if (stale()) return;
          play("checklist");
          update({ ...state, phase: "done", dest: folder, message: localizeMessage(tr, reply?.message) || undefined });
          pasteTimer.current = setTimeout(() => {
            pasteTimer.current = null;
            if (!stale()) update(null);
          }, PASTE_DONE_MS);
        } catch (err) {
          if (stale()) return;
          update({ ...state, phase: "error", dest: folder, message: localizeMessage(tr, err) || tr("fileMsg.pasteFailed") });
        }
      } finally {
        pasteBusy.current = false;
      }
    },
    [cancelPasteTimer, play],
  );

  const pasteRun = useCallback(() => void pasteTo("here"), [pasteTo]);
  const pasteBrowse = useCallback(() => void pasteTo("browse"), [pasteTo]);

  const pasteDismiss = useCallback(() => {
    const state = live.current.paste;
    if (!state || state.phase === "picking" || state.phase === "running") return;
    cancelPasteTimer();
    live.current.paste = null;
    setPaste(null);
  }, [cancelPasteTimer]);

  const adoptPaste = useCallback(
    (adopted: FileItem[], mode: PasteMode) => {
      if (adopted.length === 0) return;
      cancelPasteTimer();
      const next: PasteState = { items: adopted, mode, phase: "ready" };
      live.current.paste = next;
      setPaste(next);
    },
    [cancelPasteTimer],
  );

  // Sounds follow the setting. The samples load on the first drag that
  // enters (the first tile's sound comes later, on hover): a web audio context
  // made at start-up would keep the audio engine and its decoders in the
  // window's web process all along, for a sound that may never play.
  useEffect(() => setSoundsEnabled(sounds), [sounds]);
  useEffect(() => {
    invoke<FileToolAvailability>("file_tools").then(
      (found) => setTools({ ...NO_FILE_TOOLS, ...found }),
      (err) => console.error("Gagal membaca alat file:", err),
    );
  }, []);

  useEffect(
    () => () => {
      cancelClear();
      cancelPasteTimer();
    },
    [cancelClear, cancelPasteTimer],
  );

  useEffect(() => {
    if (!enabled) {
      clear();
      return;
    }
    let gone = false;
    let unlisten: (() => void) | null = null;

    const onEnter = async (paths: string[], position: { x: number; y: number }) => {
      if (paths.length === 0) return;
      cancelClear();
      const gen = ++dragGen.current;
      try {
        const found = await inspectPaths(paths);
        if (gen !== dragGen.current || found.length === 0) return;
        propsGen.current++;
        setItems(found);
        live.current.items = found;
        setStatus({});
        setMessage(null);
        setArmedId(null);
        setView("menu");
        setPropsState(null);
        setHovering(true);
        setHover(actionAtPoint(position));
      } catch (err) {
        console.error("Gagal membaca file yang diseret:", err);
      }
    };

    const onDrop = async (paths: string[], position: { x: number; y: number }) => {
      dropFrame();
      if (paths.length === 0) {
        clear();
        return;
      }
      cancelClear();
      const gen = ++dragGen.current;
      play("drop");
      try {
        const current = live.current.items;
        const found = samePaths(current, paths) ? current : await inspectPaths(paths);
        if (gen !== dragGen.current || found.length === 0) return;
        setItems(found);
        live.current.items = found;
        setStatus({});
        setMessage(null);
        setHovering(false);
        lastHover.current = null;
        setHoverId(null);
        invoke("tarnel_focus").catch(() => {});
        // The tile under the drop point is read before React re-renders.
        const id = actionAtPoint(position);
        if (id === null) return;
        if (id === "cancel") {
          clear();
          return;
        }
        const { t: tr, tools: tl, crop: cr } = live.current;
        const action = withCropAction(buildActions(found, tl, tr), found, cr, tr).find((a) => a.id === id);
        if (!action) return;
        if (action.tone === "danger" && live.current.confirmDanger) {
          setArmedId(id);
          return;
        }
        void runAction(id, found, true);
      } catch (err) {
        console.error("Gagal memproses file yang dilepas:", err);
      }
    };

    const handle = (p: DragDropPayload) => {
      switch (p.type) {
        case "enter":
          if (live.current.sounds) void preloadSounds();
          void onEnter(p.paths ?? [], p.position);
          break;
        case "over":
          lastPos.current = p.position;
          if (frame.current === null)
            frame.current = requestAnimationFrame(() => {
              frame.current = null;
              setHover(actionAtPoint(lastPos.current));
            });
          break;
        case "leave":
          dropFrame();
          if (live.current.keepOnLeave?.()) setHover(null);
          else clear();
          break;
        case "drop":
          if (live.current.acceptDrop && !live.current.acceptDrop()) {
            dropFrame();
            clear();
          } else void onDrop(p.paths ?? [], p.position);
          break;
      }
    };

    onDragDropEvent((e) => handle(e.payload)).then(
      (off) => {
        if (gone) off();
        else unlisten = off;
      },
      (err) => console.error("Gagal mendengarkan drag & drop:", err),
    );
    return () => {
      gone = true;
      unlisten?.();
      dropFrame();
    };
  }, [enabled, cancelClear, clear, dropFrame, play, runAction, setHover]);

  return useMemo(
    () => ({
      items,
      actions,
      hovering,
      hoverId,
      armedId,
      status,
      message,
      paste,
      view,
      propsState,
      active: hovering || items.length > 0,
      run,
      clear,
      back,
      renameRun,
      cropRun,
      pasteRun,
      pasteBrowse,
      pasteDismiss,
      adoptPaste,
      play,
    }),
    [items, actions, hovering, hoverId, armedId, status, message, paste, view, propsState, run, clear, back,
      renameRun, cropRun, pasteRun, pasteBrowse, pasteDismiss, adoptPaste, play],
  );
}
