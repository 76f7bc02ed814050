// The settings form: every control saves at once through the store's chained
// saves, so quick edits are never lost to an earlier reply.
import { useRef, useState, type ReactNode } from "react";
import type { Settings } from "../../backend/model";
import { setExampleData } from "../../boot/load";
import { CloseIcon } from "../../app/icons";
import { store, useStore, type UiStore } from "../../store/store";
import { downloadTime, formatCount, shortenHome } from "../../vocab/format";
import { trayName } from "../../app/keys";
import { CodeText } from "../../components/CodeText";
import { Name } from "../../components/Name";
import { showBidiControls } from "../../vocab/bidi";
import { checkForUpdate } from "./checkForUpdate";
import { rootsWithFolder, SPEED_PRESETS, speedFromInput, speedLabel } from "./settingsInput";
import "./settings.css";

function PlusIcon() {
  return (
    <svg viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round">
      <path d="M8 3v10M3 8h10" />
    </svg>
  );
}

const ALERT_PERCENTS = [5, 8, 10, 15, 20];
const SCAN_INTERVALS: [number, string][] = [[0, "Never"], [6, "Every 6 hours"], [24, "Once a day"], [168, "Once a week"]];

/** The value a quick control shows while its save is on the way: what the
 *  user chose, until the last save answers and the store's value takes over
 *  again (the new one, or the old one after a failed save). */
function useDraft<T>(): [T | null, (value: T | null, save?: Promise<unknown>) => void] {
  const [draft, setDraft] = useState<T | null>(null);
  const last = useRef(0);
  const set = (value: T | null, save?: Promise<unknown>) => {
    const token = ++last.current;
    setDraft(value);
    save?.catch(() => undefined).finally(() => { if (last.current === token) setDraft(null); });
  };
  return [draft, set];
}

function Row({ label, htmlFor, hint, children }: { label: string; htmlFor?: string; hint: string; children: ReactNode }) {
  return (
    <div className="field-row">
      <div>
        {htmlFor ? <label htmlFor={htmlFor}>{label}</label> : <div className="label">{label}</div>}
        <div className="hint"><CodeText text={hint} /></div>
      </div>
      <div className="field-control">{children}</div>
    </div>
  );
}

export function SettingsView({ from = store }: { from?: UiStore }) {
  const settings = useStore((s) => s.settings, from);
  if (!settings) return null;
  return <SettingsForm from={from} settings={settings} />;
}

