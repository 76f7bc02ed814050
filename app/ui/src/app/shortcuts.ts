// The window-wide keys: views, select all, scan, Escape and Space.
import type { ViewKey } from "../backend/model";
import type { UiStore } from "../store/store";
import { isSelectable } from "../vocab/format";

export const VIEW_SHORTCUTS = new Map<string, ViewKey>([
  ["1", "overview"], ["2", "worktrees"], ["3", "projects"], ["4", "models"],
  ["5", "caches"], ["6", "rules"], ["7", "history"], [",", "settings"],
]);

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  target: EventTarget | null;
  preventDefault(): void;
}

const NOT_TEXT = new Set(["checkbox", "radio", "button", "submit", "reset", "range", "color", "file", "image"]);

function isTextField(target: EventTarget | null): boolean {
  const el = target as (HTMLElement & { type?: string }) | null;
  if (!el || typeof el.tagName !== "string") return false;
  const tag = el.tagName.toUpperCase();
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  if (tag === "INPUT") return !NOT_TEXT.has(String(el.type ?? "text").toLowerCase());
  return el.isContentEditable === true;
}

function isButton(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && typeof el.tagName === "string" && el.tagName.toUpperCase() === "BUTTON";
}

/** Handles one key press; true when it did something. */
export function handleShortcut(e: KeyPress, s: UiStore): boolean {
  if (isTextField(e.target)) return false;
  const mod = e.metaKey || e.ctrlKey;
  const state = s.get();
  if (mod) {
    const view = VIEW_SHORTCUTS.get(e.key);
    if (view) {
      e.preventDefault();
      s.showView(view);
      return true;
    }
    if (e.key === "a" || e.key === "A") {
      e.preventDefault();
      s.setSelection(s.allFindings().filter(isSelectable).map((f) => f.id), true);
      return true;
    }
    if (e.key === "r" || e.key === "R") {
      e.preventDefault();
      void s.startScan();
      return true;
    }
    return false;
  }
  if (e.key === "Escape") {
    if (state.quickLook !== null) s.setQuickLook(null);
    else if (state.zoom !== null) s.zoomOut();
    else if (state.selection.size > 0) s.clearSelection();
    else return false;
    return true;
  }
  if (e.key === " " && !isButton(e.target)) {
    if (state.quickLook !== null) {
      e.preventDefault();
      s.setQuickLook(null);
      return true;
    }
    const candidate = state.hover ?? (state.selection.size === 1 ? [...state.selection][0]! : null);
    if (candidate === null) return false;
    e.preventDefault();
    s.setQuickLook(candidate);
    return true;
  }
  return false;
}
