// The main window's left column: the mark, the eight views with counts of
// dormant findings, the palette's search button and the disk gauge.
import { useMemo } from "react";
import type { ViewKey } from "../../backend/model";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { formatCount } from "../../vocab/format";
import { modKey } from "../../app/keys";
import { FINDING_NAV, navCounts, OTHER_NAV, type NavEntry } from "./counts";
import { DiskGauge } from "./DiskGauge";
import { viewIcons } from "./icons";
import { Logo } from "./Logo";

const selectView = (s: UiState) => s.view;
const selectBundle = (s: UiState) => s.bundle;
const selectDemo = (s: UiState) => s.demo;
const selectPlatform = (s: UiState) => s.platform;

function NavButton({ entry, current, count, from }: { entry: NavEntry; current: boolean; count: number; from: UiStore }) {
  const Icon = viewIcons[entry.view];
  return (
    <button
      type="button" aria-current={current ? "page" : undefined}
      onClick={() => from.showView(entry.view)}
    >
      <Icon />
      <span>{entry.label}</span>
      {count > 0 && <span className="count">{formatCount(count)}</span>}
    </button>
  );
}

export function Sidebar({ from = store }: { from?: UiStore }) {
  const view = useStore(selectView, from);
  const bundle = useStore(selectBundle, from);
  const demo = useStore(selectDemo, from);
  const platform = useStore(selectPlatform, from);
  const counts = useMemo(() => navCounts(bundle?.report.findings ?? []), [bundle]);
  const button = (entry: NavEntry) => (
    <NavButton key={entry.view} entry={entry} current={entry.view === (view as ViewKey)} count={counts[entry.view]} from={from} />
  );
  return (
    <aside className="sidebar">
      <div className="brand" data-drag-region="">
        <Logo size={26} />
        <span className="wordmark">sorvane</span>
        {demo && <span className="tag" title="You're looking at example data">example</span>}
      </div>
      <nav className="nav" aria-label="Sections">
        {FINDING_NAV.map(button)}
        <div className="nav-sep" role="separator" />
        {OTHER_NAV.map(button)}
      </nav>
      <div className="sidebar-foot">
        <button
          type="button" className="search-btn" aria-keyshortcuts={platform === "macos" ? "Meta+K" : "Control+K"}
          onClick={() => window.dispatchEvent(new Event("sorv:palette"))}
        >
          <span>Search or select…</span>
          <kbd>{modKey(platform, "K")}</kbd>
        </button>
        <DiskGauge from={from} />
      </div>
    </aside>
  );
}
