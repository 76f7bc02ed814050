// Which backend this page uses, decided once per page load, and the
// example-data switch. A change of mode always goes through a reload.

import type { Backend } from "../backend/backend";
import { ShellBackend, subscribeShell } from "../backend/shell-backend";
import { shellAtLoad, type ShellBridge } from "../shell/bridge";

export const EXAMPLE_DATA_KEY = "sorvane.example-data";

/** What the choice depends on; the page's real surroundings by default. */
export interface BackendEnv {
  shell: ShellBridge | null;
  storage: Pick<Storage, "getItem" | "setItem" | "removeItem"> | null;
  reload: () => void;
  makeExample: (inApp: boolean) => Backend | Promise<Backend>;
  makeShell: () => Backend;
}

function pageStorage(): BackendEnv["storage"] {
  try { return window.localStorage; } catch { return null; }
}

export function pageEnv(): BackendEnv {
  return {
    shell: shellAtLoad,
    storage: pageStorage(),
    reload: () => window.location.reload(),
    // The example machine (its catalogue, histories and simulations) loads
    // only when a page is in example mode.
    makeExample: async (inApp) => {
      const { ExampleBackend } = await import("../example/backend");
      return new ExampleBackend({ shell: inApp ? new ShellBackend() : null });
    },
    makeShell: () => new ShellBackend(),
  };
}

function storageAsksForExample(env: BackendEnv): boolean {
  try { return env.storage?.getItem(EXAMPLE_DATA_KEY) === "1"; } catch { return false; }
}

async function invokeBool(shell: ShellBridge, cmd: string, args?: Record<string, unknown>): Promise<boolean> {
  return (await shell.invoke(cmd, args ?? {})) === true;
}

export async function chooseBackend(env: BackendEnv): Promise<Backend> {
  if (!env.shell) return env.makeExample(false);
  const shell = env.shell;
  let decided: boolean | null = null;
  // Subscribed before deciding, so a switch made by the other window while
  // this one decides is not missed; the event this page's own decision causes
  // arrives while `decided` is still null and is ignored.
  await subscribeShell("sorv://example-data", (payload) => {
    if (decided !== null && typeof payload === "boolean" && payload !== decided) env.reload();
  }).registered;
  let mode: boolean;
  try {
    if (storageAsksForExample(env)) {
      mode = await invokeBool(shell, "set_example_data", { on: true });
      try { env.storage?.removeItem(EXAMPLE_DATA_KEY); } catch { /* storage may be off */ }
    } else {
      mode = await invokeBool(shell, "example_data");
    }
  } catch {
    mode = storageAsksForExample(env);
  }
  decided = mode;
  return mode ? env.makeExample(true) : env.makeShell();
}

let shared: Promise<Backend> | null = null;

export function loadBackend(): Promise<Backend> {
  shared ??= chooseBackend(pageEnv());
  return shared;
}

export async function setExampleData(on: boolean, env: BackendEnv = pageEnv()): Promise<void> {
  if (env.shell) {
    try {
      await env.shell.invoke("set_example_data", { on });
    } catch (err) {
      console.error("example data", err);
      env.reload();
    }
    return;
  }
  try {
    if (on) env.storage?.setItem(EXAMPLE_DATA_KEY, "1");
    else env.storage?.removeItem(EXAMPLE_DATA_KEY);
  } catch { /* storage may be off */ }
  env.reload();
}
