// The made-up developer machine: 97 findings in a fixed order (worktrees,
// build artifacts, machine-wide items) and the agent sessions matched to the
// worktrees. Built once per page from the page's generator and clock.

import type { AgentMatch, Category, Cleanup, Finding, Status, Tier } from "../backend/model";
import type { ParkMiller } from "./random";
import { GB, MB, daysAgo } from "./time";

export const EXAMPLE_HOME = "/Users/me";

export interface Catalogue {
  t0: number;
  home: string;
  findings: Finding[];
  agents: Record<string, AgentMatch>;
}

const abs = (home: string, path: string) =>
  path.startsWith("/") || path.includes("://") ? path : `${home}/${path}`;

const trash = (path: string): Cleanup => ({ action: "trash", paths: [path] });
const command = (...words: string[]): Cleanup => ({ action: "command", command: words });

// Folder names of the example worktrees that the machine's history refers to.
export const WORKTREE_NAMES = {
  a: "brave-otter",
  b: "quiet-finch",
  c: "amber-lynx",
  d: "bold-heron",
  e: "calm-badger",
} as const;

interface WorktreeRow {
  path: string;
  repo: string;
  branch: string;
  size: number;
  idle: number;
  status: Status;
  reason: string;
  share: number;
  agent?: [agent: string, title: string | null, sessions?: number];
  extra?: Record<string, unknown>;
}

const N = WORKTREE_NAMES;

const DORMANT_WORKTREES: WorktreeRow[] = [
  { path: `code/shop/.claude/worktrees/${N.a}`, repo: "shop", branch: "feat/checkout-v2", size: 6.7 * GB, idle: 72, status: "REVIEW", reason: "1 uncommitted change", share: 0.6, agent: ["claude-code", "Rebuild checkout on the new payment sheet", 4] },
  { path: "code/app-worktrees/marinating-stream", repo: "app", branch: "feat/cost-analytics", size: 3.1 * GB, idle: 89, status: "REMOVABLE", reason: "clean, merged into origin/main", share: 0.97, agent: ["claude-code", "Add per-model cost analytics to the dashboard", 2] },
  { path: "code/app-wt-pr2", repo: "app", branch: "feat/stream-json", size: 2.4 * GB, idle: 95, status: "REVIEW", reason: "8 unpushed commits, not merged", share: 0.96, agent: ["claude-code", "Stream JSON output from the export job"] },
  { path: "code/app-worktrees/tickling-quasar", repo: "app", branch: "feat/feedback-loop", size: 954 * MB, idle: 84, status: "REMOVABLE", reason: "clean, squash-merged in PR #212", share: 0.99, agent: ["claude-code", "Wire the feedback widget to the events API"], extra: { merged_pr: { number: 212, url: "https://github.com/example/app/pull/212" } } },
  { path: "code/old-api-wt", repo: "old-api", branch: "\u2013", size: 412 * MB, idle: 0, status: "ORPHAN", reason: "parent repo moved or deleted", share: 0 },
  { path: "code/site/.claude/worktrees/warm-hare", repo: "site", branch: "feature/geo", size: 65.5 * MB, idle: 190, status: "REVIEW", reason: "no remote and not merged", share: 0.1, agent: ["claude-code", null] },
  { path: ".cursor/worktrees/api/k3x9", repo: "api", branch: "refactor-auth", size: 3.2 * GB, idle: 33, status: "REMOVABLE", reason: "clean, merged into origin/main", share: 0.92, agent: ["cursor", "Refactor auth middleware to use sessions"] },
  { path: ".cursor/worktrees/web/p2m1", repo: "web", branch: "cursor/landing-hero", size: 1.4 * GB, idle: 41, status: "REMOVABLE", reason: "clean, fully pushed", share: 0.9, agent: ["cursor", null] },
  { path: ".codex/worktrees/indexer/a81f", repo: "indexer", branch: "codex/indexer-spike", size: 3.9 * GB, idle: 47, status: "REVIEW", reason: "2 unpushed commits, not merged", share: 0.85, agent: ["codex", "Spike a trigram index for code search"] },
  { path: "conductor/workspaces/shop/lima", repo: "shop", branch: "feat/search-facets", size: 2.2 * GB, idle: 38, status: "REMOVABLE", reason: "clean, merged into origin/main", share: 0.94, agent: ["conductor", null] },
  { path: `code/shop/.claude/worktrees/${N.b}`, repo: "shop", branch: "fix/cart-rounding", size: 1.8 * GB, idle: 56, status: "REMOVABLE", reason: "clean, squash-merged in PR #388", share: 0.95, agent: ["claude-code", "Fix rounding in cart totals for JPY", 3] },
  { path: `code/shop/.claude/worktrees/${N.c}`, repo: "shop", branch: "chore/deps-oct", size: 1.1 * GB, idle: 44, status: "REMOVABLE", reason: "clean, merged into origin/main", share: 0.96, agent: ["claude-code", "Bump dependencies and fix the type errors"] },
  { path: `code/api/.claude/worktrees/${N.d}`, repo: "api", branch: "feat/rate-limits", size: 870 * MB, idle: 61, status: "REMOVABLE", reason: "clean, fully pushed", share: 0.93, agent: ["claude-code", "Add rate limiting to the login endpoint", 2] },
  { path: `code/api/.claude/worktrees/${N.e}`, repo: "api", branch: "feat/webhooks-retry", size: 1.3 * GB, idle: 35, status: "REMOVABLE", reason: "clean, merged into origin/main", share: 0.9, agent: ["claude-code", "Retry failed webhooks with backoff"] },
  { path: ".worktrees/infra/fix-terraform-drift", repo: "infra", branch: "fix/terraform-drift", size: 240 * MB, idle: 120, status: "REMOVABLE", reason: "clean, merged into origin/main", share: 0.7 },
  { path: ".cursor/worktrees/api/z8q2", repo: "api", branch: "cursor/openapi-types", size: 760 * MB, idle: 52, status: "REMOVABLE", reason: "clean, fully pushed", share: 0.91, agent: ["cursor", "Generate client types from the OpenAPI spec"] },
];

