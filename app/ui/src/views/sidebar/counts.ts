// The sidebar's navigation entries and their counts of dormant findings.
import type { Category, Finding, ViewKey } from "../../backend/model";

export interface NavEntry {
  view: ViewKey;
  label: string;
  counts: readonly Category[];
}

/** The finding views, before the separator. */
export const FINDING_NAV: readonly NavEntry[] = [
  { view: "overview", label: "Overview", counts: [] },
  { view: "worktrees", label: "Worktrees", counts: ["worktrees"] },
  { view: "projects", label: "Projects", counts: ["artifacts"] },
  { view: "models", label: "Models", counts: ["ai_models"] },
  // Whole categories: images and simulator runtimes count here although the
  // models view is where they are listed.
  { view: "caches", label: "Caches & tools", counts: ["package_caches", "xcode", "containers", "editors", "android"] },
];

export const OTHER_NAV: readonly NavEntry[] = [
  { view: "rules", label: "Rules", counts: [] },
  { view: "history", label: "History", counts: [] },
  { view: "settings", label: "Settings", counts: [] },
];

/** Non-ACTIVE findings per entry; entries without categories get 0. */
export function navCounts(findings: readonly Finding[]): Record<ViewKey, number> {
  const perCategory = new Map<string, number>();
  for (const f of findings) {
    if (f.status !== "ACTIVE") perCategory.set(f.category, (perCategory.get(f.category) ?? 0) + 1);
  }
  const out = {} as Record<ViewKey, number>;
  for (const entry of [...FINDING_NAV, ...OTHER_NAV]) {
    out[entry.view] = entry.counts.reduce((n, c) => n + (perCategory.get(c) ?? 0), 0);
  }
  return out;
}
