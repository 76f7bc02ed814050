// The projects view's groups: artifact folders by the project that holds
// them, biggest project first.
import type { Finding } from "../../backend/model";

export interface ProjectGroup {
  key: string;
  rows: Finding[];
  total: number;
  /** Idle days of the group's largest folder, or null when it has none. */
  idle: number | null;
}

export function projectKey(f: Finding): string {
  const p = f.details?.["project"];
  return typeof p === "string" && p !== "" ? p : f.path;
}

export function projectGroups(findings: readonly Finding[], includeActive: boolean, text: string): ProjectGroup[] {
  const needle = text.toLowerCase();
  const byKey = new Map<string, Finding[]>();
  for (const f of findings) {
    if (f.category !== "artifacts") continue;
    if (f.status === "ACTIVE" && !includeActive) continue;
    const key = projectKey(f);
    if (needle !== "" && !key.toLowerCase().includes(needle)) continue;
    const rows = byKey.get(key);
    if (rows) rows.push(f);
    else byKey.set(key, [f]);
  }
  const groups: ProjectGroup[] = [];
  for (const [key, rows] of byKey) {
    rows.sort((a, b) => b.size_bytes - a.size_bytes);
    const idle = rows[0]!.details?.["idle_days"];
    groups.push({
      key, rows,
      total: rows.reduce((n, f) => n + f.size_bytes, 0),
      idle: typeof idle === "number" && Number.isFinite(idle) ? idle : null,
    });
  }
  return groups.sort((a, b) => b.total - a.total);
}

/** The head's opening: "{n} project(s) [untouched for {d}+ days ]holding ". */
export function headOpening(groups: number, includeActive: boolean, dormantDays: number, count: (n: number) => string): string {
  return `${count(groups)} ${includeActive ? "" : `untouched for ${dormantDays}+ days `}holding `;
}
