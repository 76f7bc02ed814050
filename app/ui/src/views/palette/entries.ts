// The palette's entry list: a plain-words selection (or the examples), the
// actions, the views and single items, ranked by the query.
import type { ActionRecord, AgentMatch, Category, Finding, Settings, ViewKey } from "../../backend/model";
import { modKey } from "../../app/keys";
import { showBidiControls } from "../../vocab/bidi";
import { setExampleData } from "../../boot/load";
import { parseSelectionQuery } from "../../query/parse";
import { agentOf, matchFindings } from "../../query/match";
import { describeQuery } from "../../query/describe";
import { inDesktopTrash, undoCleanup } from "../../reclaim/undoCleanup";
import type { UiStore } from "../../store/store";
import { countNoun, displayName, formatBytes, formatCount, isSelectable, shortenHome } from "../../vocab/format";
import { categoryLabels, weekdayNames } from "../../vocab/labels";
import { foldQuery, fuzzyScore, scoreFolded } from "./fuzzyScore";
import { namesEntry, wordsOf } from "./namedBy";

export type Section = "Select" | "Try" | "Actions" | "Go to" | "Items";

export interface Entry {
  key: string;
  section: Section;
  title: string;
  /** The title is a name from the scan, drawn isolated. */
  titleIsName?: boolean;
  sub?: string;
  /** A path after the sub, drawn isolated. */
  path?: string;
  right?: string;
  keywords?: string;
  disabled?: boolean;
  keepOpen?: boolean;
  /** Running it changes a setting: it is found only by words that name it. */
  changesSetting?: boolean;
  run: () => void;
}

/** What the list depends on; everything else is read when an entry runs. */
export interface EntryInput {
  query: string;
  findings: readonly Finding[];
  agents: Record<string, AgentMatch | undefined>;
  busy: string | null;
  selectionSize: number;
  lastRecord: ActionRecord | null;
  settings: Settings | null;
  demo: boolean;
  home: string;
  /** Names the modifier in key hints; "macos" by default. */
  platform?: string;
  now?: number;
}

export const EXAMPLE_QUERIES = [
  "docker images older than 60 days", "node_modules idle 90d", "models > 10 GB", "worktrees by cursor", "cheap",
];

export const VIEW_ENTRIES: [ViewKey, string, string][] = [
  ["overview", "Overview", "slide home"],
  ["worktrees", "Worktrees", "agents claude cursor codex"],
  ["projects", "Projects", "artifacts node_modules target build"],
  ["models", "Models & images", "library ollama hugging face docker"],
  ["caches", "Caches & tools", "npm pnpm brew xcode docker editors"],
  ["rules", "Rules", "schedule automatic"],
  ["history", "History", "charts activity undo"],
  ["settings", "Settings", "preferences folders alerts cli"],
];

/** Images and simulator runtimes are listed with the models, not with the
 *  caches, so an item jump lands where the item is shown. */
export function viewOfFinding(f: Pick<Finding, "category" | "kind">): ViewKey {
  const byCategory: Partial<Record<Category, ViewKey>> = { worktrees: "worktrees", artifacts: "projects", ai_models: "models" };
  const view = byCategory[f.category];
  if (view) return view;
  return f.kind === "docker-image" || f.kind === "xcode-simulator-runtime" ? "models" : "caches";
}

export function canUndo(record: ActionRecord | null): record is ActionRecord {
  return !!record && !record.undoneAt
    && record.items.some((i) => i.outcome === "done" && (i.trashed ?? []).some((t) => inDesktopTrash(t.location)));
}

type Switch = "alerts" | "github";

/** Flips a switch of the settings and says in a toast what it is now; a
 *  save that fails says nothing changed. */
function flipSwitch(from: UiStore, key: Switch, now: (on: boolean) => string, failed: string): void {
  from.updateSettings((latest) => (key === "alerts" ? { alerts: !latest.alerts } : { github: !latest.github })).then(
    (saved) => { if (saved) from.pushToast({ tone: "done", title: now(saved[key]), body: "The switch is in Settings." }); },
    (err: unknown) => from.problem(failed, err),
  );
}

function ruleSub(rule: Settings["rules"][number]): string {
  const { every, weekday } = rule.schedule;
  let sub = every === "daily" ? "every day" : `every ${weekdayNames[weekday] ?? weekdayNames[0]}`;
  if (rule.olderThanDays) sub += ` · idle ${rule.olderThanDays}+ days`;
  if (!rule.enabled) sub += " · off";
  return sub;
}

