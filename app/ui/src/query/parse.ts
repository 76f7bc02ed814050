// Plain words to a selection: "docker images older than 60 days",
// "node_modules idle 90d", "models > 10 GB", "worktrees by cursor", "cheap".
// The rules run in a fixed order and each match is blanked out, so a phrase
// taken by an earlier rule is never read again as loose words.
import type { Category, Status, Tier } from "../backend/model";

export interface SelectionQuery {
  categories: Category[];
  kinds: string[];
  tiers: Tier[];
  statuses: Status[];
  agents: string[];
  minIdleDays: number | null;
  maxIdleDays: number | null;
  minBytes: number | null;
  maxBytes: number | null;
  terms: string[];
  structured: boolean;
}

const NUM = String.raw`(\d+(?:\.\d+)?)`;
// Longer spellings first, so "days" is never read as "d" plus a stray "ays".
const DURATION = String.raw`(days|day|d|weeks|week|wks|wk|w|months|month|mo|years|year|yrs|yr|y)`;
const BYTES = String.raw`(tb|t|gb|g|mb|m|kb|k|b)`;
const AGENT = String.raw`(claude(?:\s*code)?|cursor|codex|conductor)`;

const DAYS_PER_UNIT: Record<string, number> = {
  d: 1, day: 1, days: 1,
  w: 7, wk: 7, wks: 7, week: 7, weeks: 7,
  mo: 30, month: 30, months: 30,
  y: 365, yr: 365, yrs: 365, year: 365, years: 365,
};

const BYTES_PER_UNIT: Record<string, number> = {
  b: 1, k: 1e3, kb: 1e3, m: 1e6, mb: 1e6, g: 1e9, gb: 1e9, t: 1e12, tb: 1e12,
};

/** Whole days, halves rounded up ("1.5 weeks" is 11 days). */
function days(amount: string, unit: string): number {
  return Math.floor(Number(amount) * DAYS_PER_UNIT[unit]! + 0.5);
}

function bytes(amount: string, unit: string): number {
  return Number(amount) * BYTES_PER_UNIT[unit]!;
}

function agentId(word: string): string {
  return word.startsWith("claude") ? "claude-code" : word;
}

const KIND_PHRASES: [RegExp, string[]][] = [
  [/\b(?:docker|container)\s+images?\b/g, ["docker-image"]],
  [/\bbuild\s+cache\b/g, ["docker-build-cache"]],
  [/\b(?:simulator\s+runtimes?|sim\s+runtimes?|simulators?|runtimes?)\b/g, ["xcode-simulator-runtime"]],
  [/\b(?:derived\s+data|deriveddata)\b/g, ["xcode-deriveddata"]],
  [/\b(?:device\s+support|devicesupport)\b/g, ["xcode-devicesupport"]],
  [/\bimages?\b/g, ["docker-image"]],
  [/\bvolumes?\b/g, ["docker-volume"]],
  [/\bollama\b/g, ["ollama-model"]],
  [/\b(?:hugging\s+face|huggingface|hf)\b/g, ["hf-model", "hf-dataset"]],
  [/\b(?:lm\s+studio|lmstudio)\b/g, ["lmstudio-model"]],
];

type Mark = { tier: Tier } | { status: Status } | null;

const TIER_AND_STATUS: [RegExp, Mark][] = [
  [/\b(?:cheap to rebuild|cheap|regenerable)\b/g, { tier: "regenerable" }],
  [/\b(?:costly|expensive|regenerable_expensive)\b/g, { tier: "regenerable_expensive" }],
  [/\b(?:review|needs a look|need a look|unsafe)\b/g, { status: "REVIEW" }],
  [/\b(?:removable|safe)\b/g, { status: "REMOVABLE" }],
  [/\b(?:orphaned|orphans|orphan)\b/g, { status: "ORPHAN" }],
  [/\b(?:all|everything|any)\b/g, null],
];

const CATEGORY_WORDS: Record<string, Category> = {
  worktree: "worktrees", worktrees: "worktrees", wt: "worktrees",
  artifact: "artifacts", artifacts: "artifacts", project: "artifacts", projects: "artifacts",
  build: "artifacts", builds: "artifacts",
  model: "ai_models", models: "ai_models", llm: "ai_models", llms: "ai_models", ai: "ai_models",
  xcode: "xcode",
  cache: "package_caches", caches: "package_caches", package: "package_caches", packages: "package_caches",
  docker: "containers", container: "containers", containers: "containers", orbstack: "containers",
  editor: "editors", editors: "editors", ide: "editors",
  android: "android", emulator: "android", emulators: "android", avd: "android", avds: "android",
};

