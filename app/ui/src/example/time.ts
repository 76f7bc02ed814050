// The example machine's clock: every example time is relative to when the
// page's script loaded.

export const SCRIPT_LOADED_AT = Date.now();

export const DAY_MS = 86_400_000;
export const GB = 1e9;
export const MB = 1e6;

/** RFC 3339 UTC with whole seconds, "Z" at the end. */
export function isoSeconds(ms: number): string {
  return new Date(Math.floor(ms / 1000) * 1000).toISOString().replace(/\.\d{3}Z$/, "Z");
}

export function daysAgo(t0: number, days: number): string {
  return isoSeconds(t0 - days * DAY_MS);
}