function SettingsForm({ from, settings }: { from: UiStore; settings: Settings }) {
  const cli = useStore((s) => s.cli, from);
  const home = useStore((s) => s.home, from);
  const demo = useStore((s) => s.demo, from);
  const appVersion = useStore((s) => s.appVersion, from);
  const platform = useStore((s) => s.platform, from);
  const [folder, setFolder] = useState("");
  const [cliText, setCliText] = useState(() => settings.cliPath ?? "");
  const [status, setStatus] = useState("");
  const [dormantDraft, setDormantDraft] = useDraft<number>();
  const [speedDraft, setSpeedDraft] = useDraft<number>();

  // Edits that depend on the current value read the newest requested
  // settings, so a second quick edit keeps the first one.
  const save = (patch: Partial<Settings> | ((latest: Settings) => Partial<Settings>)) => from.updateSettings(patch);
  const quiet = (p: Promise<unknown>) => { p.catch(() => undefined); return p; };
  const stored = settings.connectionMbps > 0 ? settings.connectionMbps : 100;
  const speed = speedDraft ?? stored;
  const preset = SPEED_PRESETS.includes(speed) ? String(speed) : "custom";

  const addFolder = () => {
    const text = folder;
    if (text.trim() !== "") setFolder("");
    if (rootsWithFolder(text, settings.roots, home))
      quiet(save((latest) => ({ roots: rootsWithFolder(text, latest.roots, home) ?? latest.roots })));
  };

  const findAgain = async () => {
    const text = cliText.trim();
    try {
      await save({ cliPath: text === "" ? null : text });
    } catch {
      return;
    }
    const { api } = from.get();
    if (!api) return;
    const found = await api.locateCli().catch(() => null);
    from.set({ cli: found ?? null });
    if (found) from.pushToast({ tone: "done", title: `Using sorvane ${found.version}` });
    else from.pushToast({ tone: "problem", title: "The CLI wasn't found there" });
  };

  const setSpeed = (mbps: number) => setSpeedDraft(mbps, quiet(save({ connectionMbps: mbps })));

  return (
    <div className="page settings-page">
      <div className="page-head" data-drag-region="">
        <div>
          <div className="eyebrow">settings</div>
          <h1>Settings</h1>
        </div>
      </div>
      <div className="form">
        <Row label="Folders to scan" hint="Where your repositories and worktrees live. Machine-wide caches are always checked.">
          <div className="roots">
            {settings.roots.length === 0
              ? <div className="root"><span className="path">~ (your whole home folder)</span></div>
              : settings.roots.map((root) => (
                <div className="root" key={root}>
                  <span className="path"><Name text={shortenHome(root, home)} dir="ltr" /></span>
                  <button
                    type="button" className="btn btn-ghost btn-sm" aria-label={`Remove ${showBidiControls(root)}`}
                    onClick={() => { quiet(save((latest) => ({ roots: latest.roots.filter((r) => r !== root) }))); }}
                  >
                    <CloseIcon />
                  </button>
                </div>
              ))}
            <div className="add-root">
              <input
                className="input" placeholder="~/code" aria-label="Folder to add" value={folder}
                onChange={(e) => setFolder(e.target.value)}
                onKeyDown={(e) => { if (e.key === "Enter" && !e.nativeEvent.isComposing) addFolder(); }}
              />
              <button type="button" className="btn" onClick={addFolder}><PlusIcon />Add</button>
            </div>
          </div>
        </Row>

        <Row label="Dormant after" htmlFor="settings-dormant" hint="Projects and worktrees idle this long count as dormant.">
          <div className="inline">
            <input
              id="settings-dormant" type="range" min={7} max={180} step={1} value={dormantDraft ?? settings.dormantDays}
              onChange={(e) => {
                const days = Number(e.target.value);
                setDormantDraft(days, quiet(save({ dormantDays: days })));
              }}
            />
            <span className="mono value">{dormantDraft ?? settings.dormantDays} days</span>
          </div>
        </Row>

        <Row
          label="Connection speed" htmlFor="settings-speed"
          hint={`Turns re-download sizes into time: 40 GB is ${downloadTime(40e9, speed)} at ${formatCount(speed)} Mbit/s.`}
        >
          <div className="inline">
            <select
              id="settings-speed" className="input select" value={preset}
              onChange={(e) => { if (e.target.value !== "custom") setSpeed(Number(e.target.value)); }}
            >
              {SPEED_PRESETS.map((p) => <option key={p} value={String(p)}>{speedLabel(p)}</option>)}
              <option value="custom">Custom</option>
            </select>
            <input
              className="input speed" inputMode="numeric" aria-label="Custom speed in Mbit/s" value={String(speed)}
              onChange={(e) => {
                const mbps = speedFromInput(e.target.value);
                if (mbps === null) setSpeedDraft(null);
                else setSpeed(mbps);
              }}
            />
            <span className="unit">Mbit/s</span>
          </div>
        </Row>

        <Row label="Squash merges" hint="Ask GitHub (with `gh`) whether a worktree's branch was squash-merged, so it can be removable.">
          <button
            type="button" className="switch" role="switch" aria-checked={settings.github} aria-label="Ask GitHub"
            onClick={() => { quiet(save((latest) => ({ github: !latest.github }))); }}
          />
        </Row>

        <Row label="Disk alerts" hint="A notification when free space runs low, or drops fast during a build or a model pull.">
          <div className="inline">
            <button
              type="button" className="switch" role="switch" aria-checked={settings.alerts} aria-label="Disk alerts"
              onClick={() => { quiet(save((latest) => ({ alerts: !latest.alerts }))); }}
            />
            <span className="muted">below</span>
            <select
              className="input select" aria-label="Alert threshold" value={String(settings.alertFreePercent)}
              onChange={(e) => { quiet(save({ alertFreePercent: Number(e.target.value) })); }}
            >
              {ALERT_PERCENTS.map((p) => <option key={p} value={String(p)}>{p}% free</option>)}
            </select>
          </div>
        </Row>

        <Row label="Background scans" hint={`Scans are read-only. The ${trayName(platform)} gauge uses the latest one.`}>
          <select
            className="input select" aria-label="Background scan interval" value={String(settings.autoScanHours)}
            onChange={(e) => { quiet(save({ autoScanHours: Number(e.target.value) })); }}
          >
            {SCAN_INTERVALS.map(([h, text]) => <option key={h} value={String(h)}>{text}</option>)}
          </select>
        </Row>

        <Row label="sorvane CLI" hint="The app runs the open-source CLI for every scan and cleanup.">
          <div className="cli">
            {cli ? (
              <dl className="kv">
                <dt>version</dt><dd>{cli.version}{cli.progress ? "" : " (update for live progress and Undo)"}</dd>
                <dt>path</dt><dd><Name text={cli.path} dir="ltr" /></dd>
                <dt>from</dt><dd>{cli.source}</dd>
              </dl>
            ) : (
              <p className="muted cli-missing">Not found. Install it with <code>brew install sorvane-dev/tap/sorvane</code>.</p>
            )}
            <div className="inline">
              <input
                className="input" placeholder="Custom path (optional)" aria-label="Path to the sorvane binary"
                value={cliText} onChange={(e) => setCliText(e.target.value)}
              />
              <button type="button" className="btn" onClick={() => { void findAgain(); }}>Find again</button>
            </div>
          </div>
        </Row>

        {!demo && (
          <Row label="Updates" hint="sorvane checks once a day and asks before installing. Updates are signed and verified first.">
            <div className="inline">
              <button
                type="button" className="btn"
                onClick={() => { setStatus("Checking…"); void checkForUpdate(from, false).then(setStatus); }}
              >
                Check for updates
              </button>
              <span className="muted update-status" role="status">{status || `Version ${appVersion}`}</span>
            </div>
          </Row>
        )}

        <Row
          label="Example data"
          hint="A made-up machine for exploring the app. Nothing on your disk is touched while it's on: scheduled cleanups and background scans pause until you turn it off."
        >
          <button
            type="button" className="switch" role="switch" aria-checked={demo} aria-label="Example data"
            onClick={() => { void setExampleData(!demo); }}
          />
        </Row>
      </div>
      <p className="faint settings-foot">
        sorvane {appVersion} · no telemetry: scans, history and agent sessions stay on this machine ·{" "}
        <button type="button" className="link-btn" onClick={() => from.sendFeedback()}>Send feedback</button>
      </p>
    </div>
  );
}
