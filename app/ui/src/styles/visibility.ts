// Marks the root element while the window is hidden (a tray app's window is
// hidden most of the day), so that one page-wide rule pauses every CSS
// animation until it shows again.
export function markHidden(doc: Document): void {
  doc.documentElement.toggleAttribute("data-hidden", doc.visibilityState === "hidden");
}

export function followVisibility(doc: Document): void {
  markHidden(doc);
  doc.addEventListener("visibilitychange", () => markHidden(doc));
}
