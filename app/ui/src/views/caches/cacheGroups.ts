// The caches view's categories, in display order with their notes, and the
// findings each lists (images and simulator runtimes belong to the models
// view).
import type { Category, Finding } from "../../backend/model";
import { IMAGE_KINDS } from "../models/modelList";

export const CACHE_CATEGORIES: readonly [Category, string][] = [
  ["package_caches", "Package managers keep every download. Each is cleaned with its own command, so the tool stays consistent."],
  ["xcode", "DerivedData and device support files rebuild themselves. Archives keep the dSYMs for shipped builds, so they're review only."],
  ["containers", "Docker is only asked if it's already running. Volumes can hold data that exists nowhere else, so they're review only."],
  ["editors", "Quit the editor before cleaning its cache."],
  ["android", "Emulator images are recreated from Android Studio."],
];

export interface CacheGroup {
  category: Category;
  note: string;
  rows: Finding[];
  total: number;
}

export function cacheGroups(findings: readonly Finding[]): CacheGroup[] {
  return CACHE_CATEGORIES.map(([category, note]) => {
    const rows = findings
      .filter((f) => f.category === category && !IMAGE_KINDS.has(f.kind))
      .sort((a, b) => b.size_bytes - a.size_bytes);
    return { category, note, rows, total: rows.reduce((n, f) => n + f.size_bytes, 0) };
  }).filter((g) => g.rows.length > 0);
}
