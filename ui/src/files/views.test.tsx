import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell } from "../bridge/fakeShell";
import { translate } from "../settings";
import { CropEditor } from "./CropEditor";
import { filePanelSize } from "./panelSize";
import { useFolderPhase } from "./FolderIcon";
import { buildPropertyRows } from "./PropertiesView";
import type { ActionStatus, FileProperties } from "./useFileDrop";

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("filePanelSize", () => {
  it.each([
    [5, 238],
    [8, 238],
    [9, 316],
    [13, 394],
  ])("%d actions need a panel %d px high", (n, h) => expect(filePanelSize(n)).toEqual({ w: 360, h }));
});

describe("useFolderPhase", () => {
  function tile(hasPicture = true) {
    return renderHook(
      ({ over, status }: { over: boolean; status?: ActionStatus }) => useFolderPhase(hasPicture, over, status),
      { initialProps: { over: false, status: undefined as ActionStatus | undefined } },
    );
  }

  it("opens under a drag and swallows a drop: the status shows after 600 ms", async () => {
    const { result, rerender } = tile();
    rerender({ over: true, status: undefined });
    expect(result.current.phase).toBe("open");
    rerender({ over: false, status: undefined }); // the drop ends the hover first
    rerender({ over: false, status: "running" });
    expect(result.current).toEqual({ phase: "swallow", shownStatus: undefined });
    rerender({ over: false, status: "done" });
    await advance(260);
    expect(result.current.phase).toBe("hold");
    await advance(150);
    expect(result.current.phase).toBe("closing");
    await advance(190);
    expect(result.current).toEqual({ phase: "closed", shownStatus: "done" });
  });

  it("a drag that left more than 700 ms ago, or a tile without a picture, shows the status at once", async () => {
    const { result, rerender } = tile();
    rerender({ over: true, status: undefined });
    rerender({ over: false, status: undefined });
    await advance(120);
    expect(result.current.phase).toBe("closed");
    await advance(600);
    rerender({ over: false, status: "running" });
    expect(result.current).toEqual({ phase: "closed", shownStatus: "running" });

    const plain = tile(false);
    plain.rerender({ over: true, status: "running" });
    expect(plain.result.current).toEqual({ phase: "closed", shownStatus: "running" });
  });
});

describe("buildPropertyRows", () => {
  const en = (k: string, v?: Record<string, string | number>) => translate("en", k, v);
  const base: FileProperties = {
    count: 1, name: "Big", location: "/", isDir: true, ext: "", size: 2048, files: 299000, folders: 1000,
    approx: true, createdMs: null, modifiedMs: null, accessedMs: null, readOnly: false, hidden: true, extra: null,
  };

  it("a huge folder reads its contents with a + and its flags after the type", () => {
    const rows = buildPropertyRows(base, en, "en-US");
    expect(rows.slice(0, 2)).toEqual([
      { label: "Type", value: "Folder · Hidden" },
      { label: "Size", value: "2.0 KB · 299000 files, 1000 folders+" },
    ]);
    expect(rows[2]).toEqual({ label: "Created", value: "-" });
  });

  it("several items: count, contents and size", () => {
    const rows = buildPropertyRows({ ...base, count: 3, approx: false, files: 2, folders: 1 }, en, "en-US");
    expect(rows).toEqual([
      { label: "Item", value: "3 items" },
      { label: "Contents", value: "2 files, 1 folders" },
      { label: "Size", value: "2.0 KB" },
    ]);
  });
});

describe("CropEditor", () => {
  function open(onBack = vi.fn(), onApply = vi.fn()) {
    const shell = installFakeShell({ label: "main", lenient: true });
    shell.reply("file_crop_preview", { dataUrl: "data:image/png;base64,AA==", width: 4000, height: 3000 });
    render(<CropEditor path="/p.png" x={0} y={0} busy={false} onBack={onBack} onApply={onApply} onClose={() => {}} />);
    return { onBack, onApply };
  }
  const width = () => screen.getByLabelText<HTMLInputElement>("Lebar");
  const height = () => screen.getByLabelText<HTMLInputElement>("Tinggi");

  it("ratios fit the image, typed sizes are bounded and letters are ignored", async () => {
    const { onApply } = open();
    await advance(1);
    expect([width().value, height().value]).toEqual(["4000", "3000"]);
    fireEvent.click(screen.getByRole("button", { name: "1:1" }));
    expect([width().value, height().value]).toEqual(["3000", "3000"]);
    fireEvent.change(width(), { target: { value: "5000" } });
    fireEvent.blur(width());
    expect([width().value, height().value]).toEqual(["3000", "3000"]);
    fireEvent.click(screen.getByRole("button", { name: "Bebas" }));
    fireEvent.change(width(), { target: { value: "12ab" } });
    expect(width().value).toBe("12");
    fireEvent.change(width(), { target: { value: "x" } });
    fireEvent.blur(width());
    expect(width().value).toBe("3000");
    fireEvent.click(screen.getByRole("button", { name: "Terapkan" }));
    expect(onApply).toHaveBeenCalledWith({ x: 500, y: 0, width: 3000, height: 3000 });
    fireEvent.click(screen.getByRole("button", { name: "Atur ulang" }));
    expect([width().value, height().value]).toEqual(["4000", "3000"]);
  });

  it("a click on an empty part goes back only while the editor is untouched", async () => {
    const { onBack } = open();
    await advance(1);
    fireEvent.click(screen.getByText("Potong Gambar"));
    expect(onBack).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "4:3" })); // a ratio makes it dirty
    fireEvent.click(screen.getByText("Potong Gambar"));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it("a preview that fails shows the error and keeps the controls off", async () => {
    const shell = installFakeShell({ label: "main", lenient: true });
    shell.fail("file_crop_preview", "Gagal membuka gambar: bad");
    render(<CropEditor path="/bad.png" x={0} y={0} busy={false} onApply={() => {}} onClose={() => {}} />);
    await advance(1);
    expect(screen.getAllByText("Gagal membuka gambar: bad").length).toBeGreaterThan(0);
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Terapkan" }).disabled).toBe(true);
  });
});
