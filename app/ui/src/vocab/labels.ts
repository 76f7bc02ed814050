// The fixed words every view uses for tiers, categories, statuses, agents
// and weekdays.
import type { Category, Status, Tier } from "../backend/model";

export const tierLabels: Record<Tier, string> = {
  regenerable: "regenerable",
  regenerable_expensive: "expensive",
  review: "review",
};

export const tierMeanings: Record<Tier, string> = {
  regenerable: "Cheap to rebuild",
  regenerable_expensive: "Costly to get back",
  review: "A human should look first",
};

/** Short class suffix of a tier: "-regen", "-exp", "-review". */
export const tierClass: Record<Tier, string> = {
  regenerable: "regen",
  regenerable_expensive: "exp",
  review: "review",
};

export const categoryLabels: Record<Category, string> = {
  worktrees: "Agent worktrees",
  artifacts: "Build artifacts",
  ai_models: "AI models",
  xcode: "Xcode",
  package_caches: "Package caches",
  containers: "Docker & containers",
  editors: "Editor caches",
  android: "Android",
};

export const categoryWords: Record<Category, string> = {
  worktrees: "worktrees",
  artifacts: "artifacts",
  ai_models: "models",
  xcode: "xcode",
  package_caches: "caches",
  containers: "docker",
  editors: "editors",
  android: "android",
};

/** Categories in report order. */
export const categoryOrder: Category[] = [
  "worktrees", "artifacts", "ai_models", "xcode", "package_caches", "containers", "editors", "android",
];

export const statusTexts: Record<Status, string> = {
  REMOVABLE: "Dormant and provably safe",
  REVIEW: "Dormant, but may hold unique work",
  ORPHAN: "Its repository is gone",
  ACTIVE: "Used recently",
};

export const agentNames: Record<string, string> = {
  "claude-code": "Claude Code",
  cursor: "Cursor",
  codex: "Codex",
  conductor: "Conductor",
};

export const weekdayNames = [
  "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
] as const;