function selectEntries(input: EntryInput, q: string, from: UiStore): Entry[] {
  const query = parseSelectionQuery(q);
  const { matched, selectable, bytes, kept } = matchFindings(input.findings, query, input.agents, input.now);
  const described = describeQuery(query);
  if (matched.length > 0 && (query.structured || selectable.length > 0)) {
    const n = selectable.length;
    const keptText = kept === 0 ? "" : kept === 1
      ? " · 1 needs a look and stays unselected"
      : ` · ${formatCount(kept)} need a look and stay unselected`;
    const picked = `${countNoun(n, "item")} · ${formatBytes(bytes)}`;
    return [{
      key: "select",
      section: "Select",
      title: n > 0 ? `Select ${picked}` : `${countNoun(matched.length, "item")} found, none safe to reclaim`,
      sub: described + keptText,
      disabled: n === 0,
      run: () => {
        from.setSelection(selectable.map((f) => f.id), true);
        from.pushToast({ tone: "info", title: `Selected ${picked}`, body: "Review them on the slide, then Reclaim from the dock." });
      },
    }];
  }
  if (query.structured) {
    return [{ key: "select-none", section: "Select", title: "Nothing matches", sub: described, disabled: true, run: () => {} }];
  }
  return [];
}

function actionEntries(input: EntryInput, from: UiStore): Entry[] {
  const all = input.findings.filter(isSelectable);
  const allBytes = all.reduce((sum, f) => sum + f.size_bytes, 0);
  const busy = input.busy !== null;
  const platform = input.platform ?? "macos";
  const out: Entry[] = [
    { key: "scan", section: "Actions", title: "Scan now", sub: "Read-only. Nothing is changed.", right: modKey(platform, "R"), disabled: busy, run: () => { void from.startScan(); } },
    {
      key: "select-all", section: "Actions", title: "Select everything safe", right: modKey(platform, "A"),
      sub: `${countNoun(all.length, "item")} · ${formatBytes(allBytes)}`, disabled: all.length === 0,
      run: () => from.setSelection(all.map((f) => f.id), true),
    },
    {
      key: "clear", section: "Actions", title: "Clear the selection", right: "Esc", keywords: "deselect none",
      disabled: input.selectionSize === 0, run: () => from.clearSelection(),
    },
  ];
  const record = input.lastRecord;
  if (canUndo(record)) {
    out.push({
      key: "undo", section: "Actions", title: `Undo the last cleanup · ${formatBytes(record.freedBytes)}`,
      sub: "Puts Trash moves back where they were", keywords: "restore put back",
      run: () => { void undoCleanup(record.id, from); },
    });
  }
  for (const rule of input.settings?.rules ?? []) {
    out.push({
      key: `rule-${rule.id}`, section: "Actions", title: `Run rule now: ${rule.scopes.join(" + ")}`,
      sub: ruleSub(rule), keywords: "rule schedule clean", disabled: busy,
      run: () => {
        const { api } = from.get();
        if (!api) return;
        api.runRule(rule.id).then(
          (r) => from.pushToast({ tone: "done", title: `The rule freed ${formatBytes(r.freedBytes)}`, body: "Undo is in History." }),
          (err: unknown) => from.problem("The rule didn't run", err),
        );
      },
    });
  }
  const settings = input.settings;
  if (settings) {
    out.push({
      key: "alerts", section: "Actions", title: settings.alerts ? "Turn disk alerts off" : "Turn disk alerts on",
      keywords: "notifications settings", changesSetting: true,
      run: () => flipSwitch(from, "alerts", (on) => `Disk alerts turned ${on ? "on" : "off"}`, "Disk alerts weren't changed"),
    }, {
      key: "github", section: "Actions",
      title: settings.github ? "Stop asking GitHub about squash merges" : "Ask GitHub about squash merges",
      keywords: "gh settings worktrees", changesSetting: true,
      run: () => flipSwitch(
        from, "github", (on) => `sorvane ${on ? "now asks" : "no longer asks"} GitHub about squash merges`,
        "The GitHub switch wasn't changed",
      ),
    });
  }
  out.push(
    { key: "feedback", section: "Actions", title: "Send feedback", keywords: "feedback email bug idea help contact support", run: () => from.sendFeedback() },
    {
      key: "example", section: "Actions", title: input.demo ? "Switch to my real data" : "Explore with example data",
      // The page reloads in the other mode, which says what changed.
      keywords: "demo settings", changesSetting: true, run: () => { void setExampleData(!input.demo); },
    },
  );
  return out;
}

function viewEntries(from: UiStore): Entry[] {
  return VIEW_ENTRIES.map(([view, title, keywords]) => ({
    key: `view-${view}`, section: "Go to" as const, title, keywords, run: () => from.showView(view),
  }));
}

/** The words of the views' titles: typed alone, they head for the view. */
const PLACE_WORDS: ReadonlySet<string> = new Set(VIEW_ENTRIES.flatMap(([, title]) => wordsOf(title)));

/** An entry's score for the query, or null when it is not found. An entry
 *  that changes a setting must be named word for word; its score is then
 *  the sum of its typed words' scores, so their order and the punctuation
 *  between them don't matter. */
function scoreEntry(e: Entry, q: string): number | null {
  const text = `${e.title} ${e.keywords ?? ""}`;
  if (!e.changesSetting) return fuzzyScore(q, text);
  if (!namesEntry(q, wordsOf(text), PLACE_WORDS)) return null;
  return wordsOf(q).reduce((sum, word) => sum + (fuzzyScore(word, text) ?? 0), 0);
}

/** Scores by title and keywords; unscored entries go, equal scores keep
 *  their order. */
