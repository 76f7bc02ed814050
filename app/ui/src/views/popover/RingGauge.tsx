// The popover's disk ring: used space, the reclaimable stretch at its end,
// and the figures beside it.
import { formatBytes } from "../../vocab/format";
import { RING_RADIUS, ringArcs } from "./ring";

interface Props {
  used: number;
  total: number;
  reclaimable: number;
}

export function RingGauge({ used, total, reclaimable }: Props) {
  const a = ringArcs(used, total, reclaimable);
  return (
    <div className="ring-wrap">
      <svg className="ring" width="112" height="112" viewBox="0 0 112 112" role="img" aria-label={`${a.percent}% of the disk used`}>
        <circle className="track" cx="56" cy="56" r={RING_RADIUS} />
        <g transform="rotate(-90 56 56)">
          <circle
            className={`used${a.high ? " is-high" : ""}`} cx="56" cy="56" r={RING_RADIUS}
            style={{ strokeDasharray: a.usedDash }}
          />
          {a.showReclaim && (
            <circle
              className="reclaim" cx="56" cy="56" r={RING_RADIUS}
              style={{ strokeDasharray: a.reclaimDash, strokeDashoffset: a.reclaimOffset }}
            />
          )}
        </g>
        <text x="56" y="56" textAnchor="middle" dominantBaseline="central" fontSize="28">{a.percent}%</text>
      </svg>
      <div className="ring-text">
        <div className="title">{formatBytes(Math.max(0, total - used))} free</div>
        <div className="muted">{formatBytes(used)} of {formatBytes(total)} used</div>
        {reclaimable > 0 && <div className="safe">{formatBytes(reclaimable)} safe to reclaim</div>}
      </div>
    </div>
  );
}
