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
  /** Byte bounds as typed, however large: sizes compare with them exactly. */
  minBytes: bigint | null;
  maxBytes: bigint | null;
  terms: string[];
  structured: boolean;
}

const NUM = String.raw`(\d+(?:\.\d+)?)`;
// Longer spellings first, so "days" is never read as "d" plus a stray "ays".
const DURATION = String.raw`(days|day|d|weeks|week|wks|wk|w|months|month|mo|years|year|yrs|yr|y)`;
const BYTES = String.raw`(tb|t|gb|g|mb|m|kb|k|b)`;
const AGENT = String.raw`(claude(?:\s*code)?|cursor|codex|conductor)`;

const DAYS_PER_UNIT = new Map<string, bigint>([
  ["d", 1n], ["day", 1n], ["days", 1n],
  ["w", 7n], ["wk", 7n], ["wks", 7n], ["week", 7n], ["weeks", 7n],
  ["mo", 30n], ["month", 30n], ["months", 30n],
  ["y", 365n], ["yr", 365n], ["yrs", 365n], ["year", 365n], ["years", 365n],
]);

const BYTES_PER_UNIT = new Map<string, bigint>([
  ["b", 1n], ["k", 1000n], ["kb", 1000n], ["m", 10n ** 6n], ["mb", 10n ** 6n],
  ["g", 10n ** 9n], ["gb", 10n ** 9n], ["t", 10n ** 12n], ["tb", 10n ** 12n],
]);

/** An amount as typed ("0.7") as the integer of its digits over a power of
 *  ten (7 / 10), so products with a unit are exact: binary floating point
 *  makes 0.7 × 365 come out just under 255.5. */
function decimal(amount: string): { digits: bigint; scale: bigint } {
  const [whole = "", fraction = ""] = amount.split(".");
  return { digits: BigInt(whole + fraction), scale: 10n ** BigInt(fraction.length) };
}

/** Findings hold idle days as plain numbers; a bound past the largest exact
 *  one selects the same findings as that one does. */
function toNumber(value: bigint): number {
  return value > BigInt(Number.MAX_SAFE_INTEGER) ? Number.MAX_SAFE_INTEGER : Number(value);
}

/** Whole days, halves rounded up ("1.5 weeks" is 11 days). */
function days(amount: string, unit: string): number {
  const { digits, scale } = decimal(amount);
  const per = DAYS_PER_UNIT.get(unit) ?? 1n;
  return toNumber((2n * digits * per + scale) / (2n * scale));
}

/** Sizes are whole bytes, so "at least 1.5 b" is "at least 2 b" and "at most
 *  1.5 b" is "at most 1 b". No bound is cut to what a plain number holds:
 *  "over 99999 tb" must neither read nor select as "over 9007 TB". */
function bytes(amount: string, unit: string, bound: "min" | "max"): bigint {
  const { digits, scale } = decimal(amount);
  const exact = digits * (BYTES_PER_UNIT.get(unit) ?? 1n);
  const whole = exact / scale;
  return bound === "min" && whole * scale < exact ? whole + 1n : whole;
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

// A Map, not an object: the words are the user's, and "constructor" or
// "__proto__" must find nothing rather than what every object inherits.
const CATEGORY_WORDS = new Map<string, Category>(([
  ["worktrees", ["worktree", "worktrees", "wt"]],
  ["artifacts", ["artifact", "artifacts", "project", "projects", "build", "builds"]],
  ["ai_models", ["model", "models", "llm", "llms", "ai"]],
  ["xcode", ["xcode"]],
  ["package_caches", ["cache", "caches", "package", "packages"]],
  ["containers", ["docker", "container", "containers", "orbstack"]],
  ["editors", ["editor", "editors", "ide"]],
  ["android", ["android", "emulator", "emulators", "avd", "avds"]],
] as [Category, string[]][]).flatMap(([category, words]) => words.map((w): [string, Category] => [w, category])));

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
    ([n, u]) => { q.minBytes = bytes(n!, u!, "min"); });
  take(new RegExp(String.raw`(?:<=|<|\b(?:under|smaller than|less than|at most)\b)\s*${NUM}\s*${BYTES}\b`, "g"),
    ([n, u]) => { q.maxBytes = bytes(n!, u!, "max"); });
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
    const category = CATEGORY_WORDS.get(word);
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
