// The home volume at the sidebar's foot: how full it is, the part that is
// safe to reclaim (at the right end of the used part) and the outlook.
import type { ScanBundle } from "../../backend/model";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { formatBytes } from "../../vocab/format";
import { forecast } from "./forecast";
import { gaugeFigures, HIGH_USE_PERCENT, safeToReclaimBytes, shownPercent } from "./gauge";
import { SurgeBanner } from "./SurgeBanner";

const selectDisk = (s: UiState) => s.disk;
const selectBundle = (s: UiState) => s.bundle;
const selectSurge = (s: UiState) => s.surge;

export const removableOf = (bundle: ScanBundle | null) => safeToReclaimBytes(bundle?.report.findings ?? []);

export function DiskGauge({ from = store }: { from?: UiStore }) {
  const disk = useStore(selectDisk, from);
  const bundle = useStore(selectBundle, from);
  const surge = useStore(selectSurge, from);
  if (!disk) return null;
  const g = gaugeFigures(disk, removableOf(bundle));
  const outlook = forecast(disk);
  const usedRounded = Math.round(g.usedPct);
  return (
    <div className="gauge" title="Your home volume">
      <div className="gauge-head">
        <span className="eyebrow">home volume</span>
        <span className="gauge-pct">{shownPercent(disk)}%</span>
      </div>
      <div
        className="gauge-bar" role="meter" aria-label="Disk used"
        aria-valuemin={0} aria-valuemax={100} aria-valuenow={usedRounded}
      >
        <span
          className={`gauge-used${g.usedPct > HIGH_USE_PERCENT ? " is-high" : ""}`}
          style={{ width: `${g.usedPct}%` }}
        />
        {g.safe > 0 && (
          <span className="gauge-free" style={{ left: `${g.usedPct - g.safePct}%`, width: `${g.safePct}%` }} />
        )}
      </div>
      <div className="gauge-line">
        <b>{formatBytes(g.used)}</b>{` of ${formatBytes(disk.total)} used`}
        {g.safe > 0 && (
          <>
            <br />
            <span className="safe">{formatBytes(g.safe)}</span> safe to reclaim
          </>
        )}
      </div>
      {surge
        ? <SurgeBanner surge={surge} />
        : <div className={`gauge-forecast${outlook.urgent ? " is-soon" : ""}`}>{outlook.text}</div>}
    </div>
  );
}