const ACTIVE_NAMES = ["swift-wing", "lucky-fern", "misty-cove", "sunny-pike", "rapid-moth", "gentle-brook"];
const ACTIVE_TITLES = [
  "Polish the onboarding copy", "Add CSV export", "Speed up the search query",
  "Fix the flaky upload test", "Dark mode for settings", "Paginate the audit log",
];

function firstNumber(text: string): number {
  const m = /\d+/.exec(text);
  return m ? Number(m[0]) : 0;
}

function worktree(row: WorktreeRow, cat: Catalogue): Finding {
  const { home, t0 } = cat;
  const path = abs(home, row.path);
  const size = Math.round(row.size);
  if (row.agent) {
    const [agent, title, sessions = 1] = row.agent;
    cat.agents[path] = {
      agent, title, sessions,
      lastActive: Math.round(t0 / 1000 - row.idle * 86400),
      source: title ? "transcript" : "path",
    };
  }
  return {
    id: `worktree:${path}`,
    category: "worktrees",
    kind: "worktree",
    path,
    size_bytes: size,
    tier: row.status === "REMOVABLE" ? "regenerable" : "review",
    status: row.status,
    reason: row.reason,
    last_activity: row.status === "ORPHAN" ? null : daysAgo(t0, row.idle),
    details: {
      branch: row.branch,
      idle_days: row.idle,
      artifact_bytes: Math.round(size * row.share),
      artifacts: [],
      changed: row.reason.includes("uncommitted") ? 1 : 0,
      untracked: 0,
      unpushed: row.reason.includes("unpushed") ? firstNumber(row.reason) : 0,
      locked: false,
      main_repo: `${home}/code/${row.repo}`,
      ...row.extra,
    },
    cleanup: row.status === "REMOVABLE"
      ? command("git", "-C", `${home}/code/app`, "worktree", "remove", path)
      : null,
  };
}

const PROJECTS: [name: string, idle: number, folders: [string, number][]][] = [
  ["brask", 467, [["node_modules", 1.8], ["packages/web-app/node_modules", 1.3], ["packages/remotion-lambda/node_modules", 0.19], ["packages/web-app/build", 0.028]]],
  ["rust-engine", 212, [["target", 2.1]]],
  ["ml-notebooks", 140, [[".venv", 3.4]]],
  ["marketing-site", 96, [["node_modules", 0.82], [".next", 0.61]]],
  ["mobile-app", 180, [["node_modules", 1.1], ["ios/Pods", 0.94]]],
  ["data-pipeline", 75, [[".venv", 1.6], ["dist", 0.04]]],
  ["cli-tools", 64, [["target", 3.8]]],
  ["design-system", 120, [["node_modules", 0.71], ["storybook-static", 0], ["dist", 0.09]]],
  ["old-blog", 840, [["node_modules", 0.45], [".next", 0.22]]],
  ["game-jam-2024", 520, [["node_modules", 0.39], ["dist", 0.12]]],
  ["kotlin-service", 230, [[".gradle", 0.86], ["build", 0.44]]],
  ["flutter-demo", 310, [[".dart_tool", 0.38], ["build", 1.2]]],
  ["svelte-dashboard", 88, [["node_modules", 0.52], [".svelte-kit", 0.06]]],
  ["monorepo", 45, [["node_modules", 2.6], [".turbo", 0.31], ["apps/web/.next", 0.83]]],
  ["scraper", 400, [[".venv", 0.71]]],
  ["wasm-playground", 160, [["target", 1.9], ["pkg", 0]]],
  ["api", 2, [["node_modules", 0.9], ["dist", 0.05]]],
  ["app", 0, [["node_modules", 1.4], [".next", 0.7]]],
];

