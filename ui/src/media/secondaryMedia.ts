// A second media session that plays at the same time, shown in the bubble
// beside the shape. Its art comes only now and then, so the last picture of
// the same session is kept.
import { useBackendEvent } from "../bridge";
import { useChangedState } from "../shared";
import { siteOfMedia, type MediaSite } from "./mediaSource";

export interface SecondaryMedia {
  app: string;
  title: string;
  artist: string;
  isPlaying: boolean;
  albumArt: string;
  site: MediaSite;
}

export interface SecondaryMemo {
  key: string;
  art: string;
  value: SecondaryMedia | null;
}

export const EMPTY_SECONDARY_MEMO: SecondaryMemo = { key: "", art: "", value: null };

const text = (v: unknown) => (typeof v === "string" ? v : "");

export function secondaryStep(memo: SecondaryMemo, payload: unknown): SecondaryMemo {
  if (typeof payload !== "object" || payload === null) return EMPTY_SECONDARY_MEMO;
  const p = payload as Record<string, unknown>;
  const app = text(p.app);
  const title = text(p.title);
  const artist = text(p.artist);
  const key = `${app}\u0001${title}\u0001${artist}`;
  let art = key === memo.key ? memo.art : "";
  if (text(p.albumArt)) art = text(p.albumArt);
  const value: SecondaryMedia = { app, title, artist, isPlaying: p.isPlaying === true, albumArt: art, site: siteOfMedia(p) };
  const old = memo.value;
  const same =
    old !== null &&
    old.app === value.app &&
    old.title === value.title &&
    old.artist === value.artist &&
    old.isPlaying === value.isPlaying &&
    old.albumArt === value.albumArt &&
    old.site === value.site;
  // nothing new: the same memo, so the page does not render again
  if (same && key === memo.key && art === memo.art) return memo;
  return { key, art, value: same ? old : value };
}

export function useSecondaryMedia(): SecondaryMedia | null {
  const [memo, setMemo] = useChangedState<SecondaryMemo>(EMPTY_SECONDARY_MEMO);
  useBackendEvent<unknown>("media-secondary-update", (payload) => setMemo((m) => secondaryStep(m, payload)));
  return memo.value;
}
