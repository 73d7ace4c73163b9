import { describe, expect, it } from "vitest";
import { LANGUAGES } from "../languages";
import { DICTIONARIES } from "./index";

const placeholders = (text: string) => (text.match(/\{[A-Za-z0-9_]+\}/g) ?? []).sort();
const reference = DICTIONARIES.id;
const keys = Object.keys(reference);

describe("dictionaries", () => {
  it("exist for exactly the six languages", () => {
    expect(Object.keys(DICTIONARIES).sort()).toEqual(LANGUAGES.map((l) => l.code).sort());
  });

  it.each(LANGUAGES.map((l) => l.code))("%s has the same keys, order and placeholders as Indonesian", (code) => {
    const dict: Record<string, string> = DICTIONARIES[code];
    expect(Object.keys(dict)).toEqual(keys);
    for (const key of keys) {
      expect(dict[key].trim(), key).not.toBe("");
      expect(placeholders(dict[key]), key).toEqual(placeholders(reference[key as keyof typeof reference]));
    }
  });

  it("hold the 294 keys in their families", () => {
    const families = new Map<string, number>();
    for (const key of keys) families.set(key.split(".")[0], (families.get(key.split(".")[0]) ?? 0) + 1);
    expect(keys).toHaveLength(294);
    expect(Object.fromEntries(families)).toEqual({
      app: 1, tab: 3, sidebar: 1, welcome: 3, language: 2, general: 35, menuStyle: 2, radial: 2, theme: 3,
      appearance: 7, style: 6, size: 10, offset: 1, menu: 17, status: 2, hud: 8, locate: 11, notes: 3,
      prayer: 12, net: 14, fileMenu: 6, fileAction: 11, fileKind: 9, fileDesc: 6, fileMsg: 8, fileOk: 19,
      fileErr: 31, fileExtra: 2, filePanel: 23, glass: 5, calendar: 16, weather: 15,
    });
  });

  it("spell the file-name refusals with the exact characters", () => {
    expect(DICTIONARIES.id["fileErr.nameChars"]).toBe('Nama tidak boleh memuat < > : " / \\ | ? *');
    expect(DICTIONARIES.en["fileErr.nameChars"]).toBe('Name cannot contain < > : " / \\ | ? *');
    expect(DICTIONARIES.en["fileErr.nameReserved"]).toBe('"{name}" is a reserved Windows name, use another name');
    expect(DICTIONARIES.id["fileErr.pasteIntoSelf"]).toBe('Folder "{name}" tidak bisa ditempel ke dalam dirinya sendiri');
  });
});