const EXPENSIVE_KINDS = new Set(["node_modules", ".venv", "venv", "Pods"]);

function artifacts(cat: Catalogue): Finding[] {
  const out: Finding[] = [];
  for (const [name, idle, folders] of PROJECTS) {
    const project = `${cat.home}/code/${name}`;
    for (const [rel, sizeGb] of folders) {
      if (sizeGb === 0) continue;
      const kind = rel.slice(rel.lastIndexOf("/") + 1);
      const path = `${project}/${rel}`;
      const active = idle < 30;
      out.push({
        id: `${kind}:${path}`,
        category: "artifacts",
        kind,
        path,
        size_bytes: Math.round(sizeGb * GB),
        tier: EXPENSIVE_KINDS.has(kind) ? "regenerable_expensive" : "regenerable",
        status: active ? "ACTIVE" : "REMOVABLE",
        reason: active ? "" : `git-ignored; project idle ${idle} days`,
        last_activity: daysAgo(cat.t0, idle),
        details: { idle_days: idle, project, project_kind: "repo", relative_path: rel },
        cleanup: active ? null : trash(path),
      });
    }
  }
  return out;
}

interface MachineItem {
  category: Category;
  kind: string;
  tier: Tier;
  name: string;
  path: string;
  size: number;
  idle: number | null;
  reason: string;
  cleanup: "trash" | string[] | null;
  details?: Record<string, unknown>;
  redownload?: number;
}

const PACKAGE_CACHES: [kind: string, name: string, path: string, gb: number, idle: number, cmd: string[] | "trash"][] = [
  ["npm-cache", "npm cache", ".npm/_cacache", 6.1, 0, ["npm", "cache", "clean", "--force"]],
  ["pnpm-store", "pnpm store", "Library/pnpm/store", 9, 4, ["pnpm", "store", "prune"]],
  ["yarn-cache", "Yarn cache", "Library/Caches/Yarn", 1.2, 175, ["yarn", "cache", "clean"]],
  ["bun-cache", "Bun cache", ".bun/install/cache", 0.62, 340, ["bun", "pm", "cache", "rm"]],
  ["pip-cache", "pip cache", "Library/Caches/pip", 0.94, 1, ["pip", "cache", "purge"]],
  ["uv-cache", "uv cache", ".cache/uv", 1.06, 119, ["uv", "cache", "clean"]],
  ["cargo-registry", "Cargo registry cache", ".cargo/registry", 1.3, 0, "trash"],
  ["go-modcache", "Go module cache", "go/pkg/mod", 2.8, 4, ["go", "clean", "-modcache"]],
  ["go-buildcache", "Go build cache", "Library/Caches/go-build", 1.5, 1, ["go", "clean", "-cache"]],
  ["homebrew-cache", "Homebrew downloads", "Library/Caches/Homebrew", 2.3, 1, ["brew", "cleanup", "-s"]],
  ["cocoapods-cache", "CocoaPods cache", "Library/Caches/CocoaPods", 0.12, 208, ["pod", "cache", "clean", "--all"]],
  ["gradle-cache", "Gradle caches", ".gradle/caches", 3.4, 230, "trash"],
  ["maven-repo", "Maven repository", ".m2/repository", 0.81, 230, "trash"],
];

const DOCKER_IMAGES: [name: string, gb: number, used: boolean, created: number][] = [
  ["node:20", 1.1, false, 70],
  ["postgres:16", 0.43, true, 2],
  ["redis:7", 0.12, true, 2],
  ["acme/api:dev", 2.3, false, 48],
  ["python:3.12", 1, false, 120],
  ["<none>", 0.86, false, 30],
  ["registry.example.com/acme/web:pr-311", 1.6, false, 39],
];

