// Radial rings for the browser tests: three, seven and twelve actions (the
// last one paged), in both palettes, on a coloured desktop, from the real
// action list. ?hover=<id> shows a hovered slice.
import { createRoot } from "react-dom/client";
import "../../src/index.css";
import { buildActions, type FileItem } from "../../src/files";
import { RadialMenu } from "../../src/radial/RadialMenu";
import { translateIndonesian } from "../../src/settings";

const item = (name: string, ext: string, isDir = false): FileItem => ({
  path: `/home/me/${name}`,
  name,
  ext,
  isDir,
  size: 2048,
  children: isDir ? 3 : null,
  kind: isDir ? "folder" : ext === "png" ? "image" : "other",
});

const tools = { rar: false, sevenZip: false, ffmpeg: true };
const all = buildActions([item("photo.png", "png")], tools, translateIndonesian);
const SETS: [string, typeof all][] = [
  ["3", all.slice(0, 3)],
  ["7", [...all.slice(0, 3), ...all.slice(-4)]],
  ["12", all.slice(0, 12)],
];
const hover = new URLSearchParams(location.search).get("hover");

function Ring({ n, theme, actions }: { n: string; theme: string; actions: typeof all }) {
  const controller = {
    actions,
    hovering: hover !== null,
    hoverId: hover,
    armedId: null,
    status: {},
    message: null,
    run: () => {},
    clear: () => {},
    play: () => {},
  };
  return (
    <div data-ring={`${n}-${theme}`} style={{ position: "relative", width: 340, height: 340, transform: "translateZ(0)" }}>
      <RadialMenu tarnel={controller} anchor={{ x: 170, y: 170 }} theme={theme} summary={{ title: "photo.png", subtitle: "PNG · 2 KB" }} />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <div style={{ display: "grid", gridTemplateColumns: "repeat(3, 340px)" }}>
    {["light", "dark"].flatMap((theme) => SETS.map(([n, actions]) => <Ring key={n + theme} n={n} theme={theme} actions={actions} />))}
  </div>,
);
