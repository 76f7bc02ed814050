// Every removal of the web UI: a list of findings becomes one `reclaim`
// request, the run shows as a job in the dock, and the result becomes a
// toast with Undo.
import type { Finding, ReclaimRequest, Scope } from "../backend/model";
import { newJob } from "../store/job";
import { PROBLEM_TOAST_MS, store, type UiStore } from "../store/store";
import { isSelectable, scopeOf } from "../vocab/format";
import { reportReclaim } from "./reportReclaim";

export const RECLAIM_LABEL = "Re-checking every item before touching it";

export interface ReclaimOptions {
  /** Free a worktree's build output instead of removing the worktree. */
  strip?: boolean;
}

/** The findings that would go out, and the request for them; null when
 *  nothing is left to send. Only selectable findings go unless stripping. */
export function buildReclaimRequest(findings: readonly Finding[], strip = false): { sent: Finding[]; req: ReclaimRequest } | null {
  const sent = strip ? [...findings] : findings.filter(isSelectable);
  if (sent.length === 0) return null;
  const scopes: Scope[] = [];
  for (const f of sent) {
    const scope = scopeOf(f.category);
    if (!scopes.includes(scope)) scopes.push(scope);
  }
  return {
    sent,
    req: {
      ids: sent.map((f) => (strip ? f.path : f.id)),
      scopes,
      includeExpensive: strip || sent.some((f) => f.tier === "regenerable_expensive"),
      stripArtifacts: strip,
    },
  };
}

export async function reclaimFindings(findings: readonly Finding[], options: ReclaimOptions = {}, from: UiStore = store): Promise<void> {
  const { api, busy } = from.get();
  if (!api || busy !== null) return;
  const built = buildReclaimRequest(findings, options.strip ?? false);
  if (!built) return;
  const job = newJob("reclaim", RECLAIM_LABEL);
  job.planned = built.sent.length;
  from.set({ job });
  try {
    const record = await api.reclaim(built.req);
    reportReclaim(record, from);
  } catch (err) {
    from.problem("Nothing was reclaimed", err, PROBLEM_TOAST_MS);
  } finally {
    from.set({ job: null });
  }
}
