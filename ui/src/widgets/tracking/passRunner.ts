/**
 * Runs passes one at a time: a pass asked for while one runs is remembered,
 * and the running one repeats once more when it ends, however many asks came
 * in between. Errors of a pass are dropped.
 */
export function createPassRunner(pass: () => Promise<void>): { trigger(): void; idle(): Promise<void> } {
  let running: Promise<void> | null = null;
  let again = false;

  const loop = async () => {
    do {
      again = false;
      try {
        await pass();
      } catch {
        // a failed pass waits for the next trigger
      }
    } while (again);
    running = null;
  };

  return {
    trigger() {
      if (running) again = true;
      else running = loop();
    },
    idle: () => running ?? Promise.resolve(),
  };
}
