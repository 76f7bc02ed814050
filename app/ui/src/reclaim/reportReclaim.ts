// The toast that sums up one cleanup record: what went to the Trash (with
// Undo), what a tool cleaned, what was skipped or failed.
import type { ActionRecord } from "../backend/model";
import { store, type ToastInput, type UiStore } from "../store/store";
import { countNoun, formatBytes, formatCount } from "../vocab/format";
import { inDesktopTrash } from "./undoCleanup";

export const UNDO_TOAST_MS = 15_000;
export const PLAIN_TOAST_MS = 9_000;

export function reclaimToast(record: ActionRecord): { toast: ToastInput; ms: number } {
  const items = record.items ?? [];
  const done = items.filter((it) => it.outcome === "done");
  const skipped = items.filter((it) => it.outcome === "skipped");
  const failed = items.filter((it) => it.outcome === "failed");
  const trashed = done.filter((it) => (it.trashed ?? []).some((t) => typeof t.location === "string" && t.location !== ""));
  const tool = done.length - trashed.length;
  // A plain folder named as the Trash (SORVANE_TRASH_DIR) holds items that
  // undo cannot check, so it promises nothing there.
  const undo = trashed.some((it) => (it.trashed ?? []).some((t) => inDesktopTrash(t.location)));
  const putsBack = (n: number) => (undo ? ` and Undo puts ${n === 1 ? "it" : "them"} back` : "");

  let result = "";
  if (trashed.length > 0 && tool > 0) {
    result = `${countNoun(trashed.length, "item")} went to the Trash${putsBack(trashed.length)}; `
      + `${formatCount(tool)} ${tool === 1 ? "was cleaned with its" : "were cleaned with their"} tool's own command.`;
  } else if (trashed.length > 0) {
    result = undo ? "Moved to the Trash; Undo puts it back." : "Moved to the Trash.";
  } else if (tool > 0) {
    result = "Cleaned with each tool's own command.";
  }
  const extra = [
    skipped.length === 1 ? "1 item skipped because it changed since the scan"
      : skipped.length > 1 ? `${formatCount(skipped.length)} items skipped because they changed since the scan` : "",
    failed.length > 0 ? `${countNoun(failed.length, "item")} failed: ${failed[0]!.message}` : "",
  ];
  const body = [result, ...extra].filter((t) => t !== "").join(" ");
  const toast: ToastInput = {
    tone: failed.length > 0 && done.length === 0 ? "problem" : "done",
    title: done.length > 0 ? `Reclaimed ${formatBytes(record.freedBytes)}` : "Nothing was reclaimed",
    ...(body !== "" ? { body } : {}),
    ...(undo ? { undoId: record.id } : {}),
  };
  return { toast, ms: undo ? UNDO_TOAST_MS : PLAIN_TOAST_MS };
}

export function reportReclaim(record: ActionRecord, from: UiStore = store): void {
  from.setSelection((record.items ?? []).map((it) => it.id), false);
  const { toast, ms } = reclaimToast(record);
  from.pushToast(toast, ms);
}
