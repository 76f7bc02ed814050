// What the tray popover picks out of the last scan, the settings and the
// history.
import type { ActionRecord, Finding, Rule } from "../../backend/model";
import { inDesktopTrash } from "../../reclaim/undoCleanup";
import { countNoun, formatBytes, idleDays } from "../../vocab/format";
import { isUndone, keptBytes } from "../history/historyData";

/** REMOVABLE findings that are cheap to rebuild. */
export function cheapBytes(findings: readonly Finding[]): number {
  let sum = 0;
  for (const f of findings) if (f.status === "REMOVABLE" && f.tier === "regenerable") sum += f.size_bytes;
  return sum;
}

export function dormantWorktrees(findings: readonly Finding[]): Finding[] {
  return findings
    .filter((f) => f.kind === "worktree" && f.status !== "ACTIVE")
    .sort((a, b) => b.size_bytes - a.size_bytes)
    .slice(0, 3);
}

/** The two models that cost most to keep: idle days × size, unknown idle as 0. */
export function topModels(findings: readonly Finding[], now?: number): Finding[] {
  return findings
    .filter((f) => f.category === "ai_models")
    .map((f) => ({ f, key: (idleDays(f, now) ?? 0) * f.size_bytes }))
    .sort((a, b) => b.key - a.key)
    .slice(0, 2)
    .map((k) => k.f);
}

export function autoCleanRule(rules: readonly Rule[] | undefined): Rule | null {
  return rules?.find((r) => r.enabled) ?? null;
}

export function autoCleanText(rule: Rule): string {
  const age = rule.olderThanDays !== null && rule.olderThanDays !== undefined ? ` older than ${countNoun(rule.olderThanDays, "day")}` : "";
  return `Auto-clean: ${rule.scopes.join(" + ")}${age}`;
}

/** The last cleanup's line: what its undo put back, or what it still
 *  counts as reclaimed (its freed bytes less what a partial undo took back). */
export function lastCleanupText(record: ActionRecord): string {
  const kept = keptBytes(record);
  if (isUndone(record)) return `Put back ${formatBytes(Math.max(0, (record.freedBytes ?? 0) - kept))}`;
  return `Reclaimed ${formatBytes(kept)}`;
}

export function isUndoable(record: ActionRecord): boolean {
  return (record.undoneAt === null || record.undoneAt === undefined)
    && record.items.some((item) => (item.trashed ?? []).some((t) => inDesktopTrash(t.location)));
}
