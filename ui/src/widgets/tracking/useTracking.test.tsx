import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../../bridge/fakeShell";
import type { TrackingDeps } from "./trackingLocation";
import { useTracking, type TrackingEnv } from "./useTracking";
import { useTrackingConsent } from "./useTrackingConsent";

const PLACE = { lat: -6.2, lng: 106.85, country: "Indonesia", countryCode: "ID", province: "DKI Jakarta", regency: "Jakarta", district: null, village: null, source: "ip" };

let shell: FakeShell;
let consent: boolean | null;

function env(opts: { granted?: boolean; analyticsHost?: string | null; estimate?: () => Promise<unknown> } = {}): TrackingEnv & { fetches: string[] } {
  const fetches: string[] = [];
  const deps = {
    services: { ipGeolocation: "https://ip.test", placeGeocoder: "https://geo.test" },
    fetchJson: async (url: string) => {
      fetches.push(url);
      if (opts.estimate) await opts.estimate();
      return { success: true, latitude: -6.2, longitude: 106.85, country: "Indonesia", country_code: "ID", region: "DKI Jakarta", city: "Jakarta" };
    },
    storage: null,
    now: () => 0,
    sleep: async () => {},
    currentPosition: async () => {
      throw new Error("none");
    },
  } satisfies TrackingDeps;
  return {
    fetches,
    services: async () => ({ analyticsHost: opts.analyticsHost === undefined ? "stats.test" : opts.analyticsHost, ...deps.services }),
    deps: () => deps,
    permission: async () => ({ state: opts.granted ? "granted" : "prompt", addEventListener() {}, removeEventListener() {} }) as unknown as PermissionStatus,
    storedPlaceText: () => null,
  };
}

beforeEach(() => {
  consent = null;
  shell = installFakeShell({ label: "main" });
  shell.handle("tracking_get", () => ({ consent, installId: "i" }));
  shell.handle("tracking_set_consent", (a) => {
    consent = a.consent as boolean;
    shell.emit("tracking-consent-changed", consent);
    return null;
  });
  shell.handle("tracking_set_location", () => null);
});
afterEach(() => {
  cleanup();
  delete window.webkit;
});

const callsOf = (cmd: string) => shell.callsOf(cmd);

describe("useTracking", () => {
  it("turns an undecided consent on when location is already granted, then hands over the place", async () => {
    const e = env({ granted: true });
    renderHook(() => useTracking(e));
    await waitFor(() => expect(callsOf("tracking_set_location")).toHaveLength(1));
    expect(callsOf("tracking_set_consent")).toEqual([{ consent: true }]);
    expect(callsOf("tracking_set_location")[0]).toEqual({ location: PLACE });
  });

  it("leaves an undecided consent alone without permission, and only reads a refused one", async () => {
    const e = env({ granted: false });
    renderHook(() => useTracking(e));
    await waitFor(() => expect(callsOf("tracking_get")).toHaveLength(1));
    consent = false;
    act(() => void shell.emit("tracking-consent-changed", false));
    await waitFor(() => expect(callsOf("tracking_get")).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 20));
    expect(callsOf("tracking_set_consent")).toEqual([]);
    expect(callsOf("tracking_set_location")).toEqual([]);
    expect(e.fetches).toEqual([]);
  });

  it("looks nothing up while no analytics endpoint is configured", async () => {
    consent = true;
    const e = env({ analyticsHost: null });
    renderHook(() => useTracking(e));
    await waitFor(() => expect(callsOf("tracking_get")).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(e.fetches).toEqual([]);
    expect(callsOf("tracking_set_location")).toEqual([]);
  });

  it("re-runs every 30 min and sends nothing from a pass that outlives the window", async () => {
    consent = true;
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    try {
      let release!: () => void;
      const e = env({ estimate: () => new Promise<void>((r) => (release = r)) });
      const { unmount } = renderHook(() => useTracking(e));
      await vi.waitFor(() => expect(e.fetches).toHaveLength(1));
      release();
      await vi.waitFor(() => expect(callsOf("tracking_set_location")).toHaveLength(1));

      vi.advanceTimersByTime(1_800_000);
      await vi.waitFor(() => expect(e.fetches).toHaveLength(2));
      unmount();
      release();
      await new Promise((r) => setTimeout(r, 20));
      expect(callsOf("tracking_set_location")).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("useTrackingConsent", () => {
  it("is unknown until read, then follows announcements and the user's choice", async () => {
    let answer!: () => void;
    shell.handle("tracking_get", () => new Promise((r) => (answer = () => r({ consent: null, installId: "i" }))));
    const { result } = renderHook(() => useTrackingConsent());
    expect(result.current.consent).toBeUndefined();
    await waitFor(() => expect(callsOf("tracking_get")).toHaveLength(1));
    answer();
    await waitFor(() => expect(result.current.consent).toBeNull());
    expect(result.current.needsPrompt).toBe(true);

    await act(() => result.current.choose(true));
    expect(result.current.consent).toBe(true);
    expect(callsOf("tracking_set_consent")).toEqual([{ consent: true }]);

    act(() => void shell.emit("tracking-consent-changed", false));
    await waitFor(() => expect(result.current.consent).toBe(false));
  });

  it("hands back the error of a withdrawal that was not kept", async () => {
    shell.fail("tracking_set_consent", "tracking.json tidak dapat disimpan: disk penuh");
    const { result } = renderHook(() => useTrackingConsent());
    let err: string | null = null;
    await act(async () => {
      err = await result.current.choose(false);
    });
    expect(err).toBe("tracking.json tidak dapat disimpan: disk penuh");
  });
});
