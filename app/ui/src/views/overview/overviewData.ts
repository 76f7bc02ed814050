// The overview's figures from what it shows: the dormant space by tier and
// by category, the cheap and costly picks and the reclaimable total.
import type { Category, Finding, Tier } from "../../backend/model";
import { isSelectable } from "../../vocab/format";

export const TIER_ORDER: Tier[] = ["regenerable", "regenerable_expensive", "review"];

export interface CategoryTotal {
  category: Category;
  bytes: number;
  count: number;
  tiers: Record<Tier, number>;
}

export interface OverviewData {
  dormantBytes: number;
  tiers: Record<Tier, number>;
  categories: CategoryTotal[];
  cheap: Finding[];
  costly: Finding[];
  reclaimable: number;
}

const zeroTiers = (): Record<Tier, number> => ({ regenerable: 0, regenerable_expensive: 0, review: 0 });

export function overviewData(visible: readonly Finding[]): OverviewData {
  const tiers = zeroTiers();
  const cats = new Map<Category, CategoryTotal>();
  let dormantBytes = 0;
  let reclaimable = 0;
  const cheap: Finding[] = [];
  const costly: Finding[] = [];
  for (const f of visible) {
    if (f.status === "REMOVABLE") reclaimable += f.size_bytes;
    if (isSelectable(f)) {
      if (f.tier === "regenerable") cheap.push(f);
      else if (f.tier === "regenerable_expensive") costly.push(f);
    }
    if (f.status === "ACTIVE") continue;
    dormantBytes += f.size_bytes;
    if (f.tier in tiers) tiers[f.tier] += f.size_bytes;
    let c = cats.get(f.category);
    if (!c) {
      c = { category: f.category, bytes: 0, count: 0, tiers: zeroTiers() };
      cats.set(f.category, c);
    }
    c.bytes += f.size_bytes;
    c.count += 1;
    if (f.tier in c.tiers) c.tiers[f.tier] += f.size_bytes;
  }
  // Stable sort: equal totals keep the order of first occurrence.
  const categories = [...cats.values()].sort((a, b) => b.bytes - a.bytes);
  return { dormantBytes, tiers, categories, cheap, costly, reclaimable };
}

/** A part's share of a whole in percent; an empty whole gives empty parts. */
export function share(part: number, whole: number): number {
  return whole > 0 ? (100 * part) / whole : 0;
}

export const CATEGORY_VIEW: Record<Category, "worktrees" | "projects" | "models" | "caches"> = {
  worktrees: "worktrees",
  artifacts: "projects",
  ai_models: "models",
  xcode: "caches",
  package_caches: "caches",
  containers: "caches",
  editors: "caches",
  android: "caches",
};
