// The clock's views on one page for the browser tests, fed by the fake
// shell: the mirrored Clock timer in its compact and expanded forms, and the
// dial with the local countdown it starts.
import { createRoot } from "react-dom/client";
import "../../src/index.css";
import { caseBox } from "./caseBox";
import { localTimer, useClockTimerMirror, useLocalTimer } from "../../src/clock";
import { CompactTimer, ExpandedTimer, TimerDial } from "../../src/clock/views";

const shape = (w: number, h: number, r: number) => caseBox(w, h, r, "12px auto");

function Harness() {
  const mirror = useClockTimerMirror();
  const local = useLocalTimer();
  return (
    <div>
      <div data-case="mirror-compact" style={shape(180, 38, 19)}>
        {mirror.active && <CompactTimer clock={mirror} />}
      </div>
      <div data-case="mirror-expanded" style={shape(340, 80, 40)}>
        {mirror.active && <ExpandedTimer clock={mirror} onPause={mirror.toggle} onStop={mirror.stop} />}
      </div>
      <div data-case="dial" style={shape(360, 220, 34)}>
        <TimerDial onStart={(s) => localTimer.start(s)} />
      </div>
      <div data-case="local-compact" style={shape(180, 38, 19)}>
        {local && <CompactTimer clock={local} />}
      </div>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Harness />);
