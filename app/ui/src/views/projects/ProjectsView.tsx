// The git-ignored build and dependency folders of the last scan, grouped by
// the project that holds them, so whole idle projects can be ticked at once.
import { useMemo, useState } from "react";
import type { Finding } from "../../backend/model";
import { FindingRow } from "../../components/FindingRow";
import { GroupCheck } from "../../components/GroupCheck";
import { Name } from "../../components/Name";
import { showBidiControls } from "../../vocab/bidi";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { baseName, countNoun, formatBytes, shortenHome } from "../../vocab/format";
import { headOpening, projectGroups } from "./projectGroups";

const selectBundle = (s: UiState) => s.bundle;
const selectHome = (s: UiState) => s.home;
const selectDormantDays = (s: UiState) => s.settings?.dormantDays ?? 30;

function FolderRow({ f, from }: { f: Finding; from: UiStore }) {
  const rel = f.details?.["relative_path"];
  const inWorktree = f.details?.["project_kind"] === "worktree";
  const what = f.tier === "regenerable_expensive"
    ? "Dependencies: re-installed by your package manager"
    : "Build output: rebuilt by the next build";
  return (
    <FindingRow finding={f} from={from}>
      <div className="name">
        <span className="mono folder"><Name text={typeof rel === "string" && rel !== "" ? rel : f.kind} /></span>
        {inWorktree && <span className="faint note">in a worktree</span>}
      </div>
      <div className="sub">{what} · moves to the Trash</div>
    </FindingRow>
  );
}

export function ProjectsView({ from = store }: { from?: UiStore }) {
  const bundle = useStore(selectBundle, from);
  const home = useStore(selectHome, from);
  const dormantDays = useStore(selectDormantDays, from);
  const [includeActive, setIncludeActive] = useState(false);
  const [text, setText] = useState("");
  const groups = useMemo(
    () => projectGroups(bundle?.report.findings ?? [], includeActive, text), [bundle, includeActive, text],
  );
  const total = groups.reduce((n, g) => n + g.total, 0);

  return (
    <div className="page projects-page">
      <div className="page-head" data-drag-region="">
        <div>
          <div className="eyebrow">build &amp; dependency output</div>
          <h1>Projects</h1>
          <p>
            {headOpening(groups.length, includeActive, dormantDays, (n) => countNoun(n, "project"))}
            {formatBytes(total)}{" of git-ignored "}
            <code>node_modules</code>, <code>target</code>, <code>.venv</code>
            {" and build output. A folder only counts if "}<code>git check-ignore</code>
            {" agrees, so tracked source is never touched."}
          </p>
        </div>
      </div>

      <div className="toolbar">
        <div className="seg" role="group">
          <button type="button" aria-pressed={!includeActive} onClick={() => setIncludeActive(false)}>Idle projects</button>
          <button type="button" aria-pressed={includeActive} onClick={() => setIncludeActive(true)}>Include active</button>
        </div>
        <input
          className="search" type="search" placeholder="Filter projects" aria-label="Filter projects"
          value={text} onChange={(e) => setText(e.target.value)}
        />
      </div>

      {groups.length === 0 && (
        <div className="empty">
          <h3>No idle projects</h3>
          <p>Nothing under the folders you scan has been idle for {dormantDays}+ days.</p>
        </div>
      )}

      {groups.map((g) => (
        <section key={g.key} className="group-block" aria-label={showBidiControls(baseName(g.key))}>
          <div className="group-head">
            <GroupCheck findings={g.rows} name={baseName(g.key)} from={from} />
            <h2><Name text={baseName(g.key)} /></h2>
            <span className="meta">
              <Name text={shortenHome(g.key, home)} dir="ltr" />{` · idle ${g.idle === null ? "\u2013" : `${g.idle}d`} · ${formatBytes(g.total)}`}
            </span>
          </div>
          <div className="rows">
            {g.rows.map((f) => <FolderRow key={f.id} f={f} from={from} />)}
          </div>
        </section>
      ))}
    </div>
  );
}