function machineItems(rng: ParkMiller, t0: number): MachineItem[] {
  const items: MachineItem[] = [];
  const ollama: [string, number, number, string][] = [
    ["llama3.1:70b", 39.9, 52, "llama3.1/70b"],
    ["qwen2.5-coder:32b", 19.9, 21, "qwen2.5-coder/32b"],
    ["llama3.1:8b", 4.9, 3, "llama3.1/8b"],
  ];
  ollama.forEach(([model, gb, idle, folder], i) => items.push({
    category: "ai_models", kind: "ollama-model", tier: "regenerable_expensive", name: model,
    path: `.ollama/models/manifests/registry.ollama.ai/library/${folder}`, size: gb * GB, idle,
    reason: `re-downloaded with \`ollama pull ${model}\``, cleanup: ["ollama", "rm", model],
    details: i === 0 ? { model, source: "Ollama" } : { model },
  }));
  for (const [org, name, gb, idle] of [["meta-llama", "Llama-3.1-8B-Instruct", 16.1, 64], ["mistralai", "Mistral-7B-v0.3", 14.5, 128]] as const) {
    items.push({
      category: "ai_models", kind: "hf-model", tier: "regenerable_expensive", name: `${org}/${name}`,
      path: `.cache/huggingface/hub/models--${org}--${name}`, size: gb * GB, idle,
      reason: "re-downloaded by Hugging Face on next use", cleanup: "trash",
    });
  }
  items.push(
    { category: "ai_models", kind: "lmstudio-model", tier: "regenerable_expensive", name: "deepseek-r1-distill-qwen-14b", path: ".lmstudio/models/lmstudio-community/DeepSeek-R1-Distill-Qwen-14B-GGUF", size: 9 * GB, idle: 37, reason: "re-downloaded from LM Studio's model search", cleanup: "trash" },
    { category: "ai_models", kind: "whisper-model", tier: "regenerable_expensive", name: "whisper large-v3", path: ".cache/whisper/large-v3.pt", size: 2.9 * GB, idle: 90, reason: "re-downloaded by whisper on next use", cleanup: "trash" },
    { category: "ai_models", kind: "torch-cache", tier: "regenerable_expensive", name: "PyTorch hub & checkpoints", path: ".cache/torch", size: 0.61 * GB, idle: 400, reason: "model weights re-downloaded by PyTorch on next use", cleanup: "trash" },
    { category: "xcode", kind: "xcode-deriveddata", tier: "regenerable", name: "Xcode DerivedData", path: "Library/Developer/Xcode/DerivedData", size: 18.4 * GB, idle: 1, reason: "build products and indexes, rebuilt by the next build", cleanup: "trash", details: { projects: 61 } },
  );
  for (const [version, gb, idle] of [["iPhone15,2 17.6.1 (21G101)", 4.4, 210], ["iPhone16,1 18.2 (22C152)", 4.6, 95], ["iPad14,1 18.1 (22B83)", 4.5, 160]] as const) {
    items.push({
      category: "xcode", kind: "xcode-devicesupport", tier: "regenerable", name: `iOS ${version}`,
      path: `Library/Developer/Xcode/iOS DeviceSupport/${version}`, size: gb * GB, idle,
      reason: "debug symbols copied from a device; re-copied when that device connects", cleanup: "trash",
      details: { platform: "iOS", version },
    });
  }
  for (const [version, build, gb, idle] of [["17.5", "21F79", 7.9, 180], ["18.2", "22C150", 8.4, 26]] as const) {
    items.push({
      category: "xcode", kind: "xcode-simulator-runtime", tier: "regenerable_expensive", name: `iOS ${version} (${build}) runtime`,
      path: `/Library/Developer/CoreSimulator/Volumes/iOS_${build}`, size: gb * GB, idle,
      reason: "re-downloaded from Xcode > Settings > Components", cleanup: ["xcrun", "simctl", "runtime", "delete", build],
      details: { version },
    });
  }
  items.push({ category: "xcode", kind: "xcode-archives", tier: "review", name: "Xcode archives", path: "Library/Developer/Xcode/Archives", size: 2.1 * GB, idle: 40, reason: "contains dSYMs needed to symbolicate crash reports for shipped builds", cleanup: null, details: { archives: 14 } });
  for (const [name, gb, used, created] of DOCKER_IMAGES) {
    const digest = `sha256:${Math.floor(rng.next() * 1e16).toString(16)}`;
    const size = gb * GB;
    items.push({
      category: "containers", kind: "docker-image", tier: used ? "review" : "regenerable_expensive", name,
      path: `docker://image/${digest}`, size, idle: null,
      reason: used ? "used by a container" : "not used by any container; pulled or rebuilt on next use",
      cleanup: used ? null : ["docker", "image", "rm", digest],
      details: { tags: [name], containers: used ? 1 : 0, created_at: daysAgo(t0, created), dangling: name === "<none>" },
      redownload: size,
    });
  }
  items.push(
    { category: "containers", kind: "docker-build-cache", tier: "regenerable", name: "Docker build cache", path: "docker://build-cache/all", size: 6.2 * GB, idle: 9, reason: "rebuilt by the next `docker build`", cleanup: ["docker", "builder", "prune", "--force"], details: { entries: 318 } },
    { category: "containers", kind: "docker-volume", tier: "review", name: "pgdata", path: "docker://volume/pgdata", size: 3.1 * GB, idle: 2, reason: "volumes can hold data that exists nowhere else", cleanup: null },
  );
  for (const [kind, name, path, gb, idle, how] of PACKAGE_CACHES) {
    items.push({
      category: "package_caches", kind, tier: "regenerable", name, path, size: gb * GB, idle,
      reason: kind === "pnpm-store"
        ? "package store; `pnpm store prune` frees only packages no project uses, so this size is an upper bound"
        : "package cache, re-downloaded on demand",
      cleanup: how,
    });
  }
  const editorReason = "editor cache, rebuilt automatically (quit the editor before cleaning)";
  items.push(
    { category: "editors", kind: "vscode-cache", tier: "regenerable", name: "VS Code Cache", path: "Library/Application Support/Code/Cache", size: 0.42 * GB, idle: 102, reason: editorReason, cleanup: "trash" },
    { category: "editors", kind: "cursor-cache", tier: "regenerable", name: "Cursor Cache", path: "Library/Application Support/Cursor/Cache", size: 0.27 * GB, idle: 0, reason: editorReason, cleanup: "trash" },
    { category: "editors", kind: "jetbrains-cache", tier: "regenerable", name: "JetBrains caches", path: "Library/Caches/JetBrains", size: 2.1 * GB, idle: 260, reason: "IDE caches and indexes, rebuilt on next start", cleanup: "trash" },
    { category: "android", kind: "android-avd", tier: "regenerable_expensive", name: "Pixel_7_API_34", path: ".android/avd/Pixel_7_API_34.avd", size: 7.2 * GB, idle: 300, reason: "emulator image, recreated in Android Studio", cleanup: "trash", redownload: 1.4 * GB },
  );
  return items;
}

