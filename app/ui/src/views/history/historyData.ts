// What the history view reads out of the cleanup records: the head sentence,
// each record's title and item lines, whether it can be undone, and the
// reclaimed bytes per rolling week split by who cleaned.
import type { ActionItem, ActionRecord, Rule } from "../../backend/model";
import { inDesktopTrash } from "../../reclaim/undoCleanup";
import { agentNames } from "../../vocab/labels";
import { baseName, countNoun, displayName, formatBytes, formatCount, splitBytes } from "../../vocab/format";

export const WEEK_SECONDS = 604_800;
export const WEEKS_SHOWN = 8;
const NAMES_SHOWN = 4;

export function doneItems(rec: ActionRecord): ActionItem[] {
  return (rec.items ?? []).filter((it) => it.outcome === "done");
}

export function isUndone(rec: ActionRecord): boolean {
  return rec.undoneAt !== null && rec.undoneAt !== undefined;
}

export function keptRecords(records: readonly ActionRecord[]): ActionRecord[] {
  return records.filter((r) => !isUndone(r));
}

/** The bytes of a done item that its cleanup's undo did not take back: all
 *  of them without a Trash entry (a tool's command, a delete) or when git
 *  removed it, none when every entry came back, else its share per entry
 *  that did not, as the undo credits them. In a record marked undone every
 *  entry came back, whether or not the version that undid it marked them. */
export function itemKeptBytes(rec: ActionRecord, it: ActionItem): number {
  const freed = it.freedBytes ?? 0;
  const trashed = it.trashed ?? [];
  const back = entriesBack(rec, it);
  if (back === 0) return freed;
  if (back === trashed.length) return 0;
  return freed - Math.floor(freed / trashed.length) * back;
}

/** The destination of a worktree removed through git. Its freed bytes are
 *  the worktree's alone: the ignored files moved to the Trash before it
 *  are not among them, so their coming back gives none of it back. */
const GIT_REMOVAL = "git worktree remove";

function entriesBack(rec: ActionRecord, it: ActionItem): number {
  const trashed = it.trashed ?? [];
  if (it.outcome !== "done" || it.destination === GIT_REMOVAL) return 0;
  return isUndone(rec) ? trashed.length : trashed.filter((t) => t.backAt !== null && t.backAt !== undefined).length;
}

/** A done item all of whose Trash entries came back. */
export function itemBack(rec: ActionRecord, it: ActionItem): boolean {
  const n = (it.trashed ?? []).length;
  return n > 0 && entriesBack(rec, it) === n;
}

/** What a cleanup still counts as reclaimed: its freed bytes, or once an
 *  undo put something back, what its items kept (their sum is the record's
 *  freed bytes less what came back). */
export function keptBytes(rec: ActionRecord): number {
  const items = rec.items ?? [];
  if (!items.some((it) => entriesBack(rec, it) > 0)) return rec.freedBytes ?? 0;
  return items.reduce((n, it) => n + itemKeptBytes(rec, it), 0);
}

/** The cleanups that still count toward the totals: those not undone, and
 *  those undone whose undo could not take everything back. */
export function countedRecords(records: readonly ActionRecord[]): ActionRecord[] {
  return records.filter((r) => !isUndone(r) || keptBytes(r) > 0);
}

/** Said when the history file was too large to read whole: its newest
 *  part was read, so the oldest cleanups are missing from the totals too. */
export const OLDER_NOT_READ = "The history file is very large, so only its newest part was read; older cleanups aren't listed.";

export function headSentence(records: readonly ActionRecord[], olderNotRead = false): string {
  const tail = "Anything that went to the Trash can be put back from here, as long as the Trash hasn't been emptied.";
  const note = olderNotRead ? ` ${OLDER_NOT_READ}` : "";
  if (records.length === 0) return tail + note;
  const freed = records.reduce((n, r) => n + keptBytes(r), 0);
  return `${formatBytes(freed)} reclaimed across ${countNoun(records.length, "cleanup")}. ${tail}${note}`;
}

/** An external record made by something other than a terminal names its
 *  agent and carries the item count in its title. */
function agentActor(rec: ActionRecord): string | null {
  if (rec.trigger !== "external") return null;
  const actor = rec.actor;
  if (actor === undefined || actor === null || actor === "" || actor === "terminal" || actor === "app") return null;
  return actor;
}

