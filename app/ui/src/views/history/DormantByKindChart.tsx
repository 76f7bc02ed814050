// Dormant bytes per category at each of the last scans, stacked.
import type { Category, ScanSummary } from "../../backend/model";
import { formatBytes } from "../../vocab/format";
import { categoryLabels } from "../../vocab/labels";

/** Bottom first; also the legend's order. */
export const DORMANT_ORDER: Category[] = [
  "ai_models", "artifacts", "worktrees", "xcode", "package_caches", "containers", "editors", "android",
];
export const SCANS_SHOWN = 12;
const TALL = 120;
const BASE = 130;

export interface DormantSegment { category: Category; bytes: number; y: number; height: number }
export interface DormantColumn { ts: number; x: number; width: number; segments: DormantSegment[] }

/** Columns of the newest summaries, oldest at the left; neighbouring
 *  segments are kept one unit apart. */
export function dormantColumns(summaries: readonly ScanSummary[]): DormantColumn[] {
  const shown = summaries.slice(-SCANS_SHOWN);
  const bytesOf = (s: ScanSummary, c: Category) => {
    const v = s.byCategory?.[c];
    return typeof v === "number" && v > 0 ? v : 0;
  };
  const scale = Math.max(1, ...shown.map((s) => DORMANT_ORDER.reduce((n, c) => n + bytesOf(s, c), 0)));
  const w = 1040 / Math.max(1, shown.length);
  return shown.map((s, i) => {
    let base = BASE;
    const segments: DormantSegment[] = [];
    for (const category of DORMANT_ORDER) {
      const bytes = bytesOf(s, category);
      const h = (bytes / scale) * TALL;
      base -= h;
      if (h > 0) segments.push({ category, bytes, y: base, height: Math.max(0, h - 1) });
    }
    return { ts: s.ts, x: i * w + 0.15 * w, width: 0.7 * w, segments };
  });
}

const shortDate = (ts: number) => new Date(ts * 1000).toLocaleDateString("en-US", { month: "short", day: "numeric" });

export function DormantByKindChart({ summaries }: { summaries: readonly ScanSummary[] }) {
  const columns = dormantColumns(summaries);
  return (
    <div className="chart dormant-chart">
      <h3>Dormant space by kind, scan by scan</h3>
      <p>How much each kind of dev data has piled up at each scan.</p>
      <svg viewBox="0 0 1040 150" role="img" aria-label="Dormant space by kind">
        {columns.map((col, i) => (
          <g key={i} className="scan-column">
            {col.segments.map((s) => (
              <rect key={s.category} className={`kind kind-${s.category}`} x={col.x} y={s.y} width={col.width} height={s.height} rx="2">
                <title>{`${categoryLabels[s.category]}: ${formatBytes(s.bytes)}`}</title>
              </rect>
            ))}
            <text className="axis" x={col.x + col.width / 2} y="146" textAnchor="middle">{shortDate(col.ts)}</text>
          </g>
        ))}
      </svg>
      <div className="kind-legend">
        {DORMANT_ORDER.map((c) => (
          <span key={c}><span className={`sw kind-${c}`}>■</span>{" "}{categoryLabels[c]}</span>
        ))}
      </div>
    </div>
  );
}