function machineFinding(item: MachineItem, cat: Catalogue): Finding {
  const path = abs(cat.home, item.path);
  const size = Math.round(item.size);
  const details: Record<string, unknown> = { name: item.name, ...item.details };
  if (item.idle !== null) details["idle_days"] = item.idle;
  const redownload = item.redownload ?? (item.tier === "regenerable_expensive" ? item.size : undefined);
  if (redownload !== undefined) details["redownload_bytes"] = Math.round(redownload);
  const review = item.tier === "review";
  let cleanup: Cleanup | null = null;
  if (!review && item.cleanup === "trash") cleanup = trash(path);
  else if (!review && Array.isArray(item.cleanup)) cleanup = command(...item.cleanup);
  return {
    id: `${item.kind}:${path}`,
    category: item.category,
    kind: item.kind,
    path,
    size_bytes: size,
    tier: item.tier,
    status: review ? "REVIEW" : "REMOVABLE",
    reason: item.reason,
    last_activity: item.idle === null ? null : daysAgo(cat.t0, item.idle),
    details,
    cleanup,
  };
}

/** Builds the whole catalogue; draws 6 numbers for the active worktrees and
 *  7 for the image digests, in that order. */
export function buildCatalogue(rng: ParkMiller, t0: number, home = EXAMPLE_HOME): Catalogue {
  const cat: Catalogue = { t0, home, findings: [], agents: {} };
  for (const row of DORMANT_WORKTREES) cat.findings.push(worktree(row, cat));
  ACTIVE_NAMES.forEach((name, i) => {
    cat.findings.push(worktree({
      path: `code/app/.claude/worktrees/${name}`, repo: "app", branch: `feat/task-${41 + i}`,
      size: (0.4 + rng.next() * 1.6) * GB, idle: i, status: "ACTIVE", reason: "", share: 0.9,
      agent: ["claude-code", ACTIVE_TITLES[i]!, 1],
    }, cat));
  });
  cat.findings.push(...artifacts(cat));
  for (const item of machineItems(rng, t0)) cat.findings.push(machineFinding(item, cat));
  return cat;
}
