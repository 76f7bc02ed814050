// The details panel of one finding: what it is, why it has its status, what
// Reclaim would do to it, how active it was, and the largest things inside
// (measured on demand). Shown whenever the store's quickLook names a finding
// of the last scan.
import { useEffect, useRef, useState } from "react";
import type { Finding, InspectReport } from "../backend/model";
import { useFocusReturn } from "../app/dialogFocus";
import { CloseIcon } from "../app/icons";
import { store, useStore, errorMessage, type UiStore } from "../store/store";
import {
  countNoun, displayName, formatBytes, formatCount, idleDays, isSelectable, isTrashLike, relativeTime, shortenHome,
} from "../vocab/format";
import { agentNames, categoryLabels, tierMeanings } from "../vocab/labels";
import { agentOf } from "../query/match";
import { showBidiControls } from "../vocab/bidi";
import { CodeText } from "./CodeText";
import { isPseudoPath, reasonText, reclaimCode } from "./findingText";
import { Name } from "./Name";
import { TierChip } from "./TierChip";
import "./components.css";

const COPY_TOAST_MS = 2500;

export function reclaimNote(f: Finding): string {
  let note: string;
  if (isTrashLike(f)) note = "It goes to the Trash. Undo puts it back.";
  else if (f.kind === "worktree") {
    note = "The worktree is removed with git; its branch is kept. Ignored files that aren't build output go to the Trash first. This can't be undone from the app.";
  } else note = "The tool cleans its own cache. This can't be undone; it's re-downloaded or rebuilt when needed.";
  const redownload = f.details?.["redownload_bytes"];
  if (typeof redownload === "number" && redownload !== 0) note += ` Getting it back means about ${formatBytes(redownload)} of downloads.`;
  return `${note} It's re-checked right before anything happens.`;
}

export function keptNote(f: Finding): string {
  if (f.status === "ACTIVE") return "Used recently, so it's kept.";
  if (f.status === "ORPHAN") return "Its repository is gone, so git can't remove it safely. Clean it up by hand.";
  return "A human should look first: sorvane never removes REVIEW items.";
}

export function gitLine(details: Record<string, unknown>): string {
  const n = (k: string) => (typeof details[k] === "number" ? (details[k] as number) : 0);
  const parts = [
    n("changed") ? `${n("changed")} changed` : "",
    n("untracked") ? `${n("untracked")} untracked` : "",
    n("unpushed") ? `${n("unpushed")} unpushed` : "",
  ].filter(Boolean);
  let line = parts.length > 0 ? parts.join(" · ") : "clean";
  const into = details["merged_into"];
  if (typeof into === "string" && into !== "") line += ` · merged into ${into}`;
  return line;
}

function idleLine(f: Finding): string {
  const d = idleDays(f);
  if (d === null) return "unknown";
  return d === 0 ? "used today" : countNoun(d, "day");
}

function useInspection(f: Finding | null, from: UiStore) {
  const api = useStore((s) => s.api, from);
  const [reply, setReply] = useState<InspectReport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const id = f?.id ?? null;
  const path = f?.path ?? null;
  useEffect(() => {
    setReply(null);
    setError(null);
    if (!api || path === null || isPseudoPath(path)) return;
    let current = true;
    api.inspect(path).then(
      (r) => { if (current) setReply(r); },
      (e: unknown) => { if (current) setError(errorMessage(e)); },
    );
    return () => { current = false; };
  }, [api, id, path]);
  return { reply, error };
}

function Children({ reply }: { reply: InspectReport }) {
  const top = Math.max(1, ...reply.children.map((c) => c.bytes));
  const more = reply.totalChildren - reply.children.length;
  return (
    <div className="ql-children">
      {reply.children.map((c, i) => (
        <div key={`${i}:${c.name}`} className="ql-child">
          <span className="ql-child-name"><Name text={c.dir ? `${c.name}/` : c.name} /></span>
          <span className="mono">{formatBytes(c.bytes)}</span>
          <span className="ql-child-bar"><span style={{ width: `${(100 * c.bytes) / top}%` }} /></span>
        </div>
      ))}
      {more > 0 && (
        <div className="ql-child faint">
          <span className="ql-child-name">{`${formatCount(more)} more`}</span>
          <span className="mono">{formatBytes(reply.otherBytes)}</span>
        </div>
      )}
    </div>
  );
}

