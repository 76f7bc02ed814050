// The command palette: one field that selects findings described in plain
// words, runs actions, jumps to views and finds single items. Selecting
// never deletes; reclaiming stays with the dock.
import { Fragment, useCallback, useEffect, useId, useMemo, useRef, useState } from "react";
import type { KeyboardEvent as ReactKeyboardEvent } from "react";
import { flushSync } from "react-dom";
import { modKey } from "../../app/keys";
import type { ActionRecord } from "../../backend/model";
import { Name } from "../../components/Name";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { showBidiControls } from "../../vocab/bidi";
import { buildEntries, effectiveIndex, stepCurrent, warmEntries, type Entry } from "./entries";
import "./palette.css";

const NO_FINDINGS: never[] = [];
const NO_AGENTS = {};
const findingsOf = (s: UiState) => s.bundle?.report.findings ?? NO_FINDINGS;
const agentsOf = (s: UiState) => s.bundle?.agents ?? NO_AGENTS;
const busyOf = (s: UiState) => s.busy;
const selectionSizeOf = (s: UiState) => s.selection.size;
const settingsOf = (s: UiState) => s.settings;
const demoOf = (s: UiState) => s.demo;
const homeOf = (s: UiState) => s.home;
const apiOf = (s: UiState) => s.api;
const platformOf = (s: UiState) => s.platform;

