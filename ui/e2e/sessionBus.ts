// A private session bus: a real dbus-daemon at `address`, for the tests that
// put the executable or a desktop program on a bus of their own.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { promisify } from "node:util";
import { until } from "./helpers";

const run = promisify(execFile);

/** Starts the daemon and resolves once it answers on `address` (`env` names it). */
export async function startSessionBus(address: string, env: NodeJS.ProcessEnv): Promise<ChildProcess> {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", `--address=${address}`], { stdio: "ignore", env });
  const answers = () =>
    run("gdbus", ["call", "--session", "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus", "-m", "org.freedesktop.DBus.GetId"], { env })
      .then(() => true, () => false);
  try {
    await until(answers, (ok) => ok, 60_000, 100, `the session bus at ${address}`);
  } catch (err) {
    daemon.kill("SIGKILL");
    throw err;
  }
  return daemon;
}
