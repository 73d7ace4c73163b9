import { readdirSync } from "node:fs";
import path from "node:path";

// Every .ts and .tsx file under dir, the tests among them unless left out.
export function pageSources(dir: string, { tests = true } = {}): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    if (e.isDirectory()) return pageSources(full, { tests });
    return /\.(ts|tsx)$/.test(e.name) && (tests || !/\.test\.tsx?$/.test(e.name)) ? [full] : [];
  });
}
