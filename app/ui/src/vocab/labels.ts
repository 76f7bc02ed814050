// The fixed words every view uses for tiers, categories, statuses, agents
// and weekdays.
import type { Category, Status, Tier } from "../backend/model";

/** A word table that answers only for its own keys. Tiers, categories,
 *  statuses and agent ids arrive from outside data, and an object literal
 *  would answer "constructor" or "toString" with what every object inherits. */
function table<K extends string, V>(entries: Record<K, V>): Readonly<Record<K, V>> {
  return Object.freeze(Object.assign(Object.create(null) as Record<K, V>, entries));
}

export const tierLabels: Readonly<Record<Tier, string>> = table({
  regenerable: "regenerable",
  regenerable_expensive: "expensive",
  review: "review",
});

export const tierMeanings: Readonly<Record<Tier, string>> = table({
  regenerable: "Cheap to rebuild",
  regenerable_expensive: "Costly to get back",
  review: "A human should look first",
});

/** Short class suffix of a tier: "-regen", "-exp", "-review". */
export const tierClass: Readonly<Record<Tier, string>> = table({
  regenerable: "regen",
  regenerable_expensive: "exp",
  review: "review",
});

export const categoryLabels: Readonly<Record<Category, string>> = table({
  worktrees: "Agent worktrees",
  artifacts: "Build artifacts",
  ai_models: "AI models",
  xcode: "Xcode",
  package_caches: "Package caches",
  containers: "Docker & containers",
  editors: "Editor caches",
  android: "Android",
});

export const categoryWords: Readonly<Record<Category, string>> = table({
  worktrees: "worktrees",
  artifacts: "artifacts",
  ai_models: "models",
  xcode: "xcode",
  package_caches: "caches",
  containers: "docker",
  editors: "editors",
  android: "android",
});

/** Categories in report order. */
export const categoryOrder: Category[] = [
  "worktrees", "artifacts", "ai_models", "xcode", "package_caches", "containers", "editors", "android",
];

export const statusTexts: Readonly<Record<Status, string>> = table({
  REMOVABLE: "Dormant and provably safe",
  REVIEW: "Dormant, but may hold unique work",
  ORPHAN: "Its repository is gone",
  ACTIVE: "Used recently",
});

export const agentNames: Readonly<Record<string, string>> = table({
  "claude-code": "Claude Code",
  cursor: "Cursor",
  codex: "Codex",
  conductor: "Conductor",
});

export const weekdayNames = [
  "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
] as const;
