// What a cleanup rule means on the example machine, worked out as the
// desktop application does it: when the rule runs next, and which findings
// a run of it takes.

import type { Finding, Rule, Schedule } from "../backend/model";
import { idleDays, scopeOf } from "../vocab/format";

const DAY = 86_400;
const WEEK = 7 * DAY;

/** The first slot of the schedule after `nowMs`, in Unix seconds. The day
 *  starts at local midnight under the offset in force now, and every day
 *  counts 86,400 seconds, as the application's scheduler counts them; a
 *  slot at exactly now counts as passed. */
export function nextRuleRun(schedule: Schedule, nowMs: number): number {
  const now = Math.max(0, Math.floor(nowMs / 1000));
  const local = new Date(now * 1000);
  const dayStart = now - local.getHours() * 3600 - local.getMinutes() * 60 - local.getSeconds();
  const slot = schedule.hour * 3600 + schedule.minute * 60;
  if (schedule.every !== "weekly") {
    const candidate = dayStart + slot;
    return (candidate <= now ? candidate : candidate - DAY) + DAY;
  }
  const back = (((local.getDay() - schedule.weekday) % 7) + 7) % 7;
  const candidate = dayStart + slot - back * DAY;
  return (candidate <= now ? candidate : candidate - WEEK) + WEEK;
}

/** The findings a run of the rule cleans: in its scopes, dormant and safe to
 *  remove, with a cleanup, of a tier the rule takes, idle long enough. */
export function ruleFindings(rule: Rule, findings: readonly Finding[], nowMs: number): Finding[] {
  const scopes = new Set(rule.scopes);
  return findings.filter((f) => {
    if (!scopes.has(scopeOf(f.category)) || f.status !== "REMOVABLE" || f.cleanup === null) return false;
    if (f.tier !== "regenerable" && !(f.tier === "regenerable_expensive" && rule.includeExpensive)) return false;
    if (rule.olderThanDays === null) return true;
    const idle = idleDays(f, nowMs);
    return idle !== null && idle >= rule.olderThanDays;
  });
}
