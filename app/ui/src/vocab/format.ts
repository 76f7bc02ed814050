// Small pure formatters shared by every view: sizes, counts, ages, paths,
// names and the few rules about which findings may be picked.
import type { Category, Finding, Scope } from "../backend/model";

const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

/** Rounds half away from zero at the given decimals, by decimal text so that
 *  1.25 stays 1.25 rather than 1.2499999. */
function roundHalfAway(value: number, decimals: number): number {
  const sign = value < 0 ? -1 : 1;
  const abs = Math.abs(value);
  // A value written with an exponent ("1e-7", "1e+21") has no decimal text
  // to shift; it is far from any half, so plain arithmetic rounds it right.
  if (String(abs).includes("e")) return sign * (Math.round(abs * 10 ** decimals) / 10 ** decimals);
  const shifted = Number(`${abs}e${decimals}`);
  return sign * Number(`${Math.round(shifted)}e-${decimals}`);
}

const TB = 10n ** 12n;

export function splitBytes(bytes: unknown): { value: string; unit: string } {
  // An amount typed by the user may be past what a plain number holds
  // exactly; from there on it is whole terabytes, rounded half up.
  if (typeof bytes === "bigint") {
    if (bytes > BigInt(Number.MAX_SAFE_INTEGER)) return { value: ((bytes + TB / 2n) / TB).toString(), unit: "TB" };
    bytes = Number(bytes);
  }
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return { value: "0", unit: "B" };
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < UNITS.length - 1) {
    value /= 1000;
    unit += 1;
  }
  const decimals = unit === 0 || value >= 100 ? 0 : 1;
  return { value: roundHalfAway(value, decimals).toFixed(decimals), unit: UNITS[unit]! };
}

export function formatBytes(bytes: unknown): string {
  const { value, unit } = splitBytes(bytes);
  return `${value} ${unit}`;
}

// The texts are English, so numbers follow the en-US rules whatever the
// system's locale (a C or POSIX locale would drop the digit grouping). One
// formatter for the page: building one costs more than formatting.
const EN_US_NUMBER = new Intl.NumberFormat("en-US");

export function formatCount(n: number): string {
  return EN_US_NUMBER.format(n);
}

export function countNoun(n: number, singular: string, plural = `${singular}s`): string {
  return `${formatCount(n)} ${n === 1 ? singular : plural}`;
}

const roundHalfUp = (x: number) => Math.floor(x + 0.5);

export function relativeTime(ts: number | null | undefined, now: number = Date.now() / 1000): string {
  if (ts === null || ts === undefined || !Number.isFinite(ts)) return "never";
  const d = Math.max(0, now - ts);
  if (d < 45) return "just now";
  if (d < 3600) return `${roundHalfUp(d / 60)} min ago`;
  if (d < 86400) return `${roundHalfUp(d / 3600)} h ago`;
  const days = Math.floor(d / 86400);
  if (days === 1) return "yesterday";
  if (days < 60) return `${days} days ago`;
  const months = roundHalfUp(days / 30);
  if (months < 18) return `${months} months ago`;
  return `${(days / 365).toFixed(1)} years ago`;
}

// Findings never change once the page has them, and the palette asks for
// the idle days of every one on each key press: parse each date once.
const activityTimes = new WeakMap<Finding, number>();

function activityTime(finding: Finding): number {
  let at = activityTimes.get(finding);
  if (at === undefined) {
    at = finding.last_activity ? Date.parse(finding.last_activity) : NaN;
    activityTimes.set(finding, at);
  }
  return at;
}

export function idleDays(finding: Finding, now: number = Date.now()): number | null {
  const given = finding.details?.["idle_days"];
  if (typeof given === "number" && Number.isFinite(given)) return given;
  const at = activityTime(finding);
  return Number.isFinite(at) ? Math.max(0, Math.floor((now - at) / 86_400_000)) : null;
}

export function idleText(finding: Finding, now?: number): string {
  const days = idleDays(finding, now);
  if (days === null) return "\u2013";
  return days === 0 ? "today" : `${days}d`;
}

export function shortenHome(path: string, home: string): string {
  if (home === "") return path;
  if (path === home) return "~";
  if (path.startsWith(`${home}/`)) return `~${path.slice(home.length)}`;
  return path;
}

export function baseName(path: string): string {
  const trimmed = path.replace(/\/+$/, "");
  const slash = trimmed.lastIndexOf("/");
  const tail = trimmed.slice(slash + 1);
  return tail === "" ? trimmed : tail;
}

function text(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

export function displayName(finding: Finding): string {
  const details = finding.details ?? {};
  const name = text(details["name"]);
  if (name) return name;
  if (finding.kind === "worktree") {
    const branch = text(details["branch"]);
    return branch && branch !== "(detached)" ? branch : baseName(finding.path);
  }
  if (finding.category === "artifacts") {
    const project = text(details["project"]);
    const rel = text(details["relative_path"]) ?? finding.kind;
    return `${project ? baseName(project) : ""}/${rel}`;
  }
  return baseName(finding.path);
}

export function cleanupText(finding: Finding): string {
  if (finding.kind === "worktree") return "git worktree remove (branch kept)";
  const cleanup = finding.cleanup;
  if (!cleanup) return "kept";
  if (cleanup.action === "trash") return "moves to the Trash";
  if ("command" in cleanup && Array.isArray(cleanup.command)) return `runs ${cleanup.command.join(" ")}`;
  return "moves to the Trash";
}

export function isSelectable(finding: Finding): boolean {
  return finding.status === "REMOVABLE" && finding.tier !== "review";
}

export function isTrashLike(finding: Finding): boolean {
  return finding.kind !== "worktree" && (!finding.cleanup || finding.cleanup.action === "trash");
}

export function scopeOf(category: Category): Scope {
  if (category === "worktrees") return "worktrees";
  if (category === "artifacts") return "artifacts";
  return "caches";
}

export function joinList(texts: string[]): string {
  if (texts.length === 0) return "";
  if (texts.length === 1) return texts[0]!;
  return `${texts.slice(0, -1).join(", ")} and ${texts[texts.length - 1]}`;
}

export function timeOfDay(hour: number, minute: number): string {
  return `${hour}:${String(minute).padStart(2, "0")}`;
}

export function downloadTime(bytes: number, mbps: number): string {
  if (!(bytes > 0) || !(mbps > 0)) return "";
  const s = (bytes * 8) / (mbps * 1_000_000);
  if (s < 60) return `~${Math.max(1, Math.round(s))} s`;
  const m = s / 60;
  if (m < 90) return `~${Math.round(m)} min`;
  const h = m / 60;
  if (h < 48) return `~${h < 10 ? h.toFixed(1) : Math.round(h)} h`;
  return `~${Math.round(h / 24)} days`;
}

export function getBackText(bytes: number | null | undefined, mbps: number): string {
  const time = downloadTime(bytes ?? 0, mbps);
  return time ? `${time} to get back` : "";
}
