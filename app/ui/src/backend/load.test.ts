// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from "vitest";
import type { Backend } from "./backend";
import { chooseBackend, EXAMPLE_DATA_KEY, setExampleData, type BackendEnv } from "./load";
import { ShellBackend } from "./shell-backend";
import type { ShellBridge } from "../shell/bridge";

/** A bridge that answers from a table and records every call. */
function fakeBridge(replies: Record<string, (args: Record<string, unknown>) => unknown>) {
  const calls: [string, Record<string, unknown>][] = [];
  const callbacks = new Map<number, (p: unknown) => void>();
  const listeners: { event: unknown; handler: number; id: number }[] = [];
  let next = 1;
  const bridge: ShellBridge = {
    callback: (fn) => { callbacks.set(next, fn); return next++; },
    invoke: async (cmd, args = {}) => {
      calls.push([cmd, args]);
      if (cmd === "plugin:event|listen") {
        listeners.push({ event: args["event"], handler: args["handler"] as number, id: next });
        return next++;
      }
      const reply = replies[cmd];
      return reply ? reply(args) : null;
    },
  };
  window.__SORVANE_SHELL__ = bridge;
  // As the desktop shell calls a listener: the payload wrapped with the event's name and the listener's id.
  const emit = (event: string, payload: unknown) => {
    for (const l of listeners) if (l.event === event) callbacks.get(l.handler)?.({ event, id: l.id, payload });
  };
  return { bridge, calls, emit };
}

function env(shell: ShellBridge | null, stored: string | null) {
  const storage = new Map<string, string>(stored === null ? [] : [[EXAMPLE_DATA_KEY, stored]]);
  const reload = vi.fn();
  const e: BackendEnv = {
    shell,
    storage: {
      getItem: (k) => storage.get(k) ?? null,
      setItem: (k, v) => { storage.set(k, v); },
      removeItem: (k) => { storage.delete(k); },
    },
    reload,
    makeExample: (inApp) => ({ demo: true, inApp } as unknown as Backend),
    makeShell: () => ({ demo: false } as unknown as Backend),
  };
  return { e, storage, reload };
}

afterEach(() => { delete window.__SORVANE_SHELL__; });

describe("backend choice", () => {
  test.each([
    ["outside the application, whatever is stored", false, "1", {}, { demo: true, inApp: false }, []],
    ["inside, with a stored request", true, "1", { set_example_data: () => true }, { demo: true, inApp: true }, ["plugin:event|listen", "set_example_data"]],
    ["inside, mode already on", true, null, { example_data: () => true }, { demo: true, inApp: true }, ["plugin:event|listen", "example_data"]],
    ["inside, mode off", true, null, { example_data: () => false }, { demo: false }, ["plugin:event|listen", "example_data"]],
    ["inside, the question fails and storage decides", true, null, { example_data: () => { throw "gone"; } }, { demo: false }, ["plugin:event|listen", "example_data"]],
  ])("%s", async (_name, inside, stored, replies, expected, order) => {
    const fake = fakeBridge(replies as never);
    const { e, storage } = env(inside ? fake.bridge : null, stored);
    expect(await chooseBackend(e)).toEqual(expected);
    expect(fake.calls.map(([c]) => c)).toEqual(order);
    if (inside && stored === "1") expect(storage.has(EXAMPLE_DATA_KEY)).toBe(false);
  });

  test("the mode event reloads only once decided and only when it differs", async () => {
    const fake = fakeBridge({ example_data: () => false });
    const { e, reload } = env(fake.bridge, null);
    await chooseBackend(e);
    fake.emit("sorv://example-data", false);
    expect(reload).not.toHaveBeenCalled();
    fake.emit("sorv://example-data", true);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  test("outside the application the switch edits storage and reloads", async () => {
    const { e, storage, reload } = env(null, "1");
    await setExampleData(false, e);
    expect(storage.has(EXAMPLE_DATA_KEY)).toBe(false);
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe("shell backend", () => {
  test("a cancelled save dialog resolves false and sends nothing more", async () => {
    const fake = fakeBridge({ "plugin:dialog|save": () => null });
    expect(await new ShellBackend().savePng(new Uint8Array([137, 80]), "year.png")).toBe(false);
    expect(fake.calls).toEqual([["plugin:dialog|save", { options: { defaultPath: "year.png", filters: [{ name: "PNG image", extensions: ["png"] }] } }]]);
  });

  test("a chosen path writes the bytes as numbers; the command's error rejects as text", async () => {
    const fake = fakeBridge({
      "plugin:dialog|save": () => "/tmp/year.PNG",
      save_png: () => { throw "that's a folder"; },
    });
    await expect(new ShellBackend().savePng(new Uint8Array([137, 80]), "year.png")).rejects.toBe("that's a folder");
    expect(fake.calls[1]).toEqual(["save_png", { path: "/tmp/year.PNG", data: [137, 80] }]);
  });

  test("showMain without a view sends null; reclaim sends the request under req", async () => {
    const fake = fakeBridge({});
    const api = new ShellBackend();
    await api.showMain();
    await api.reclaim({ ids: ["a"], scopes: ["caches"], includeExpensive: false, stripArtifacts: false });
    expect(fake.calls).toEqual([
      ["show_main", { view: null }],
      ["reclaim", { req: { ids: ["a"], scopes: ["caches"], includeExpensive: false, stripArtifacts: false } }],
    ]);
  });

  test("ending a subscription before it registered leaves no listener", async () => {
    const fake = fakeBridge({});
    const end = new ShellBackend().on("sorv://disk", () => {});
    end();
    await vi.waitFor(() => expect(fake.calls.map(([c]) => c)).toEqual(["plugin:event|listen", "plugin:event|unlisten"]));
    expect(fake.calls[1]![1]).toEqual({ event: "sorv://disk", eventId: 2 }); // handle 1 is the callback
  });
});