export function QuickLook({ from = store }: { from?: UiStore }) {
  const id = useStore((s) => s.quickLook, from);
  const finding = useStore((s) => (s.quickLook === null ? null : (s.bundle?.report.findings.find((f) => f.id === s.quickLook) ?? null)), from);
  const agents = useStore((s) => s.bundle?.agents, from);
  const home = useStore((s) => s.home, from);
  const selected = useStore((s) => (id !== null && s.selection.has(id)), from);
  const { reply, error } = useInspection(finding, from);
  const panel = useRef<HTMLDivElement>(null);

  // Whatever had focus when it opened (the slide after Space, a row's "i"
  // button) has it again when it closes.
  useFocusReturn(finding !== null);
  useEffect(() => { panel.current?.focus(); }, [finding?.id]);

  if (!finding) return null;
  const f = finding;
  const name = displayName(f);
  const close = () => from.setQuickLook(null);
  const api = from.get().api;
  const real = !isPseudoPath(f.path);
  const agent = agents ? agentOf(agents, f.path) : undefined;
  const pr = f.details?.["merged_pr"] as { number?: unknown; url?: unknown } | undefined;
  const copy = () => {
    const done = () => from.pushToast({ tone: "info", title: "Path copied" }, COPY_TOAST_MS);
    const failed = () => from.pushToast({ tone: "problem", title: "Couldn't copy the path" });
    try {
      navigator.clipboard.writeText(f.path).then(done, failed);
    } catch {
      failed();
    }
  };
  const branch = f.details?.["branch"];

  return (
    <div className="ql-scrim" onClick={close}>
      <div
        ref={panel} className="ql" role="dialog" aria-modal="true" aria-label={`Details for ${showBidiControls(name)}`} tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="ql-head">
          <div>
            <div className="eyebrow">{categoryLabels[f.category] ?? f.category}</div>
            <h2 className="ql-title"><Name text={name} /></h2>
          </div>
          <button type="button" className="btn btn-ghost btn-sm" aria-label="Close" onClick={close}><CloseIcon /></button>
        </div>
        <div className="ql-size">
          <span className="ql-bytes">{formatBytes(f.size_bytes)}</span>
          <TierChip finding={f} />
          <span className={`status status-${f.status.toLowerCase()}`}>{f.status}</span>
        </div>
        <p className="ql-reason">
          <CodeText text={reasonText(f)} /> <span className="faint">{`· ${tierMeanings[f.tier] ?? ""}`}</span>
        </p>

        <section className="ql-sec">
          <h3>Path</h3>
          <div className="ql-path mono selectable"><Name text={shortenHome(f.path, home)} dir="ltr" /></div>
          {real && (
            <div className="ql-actions">
              <button type="button" className="btn btn-sm" onClick={() => { api?.reveal(f.path).catch((e: unknown) => from.problem("Couldn't reveal it", e)); }}>Reveal in file manager</button>
              <button type="button" className="btn btn-sm" onClick={copy}>Copy path</button>
            </div>
          )}
        </section>

        <section className="ql-sec">
          <h3>What Reclaim does</h3>
          {isSelectable(f) ? (
            <>
              <pre className="ql-cmd code selectable">{showBidiControls(reclaimCode(f))}</pre>
              <p className="ql-note">{reclaimNote(f)}</p>
            </>
          ) : <p className="ql-note">{keptNote(f)}</p>}
        </section>

        <section className="ql-sec">
          <h3>Activity</h3>
          <dl className="kv">
            <dt>idle</dt><dd>{idleLine(f)}</dd>
            {f.last_activity && (
              <><dt>last used</dt><dd>{new Date(f.last_activity).toLocaleDateString("en-US", { year: "numeric", month: "short", day: "numeric" })}</dd></>
            )}
            {f.kind === "worktree" && (
              <>
                <dt>branch</dt><dd>{typeof branch === "string" && branch !== "" ? <Name text={branch} /> : "\u2013"}</dd>
                <dt>git</dt><dd>{showBidiControls(gitLine(f.details ?? {}))}</dd>
              </>
            )}
          </dl>
          {pr && typeof pr.url === "string" && (
            <button type="button" className="link-btn ql-link" onClick={() => { api?.openUrl(pr.url as string).catch(() => undefined); }}>
              {`Squash-merged in PR #${String(pr.number ?? "")} \u2197`}
            </button>
          )}
          {agent && (
            <div className="ql-agent">
              <b><Name text={agentNames[agent.agent] ?? agent.agent} /></b>{agent.title && <> <Name text={agent.title} /></>}
              <div className="faint">
                {agent.sessions > 0 ? (agent.sessions === 1 ? "1 session · " : `${formatCount(agent.sessions)} sessions · `) : ""}
                {`last active ${relativeTime(agent.lastActive)}`}
              </div>
            </div>
          )}
        </section>

        {real && (
          <section className="ql-sec">
            <h3>Largest inside</h3>
            {error !== null ? <p className="ql-note">{error}</p>
              : reply === null ? <div className="ql-loading" role="progressbar" aria-label="Measuring" />
                : <Children reply={reply} />}
            {reply?.partial && <p className="ql-note">Still measuring when time ran out; sizes are at least this big.</p>}
          </section>
        )}

        <div className="ql-foot">
          {isSelectable(f) && (selected
            ? <button type="button" className="btn" onClick={() => from.toggleSelection(f.id)}>Deselect</button>
            : <button type="button" className="btn btn-primary" onClick={() => from.toggleSelection(f.id)}>{`Select ${formatBytes(f.size_bytes)}`}</button>)}
          <span className="faint ql-hint"><span className="kbd">Esc</span> or <span className="kbd">Space</span> to close</span>
        </div>
      </div>
    </div>
  );
}
