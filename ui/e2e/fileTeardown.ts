// Runs in every end-to-end file: whatever way the file ends, the executables,
// web processes, X servers and folders its starts left open end with it.
import { afterAll } from "vitest";
import { closeAllNative } from "./native";

afterAll(closeAllNative, 60_000);
