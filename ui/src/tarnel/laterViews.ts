// The frame's views whose code comes after its first frame: the resting
// tarnel draws none of them, so the page's first frame waits only for the
// frame itself. The steps below fetch and run their chunks at idle right
// after that frame, so that a first click finds them ready; running a view's
// module draws, plays, calls and publishes nothing.
import { lazyView } from "../shared";

const menu = lazyView(() => import("./menuView").then((m) => m.MenuView));
const player = lazyView(() => import("../media/views").then((m) => m.MediaPlayer));
const musicVolume = lazyView(() => import("../media/views").then((m) => m.MusicVolumeHud));
const notice = lazyView(() => import("../status/views").then((m) => m.HudView));
const compactTimer = lazyView(() => import("../clock/views").then((m) => m.CompactTimer));
const expandedTimer = lazyView(() => import("../clock/views").then((m) => m.ExpandedTimer));
const miniTimer = lazyView(() => import("../clock/views").then((m) => m.MiniTimer));
const filePanel = lazyView(() => import("../files/views").then((m) => m.FilePanel));
const cropEditor = lazyView(() => import("../files/views").then((m) => m.CropEditor));
const pastePanel = lazyView(() => import("../files/views").then((m) => m.PastePanel));

export const MenuView = menu.View;
export const MediaPlayer = player.View;
export const MusicVolumeHud = musicVolume.View;
export const HudView = notice.View;
export const CompactTimer = compactTimer.View;
export const ExpandedTimer = expandedTimer.View;
export const MiniTimer = miniTimer.View;
export const FilePanel = filePanel.View;
export const CropEditor = cropEditor.View;
export const PastePanel = pastePanel.View;

// Steps for `useStepsAfterFirstFrame`, one a view; a chunk that fails to
// load is fetched again when its view first draws. The quick menu's comes
// alone, ahead of its fonts and glass maps, as it is what a first click
// opens; the others after them.
const step = (v: { load(): Promise<void> }) => () => void v.load().catch(() => {});
export const LOAD_MENU_VIEW = step(menu);
export const LOAD_OTHER_VIEWS: readonly (() => void)[] = [
  player,
  musicVolume,
  notice,
  compactTimer,
  expandedTimer,
  miniTimer,
  filePanel,
  cropEditor,
  pastePanel,
].map(step);
