// The sentence under the hero number: what is dormant, in plain words.
import type { Finding } from "../../backend/model";
import { countNoun, formatBytes } from "../../vocab/format";

export const NOTHING_DORMANT = "Nothing dormant was found in the folders you scan.";

/** An amount whose figure and unit never part at a line break ("5.1 MB"
 *  must not wrap into "5.1" and "MB"). */
function unbroken(bytes: number): string {
  return formatBytes(bytes).replace(" ", "\u00a0");
}

export function heroSentence(findings: readonly Finding[], dormantDays: number): string {
  const projects = new Set<string>();
  let projectBytes = 0;
  let worktrees = 0;
  let worktreeBytes = 0;
  for (const f of findings) {
    if (f.category === "artifacts" && f.status === "REMOVABLE") {
      const p = f.details?.["project"];
      if (typeof p === "string") projects.add(p);
      projectBytes += f.size_bytes;
    }
    if (f.kind === "worktree" && f.status !== "ACTIVE") {
      worktrees += 1;
      worktreeBytes += f.size_bytes;
    }
  }
  const parts: string[] = [];
  if (projects.size > 0) {
    parts.push(`${countNoun(projects.size, "project")} untouched for ${dormantDays}+ days ${projects.size === 1 ? "is" : "are"} holding ${unbroken(projectBytes)} of dependencies and build output`);
  }
  if (worktrees > 0) {
    parts.push(`${countNoun(worktrees, "dormant worktree")} ${worktrees === 1 ? "holds" : "hold"} ${unbroken(worktreeBytes)}`);
  }
  return parts.length > 0 ? `${parts.join("; ")}.` : NOTHING_DORMANT;
}

/** "within a day" or "in about N day(s)"; null when no banner is due. */
export function urgencyWhen(daysToFull: number | null | undefined, cheapCount: number): string | null {
  if (typeof daysToFull !== "number" || !Number.isFinite(daysToFull) || daysToFull > 7 || cheapCount === 0) return null;
  if (daysToFull < 1) return "within a day";
  return `in about ${countNoun(Math.round(daysToFull), "day")}`;
}
