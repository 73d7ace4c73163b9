// Under CI the native suites must fail, not skip, when the executable is not
// there; a developer who names no native build still runs the page suites.
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { nativeExecutable } from "./native";

describe("finding the native executable", () => {
  let withExe: string;
  let empty: string;
  beforeAll(async () => {
    withExe = await mkdtemp(path.join(tmpdir(), "tarnel-exe-"));
    empty = await mkdtemp(path.join(tmpdir(), "tarnel-noexe-"));
    await writeFile(path.join(withExe, "tarnel"), "");
  });
  afterAll(async () => {
    await rm(withExe, { recursive: true, force: true });
    await rm(empty, { recursive: true, force: true });
  });

  it.each([
    { ci: undefined, dir: "with", found: true },
    { ci: "true", dir: "with", found: true },
    { ci: undefined, dir: undefined, found: false },
    { ci: "false", dir: undefined, found: false },
  ])("CI=$ci, build folder $dir: found $found", ({ ci, dir, found }) => {
    const env = { CI: ci, TARNEL_BUILD_DIR: dir === "with" ? withExe : dir === "empty" ? empty : undefined };
    expect(nativeExecutable(env)).toBe(found ? path.join(withExe, "tarnel") : null);
  });

  it.each([
    { ci: "true", dir: "empty", error: /holds no tarnel executable/ },
    { ci: undefined, dir: "empty", error: /holds no tarnel executable/ },
    { ci: "true", dir: undefined, error: /TARNEL_BUILD_DIR is not set/ },
    { ci: "1", dir: undefined, error: /TARNEL_BUILD_DIR is not set/ },
  ])("CI=$ci, build folder $dir: fails", ({ ci, dir, error }) => {
    const env = { CI: ci, TARNEL_BUILD_DIR: dir === "empty" ? empty : undefined };
    expect(() => nativeExecutable(env)).toThrow(error);
  });
});
