// Every git worktree of the last scan, grouped by the coding agent whose
// session made it, with status and text filters and the strip button for
// worktrees that must stay but whose build output can go.
import { useEffect, useMemo, useRef, useState } from "react";
import type { Finding } from "../../backend/model";
import { FindingRow } from "../../components/FindingRow";
import { CodeText } from "../../components/CodeText";
import { GroupCheck } from "../../components/GroupCheck";
import { Name } from "../../components/Name";
import { showBidiControls } from "../../vocab/bidi";
import { TierChip } from "../../components/TierChip";
import { reclaimFindings } from "../../reclaim/reclaimFindings";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { countNoun, formatBytes, formatCount, relativeTime, shortenHome } from "../../vocab/format";
import { agentNames } from "../../vocab/labels";
import {
  artifactBytes, branchText, filterCaption, isStripCandidate, matchedCount, revealFilters, STATUS_FILTERS,
  statusCounts, visibleGroups, worktreeFindings, type Agents, type StatusFilter,
} from "./worktreeList";
import "./worktrees.css";

const selectBundle = (s: UiState) => s.bundle;
const selectHome = (s: UiState) => s.home;
const selectBusy = (s: UiState) => s.busy;
const selectReveal = (s: UiState) => s.reveal;
const NO_AGENTS: Agents = {};

const STRIP_TIP = "Moves the git-ignored build and dependency folders inside this worktree to the Trash, and keeps the worktree";

function SizeCell({ f }: { f: Finding }) {
  const build = artifactBytes(f);
  const share = f.size_bytes > 0 ? Math.min(1, build / f.size_bytes) : 0;
  return (
    <>
      {formatBytes(f.size_bytes)}
      {build > 0 && <small>{formatBytes(build)} build output</small>}
      <span className="sizebar" aria-hidden="true">
        <i className="build" style={{ width: `${share * 100}%` }} />
        <i className="rest" style={{ width: `${(1 - share) * 100}%` }} />
      </span>
    </>
  );
}

