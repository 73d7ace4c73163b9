import { describe, expect, it } from "vitest";
import { translate } from "../settings";
import { ACTION_ICONS } from "./actionIcons";
import {
  NO_FILE_TOOLS,
  buildActions,
  classifyFile,
  describeSelection,
  formatFileSize,
  toFileItem,
  withCropAction,
  type FileItem,
} from "./model";

function item(name: string, isDir = false, extra: Partial<FileItem> = {}): FileItem {
  const dot = name.lastIndexOf(".");
  const ext = isDir || dot <= 0 ? "" : name.slice(dot + 1);
  return toFileItem({ path: `/tmp/${name}`, name, ext, isDir, size: 2048, children: null, exists: true, ...extra });
}

const ids = (list: { id: string }[]) => list.map((a) => a.id);
const COMMON = ["copy", "cut", "rename", "props", "trash"];
const ALL_TOOLS = { sevenZip: true, rar: true, ffmpeg: true };

describe("classifyFile", () => {
  it.each([
    ["PNG", false, "image"],
    ["jpeg", false, "image"],
    ["mkv", false, "video"],
    ["opus", false, "audio"],
    ["tgz", false, "archive"],
    ["pdf", false, "pdf"],
    ["docx", false, "doc"],
    ["ps1", false, "code"],
    ["xyz", false, "other"],
    ["", false, "other"],
    ["png", true, "folder"],
  ])("%s (dir %s) is %s", (ext, isDir, kind) => {
    expect(classifyFile(ext as string, isDir as boolean)).toBe(kind);
  });
});

describe("formatFileSize", () => {
  it.each([
    [null, ""],
    [0, "0 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [10240, "10 KB"],
    [1048575, "1024 KB"],
    [5 * 1024 ** 5, "5120 TB"],
  ])("%s gives %j", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe("buildActions", () => {
  it.each<[string, FileItem[], typeof NO_FILE_TOOLS, string[]]>([
    [
      "two JPEG files",
      [item("a.jpg"), item("b.JPEG")],
      NO_FILE_TOOLS,
      ["img_png", "img_webp", "img_ico", "img_svg", "img_pdf", "img_shrink", "img_rmbg", "zip", ...COMMON],
    ],
    ["one folder without tools", [item("f", true)], NO_FILE_TOOLS, ["zip", "terminal", ...COMMON]],
    ["one folder with tools", [item("f", true)], ALL_TOOLS, ["zip", "rar", "7z", "terminal", ...COMMON]],
    ["two folders", [item("f", true), item("g", true)], NO_FILE_TOOLS, ["zip", ...COMMON]],
    ["an archive", [item("a.zip")], ALL_TOOLS, ["extract_folder", ...COMMON]],
    ["a PDF", [item("a.pdf")], NO_FILE_TOOLS, ["pdf_png", "pdf_jpg", "pdf_docx", "pdf_shrink", "zip", ...COMMON]],
    ["videos without ffmpeg", [item("a.mkv")], NO_FILE_TOOLS, ["zip", ...COMMON]],
    ["mp4 videos with ffmpeg", [item("a.mp4"), item("b.MP4")], ALL_TOOLS, ["vid_mp3", "zip", ...COMMON]],
    ["a mkv with ffmpeg", [item("a.mkv")], ALL_TOOLS, ["vid_mp4", "vid_mp3", "zip", ...COMMON]],
    ["a wav with ffmpeg", [item("a.wav")], ALL_TOOLS, ["aud_mp3", "zip", ...COMMON]],
    ["docx and rtf", [item("a.docx"), item("b.rtf")], NO_FILE_TOOLS, ["doc_pdf", "zip", ...COMMON]],
    ["docx and xlsx", [item("a.docx"), item("b.xlsx")], NO_FILE_TOOLS, ["zip", ...COMMON]],
    ["a mixed drop", [item("a.png"), item("f", true)], ALL_TOOLS, ["zip", ...COMMON]],
    ["nothing", [], ALL_TOOLS, []],
  ])("%s", (_name, items, tools, expected) => {
    expect(ids(buildActions(items, tools))).toEqual(expected);
  });

  it("labels in the given language, with a picture for every action but crop", () => {
    const en = (k: string, v?: Record<string, string | number>) => translate("en", k, v);
    const many = buildActions([item("a.png"), item("b.png")], NO_FILE_TOOLS, en);
    expect(many.find((a) => a.id === "img_pdf")?.label).toBe("Single PDF");
    expect(many.find((a) => a.id === "cut")?.label).toBe("Move");
    expect(many.find((a) => a.id === "trash")?.tone).toBe("danger");
    expect(many.find((a) => a.id === "copy")?.tone).toBe("neutral");
    expect(buildActions([item("a.png")], NO_FILE_TOOLS)[4]).toMatchObject({ id: "img_pdf", label: "PDF" });
    for (const a of many) expect(a.svg).toBe(ACTION_ICONS[a.id]);
    expect(new Set(Object.values(ACTION_ICONS)).size).toBe(22);
    expect(Object.keys(ACTION_ICONS)).toHaveLength(27);
  });
});

describe("withCropAction", () => {
  const withCrop = (items: FileItem[], on = true) => ids(withCropAction(buildActions(items, NO_FILE_TOOLS), items, on));

  it("puts crop fourth for one croppable image, between img_ico and img_svg", () => {
    expect(withCrop([item("a.png")]).slice(2, 5)).toEqual(["img_ico", "crop", "img_svg"]);
    const list = withCropAction(buildActions([item("a.PNG")], NO_FILE_TOOLS), [item("a.PNG")], true);
    expect(list[3].svg).toBeUndefined();
  });

  it.each([
    ["two images", [item("a.png"), item("b.png")], true],
    ["a gif", [item("a.gif")], true],
    ["crop disabled", [item("a.png")], false],
    ["a folder named like an image", [item("a.png", true)], true],
  ])("leaves the list alone for %s", (_n, items, on) => {
    expect(withCrop(items as FileItem[], on as boolean)).not.toContain("crop");
  });

  it("inserts at the end of a short list and never twice", () => {
    const short = [buildActions([item("a.png")], NO_FILE_TOOLS)[0]];
    const once = withCropAction(short, [item("a.png")], true);
    expect(ids(once)).toEqual(["img_jpg", "crop"]);
    expect(withCropAction(once, [item("a.png")], true)).toBe(once);
  });
});

describe("describeSelection", () => {
  const en = (k: string, v?: Record<string, string | number>) => translate("en", k, v);

  it.each<[string, FileItem[], object]>([
    ["nothing", [], { title: "File", subtitle: "", kind: "other" }],
    ["one file", [item("photo.jpg")], { title: "photo.jpg", subtitle: "JPG · 2.0 KB", kind: "image" }],
    ["a file without extension or size", [item("README", false, { size: null })], { title: "README", subtitle: "" }],
    ["an unread folder", [item("f", true)], { subtitle: "Folder" }],
    ["a folder with children", [item("f", true, { children: 3 })], { subtitle: "Folder · 3 items" }],
    ["two images", [item("a.png"), item("b.jpg")], { title: "2 items", subtitle: "2 image", kind: "image" }],
    ["a mix", [item("a.png"), item("b.pdf")], { title: "2 items", subtitle: "Mixed", kind: "other" }],
  ])("%s", (_n, items, expected) => {
    expect(describeSelection(items, en)).toMatchObject(expected);
  });

  it("reads Indonesian by default", () => {
    expect(describeSelection([item("a.png"), item("b.png")])).toMatchObject({ title: "2 item", subtitle: "2 gambar" });
  });
});
