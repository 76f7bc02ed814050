// Machine-wide caches and tool data by category, each with a note on how its
// items behave.
import { useMemo } from "react";
import type { Finding } from "../../backend/model";
import { FindingRow } from "../../components/FindingRow";
import { isPseudoPath } from "../../components/findingText";
import { CodeText } from "../../components/CodeText";
import { GroupCheck } from "../../components/GroupCheck";
import { Name } from "../../components/Name";
import { showBidiControls } from "../../vocab/bidi";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { cleanupText, countNoun, displayName, formatBytes, shortenHome } from "../../vocab/format";
import { categoryLabels } from "../../vocab/labels";
import { cacheGroups } from "./cacheGroups";
import "./caches.css";

const selectBundle = (s: UiState) => s.bundle;
const selectHome = (s: UiState) => s.home;

function CacheRow({ f, home, from }: { f: Finding; home: string; from: UiStore }) {
  return (
    <FindingRow finding={f} from={from}>
      <div className="name">
        <Name text={displayName(f)} />
        {f.status === "REVIEW" && <span className="status status-review">REVIEW</span>}
      </div>
      {f.status === "REMOVABLE"
        ? <div className="sub mono how">{cleanupText(f)}</div>
        : <div className="sub"><CodeText text={f.reason} /></div>}
      {!isPseudoPath(f.path) && (
        <div className="path" title={showBidiControls(f.path)}><Name text={shortenHome(f.path, home)} dir="ltr" /></div>
      )}
    </FindingRow>
  );
}

export function CachesView({ from = store }: { from?: UiStore }) {
  const bundle = useStore(selectBundle, from);
  const home = useStore(selectHome, from);
  const groups = useMemo(() => cacheGroups(bundle?.report.findings ?? []), [bundle]);
  const total = groups.reduce((n, g) => n + g.total, 0);
  return (
    <div className="page caches-page">
      <div className="page-head" data-drag-region="">
        <div>
          <div className="eyebrow">machine-wide</div>
          <h1>Caches &amp; tools</h1>
          <p>
            {`${formatBytes(total)} across package managers, Xcode, Docker and editors. These caches fill back up with use, which is what the `}
            <b>Rules</b>{" view is for."}
          </p>
        </div>
      </div>
      {groups.length === 0 && (
        <div className="empty">
          <h3>No caches found</h3>
          <p>
            sorvane looks at package managers (npm, pnpm, Yarn, pip, uv, Go, Maven, Gradle, Homebrew), Xcode, Docker,
            editor caches and Android emulator images.
          </p>
        </div>
      )}
      {groups.map((g) => (
        <section key={g.category} className="group-block" aria-label={categoryLabels[g.category]}>
          <div className="group-head">
            <GroupCheck findings={g.rows} name={categoryLabels[g.category]} from={from} />
            <h2>{categoryLabels[g.category]}</h2>
            <span className="meta">{countNoun(g.rows.length, "item")} · {formatBytes(g.total)}</span>
          </div>
          <p className="group-note">{g.note}</p>
          <div className="rows">
            {g.rows.map((f) => <CacheRow key={f.id} f={f} home={home} from={from} />)}
          </div>
        </section>
      ))}
    </div>
  );
}
