// Puts a cleanup's Trash moves back and says how it went.
import type { UndoReport } from "../backend/model";
import { store, type ToastInput, type UiStore } from "../store/store";
import { countNoun, formatBytes } from "../vocab/format";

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
