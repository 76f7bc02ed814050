// Reclaimed bytes per rolling week, stacked by who cleaned.
import type { ActionRecord } from "../../backend/model";
import { compactBytes, weekBuckets, weekLabel } from "./historyData";

const BASE = 190;
const TALL = 174;

export function WeeklyReclaimChart({ records, now }: { records: readonly ActionRecord[]; now: number }) {
  const buckets = weekBuckets(records, now);
  const scale = Math.max(1, ...buckets.map((b) => b.total));
  return (
    <div className="chart weekly-chart">
      <h3>Reclaimed per week</h3>
      <p className="legend-line">
        <span className="sw who-hand">■</span>{" by hand "}
        <span className="sw who-rules gap">■</span>{" by rules"}{" "}
        <span className="sw who-agents gap">■</span>{" by agents & terminal"}
      </p>
      <svg viewBox="0 0 400 212" role="img" aria-label="Reclaimed per week">
        <line className="gridline" x1="0" x2="400" y1={BASE} y2={BASE} />
        {buckets.map((b, i) => {
          const x = i * 50 + 10;
          let top = BASE;
          const segments = ([["hand", b.hand], ["rules", b.rules], ["agents", b.agents]] as const).map(([who, bytes]) => {
            const h = (bytes / scale) * TALL;
            top -= h;
            return h > 0 ? <rect key={who} className={`bar who-${who}`} x={x} y={top} width="30" height={h} rx="3" /> : null;
          });
          return (
            <g key={i} className="week" data-week={weekLabel(i)}>
              {segments}
              {b.total > 0 && <text className="axis bar-total" x={x + 15} y={top - 5} textAnchor="middle">{compactBytes(b.total)}</text>}
              <text className="axis" x={x + 15} y="206" textAnchor="middle">{weekLabel(i)}</text>
            </g>
          );
        })}
      </svg>
    </div>
  );
}
