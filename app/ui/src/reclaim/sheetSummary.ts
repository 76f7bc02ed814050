// What the reclaim sheet says about its items: the groups by category and
// one line per way of removal.
import type { Finding } from "../backend/model";
import { countNoun, downloadTime, formatBytes, formatCount, isTrashLike } from "../vocab/format";
import { categoryLabels } from "../vocab/labels";

export interface SheetGroup { label: string; bytes: number; count: number }

export interface SheetSummary {
  total: number;
  groups: SheetGroup[];
  worktrees: number;
  trashLike: number;
  commands: number;
  redownloadBytes: number;
}

export function sheetSummary(items: readonly Finding[]): SheetSummary {
  const byCategory = new Map<string, SheetGroup>();
  const s: SheetSummary = { total: 0, groups: [], worktrees: 0, trashLike: 0, commands: 0, redownloadBytes: 0 };
  for (const f of items) {
    s.total += f.size_bytes;
    let g = byCategory.get(f.category);
    if (!g) {
      g = { label: categoryLabels[f.category] ?? f.category, bytes: 0, count: 0 };
      byCategory.set(f.category, g);
    }
    g.bytes += f.size_bytes;
    g.count += 1;
    if (f.kind === "worktree") s.worktrees += 1;
    else if (isTrashLike(f)) s.trashLike += 1;
    else s.commands += 1;
    const r = f.details?.["redownload_bytes"];
    if (f.tier === "regenerable_expensive" && typeof r === "number") s.redownloadBytes += r;
  }
  s.groups = [...byCategory.values()].sort((a, b) => b.bytes - a.bytes);
  return s;
}

export interface HowLine { tone: "ok" | "note"; text: string }

export function howLines(s: SheetSummary, mbps: number): HowLine[] {
  const lines: HowLine[] = [];
  if (s.trashLike > 0) {
    lines.push({
      tone: "ok",
      text: s.trashLike === 1 ? "1 item goes to the Trash. Undo in History puts it back."
        : `${countNoun(s.trashLike, "item")} go to the Trash. Undo in History puts them back.`,
    });
  }
  if (s.worktrees > 0) {
    lines.push({ tone: "ok", text: `${countNoun(s.worktrees, "dormant worktree")} removed with git; the branches stay.` });
  }
  if (s.commands > 0) {
    lines.push({
      tone: "note",
      text: s.commands === 1 ? "1 cache cleaned with its tool's own command. No Undo; it refills on next use."
        : `${countNoun(s.commands, "cache")} cleaned with their tool's own command. No Undo; they refill on next use.`,
    });
  }
  if (s.redownloadBytes > 0) {
    lines.push({
      tone: "note",
      text: `About ${formatBytes(s.redownloadBytes)} will download again when used (${downloadTime(s.redownloadBytes, mbps)} at ${formatCount(mbps)} Mbit/s).`,
    });
  }
  return lines;
}
