import { cleanup, render, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider, localizeMessage, translate, translateFrom, useI18n } from "./i18n";
import { detectBrowserLanguage, LANGUAGES } from "./languages";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  document.documentElement.removeAttribute("dir");
  document.documentElement.setAttribute("lang", "en");
});

describe("translate", () => {
  it("fills placeholders in one pass and leaves unknown ones as written", () => {
    expect(translate("en", "fileOk.pastedMany", { n: 3 })).toBe("3 items pasted to {folder}");
    expect(translate("id", "fileExtra.dimensions", { w: 640, h: 480 })).toBe("640 × 480 px");
    expect(translate("id", "fileExtra.dimensions")).toBe("{w} × {h} px");
    expect(translate("en", "fileErr.detail", { detail: "{name} is busy", name: "a.txt" })).toBe("{name} is busy");
    expect(translate("es", "sidebar.version", { version: "1.0.0" })).toBe("Versión 1.0.0");
  });

  it("returns a key that no dictionary holds, in every language", () => {
    for (const { code } of LANGUAGES) {
      expect(translate(code, "menu.music.play")).toBe("menu.music.play");
      expect(translate(code, "timer.start", { n: 1 })).toBe("timer.start");
    }
    expect(translate("id", "constructor")).toBe("constructor");
  });

  it("falls back to English, then Indonesian, then the key", () => {
    const dicts = {
      id: { a: "A id", b: "B id", c: "C id {x}" },
      en: { a: "A en", b: "B en" },
      vi: { a: "A vi" },
    };
    expect(translateFrom(dicts, "vi", "a")).toBe("A vi");
    expect(translateFrom(dicts, "vi", "b")).toBe("B en");
    expect(translateFrom(dicts, "vi", "c", { x: 0 })).toBe("C id 0");
    expect(translateFrom(dicts, "vi", "d")).toBe("d");
  });
});

describe("detectBrowserLanguage", () => {
  it.each([
    [["in-ID"], "id"],
    [["tl"], "fil"],
    [["fil-PH"], "fil"],
    [["EN-gb"], "en"],
    [["fr-FR", "es-MX"], "es"],
    [["fr"], "id"],
    [["pt_BR"], "id"],
    [[], "ar"],
  ])("%j gives %s", (languages, want) => {
    vi.stubGlobal("navigator", { languages, language: languages.length ? "fr" : "ar-EG" });
    expect(detectBrowserLanguage()).toBe(want);
  });

  it("gives Indonesian without a navigator", () => {
    vi.stubGlobal("navigator", undefined);
    expect(detectBrowserLanguage()).toBe("id");
  });
});

describe("LanguageProvider", () => {
  const root = document.documentElement;

  it("sets lang and, for the settings window, the direction", () => {
    const { result } = renderHook(() => useI18n(), {
      wrapper: ({ children }: { children: ReactNode }) => <LanguageProvider language="ar">{children}</LanguageProvider>,
    });
    expect(result.current).toMatchObject({ lang: "ar", dir: "rtl", intl: "ar-u-ca-gregory-nu-latn" });
    expect(root.getAttribute("lang")).toBe("ar");
    expect(root.getAttribute("dir")).toBe("rtl");
  });

  it("leaves the direction alone when applyDir is off", () => {
    render(<LanguageProvider language="ar" applyDir={false} />);
    expect(root.getAttribute("lang")).toBe("ar");
    expect(root.hasAttribute("dir")).toBe(false);
  });

  it("treats an unknown language as Indonesian", () => {
    const { result } = renderHook(() => useI18n(), {
      wrapper: ({ children }: { children: ReactNode }) => <LanguageProvider language="xx">{children}</LanguageProvider>,
    });
    expect(result.current.lang).toBe("id");
    expect(result.current.t("tab.general")).toBe("Umum");
    expect(root.getAttribute("lang")).toBe("id");
    expect(root.getAttribute("dir")).toBe("ltr");
  });

  it("gives Indonesian outside every provider", () => {
    const { result } = renderHook(() => useI18n());
    expect(result.current).toMatchObject({ lang: "id", dir: "ltr", intl: "id-ID" });
    expect(result.current.t("menu.app.notes")).toBe("Catatan");
  });

  it("hands down the nearest language, the outermost writing the document last", () => {
    let inner = "";
    function Probe() {
      inner = useI18n().t("tab.general");
      return null;
    }
    render(
      <LanguageProvider language="es" applyDir={false}>
        <LanguageProvider language="vi">
          <Probe />
        </LanguageProvider>
      </LanguageProvider>,
    );
    expect(inner).toBe("Chung");
    expect(root.getAttribute("lang")).toBe("es");
  });

  it("keeps its value while the language stays, and changes it with the language", () => {
    const seen: unknown[] = [];
    function Probe() {
      seen.push(useI18n());
      return null;
    }
    const view = render(
      <LanguageProvider language="en">
        <Probe />
      </LanguageProvider>,
    );
    view.rerender(
      <LanguageProvider language="en">
        <Probe />
      </LanguageProvider>,
    );
    view.rerender(
      <LanguageProvider language="fil">
        <Probe />
      </LanguageProvider>,
    );
    expect(seen[0]).toBe(seen[1]);
    expect(seen[2]).not.toBe(seen[1]);
    expect(root.getAttribute("dir")).toBe("ltr");
  });
});

describe("localizeMessage", () => {
  const t = (key: string, vars?: Readonly<Record<string, string | number>>) => translate("en", key, vars);
  it.each([
    [{ key: "fileErr.notFound", vars: { name: "a.pdf" } }, "Not found: a.pdf"],
    [{ key: "fileOk.extracted" }, "Extraction finished"],
    [
      { key: "fileOk.extractedLeftOut", vars: { n: "2", names: "app/lib, pw" } },
      "Extracted; 2 entries left out because they lead outside the folder: app/lib, pw",
    ],
    [{ key: "fileErr.archiveEmpty", vars: { name: "x.tar.gz" } }, "x.tar.gz: the archive holds nothing to extract"],
    [
      { key: "fileErr.folderBusy", vars: { folder: "/home/u/Unduhan" } },
      "Folder busy with another extraction, try again later: /home/u/Unduhan",
    ],
    ["Disimpan: a.png (2 KB)", "Disimpan: a.png (2 KB)"],
    [new Error("broken pipe"), "broken pipe"],
    [42, ""],
    [null, ""],
  ])("%j reads %j", (value, want) => {
    expect(localizeMessage(t, value)).toBe(want);
  });
});
