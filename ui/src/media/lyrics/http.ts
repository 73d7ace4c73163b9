// The page's door to the web services of the lyrics: the native
// `http_request` command, with the body read as JSON and failures reduced to
// the HTTP status (0 when there is none).
import { invoke } from "../../bridge";

export type HttpResult = { ok: true; data: unknown } | { ok: false; status: number };
export type HttpRequest = (url: string, form?: string) => Promise<HttpResult>;

export function statusOfError(err: unknown): number {
  const m = /^HTTP (\d+)/.exec(typeof err === "string" ? err : err instanceof Error ? err.message : "");
  return m ? Number(m[1]) : 0;
}

export const httpRequest: HttpRequest = async (url, form) => {
  try {
    const body = await invoke<string>("http_request", { url, form: form ?? null });
    return { ok: true, data: JSON.parse(body) };
  } catch (err) {
    return { ok: false, status: statusOfError(err) };
  }
};