function ranked(entries: Entry[], q: string): Entry[] {
  return entries
    .map((e, i) => ({ e, i, s: scoreEntry(e, q) }))
    .filter((x): x is { e: Entry; i: number; s: number } => x.s !== null)
    .sort((a, b) => b.s - a.s || a.i - b.i)
    .map((x) => x.e);
}

type Agents = EntryInput["agents"];

/** The lower-cased text each finding is found by: its name, branch, session
 *  title and the last three segments of its path. Built once per scan, not
 *  on every key press. */
let searchIndex: { findings: readonly Finding[]; agents: Agents; texts: string[] } | null = null;

function searchTexts(findings: readonly Finding[], agents: Agents): string[] {
  if (searchIndex?.findings === findings && searchIndex.agents === agents) return searchIndex.texts;
  const texts = findings.map((f) => {
    const branch = f.details?.["branch"];
    const title = agentOf(agents, f.path)?.title ?? "";
    const tail = f.path.split("/").slice(-3).join("/");
    return [displayName(f), typeof branch === "string" ? branch : "", title, tail].join(" ").toLowerCase();
  });
  searchIndex = { findings, agents, texts };
  return texts;
}

const ITEMS_SHOWN = 6;

const WARM_QUERIES = [parseSelectionQuery("warm"), parseSelectionQuery("idle 0d")];

/** Builds what the list searches in a scan (search texts, term texts, dates)
 *  before the first key needs it, so that key costs what the others do. */
export function warmEntries(findings: readonly Finding[], agents: Agents): void {
  searchTexts(findings, agents);
  for (const q of WARM_QUERIES) matchFindings(findings, q, agents);
}

function itemEntries(input: EntryInput, q: string, from: UiStore): Entry[] {
  const texts = searchTexts(input.findings, input.agents);
  const folded = foldQuery(q);
  // The best few, kept in order while scoring: sorting every match of a
  // one-letter query would cost more than the scoring itself.
  const best: { f: Finding; s: number }[] = [];
  const before = (a: { f: Finding; s: number }, b: { f: Finding; s: number }) =>
    a.s > b.s || (a.s === b.s && a.f.size_bytes > b.f.size_bytes);
  input.findings.forEach((f, i) => {
    const s = scoreFolded(folded, texts[i]!);
    if (s === null) return;
    const entry = { f, s };
    if (best.length === ITEMS_SHOWN && !before(entry, best[ITEMS_SHOWN - 1]!)) return;
    let at = best.length;
    while (at > 0 && before(entry, best[at - 1]!)) at -= 1;
    best.splice(at, 0, entry);
    if (best.length > ITEMS_SHOWN) best.pop();
  });
  return best.map(({ f }) => {
    const name = displayName(f);
    const title = agentOf(input.agents, f.path)?.title;
    let sub = `${categoryLabels[f.category] ?? f.category} · ${f.status.toLowerCase()}`;
    if (title) sub += ` · \u201c${title}\u201d`;
    return {
      key: `f-${f.id}`, section: "Items" as const, title: name, titleIsName: true, sub,
      path: shortenHome(f.path, input.home), right: formatBytes(f.size_bytes),
      run: () => {
        from.showView(viewOfFinding(f));
        from.set({ hover: f.id, reveal: f.id });
        if (!isSelectable(f)) return;
        const was = from.get().selection.has(f.id);
        from.toggleSelection(f.id);
        from.pushToast({ tone: "info", title: `${was ? "Deselected" : "Selected"} ${showBidiControls(name)}`, body: formatBytes(f.size_bytes) });
      },
    };
  });
}

export function buildEntries(input: EntryInput, from: UiStore, setQuery: (text: string) => void): Entry[] {
  const q = input.query.trim();
  const lead: Entry[] = q !== ""
    ? selectEntries(input, q, from)
    : EXAMPLE_QUERIES.map((text) => ({
      key: `try-${text}`, section: "Try" as const, title: text, sub: "Describe items in plain words to select them",
      keepOpen: true, run: () => setQuery(text),
    }));
  const actions = actionEntries(input, from);
  const views = viewEntries(from);
  if (q === "") return [...lead, ...actions.slice(0, 4), ...views];
  return [...lead, ...ranked(actions, q).slice(0, 5), ...ranked(views, q).slice(0, 4), ...itemEntries(input, q, from)];
}

/** The entry Enter runs: the current one, or the first enabled one when the
 *  current one cannot run. */
export function effectiveIndex(entries: readonly Entry[], current: number): number {
  if (entries[current] && !entries[current]!.disabled) return current;
  return entries.findIndex((e) => !e.disabled);
}

/** Arrow keys move over enabled entries only, wrapping at both ends. */
export function stepCurrent(entries: readonly Entry[], current: number, dir: 1 | -1): number {
  const enabled = entries.flatMap((e, i) => (e.disabled ? [] : [i]));
  if (enabled.length === 0) return current;
  const at = enabled.indexOf(current);
  if (at < 0) return dir === 1 ? enabled[0]! : enabled[enabled.length - 1]!;
  return enabled[(at + dir + enabled.length) % enabled.length]!;
}
