// Where the later views and overlays plug in. Each folder src/views/<name>/
// has an index.tsx that exports `contribution`: the views (by view key) and
// overlay slots it fills. They are gathered here at build time, so adding a
// view touches no shared file.

import type { ComponentType } from "react";
import type { ViewKey } from "../backend/model";

/** The places in the window frame that later parts fill. */
export type SlotName =
  | "sidebar" | "dock" | "commandPalette" | "quickLook" | "whatsNew" | "onboarding" | "popover";

export interface Contribution {
  views?: Partial<Record<ViewKey, ComponentType>>;
  slots?: Partial<Record<SlotName, ComponentType>>;
  /** The undo of a cleanup, offered by result toasts. */
  undoCleanup?: (id: string) => unknown;
}

export interface Registry {
  views: Partial<Record<ViewKey, ComponentType>>;
  slots: Partial<Record<SlotName, ComponentType>>;
  undoCleanup: ((id: string) => unknown) | null;
}

export function collect(entries: [string, Contribution | undefined][]): Registry {
  const reg: Registry = { views: {}, slots: {}, undoCleanup: null };
  const owner = new Map<string, string>();
  const claim = (what: string, from: string) => {
    const earlier = owner.get(what);
    if (earlier) throw new Error(`${what} is contributed by both ${earlier} and ${from}`);
    owner.set(what, from);
  };
  for (const [from, c] of entries) {
    if (!c) continue;
    for (const [key, view] of Object.entries(c.views ?? {})) {
      claim(`view ${key}`, from);
      reg.views[key as ViewKey] = view;
    }
    for (const [name, slot] of Object.entries(c.slots ?? {})) {
      claim(`slot ${name}`, from);
      reg.slots[name as SlotName] = slot;
    }
    if (c.undoCleanup) {
      claim("undoCleanup", from);
      reg.undoCleanup = c.undoCleanup;
    }
  }
  return reg;
}

const modules = import.meta.glob<{ contribution?: Contribution }>("../views/*/index.tsx", { eager: true });

export const registry: Registry = collect(
  Object.entries(modules).sort(([a], [b]) => a.localeCompare(b)).map(([path, mod]) => [path, mod.contribution]),
);
