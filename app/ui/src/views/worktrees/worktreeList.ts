// What the worktree list shows: counts per status, the agent groups and the
// worktrees whose build output can go while the worktree stays.
import type { AgentMatch, Finding, Status } from "../../backend/model";
import { agentNames } from "../../vocab/labels";

export type StatusFilter = "dormant" | Status;

export const STATUS_FILTERS: readonly StatusFilter[] = ["dormant", "REMOVABLE", "REVIEW", "ORPHAN", "ACTIVE"];

/** Build output above this many bytes is worth a strip button. */
export const STRIP_MIN_BYTES = 50_000_000;

export interface AgentGroup {
  key: string;
  badge: string;
  heading: string;
}

export const AGENT_GROUPS: readonly AgentGroup[] = [
  { key: "claude-code", badge: "CC", heading: agentNames["claude-code"]! },
  { key: "cursor", badge: "Cu", heading: agentNames["cursor"]! },
  { key: "codex", badge: "Cx", heading: agentNames["codex"]! },
  { key: "conductor", badge: "Co", heading: agentNames["conductor"]! },
  { key: "other", badge: "\u00b7\u00b7", heading: "Other worktrees" },
];

export type Agents = Readonly<Record<string, AgentMatch>>;

export function worktreeFindings(findings: readonly Finding[]): Finding[] {
  return findings.filter((f) => f.kind === "worktree");
}

export function artifactBytes(f: Finding): number {
  const n = f.details?.["artifact_bytes"];
  return typeof n === "number" && Number.isFinite(n) && n > 0 ? n : 0;
}

export function isStripCandidate(f: Finding): boolean {
  return f.status === "REVIEW" && artifactBytes(f) > STRIP_MIN_BYTES;
}

/** The branch as the row shows it; a missing one reads "(no branch)". */
export function branchText(f: Finding): string {
  const b = f.details?.["branch"];
  return typeof b === "string" && b !== "" && b !== "\u2013" ? b : "(no branch)";
}

export function statusCounts(worktrees: readonly Finding[]): Record<StatusFilter, number> {
  const counts: Record<StatusFilter, number> = { dormant: 0, REMOVABLE: 0, REVIEW: 0, ORPHAN: 0, ACTIVE: 0 };
  for (const f of worktrees) {
    if (Object.hasOwn(counts, f.status)) counts[f.status] += 1;
    if (f.status !== "ACTIVE") counts.dormant += 1;
  }
  return counts;
}

export function matchedCount(worktrees: readonly Finding[], agents: Agents): number {
  return worktrees.filter((f) => Object.hasOwn(agents, f.path)).length;
}

function searchText(f: Finding, agents: Agents): string {
  const match = Object.hasOwn(agents, f.path) ? agents[f.path] : undefined;
  const branch = typeof f.details?.["branch"] === "string" ? (f.details["branch"] as string) : "";
  const agent = match ? (agentNames[match.agent] ?? match.agent) : "";
  return `${f.path} ${branch} ${match?.title ?? ""} ${agent}`.toLowerCase();
}

export function groupKeyOf(f: Finding, agents: Agents): string {
  const agent = Object.hasOwn(agents, f.path) ? agents[f.path]!.agent : "other";
  return AGENT_GROUPS.some((g) => g.key === agent) ? agent : "other";
}

export interface ShownGroup extends AgentGroup {
  rows: Finding[];
  bytes: number;
}

/** The rows that pass the filters, largest first, split by agent in the
 *  fixed group order; groups without rows are left out. */
export function visibleGroups(
  worktrees: readonly Finding[], agents: Agents, filter: StatusFilter, text: string,
): ShownGroup[] {
  const needle = text.toLowerCase();
  const rows = worktrees
    .filter((f) => passes(f, agents, filter, needle))
    .sort((a, b) => b.size_bytes - a.size_bytes);
  return AGENT_GROUPS.map((g) => {
    const mine = rows.filter((f) => groupKeyOf(f, agents) === g.key);
    return { ...g, rows: mine, bytes: mine.reduce((n, f) => n + f.size_bytes, 0) };
  }).filter((g) => g.rows.length > 0);
}

function passes(f: Finding, agents: Agents, filter: StatusFilter, text: string): boolean {
  const status = filter === "dormant" ? f.status !== "ACTIVE" : f.status === filter;
  return status && (text === "" || searchText(f, agents).includes(text.toLowerCase()));
}

/** The filters that show a worktree: the current ones when they already
 *  do, else "All dormant" or the worktree's own status, and no text. */
export function revealFilters(
  f: Finding, agents: Agents, filter: StatusFilter, text: string,
): { filter: StatusFilter; text: string } {
  if (passes(f, agents, filter, text)) return { filter, text };
  const status = passes(f, agents, filter, "") ? filter : f.status === "ACTIVE" ? "ACTIVE" : "dormant";
  return { filter: status, text: passes(f, agents, status, text) ? text : "" };
}

export function filterCaption(filter: StatusFilter): string {
  if (filter === "dormant") return "All dormant";
  return filter.charAt(0) + filter.slice(1).toLowerCase();
}
