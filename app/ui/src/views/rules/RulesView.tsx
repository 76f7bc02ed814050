// Scheduled cleanup rules, each an editable sentence. Every change saves at
// once; the next-run times follow the saved settings.
import { useEffect, useState } from "react";
import type { Rule } from "../../backend/model";
import { countNoun, formatBytes } from "../../vocab/format";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { CloseIcon } from "../../app/icons";
import { trayName } from "../../app/keys";
import { inDesktopTrash } from "../../reclaim/undoCleanup";
import { AddIcon, PlayIcon } from "../sidebar/icons";
import {
  coversText, DAY_CHOICES, dayValue, daysText, footState, lastRunText, newRule, TIER_CHOICES, tierValue,
  TIME_CHOICES, timeValue, WHAT_CHOICES, whatValue, withDay, withDays, withTiers, withTime, withWhat,
  type Choice,
} from "./ruleSentence";

const selectSettings = (s: UiState) => s.settings;
const selectApi = (s: UiState) => s.api;
const selectBusy = (s: UiState) => s.busy;

/** Saves the rules as `change` leaves them, applied to the newest rules
 *  asked for, so a quick second edit keeps the first. A refused save leaves
 *  the store (and so the controls) as they were. */
function saveRules(from: UiStore, change: (rules: Rule[]) => Rule[]): void {
  from.updateSettings((latest) => ({ rules: change(latest.rules ?? []) })).catch(() => undefined);
}

const editRule = (from: UiStore, id: string, edit: (r: Rule) => Rule) =>
  saveRules(from, (rules) => rules.map((r) => (r.id === id ? edit(r) : r)));

async function runNow(from: UiStore, id: string): Promise<void> {
  const { api } = from.get();
  if (!api) return;
  try {
    const rec = await api.runRule(id);
    const done = (rec.items ?? []).filter((it) => it.outcome === "done");
    const undo = done.some((it) => (it.trashed ?? []).some((t) => inDesktopTrash(t.location)));
    from.pushToast({
      tone: "done",
      ...(done.length > 0
        ? { title: `The rule freed ${formatBytes(rec.freedBytes)}`, ...(undo ? { body: "Undo is in History." } : {}) }
        : { title: "The rule found nothing to clean", body: "Everything it covers is either recent or already clean." }),
      ...(undo ? { undoId: rec.id } : {}),
    });
  } catch (err) {
    from.problem("The rule didn't run", err);
  }
}

function Pick({ label, value, choices, onPick, className }: {
  label: string; value: string; choices: Choice[]; onPick: (v: string) => void; className?: string;
}) {
  const known = choices.some((c) => c.value === value);
  return (
    <select aria-label={label} className={className} value={value} onChange={(e) => onPick(e.target.value)}>
      {/* A value edited into settings.json by hand stays until a real pick. */}
      {!known && <option value={value} disabled>{value}</option>}
      {choices.map((c) => <option key={c.value} value={c.value}>{c.caption}</option>)}
    </select>
  );
}

function RuleCard({ rule, next, busy, from }: { rule: Rule; next: Record<string, number>; busy: boolean; from: UiStore }) {
  const edit = (change: (r: Rule) => Rule) => editRule(from, rule.id, change);
  return (
    <div className={`rule${rule.enabled ? "" : " is-off"}`} data-rule={rule.id}>
      <div className="rule-sentence">
        {"Every "}
        <Pick label="Day" value={dayValue(rule)} choices={DAY_CHOICES} onPick={(v) => edit((r) => withDay(r, v))} />
        {" at "}
        <Pick label="Time" className="before-comma" value={timeValue(rule)} choices={TIME_CHOICES} onPick={(v) => edit((r) => withTime(r, v))} />
        {", clean "}
        <Pick label="What" value={whatValue(rule)} choices={WHAT_CHOICES} onPick={(v) => edit((r) => withWhat(r, v))} />
        {" that are "}
        <Pick label="Tiers" value={tierValue(rule)} choices={TIER_CHOICES} onPick={(v) => edit((r) => withTiers(r, v))} />
        {" and idle at least "}
        <input
          aria-label="Days idle" inputMode="numeric" value={daysText(rule)}
          onChange={(e) => { const typed = e.target.value; edit((r) => withDays(r, typed)); }}
        />
        {" days."}
      </div>
      <div className="rule-foot">
        <button
          type="button" className="switch" role="switch" aria-label="Enabled" aria-checked={rule.enabled}
          onClick={() => edit((r) => ({ ...r, enabled: !r.enabled }))}
        />
        <span className="rule-state">{footState(rule, next)}</span>
        <span>{lastRunText(rule)}</span>
        <span>{coversText(rule)}</span>
        <div className="right">
          <button type="button" className="btn btn-sm" disabled={busy} onClick={() => { void runNow(from, rule.id); }}>
            <PlayIcon />{" Run now"}
          </button>
          <button
            type="button" className="btn btn-ghost btn-sm" aria-label="Delete rule"
            onClick={() => saveRules(from, (rules) => rules.filter((r) => r.id !== rule.id))}
          >
            <CloseIcon />
          </button>
        </div>
      </div>
    </div>
  );
}

export function RulesView({ from = store }: { from?: UiStore }) {
  const settings = useStore(selectSettings, from);
  const api = useStore(selectApi, from);
  const busy = useStore(selectBusy, from);
  const platform = useStore((s) => s.platform, from);
  const [next, setNext] = useState<Record<string, number>>({});

  useEffect(() => {
    if (!api || !settings) return;
    let live = true;
    // A failed fetch keeps the times shown.
    api.ruleSchedule().then((map) => { if (live && map && typeof map === "object") setNext(map); }, () => undefined);
    return () => { live = false; };
  }, [api, settings]);

  if (!settings) return null;
  const rules = settings.rules ?? [];
  return (
    <div className="page rules-page">
      <div className="page-head" data-drag-region="">
        <div>
          <div className="eyebrow">scheduled cleanups</div>
          <h1>Rules</h1>
          <p>{`Caches fill back up. Rules clean them on a schedule while sorvane is running: in the ${trayName(platform)}, or while its window is open where no ${trayName(platform)} shows. Every run shows up in History with Undo.`}</p>
        </div>
        <div className="actions">
          <button type="button" className="btn" onClick={() => saveRules(from, (list) => [...list, newRule(Date.now())])}>
            <AddIcon />{" New rule"}
          </button>
        </div>
      </div>

      <div className="callout">
        <b>REVIEW items are never part of a rule.</b>
        {" Rules only clean what "}<code>sorvane clean</code>
        {" would: items that are dormant and provably safe, re-checked right before they're touched."}
      </div>

      {rules.length === 0 ? (
        <div className="empty">
          <h3>No rules yet</h3>
          <p>Try one for package caches older than two weeks, every Sunday.</p>
        </div>
      ) : (
        <div className="rules" aria-label={countNoun(rules.length, "rule")}>
          {rules.map((r) => <RuleCard key={r.id} rule={r} next={next} busy={busy !== null} from={from} />)}
        </div>
      )}
    </div>
  );
}
