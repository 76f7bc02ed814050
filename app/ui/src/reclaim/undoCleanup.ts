// Puts a cleanup's Trash moves back and says how it went.
import type { UndoReport } from "../backend/model";
import { store, type ToastInput, type UiStore } from "../store/store";
import { countNoun, formatBytes } from "../vocab/format";

/** Whether a Trash entry lies where undo can put it back from: the files/
 *  folder of a desktop Trash (the home Trash, TOPDIR/.Trash-UID or
 *  TOPDIR/.Trash/UID). A plain folder used as the Trash (SORVANE_TRASH_DIR)
 *  keeps no description of what it holds, and a name there is reused once
 *  it is emptied, so nothing in it can be checked before it moves back. */
export function inDesktopTrash(location: string | null | undefined): boolean {
  if (typeof location !== "string" || !location.startsWith("/")) return false;
  const parts = location.split("/").filter((p) => p !== "" && p !== ".");
  if (parts.includes("..") || parts.length < 3 || parts[parts.length - 2] !== "files") return false;
  const trash = parts[parts.length - 3]!;
  return trash === "Trash" || /^\.Trash-\d+$/.test(trash) || (/^\d+$/.test(trash) && parts[parts.length - 4] === ".Trash");
}

export function undoToast(r: UndoReport): ToastInput {
  const problems = r.problems ?? [];
  const back = r.alreadyBack ?? 0;
  let body = `${formatBytes(r.restoredBytes)} restored from the Trash.`;
  if (problems.length > 0) body = problems.slice(0, 2).join(" · ");
  else if (r.restored === 0 && back > 0) body = `${countNoun(back, "item")} had been put back already.`;
  return {
    tone: problems.length > 0 ? "problem" : "done",
    title: r.restored > 0 ? `Put back ${countNoun(r.restored, "item")}` : back > 0 ? "Already back in place" : "Nothing was put back",
    body,
  };
}

export async function undoCleanup(id: string, from: UiStore = store): Promise<void> {
  const { api } = from.get();
  if (!api) return;
  try {
    from.pushToast(undoToast(await api.undo(id)));
  } catch (err) {
    from.problem("Undo didn't work", err);
  }
}
