// Disk used over the sampled days, the next days' projection when it is
// rising, and a mark for every kept cleanup.
import type { ActionRecord, DiskStatus } from "../../backend/model";
import { formatBytes, relativeTime } from "../../vocab/format";
import { forecast } from "../sidebar/forecast";
import { diskGeometry, PLOT_H, PLOT_W } from "./diskChart";

const GRID = [25, 50, 75, 100];

export function DiskUsedChart({ disk, records, now }: { disk: DiskStatus | null; records: readonly ActionRecord[]; now: number }) {
  const g = diskGeometry(disk, records);
  return (
    <div className="chart disk-chart">
      <h3>Disk used</h3>
      <p>{disk ? forecast(disk).text : "Sampled every 10 minutes while sorvane runs."}</p>
      {g === null ? (
        <div className="chart-empty muted">A chart appears after a few samples.</div>
      ) : (
        <svg viewBox={`0 0 ${PLOT_W} 222`} role="img" aria-label="Disk used over time">
          <defs>
            <linearGradient id="usedFill" x1="0" y1="0" x2="0" y2="1">
              <stop offset="0" className="used-stop-top" />
              <stop offset="1" className="used-stop-bottom" />
            </linearGradient>
          </defs>
          {GRID.map((pct) => {
            const y = PLOT_H - (pct / 100) * PLOT_H;
            return (
              <g key={pct}>
                <line className="gridline" x1="0" x2={PLOT_W} y1={y} y2={y} />
                <text className="axis" x={PLOT_W} y={y - 4} textAnchor="end">{`${pct}%`}</text>
              </g>
            );
          })}
          <line className="disk-full" x1="0" x2={PLOT_W} y1="0" y2="0" />
          <path className="used-area" d={g.area} />
          <path className="used-line" d={g.line} />
          {g.projection && (
            <line className="used-projection" x1={g.projection.x1} y1={g.projection.y1} x2={g.projection.x2} y2={g.projection.y2} />
          )}
          {g.marks.map(({ x, record }) => (
            <g key={record.id} className="cleanup-mark">
              <title>{`${formatBytes(record.freedBytes)} reclaimed ${relativeTime(record.ts, now)}`}</title>
              <line x1={x} x2={x} y1="0" y2={PLOT_H} />
              <circle cx={x} cy="194" r="4" />
            </g>
          ))}
          <text className="axis" x="0" y="216">{g.leftLabel}</text>
          <text className="axis" x={PLOT_W} y="216" textAnchor="end">{g.rightLabel}</text>
        </svg>
      )}
    </div>
  );
}