function WorktreeRow({ f, agents, home, busy, from }: { f: Finding; agents: Agents; home: string; busy: boolean; from: UiStore }) {
  const match = Object.hasOwn(agents, f.path) ? agents[f.path] : undefined;
  const prNumber = (f.details?.["merged_pr"] as { number?: unknown } | undefined)?.number;
  const status = f.status.toLowerCase();
  const action = isStripCandidate(f)
    ? (
      <button
        type="button" className="btn btn-sm" title={STRIP_TIP} disabled={busy}
        onClick={() => { void reclaimFindings([f], { strip: true }, from); }}
      >
        Free {formatBytes(artifactBytes(f))}
      </button>
    )
    : <TierChip finding={f} />;
  return (
    <FindingRow finding={f} from={from} size={<SizeCell f={f} />} actions={action}>
      <div className="name">
        <Name text={branchText(f)} />
        <span className={`status status-${status}`}>{f.status}</span>
        {typeof prNumber === "number" && <span className="faint mono pr">PR #{prNumber}</span>}
      </div>
      {match?.title && (
        <div
          className="session"
          title={`${countNoun(match.sessions, "session")}, last active ${relativeTime(match.lastActive)}`}
        >
          <Name text={match.title} />
        </div>
      )}
      <div className="path" title={showBidiControls(f.path)}><Name text={shortenHome(f.path, home)} dir="ltr" /></div>
      {f.reason !== "" && f.status !== "ACTIVE" && (
        <div className={`reason${f.status === "REVIEW" ? " is-review" : ""}`}><CodeText text={f.reason} /></div>
      )}
    </FindingRow>
  );
}

export function WorktreesView({ from = store }: { from?: UiStore }) {
  const bundle = useStore(selectBundle, from);
  const home = useStore(selectHome, from);
  const busy = useStore(selectBusy, from) !== null;
  const reveal = useStore(selectReveal, from);
  const [filter, setFilter] = useState<StatusFilter>("dormant");
  const [text, setText] = useState("");

  const agents = bundle?.agents ?? NO_AGENTS;
  const worktrees = useMemo(() => worktreeFindings(bundle?.report.findings ?? []), [bundle]);

  // An item chosen in the palette is highlighted here: when the filters hide
  // it, they change so that it shows. The request is taken once, so a later
  // visit starts from "dormant" again although the item stays highlighted.
  const page = useRef<HTMLDivElement>(null);
  const [revealed, setRevealed] = useState<string | null>(null);
  useEffect(() => {
    if (reveal === null) return;
    from.set({ reveal: null });
    const chosen = worktrees.find((f) => f.id === reveal);
    if (!chosen) return;
    const shown = revealFilters(chosen, agents, filter, text);
    if (shown.filter === filter && shown.text === text) return;
    setFilter(shown.filter);
    setText(shown.text);
    setRevealed(chosen.id);
    // Only a new choice moves the filters; the user's own changes stay.
  }, [reveal, worktrees]);
  useEffect(() => {
    if (revealed === null) return;
    page.current?.querySelector(".row.is-hover")?.scrollIntoView?.({ block: "nearest" });
    setRevealed(null);
  }, [revealed]);
  const counts = useMemo(() => statusCounts(worktrees), [worktrees]);
  const matched = useMemo(() => matchedCount(worktrees, agents), [worktrees, agents]);
  const strip = useMemo(() => worktrees.filter(isStripCandidate), [worktrees]);
  const groups = useMemo(() => visibleGroups(worktrees, agents, filter, text), [worktrees, agents, filter, text]);

  return (
    <div className="page worktrees-page" ref={page}>
      <div className="page-head" data-drag-region="">
        <div>
          <div className="eyebrow">agent worktrees</div>
          <h1>Worktrees</h1>
          <p>
            Every git worktree under the folders you scan, matched to the coding agent session that made it
            {matched > 0 && ` (${formatCount(matched)} of ${formatCount(worktrees.length)} matched)`}
            . A worktree is removable only when it's clean and every commit is merged or pushed.
          </p>
        </div>
      </div>

      {strip.length > 0 && filter !== "ACTIVE" && (
        <div className="callout">
          <b>{`${countNoun(strip.length, "worktree")} ${strip.length === 1 ? "needs" : "need"} a look`}</b>
          {strip.length === 1
            ? " before it can go, but its build output doesn't: "
            : " before they can go, but their build output doesn't: "}
          {formatBytes(strip.reduce((n, f) => n + artifactBytes(f), 0))}
          {" of git-ignored "}<code>node_modules</code>, <code>target</code>
          {" and friends can be freed while keeping the worktree and its uncommitted work."}
        </div>
      )}

      <div className="toolbar">
        <div className="seg" role="group" aria-label="Filter by status">
          {STATUS_FILTERS.map((key) => (
            <button key={key} type="button" aria-pressed={filter === key} onClick={() => setFilter(key)}>
              {filterCaption(key)}<span className="n">{formatCount(counts[key])}</span>
            </button>
          ))}
        </div>
        <input
          className="search" type="search" placeholder="Filter by branch, path or session" aria-label="Filter worktrees"
          value={text} onChange={(e) => setText(e.target.value)}
        />
      </div>

      {groups.length === 0 && (
        <div className="empty">
          <h3>No worktrees here</h3>
          <p>{filter === "dormant" ? "No dormant worktrees under the folders you scan." : "Nothing matches this filter."}</p>
        </div>
      )}

      {groups.map((g) => (
        <section key={g.key} className="group-block" aria-label={g.heading}>
          <div className="group-head">
            <GroupCheck findings={g.rows} name={g.heading} from={from} />
            <span className="agent-badge" aria-hidden="true">{g.badge}</span>
            <h2>{g.heading}</h2>
            <span className="meta">{countNoun(g.rows.length, "worktree")} · {formatBytes(g.bytes)}</span>
          </div>
          <div className="rows">
            {g.rows.map((f) => (
              <WorktreeRow key={f.id} f={f} agents={agents} home={home} busy={busy} from={from} />
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}
