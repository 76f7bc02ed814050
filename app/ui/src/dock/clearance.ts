// How much of the window's bottom the dock covers, published as the root's
// --dock-clear (the distance from the window's bottom edge to the dock's
// top), so that the page can scroll its last rows clear of the dock and the
// toasts can stack above it.
import type { RefCallback } from "react";

export const DOCK_CLEAR = "--dock-clear";

/** The dock's height plus its offset from the bottom, in whole pixels. Its
 *  layout box, not its drawn one: the entrance starts it lower. */
export function dockClearance(el: HTMLElement): number {
  const bottom = Number.parseFloat(getComputedStyle(el).bottom);
  return Math.ceil(el.offsetHeight + (Number.isFinite(bottom) ? bottom : 0));
}

/** A ref for the dock's element: keeps --dock-clear up to date while the
 *  element lives (its height follows its content), and drops it after. */
export const trackDockClearance: RefCallback<HTMLElement> = (el) => {
  if (!el) return;
  const root = document.documentElement;
  const update = () => root.style.setProperty(DOCK_CLEAR, `${dockClearance(el)}px`);
  update();
  const observer = typeof ResizeObserver === "function" ? new ResizeObserver(update) : null;
  observer?.observe(el);
  return () => {
    observer?.disconnect();
    root.style.removeProperty(DOCK_CLEAR);
  };
};
