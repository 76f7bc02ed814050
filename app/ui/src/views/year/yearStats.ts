// The figures of the year-in-review card: totals, counts and the bubbles of
// the current local calendar year's kept cleanups. Never paths or names.
import type { ActionRecord, Category } from "../../backend/model";
import { categoryLabels } from "../../vocab/labels";
import { countedRecords, itemBack, itemKeptBytes, keptBytes } from "../history/historyData";

export const MAX_CELLS = 160;

export interface YearCell { tier: string; bytes: number }

export interface YearStats {
  year: number;
  reclaimedYear: number;
  reclaimedAll: number;
  cleanups: number;
  ruleRuns: number;
  worktrees: number;
  items: number;
  biggest: { category: Category; bytes: number } | null;
  cells: YearCell[];
}

export function localYear(ts: number): number {
  return new Date(ts * 1000).getFullYear();
}

export function yearStats(records: readonly ActionRecord[], year: number): YearStats {
  // An undone cleanup still counts what its undo could not put back.
  const kept = countedRecords(records);
  const inYear = kept.filter((r) => localYear(r.ts) === year);
  const items = inYear.flatMap((r) => (r.items ?? [])
    .filter((it) => it.outcome === "done" && !itemBack(r, it))
    .map((it) => ({ ...it, freedBytes: itemKeptBytes(r, it) })));
  const byCategory = new Map<Category, number>();
  for (const it of items) byCategory.set(it.category, (byCategory.get(it.category) ?? 0) + (it.freedBytes ?? 0));
  let biggest: YearStats["biggest"] = null;
  // Map keeps the order categories were met in, so a tie goes to the first.
  for (const [category, bytes] of byCategory) if (biggest === null || bytes > biggest.bytes) biggest = { category, bytes };
  const sum = (list: readonly ActionRecord[]) => list.reduce((n, r) => n + keptBytes(r), 0);
  return {
    year,
    reclaimedYear: sum(inYear),
    reclaimedAll: sum(kept),
    cleanups: inYear.length,
    ruleRuns: inYear.filter((r) => r.trigger === "rule").length,
    worktrees: items.filter((it) => it.category === "worktrees").length,
    items: items.length,
    biggest,
    cells: items.filter((it) => it.freedBytes > 0).map((it) => ({ tier: it.tier, bytes: it.freedBytes })),
  };
}

/** The bubbles drawn: the first 160 cells, or one placeholder. */
export function drawnCells(stats: YearStats): YearCell[] {
  return stats.cells.length > 0 ? stats.cells.slice(0, MAX_CELLS) : [{ tier: "regenerable", bytes: 1 }];
}

const KEEP_CASE = ["AI", "Xcode", "Docker", "Android"];

/** A category as the card's sentence names it ("package caches", "AI models"). */
export function categoryWording(category: Category): string {
  const label = categoryLabels[category] ?? String(category);
  if (KEEP_CASE.some((p) => label.startsWith(p))) return label;
  return label.charAt(0).toLowerCase() + label.slice(1);
}
