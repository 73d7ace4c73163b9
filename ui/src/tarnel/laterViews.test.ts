// @vitest-environment node
import path from "node:path";
import { build } from "vite";
import { describe, expect, it } from "vitest";

const UI = path.resolve(__dirname, "../..");

// The views the resting tarnel never draws, by a module that holds each.
const VIEW_MODULES = [
  "widgets/menu/MenuPanel.tsx",
  "widgets/menu/NotesView.tsx",
  "widgets/calendar/CalendarView.tsx",
  "widgets/prayer/PrayerView.tsx",
  "media/MediaPlayer.tsx",
  "media/MenuMediaCard.tsx",
  "media/MusicVolumeHud.tsx",
  "status/HudView.tsx",
  "status/StatusRow.tsx",
  "status/NetworkViews.tsx",
  "clock/TimerViews.tsx",
  "clock/TimerDial.tsx",
  "files/FilePanel.tsx",
  "files/CropEditor.tsx",
  "files/PastePanel.tsx",
];

interface Chunk {
  type: "chunk";
  fileName: string;
  isEntry: boolean;
  facadeModuleId: string | null;
  moduleIds: string[];
  imports: string[];
  dynamicImports: string[];
}

// The production build in memory: its chunks by file name.
async function buildChunks(): Promise<Map<string, Chunk>> {
  const out = await build({ root: UI, configFile: path.join(UI, "vite.config.ts"), logLevel: "silent", build: { write: false } });
  const outputs = (Array.isArray(out) ? out : [out]).flatMap((o) => ("output" in o ? o.output : []));
  const chunks = outputs.filter((o): o is typeof o & Chunk => o.type === "chunk");
  return new Map(chunks.map((c) => [c.fileName, c]));
}

// The files a chunk loads before it runs: itself and its static imports.
function staticClosure(chunks: Map<string, Chunk>, from: string[], seen = new Set<string>()): Set<string> {
  for (const file of from) {
    if (seen.has(file)) continue;
    seen.add(file);
    staticClosure(chunks, chunks.get(file)!.imports, seen);
  }
  return seen;
}

const modulesOf = (chunks: Map<string, Chunk>, files: Iterable<string>) =>
  new Set([...files].flatMap((f) => chunks.get(f)!.moduleIds.map((id) => path.relative(path.join(UI, "src"), id))));

describe("the tarnel window's chunks", () => {
  it("hold none of the views before the first frame, and fetch them from the root", async () => {
    const chunks = await buildChunks();
    const entry = [...chunks.values()].find((c) => c.isEntry)!;
    const root = [...chunks.values()].find((c) => c.facadeModuleId === path.join(UI, "src/tarnel/index.ts"))!;
    const atStart = staticClosure(chunks, [entry.fileName, root.fileName]);
    const later = staticClosure(chunks, root.dynamicImports);

    const startModules = modulesOf(chunks, atStart);
    const laterModules = modulesOf(chunks, later);
    expect(VIEW_MODULES.filter((m) => startModules.has(m))).toEqual([]);
    expect(VIEW_MODULES.filter((m) => !laterModules.has(m))).toEqual([]);
    // and the frame itself is there at start
    expect(startModules.has("tarnel/Tarnel.tsx")).toBe(true);
  });
});