export function recordTitle(rec: ActionRecord, rules: readonly Rule[]): string {
  if (rec.trigger === "rule") {
    const rule = rules.find((r) => r.id === rec.ruleId);
    return rule ? `Rule: ${rule.scopes.join(" + ")}` : "Scheduled rule";
  }
  if (rec.trigger !== "external") return "Reclaimed by hand";
  // A run of the app's own that the app never recorded: the command-line
  // program's log tells of it, but not why (the app may have stopped, or
  // not read the program's answer), so the title says only what is known.
  if (rec.actor === "app") return "Cleanup by the app (not recorded)";
  const actor = agentActor(rec);
  if (actor === null) return "Terminal (sorvane clean)";
  return `${agentNames[actor] ?? actor} tidied ${countNoun(doneItems(rec).length, "item")}`;
}

/** The " · {n items}" after the title, or null when the title says it. */
export function countText(rec: ActionRecord): string | null {
  return agentActor(rec) === null ? ` · ${countNoun(doneItems(rec).length, "item")}` : null;
}

export function skippedText(rec: ActionRecord): string | null {
  const k = (rec.items ?? []).length - doneItems(rec).length;
  return k > 0 ? ` · ${formatCount(k)} skipped` : null;
}

function shortName(it: ActionItem): string {
  return it.name ? it.name : baseName(it.path);
}

/** The item with what holds it: a build folder with its project and the
 *  path inside it ("cutil/build", "shop/apps/web/.next"), anything else with
 *  its parent folder. */
function ownedName(it: ActionItem, rec: ActionRecord): string {
  const f = (rec.findings ?? []).find((x) => x.id === it.id);
  if (f?.category === "artifacts" && typeof f.details?.["project"] === "string") return displayName(f);
  const trimmed = it.path.replace(/\/+$/, "");
  const parent = trimmed.slice(0, Math.max(0, trimmed.lastIndexOf("/")));
  return parent === "" ? shortName(it) : `${baseName(parent)}/${shortName(it)}`;
}

/** The names of a cleanup's items; where two share a name ("build",
 *  "build"), those say where they were. */
export function itemNames(rec: ActionRecord): string {
  const done = doneItems(rec);
  const seen = new Map<string, number>();
  for (const it of done) seen.set(shortName(it), (seen.get(shortName(it)) ?? 0) + 1);
  const names = done.slice(0, NAMES_SHOWN)
    .map((it) => ((seen.get(shortName(it)) ?? 0) > 1 ? ownedName(it, rec) : shortName(it)));
  const more = done.length - NAMES_SHOWN;
  return more > 0 ? `${names.join(", ")}, +${formatCount(more)} more` : names.join(", ");
}

/** Undo is offered when a done item went to a desktop Trash at a known place. */
export function canUndo(rec: ActionRecord): boolean {
  return doneItems(rec).some((it) => (it.trashed ?? []).some((t) => inDesktopTrash(t.location)));
}

export interface WeekBucket {
  hand: number;
  rules: number;
  agents: number;
  total: number;
}

/** Eight rolling weeks counted back from now, oldest first. A record dated
 *  ahead of now (the clock went back after the cleanup) counts in this week. */
export function weekBuckets(records: readonly ActionRecord[], now: number): WeekBucket[] {
  const buckets: WeekBucket[] = Array.from({ length: WEEKS_SHOWN }, () => ({ hand: 0, rules: 0, agents: 0, total: 0 }));
  for (const r of countedRecords(records)) {
    const age = Math.max(0, Math.floor((now - r.ts) / WEEK_SECONDS));
    if (!(age < WEEKS_SHOWN)) continue;
    const b = buckets[WEEKS_SHOWN - 1 - age]!;
    const bytes = keptBytes(r);
    if (r.trigger === "rule") b.rules += bytes;
    else if (r.trigger === "external") b.agents += bytes;
    else b.hand += bytes;
    b.total += bytes;
  }
  return buckets;
}

export function weekLabel(index: number): string {
  const back = WEEKS_SHOWN - 1 - index;
  return back === 0 ? "this wk" : `-${back}w`;
}

/** A size without the space between number and unit ("1.2GB"). */
export function compactBytes(bytes: number): string {
  const { value, unit } = splitBytes(bytes);
  return `${value}${unit}`;
}
