// The tray popover: how full the disk is, what can go cheaply now, the
// biggest dormant worktrees and models, the automatic cleanup and the last
// cleanup. Everything else opens the main window.
import { useEffect, useMemo, useState } from "react";
import type { ActionRecord, Finding, ViewKey } from "../../backend/model";
import { Name } from "../../components/Name";
import { undoCleanup } from "../../reclaim/undoCleanup";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { displayName, formatBytes, getBackText, idleDays } from "../../vocab/format";
import { agentNames } from "../../vocab/labels";
import { forecast } from "../sidebar/forecast";
import { safeToReclaimBytes, usedBytes } from "../sidebar/gauge";
import { ScanIcon, UndoIcon, WindowIcon } from "../sidebar/icons";
import { Logo } from "../sidebar/Logo";
import { SurgeBanner } from "../sidebar/SurgeBanner";
import { redownloadBytes } from "../models/modelList";
import {
  autoCleanRule, autoCleanText, cheapBytes, dormantWorktrees, isUndoable, lastCleanupText, topModels,
} from "./popoverFigures";
import { RingGauge } from "./RingGauge";
import "./popover.css";

const selectDisk = (s: UiState) => s.disk;
const selectSurge = (s: UiState) => s.surge;
const selectSettings = (s: UiState) => s.settings;
const selectBundle = (s: UiState) => s.bundle;
const selectApi = (s: UiState) => s.api;
const selectJob = (s: UiState) => s.job;
const selectActionsVersion = (s: UiState) => s.actionsVersion;

function WorktreeItem({ f, agents }: { f: Finding; agents: Record<string, { agent: string; title: string | null }> }) {
  const match = Object.hasOwn(agents, f.path) ? agents[f.path] : undefined;
  const who = match
    ? `${agentNames[match.agent] ?? match.agent}${match.title ? `: ${match.title}` : ""}`
    : f.reason;
  const idle = idleDays(f);
  const status = f.status.toLowerCase();
  return (
    <div className="pop-item">
      <div className="n"><Name text={displayName(f)} /></div>
      <div className="v">{formatBytes(f.size_bytes)}<small className={`status status-${status}`}>{status}</small></div>
      <div className="s"><Name text={who} />{` · idle ${idle === null ? "\u2013" : idle}d`}</div>
    </div>
  );
}

function ModelItem({ f, mbps }: { f: Finding; mbps: number }) {
  const idle = idleDays(f);
  const back = redownloadBytes(f) > 0 ? getBackText(redownloadBytes(f), mbps) : "";
  return (
    <div className="pop-item">
      <div className="n mono"><Name text={displayName(f)} /></div>
      <div className="v">{formatBytes(f.size_bytes)}<small className="faint">expensive</small></div>
      <div className="s">{`last used ${idle === null ? "?" : idle}d ago`}{back && ` · ${back}`}</div>
    </div>
  );
}

export function PopoverView({ from = store }: { from?: UiStore }) {
  const disk = useStore(selectDisk, from);
  const surge = useStore(selectSurge, from);
  const settings = useStore(selectSettings, from);
  const bundle = useStore(selectBundle, from);
  const api = useStore(selectApi, from);
  const job = useStore(selectJob, from);
  const actionsVersion = useStore(selectActionsVersion, from);
  const [last, setLast] = useState<ActionRecord | null>(null);

  useEffect(() => {
    if (!api) return;
    let live = true;
    // A failed read keeps the line as it was.
    api.listActions().then((list) => { if (live) setLast(list[0] ?? null); }, () => undefined);
    return () => { live = false; };
  }, [api, actionsVersion]);

  const findings = useMemo(() => bundle?.report.findings ?? [], [bundle]);
  const figures = useMemo(() => ({
    cheap: cheapBytes(findings),
    safe: safeToReclaimBytes(findings),
    worktrees: dormantWorktrees(findings),
    models: topModels(findings),
  }), [findings]);
  const mbps = from.connectionMbps();
  const rule = autoCleanRule(settings?.rules);
  const outlook = disk ? forecast(disk) : null;
  const showMain = (view: ViewKey | null) => { void api?.showMain(view).catch(() => undefined); };

  return (
    <div className="pop">
      <div className="pop-head" data-drag-region="">
        <Logo size={20} />
        <span className="wordmark">sorvane</span>
        <div className="right">
          <button
            type="button" className="btn btn-ghost btn-sm" title="Scan now" aria-label="Scan now"
            disabled={job !== null} onClick={() => { void from.startScan(); }}
          ><ScanIcon /></button>
          <button
            type="button" className="btn btn-ghost btn-sm" title="Open sorvane" aria-label="Open sorvane"
            onClick={() => showMain(null)}
          ><WindowIcon /></button>
        </div>
      </div>

      <div className="pop-body">
        {disk && <RingGauge used={usedBytes(disk)} total={disk.total} reclaimable={figures.safe} />}
        {surge
          ? <SurgeBanner surge={surge} />
          : outlook && <div className={`gauge-forecast${outlook.urgent ? " is-soon" : ""}`}>{outlook.text}</div>}

        {job
          ? (
            <div className="reclaim-card is-job">
              <div className="small"><span className="spinner" aria-hidden="true" /><span>{job.label}</span></div>
            </div>
          )
          : bundle && figures.cheap > 0 && (
            <div className="reclaim-card">
              <div className="big">{formatBytes(figures.cheap)}</div>
              <button type="button" className="btn btn-primary" onClick={() => { void api?.openReclaim().catch(() => undefined); }}>
                Reclaim…
              </button>
              <div className="small">cheap to rebuild · safe now · re-checked first</div>
            </div>
          )}

        {bundle && figures.worktrees.length > 0 && (
          <section className="pop-section">
            <h4><span>dormant worktrees</span><button type="button" className="link" onClick={() => showMain("worktrees")}>all</button></h4>
            {figures.worktrees.map((f) => <WorktreeItem key={f.id} f={f} agents={bundle.agents ?? {}} />)}
          </section>
        )}

        {bundle && figures.models.length > 0 && (
          <section className="pop-section">
            <h4><span>models</span><button type="button" className="link" onClick={() => showMain("models")}>library</button></h4>
            {figures.models.map((f) => <ModelItem key={f.id} f={f} mbps={mbps} />)}
          </section>
        )}

        <section className="pop-section pop-auto">
          {rule
            ? <div>{autoCleanText(rule)}</div>
            : <button type="button" className="link" onClick={() => showMain("rules")}>Set up a cleanup rule</button>}
          {last && (
            <div className="pop-last">
              <span>{lastCleanupText(last)}</span>
              {isUndoable(last) && (
                <button type="button" className="btn btn-sm" onClick={() => { void undoCleanup(last.id, from); }}>
                  <UndoIcon /> Undo
                </button>
              )}
            </div>
          )}
        </section>
      </div>

      <div className="pop-foot">
        <button type="button" className="btn" onClick={() => showMain("overview")}>Open sorvane</button>
        <button type="button" className="btn btn-ghost" onClick={() => { void api?.quit().catch(() => undefined); }}>Quit</button>
      </div>
    </div>
  );
}
