// A tri-state check box over a group of findings; only the selectable ones
// count and are touched.
import { useCallback } from "react";
import type { Finding } from "../backend/model";
import { store, useStore, type UiState, type UiStore } from "../store/store";
import { isSelectable } from "../vocab/format";
import "./components.css";

export type GroupState = "none" | "some" | "all";

export function groupState(ids: readonly string[], selection: ReadonlySet<string>): GroupState {
  const n = ids.filter((id) => selection.has(id)).length;
  return n === 0 ? "none" : n === ids.length ? "all" : "some";
}

/** `name` is the group's own title, which the box's accessible name carries
 *  so that every group box on a page can be told apart. */
export function GroupCheck({ findings, name, from = store }: { findings: readonly Finding[]; name?: string; from?: UiStore }) {
  const ids = findings.filter(isSelectable).map((f) => f.id);
  const key = ids.join("\n");
  const pick = useCallback((s: UiState) => groupState(key === "" ? [] : key.split("\n"), s.selection), [key]);
  const state = useStore(pick, from);
  if (ids.length === 0) return <span className="check-space" aria-hidden="true" />;
  return (
    <button
      type="button" className="check" role="checkbox" aria-label={`Select all in ${name ?? "this group"}`}
      aria-checked={state === "all" ? true : state === "some" ? "mixed" : false}
      onClick={(e) => { e.stopPropagation(); from.setSelection(ids, state !== "all"); }}
    />
  );
}
