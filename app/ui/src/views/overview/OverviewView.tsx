// The main window's default view: the slide on the left, and on the right
// how much can be reclaimed now, what it is and the ways to reclaim it.
import { useCallback, useEffect, useMemo, useState } from "react";
import type { Finding } from "../../backend/model";
import { ReclaimSheet } from "../../reclaim/ReclaimSheet";
import { Slide } from "../../slide/Slide";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { showBidiControls } from "../../vocab/bidi";
import { countNoun, formatBytes, relativeTime, shortenHome, splitBytes } from "../../vocab/format";
import { altKey, modKey } from "../../app/keys";
import { useCountUp } from "./countUp";
import { heroSentence } from "./heroSentence";
import { ScanIcon } from "./icons";
import { overviewData } from "./overviewData";
import { CategoryPanel, TiersPanel } from "./panels";
import { QuickButton, ReclaimCallToAction, UrgencyBanner } from "./pieces";
import "./overview.css";

const NONE: Finding[] = [];

/** What the overview shows: the streamed findings while this window's scan
 *  fills the slide, else the last scan; less what a running reclaim has
 *  finished. */
export function visibleFindings(bundle: UiState["bundle"], partial: Finding[] | null, consumed: ReadonlySet<string>, filling: boolean): Finding[] {
  const source = filling && partial ? partial : (bundle?.report.findings ?? NONE);
  return consumed.size === 0 ? source : source.filter((f) => !consumed.has(f.id));
}

function Kbd({ children }: { children: string }) {
  return <span className="kbd">{children}</span>;
}

export function OverviewView({ from = store }: { from?: UiStore }) {
  const bundle = useStore((s) => s.bundle, from);
  const job = useStore((s) => s.job, from);
  const partial = useStore((s) => s.partial, from);
  const consumed = useStore((s) => s.consumed, from);
  const home = useStore((s) => s.home, from);
  const platform = useStore((s) => s.platform, from);
  const dormantDays = useStore((s) => s.settings?.dormantDays ?? 30, from);
  const daysToFull = useStore((s) => s.disk?.daysToFull, from);
  const reclaimRequest = useStore((s) => s.reclaimRequest, from);
  const [showActive, setShowActive] = useState(false);
  const [sheetOpen, setSheetOpen] = useState(false);

  const scanning = job?.kind === "scan";
  const filling = scanning && job?.live === true && (partial?.length ?? 0) > 0;
  const visible = useMemo(() => visibleFindings(bundle, partial, consumed, filling), [bundle, partial, consumed, filling]);
  const running = job !== null;
  const data = useMemo(() => overviewData(visible), [visible]);
  const hero = useCountUp(data.reclaimable, filling);
  const heroParts = splitBytes(hero);

  useEffect(() => {
    if (reclaimRequest > 0) {
      setSheetOpen(true);
      from.set({ reclaimRequest: 0 });
    }
  }, [reclaimRequest, from]);

  const openSheet = useCallback(() => setSheetOpen(true), []);
  const scan = () => { void from.startScan(); };
  const roots = bundle ? bundle.report.scanned_roots.map((r) => showBidiControls(shortenHome(r, home))).join(", ") : "";

  return (
    <div className="page overview">
      <div className="overview-head" data-drag-region="">
        <span className="meta">
          {bundle ? `scanned ${relativeTime(bundle.scannedAt)} · ${roots} + machine-wide caches · ${countNoun(visible.length, "item")}` : "no scan yet"}
        </span>
        <span className="actions">
          {(data.cheap.length > 0 || data.costly.length > 0) && (
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => from.setSelection([...data.cheap, ...data.costly].map((f) => f.id), true)}>
              {`Select all safe · ${formatBytes(data.reclaimable)}`}
            </button>
          )}
          <button type="button" className="btn btn-ghost btn-sm" aria-pressed={showActive} onClick={() => setShowActive((v) => !v)}>
            {showActive ? "Hide active items" : "Show active items"}
          </button>
          <button type="button" className="btn btn-sm" disabled={running} onClick={scan}>
            <ScanIcon />{bundle ? "Scan again" : "Scan"}
          </button>
        </span>
      </div>

      <div className="slide-col">
        <Slide findings={visible} scanning={scanning} filling={filling} showActive={showActive} from={from} />
        {bundle && !scanning && (
          <div className="slide-hint">
            <span>Click a cell to select it</span>
            <span>Drag across the slide to select an area (<Kbd>{altKey(platform)}</Kbd> drag to deselect)</span>
            <span>Click a group&apos;s label to take the whole group · double-click to zoom in</span>
            <span><Kbd>Space</Kbd> details</span>
            <span><Kbd>{modKey(platform, "A")}</Kbd> everything safe · <Kbd>Esc</Kbd> clear</span>
          </div>
        )}
        {!bundle && !scanning && (
          <div className="slide-empty">
            <div className="slide-empty-inner">
              <button type="button" className="btn btn-primary btn-lg first-scan" disabled={running} onClick={scan}><ScanIcon /> Run the first scan</button>
              <span className="faint">Read-only. Nothing is changed.</span>
            </div>
          </div>
        )}
      </div>

      <div className="readout">
        {!scanning && <UrgencyBanner daysToFull={daysToFull} cheap={data.cheap} running={running} onReclaim={openSheet} />}
        <div>
          <div className="hero-number" role="img" aria-label={`${formatBytes(data.reclaimable)} safe to reclaim now`}>
            <span className="n">{heroParts.value}</span><span className="u">{heroParts.unit}</span>
          </div>
          <div className="hero-label">safe to reclaim now</div>
        </div>
        <p className="hero-sentence">
          {filling
            ? `Mapping your disk: ${countNoun(visible.length, "item")} found so far. Projects and worktrees arrive last; nothing is changed.`
            : heroSentence(visible, dormantDays)}
        </p>
        {!filling && <ReclaimCallToAction cheap={data.cheap} costly={data.costly} running={running} onReclaim={openSheet} from={from} />}
        <div className="quick">
          <QuickButton colour="regen" findings={data.cheap} title="Everything cheap to rebuild" sub="Build output, caches, merged worktrees" action={openSheet} from={from} />
          <QuickButton colour="exp" findings={data.costly} title="Costly items" sub="Dependencies, models, images: re-downloaded on use" verb="Review" from={from} />
        </div>
        <TiersPanel data={data} />
        <CategoryPanel data={data} visible={visible} from={from} />
      </div>

      {sheetOpen && <ReclaimSheet items={data.cheap} onClose={() => setSheetOpen(false)} from={from} />}
    </div>
  );
}
