// The compact player: the small album art on the left, the live spectrum on the right.
import { AlbumArtFlip } from "./AlbumArtFlip";
import type { MediaSite } from "./mediaSource";
import { SpectrumBars } from "./SpectrumBars";
import type { MediaTrack } from "./trackModel";

export function CompactPlayer(p: { track: MediaTrack; palette: readonly string[]; site: MediaSite; mountDelay?: number }) {
  return (
    <div data-compact-player="" style={{ display: "flex", alignItems: "center", justifyContent: "space-between", height: "100%", padding: "0 8px" }}>
      <div style={{ width: 26, height: 26, borderRadius: 8, overflow: "hidden", background: "rgba(255,255,255,0.08)" }}>
        <AlbumArtFlip track={p.track} site={p.site} placeholderSize={14} mountDelay={p.mountDelay} alt="" />
      </div>
      <div style={{ width: 26, height: 26, display: "grid", placeItems: "center" }}>
        <SpectrumBars playing={p.track.isPlaying} palette={p.palette} />
      </div>
    </div>
  );
}
