// Keyboard focus around dialogs: focus goes back where it came from when a
// dialog closes, and Tab stays inside a modal one.
import { useEffect } from "react";

const FOCUSABLE = [
  "button:not([disabled])", "a[href]", "input:not([disabled])", "select:not([disabled])",
  "textarea:not([disabled])", "[tabindex]:not([tabindex='-1'])",
].join(", ");

/** While `open`, remembers what had focus when it became true; when it turns
 *  false (or the caller unmounts) gives that element focus back, provided
 *  focus was left nowhere (closing a dialog drops it on the body) and the
 *  element is still on the page. */
export function useFocusReturn(open: boolean): void {
  useEffect(() => {
    if (!open) return;
    const opener = document.activeElement;
    return () => {
      const now = document.activeElement;
      const lost = now === null || now === document.body || !now.isConnected;
      if (lost && opener instanceof HTMLElement && opener.isConnected) opener.focus({ preventScroll: true });
    };
  }, [open]);
}

/** Moves focus for a Tab press so that it cycles through the focusable
 *  elements inside `box`, never leaving it. True when the key was Tab. */
export function keepTabInside(e: KeyboardEvent, box: HTMLElement): boolean {
  if (e.key !== "Tab") return false;
  e.preventDefault();
  const items = [...box.querySelectorAll<HTMLElement>(FOCUSABLE)];
  if (items.length === 0) {
    box.focus();
    return true;
  }
  const at = items.indexOf(document.activeElement as HTMLElement);
  const next = e.shiftKey
    ? (at <= 0 ? items.length - 1 : at - 1)
    : (at === -1 || at === items.length - 1 ? 0 : at + 1);
  items[next]!.focus();
  return true;
}