const FOLDER_NAMES = [
  "node_modules", ".venv", "venv", "target", ".next", ".nuxt", ".svelte-kit", ".turbo", "dist", "build",
  ".gradle", "Pods", ".dart_tool", ".build", "coverage", ".parcel-cache", ".expo", "DerivedData",
];
const FOLDER_BY_LOWER = new Map(FOLDER_NAMES.map((n) => [n.toLowerCase(), n]));

const STOP_WORDS = new Set([
  "and", "the", "that", "are", "is", "with", "in", "of", "for", "my", "select", "show", "items", "item",
  "old", "than", "folders", "folder",
]);

export function emptyQuery(): SelectionQuery {
  return {
    categories: [], kinds: [], tiers: [], statuses: [], agents: [],
    minIdleDays: null, maxIdleDays: null, minBytes: null, maxBytes: null, terms: [], structured: false,
  };
}

function addOnce<T>(list: T[], value: T): void {
  if (!list.includes(value)) list.push(value);
}

export function parseSelectionQuery(input: string): SelectionQuery {
  const q = emptyQuery();
  let text = ` ${input.toLowerCase().trim()} `;
  const take = (re: RegExp, onMatch: (groups: string[]) => void) => {
    text = text.replace(re, (...args: unknown[]) => {
      // The callback gets the match, each group, the offset and the text.
      const groups = args.slice(1, -2) as string[];
      onMatch(groups);
      q.structured = true;
      return " ";
    });
  };

  take(new RegExp(String.raw`\b(?:older than|idle for|idle|unused for|unused|not used for|not used in|not used|over|more than) +${NUM}\s*${DURATION}\b(?:\s+(?:old|ago|idle)\b)?`, "g"),
    ([n, u]) => { q.minIdleDays = days(n!, u!); });
  take(new RegExp(String.raw`(?:^|\s)(?:>=|>)\s*${NUM}\s*${DURATION}\b(?:\s+(?:old|idle)\b)?`, "g"),
    ([n, u]) => { q.minIdleDays = days(n!, u!); });
  take(new RegExp(String.raw`\b${NUM}\s*${DURATION}\+`, "g"),
    ([n, u]) => { q.minIdleDays = days(n!, u!); });
  take(new RegExp(String.raw`\b(?:newer than|used within|within) +${NUM}\s*${DURATION}\b`, "g"),
    ([n, u]) => { q.maxIdleDays = days(n!, u!); });
  take(new RegExp(String.raw`(?:>=|>|\b(?:over|bigger than|larger than|more than|at least)\b)\s*${NUM}\s*${BYTES}\b`, "g"),
    ([n, u]) => { q.minBytes = bytes(n!, u!); });
  take(new RegExp(String.raw`(?:<=|<|\b(?:under|smaller than|less than|at most)\b)\s*${NUM}\s*${BYTES}\b`, "g"),
    ([n, u]) => { q.maxBytes = bytes(n!, u!); });
  take(new RegExp(String.raw`\b(?:made by|by|from) +${AGENT}\b`, "g"),
    ([a]) => addOnce(q.agents, agentId(a!)));
  for (const pattern of ["claude(?:\\s*code)?", "cursor", "codex", "conductor"]) {
    take(new RegExp(String.raw`\b(${pattern})\b`, "g"), ([a]) => addOnce(q.agents, agentId(a!)));
  }
  for (const [re, kinds] of KIND_PHRASES) {
    take(new RegExp(re.source, "g"), () => kinds.forEach((k) => addOnce(q.kinds, k)));
  }
  for (const [re, mark] of TIER_AND_STATUS) {
    take(new RegExp(re.source, "g"), () => {
      if (mark && "tier" in mark) q.tiers.push(mark.tier);
      else if (mark) q.statuses.push(mark.status);
    });
  }

  for (const word of text.split(/\s+/)) {
    if (word === "") continue;
    const category = CATEGORY_WORDS[word];
    const folder = FOLDER_BY_LOWER.get(word);
    if (category) {
      addOnce(q.categories, category);
      q.structured = true;
    } else if (folder) {
      addOnce(q.kinds, folder);
      q.structured = true;
    } else if (!STOP_WORDS.has(word)) {
      q.terms.push(word);
    }
  }
  return q;
}