export function CommandPalette({ from = store }: { from?: UiStore }) {
  const [open, setOpen] = useState(false);
  const [query, setQueryState] = useState("");
  const [current, setCurrent] = useState(0);
  const [lastRecord, setLastRecord] = useState<ActionRecord | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const id = useId().replace(/[^a-zA-Z0-9_-]/g, "");

  const findings = useStore(findingsOf, from);
  const agents = useStore(agentsOf, from);
  const busy = useStore(busyOf, from);
  const selectionSize = useStore(selectionSizeOf, from);
  const settings = useStore(settingsOf, from);
  const demo = useStore(demoOf, from);
  const home = useStore(homeOf, from);
  const api = useStore(apiOf, from);
  const platform = useStore(platformOf, from);

  const setQuery = useCallback((text: string) => {
    setQueryState(text);
    setCurrent(0);
  }, []);

  const show = useCallback(() => {
    // The field exists and has focus before this key press ends: keys typed
    // right after Ctrl+K would otherwise go to the page behind while a busy
    // page waits for its next frame.
    flushSync(() => {
      setOpen(true);
      setQuery("");
    });
    input.current?.focus();
    from.get().api?.listActions().then((records) => setLastRecord(records[0] ?? null), () => undefined);
  }, [from, setQuery]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.metaKey || e.ctrlKey) || e.key.toLowerCase() !== "k") return;
      e.preventDefault();
      if (open) setOpen(false);
      else show();
    };
    const onEvent = () => { if (!open) show(); };
    window.addEventListener("keydown", onKey);
    window.addEventListener("sorv:palette", onEvent);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("sorv:palette", onEvent);
    };
  }, [open, show]);

  // A new scan's search texts are built while the page is idle, not on the
  // first key press after Ctrl+K.
  useEffect(() => {
    if (findings.length === 0) return;
    const warm = () => warmEntries(findings, agents);
    if (typeof window.requestIdleCallback === "function") {
      const id = window.requestIdleCallback(warm, { timeout: 5000 });
      return () => window.cancelIdleCallback(id);
    }
    const id = window.setTimeout(warm, 1000);
    return () => window.clearTimeout(id);
  }, [findings, agents]);

  const entries = useMemo(
    () => (open
      ? buildEntries({ query, findings, agents, busy, selectionSize, lastRecord, settings, demo, home, platform }, from, setQuery)
      : []),
    // The backend is listed so a reconnected page rebuilds its entries.
    [open, query, findings, agents, busy, selectionSize, lastRecord, settings, demo, home, platform, api, from, setQuery],
  );
  const active = effectiveIndex(entries, current);

  useEffect(() => {
    if (!open || active < 0) return;
    const el = list.current?.querySelector<HTMLElement>(`#${id}-o${active}`);
    el?.scrollIntoView?.({ block: "nearest" });
  }, [open, active, id]);

  const run = (entry: Entry | undefined) => {
    if (!entry || entry.disabled) return;
    if (!entry.keepOpen) setOpen(false);
    entry.run();
  };

  const onKeyDown = (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setCurrent(stepCurrent(entries, current, e.key === "ArrowDown" ? 1 : -1));
    } else if (e.key === "Enter") {
      if (e.nativeEvent.isComposing || e.keyCode === 229) return;
      e.preventDefault();
      run(entries[active]);
    } else if (e.key === "Escape") {
      // The window's own Escape would clear the selection just made.
      e.preventDefault();
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation();
      setOpen(false);
    }
  };

  if (!open) return null;

  // Runs of entries of one section, each under its header.
  const runs: { section: string; items: [Entry, number][] }[] = [];
  entries.forEach((entry, i) => {
    const last = runs[runs.length - 1];
    if (last && last.section === entry.section) last.items.push([entry, i]);
    else runs.push({ section: entry.section, items: [[entry, i]] });
  });

  return (
    <div className="palette-backdrop" onMouseDown={(e) => { if (e.target === e.currentTarget) setOpen(false); }}>
      <div className="palette" role="dialog" aria-modal="true" aria-label="Command palette">
        <div className="palette-input">
          <span className="palette-k">{modKey(platform, "K")}</span>
          <input
            ref={input}
            type="text"
            role="combobox"
            aria-expanded="true"
            aria-autocomplete="list"
            aria-controls={`${id}-list`}
            aria-activedescendant={active >= 0 ? `${id}-o${active}` : undefined}
            aria-label="Search or describe items to select"
            placeholder="Search, jump, or describe what to select: “docker images older than 60 days”"
            spellCheck={false}
            autoComplete="off"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={onKeyDown}
          />
        </div>
        <div className="palette-list" role="listbox" id={`${id}-list`} aria-label="Results" ref={list}>
          {entries.length === 0 && (
            <div className="palette-empty" role="presentation">No matches. Try “models &gt; 10 GB” or a project name.</div>
          )}
          {runs.map((r, n) => (
            <Fragment key={`${r.section}-${n}`}>
              <div role="group" aria-labelledby={`${id}-s${n}`}>
                <div className="palette-section" id={`${id}-s${n}`} role="presentation">{r.section}</div>
                {r.items.map(([entry, i]) => (
                  <div
                    key={entry.key}
                    id={`${id}-o${i}`}
                    role="option"
                    aria-selected={i === active}
                    aria-disabled={entry.disabled || undefined}
                    className={[
                      "palette-item",
                      i === active ? "is-current" : "",
                      entry.disabled ? "is-disabled" : "",
                      entry.section === "Select" ? "is-select" : "",
                    ].filter(Boolean).join(" ")}
                    onMouseMove={() => { if (!entry.disabled && i !== active) setCurrent(i); }}
                    onMouseDown={(e) => e.preventDefault()}
                    onClick={() => run(entry)}
                  >
                    <div className="palette-main">
                      <div className="palette-title">
                        {entry.titleIsName ? <Name text={entry.title} /> : entry.title}
                      </div>
                      {(entry.sub || entry.path) && (
                        <div className="palette-sub">
                          {entry.sub && showBidiControls(entry.sub)}
                          {entry.path && <>{entry.sub && " · "}<Name text={entry.path} dir="ltr" /></>}
                        </div>
                      )}
                    </div>
                    {entry.right && <span className="palette-right">{entry.right}</span>}
                  </div>
                ))}
              </div>
            </Fragment>
          ))}
        </div>
        <div className="palette-foot">
          <span><span className="kbd">↑</span><span className="kbd">↓</span> move</span>
          <span><span className="kbd">↵</span> run</span>
          <span><span className="kbd">esc</span> close</span>
          <span className="palette-safe">Selecting never deletes. Reclaim from the dock.</span>
        </div>
      </div>
    </div>
  );
}
