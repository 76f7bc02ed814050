// Which findings of the last scan a selection query picks, and how many of
// them may actually be selected.
import type { AgentMatch, Finding } from "../backend/model";
import { displayName, idleDays, isSelectable } from "../vocab/format";
import type { SelectionQuery } from "./parse";

export type AgentMap = Record<string, AgentMatch | undefined>;

/** The agent session of a path: only the map's own entries count, whatever
 *  the path is called. */
export function agentOf(agents: AgentMap, path: string): AgentMatch | undefined {
  return Object.hasOwn(agents, path) ? agents[path] : undefined;
}

/** Idle days, falling back to an image's creation date when the finding has
 *  no activity of its own. */
export function queryIdleDays(f: Finding, now: number = Date.now()): number | null {
  const idle = idleDays(f, now);
  if (idle !== null) return idle;
  const created = f.details?.["created_at"];
  if (typeof created !== "string") return null;
  const at = Date.parse(created);
  return Number.isFinite(at) ? Math.max(0, Math.floor((now - at) / 86_400_000)) : null;
}

function within<T>(list: readonly T[], value: T): boolean {
  return list.length === 0 || list.includes(value);
}

export function matchesQuery(f: Finding, q: SelectionQuery, agents: AgentMap, now: number = Date.now()): boolean {
  const agent = agentOf(agents, f.path);
  if (!within(q.categories, f.category) || !within(q.kinds, f.kind) || !within(q.tiers, f.tier)
    || !within(q.statuses, f.status)) return false;
  if (q.agents.length > 0 && (!agent || !q.agents.includes(agent.agent))) return false;
  if (q.minIdleDays !== null || q.maxIdleDays !== null) {
    const idle = queryIdleDays(f, now);
    if (idle === null) return false;
    if (q.minIdleDays !== null && idle < q.minIdleDays) return false;
    if (q.maxIdleDays !== null && idle > q.maxIdleDays) return false;
  }
  // A number and a bigint compare by their exact values, with no rounding
  // of either side.
  if (q.minBytes !== null && f.size_bytes < q.minBytes) return false;
  if (q.maxBytes !== null && f.size_bytes > q.maxBytes) return false;
  if (q.terms.length > 0) {
    const text = termText(f, agents, agent);
    if (!q.terms.every((t) => text.includes(t))) return false;
  }
  return true;
}

/** The lower-cased text terms are looked for in, kept per finding and agent
 *  map, since the palette asks again on every key press. */
let termTexts: { agents: AgentMap; texts: WeakMap<Finding, string> } | null = null;

function termText(f: Finding, agents: AgentMap, agent: AgentMatch | undefined): string {
  if (termTexts?.agents !== agents) termTexts = { agents, texts: new WeakMap() };
  let text = termTexts.texts.get(f);
  if (text === undefined) {
    const branch = f.details?.["branch"];
    text = [displayName(f), f.path, typeof branch === "string" ? branch : "", agent?.title ?? ""].join(" ").toLowerCase();
    termTexts.texts.set(f, text);
  }
  return text;
}

export interface QueryMatch {
  matched: Finding[];
  selectable: Finding[];
  bytes: number;
  kept: number;
}

/** ACTIVE findings are in use and never picked, whatever the words say. */
export function matchFindings(
  findings: readonly Finding[], q: SelectionQuery, agents: AgentMap, now: number = Date.now(),
): QueryMatch {
  const matched = findings.filter((f) => f.status !== "ACTIVE" && matchesQuery(f, q, agents, now));
  const selectable = matched.filter(isSelectable);
  return {
    matched,
    selectable,
    bytes: selectable.reduce((sum, f) => sum + f.size_bytes, 0),
    kept: matched.length - selectable.length,
  };
}
