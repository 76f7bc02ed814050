// The object the desktop shell injects into its own pages before any script
// runs. Its presence is the one sign that the page runs inside the desktop
// application; the page reads it once, when the script loads.

export interface ShellBridge {
  /** Calls an application command or a "plugin:" operation by name; resolves
   *  with the JSON reply, rejects with the error text. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Registers a function the shell may call later; returns its handle. */
  callback(fn: (payload: unknown) => void): number;
}

declare global {
  interface Window {
    __SORVANE_SHELL__?: ShellBridge;
  }
}

export const shellAtLoad: ShellBridge | null =
  typeof window !== "undefined" && window.__SORVANE_SHELL__ ? window.__SORVANE_SHELL__ : null;

export function requireShell(): ShellBridge {
  const shell = typeof window !== "undefined" ? window.__SORVANE_SHELL__ : undefined;
  if (!shell) throw new Error("the desktop shell is not present");
  return shell;
}

/** Rejections from the shell arrive as text; anything else becomes text. */
export function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  try { return JSON.stringify(err); } catch { return String(err); }
}
