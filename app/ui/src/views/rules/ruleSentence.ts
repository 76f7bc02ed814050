// The words of a rule's sentence and foot line, and the edits each choice
// makes to the rule. Pure, so the sentence can be checked without a page.
import type { Rule, Scope } from "../../backend/model";
import { relativeTime, timeOfDay } from "../../vocab/format";
import { weekdayNames } from "../../vocab/labels";

export interface Choice { value: string; caption: string }

export const DAY_CHOICES: Choice[] = [
  { value: "daily", caption: "day" },
  ...weekdayNames.map((name, i) => ({ value: String(i), caption: name })),
];

export const TIME_CHOICES: Choice[] = Array.from({ length: 48 }, (_, k) => {
  const hour = Math.floor(k / 2);
  const minute = (k % 2) * 30;
  return { value: `${hour}:${minute}`, caption: timeOfDay(hour, minute) };
});

export const WHAT_CHOICES: Choice[] = [
  { value: "caches", caption: "package caches, models & Xcode data" },
  { value: "artifacts", caption: "build output of idle projects" },
  { value: "worktrees", caption: "dormant worktrees" },
  { value: "artifacts,caches", caption: "caches and idle build output" },
  { value: "artifacts,caches,worktrees", caption: "everything" },
];

export const TIER_CHOICES: Choice[] = [
  { value: "cheap", caption: "cheap to rebuild" },
  { value: "exp", caption: "cheap or costly to rebuild" },
];

const COVERS: Record<string, string> = {
  caches: "caches, models & Xcode data",
  artifacts: "idle project build output",
  worktrees: "dormant worktrees",
};

export const dayValue = (r: Rule) => (r.schedule.every === "daily" ? "daily" : String(r.schedule.weekday));
export const timeValue = (r: Rule) => `${r.schedule.hour}:${r.schedule.minute}`;
export const whatValue = (r: Rule) => [...r.scopes].sort().join(",");
export const tierValue = (r: Rule) => (r.includeExpensive ? "exp" : "cheap");
export const daysText = (r: Rule) => String(r.olderThanDays ?? 0);

export function withDay(r: Rule, value: string): Rule {
  if (value === "daily") return { ...r, schedule: { ...r.schedule, every: "daily" } };
  return { ...r, schedule: { ...r.schedule, every: "weekly", weekday: Number(value) } };
}

export function withTime(r: Rule, value: string): Rule {
  const [hour, minute] = value.split(":").map(Number);
  return { ...r, schedule: { ...r.schedule, hour: hour ?? 0, minute: minute ?? 0 } };
}

export const withWhat = (r: Rule, value: string): Rule => ({ ...r, scopes: value.split(",") as Scope[] });
export const withTiers = (r: Rule, value: string): Rule => ({ ...r, includeExpensive: value === "exp" });

/** Keeps the digits of what was typed; nothing or 0 means no age limit. */
export function withDays(r: Rule, typed: string): Rule {
  const digits = typed.replace(/[^0-9]/g, "");
  const n = digits === "" ? 0 : Number(digits);
  return { ...r, olderThanDays: Number.isFinite(n) && n > 0 ? n : null };
}

export function newRule(nowMs: number): Rule {
  return {
    id: `rule-${nowMs.toString(36)}`, enabled: false, scopes: ["artifacts"], includeExpensive: false,
    olderThanDays: 90, schedule: { every: "weekly", weekday: 6, hour: 10, minute: 0 }, lastRun: null,
  };
}

export function nextRunText(ts: number, locale?: string): string {
  return new Date(ts * 1000).toLocaleString(locale, { weekday: "short", hour: "numeric", minute: "2-digit" });
}

export function footState(r: Rule, next: Record<string, number>, locale?: string): string {
  if (!r.enabled) return "Off";
  const ts = next[r.id];
  return typeof ts === "number" && Number.isFinite(ts) ? `Next run ${nextRunText(ts, locale)}` : "On";
}

export const lastRunText = (r: Rule, now?: number) => `· last run ${relativeTime(r.lastRun, now)}`;
export const coversText = (r: Rule) => `· covers ${r.scopes.map((s) => COVERS[s] ?? s).join(", ")}`;
