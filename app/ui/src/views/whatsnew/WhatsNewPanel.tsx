// The once-per-update note of what changed in the running version.
import { useEffect, useRef } from "react";
import { store, useStore, type UiStore } from "../../store/store";
import { releaseNotes } from "./releaseNotes";
import "./whatsnew.css";

export function WhatsNewPanel({ from = store }: { from?: UiStore }) {
  const shown = useStore((s) => s.whatsNewFrom !== null, from);
  const version = useStore((s) => s.appVersion, from);
  const notes = releaseNotes[version] ?? [];
  const gotIt = useRef<HTMLButtonElement>(null);
  const visible = shown && notes.length > 0;

  useEffect(() => {
    if (visible) gotIt.current?.focus();
  }, [visible]);

  if (!visible) return null;
  const dismiss = () => {
    // Hidden at once; a failed answer only means the next start may ask again.
    from.set({ whatsNewFrom: null });
    from.get().api?.dismissWhatsNew().catch(() => undefined);
  };
  return (
    <aside className="whats-new" role="status" aria-labelledby="whats-new-title">
      <div className="eyebrow">what's new</div>
      <h3 id="whats-new-title">Updated to {version}</h3>
      <ul>{notes.map((n) => <li key={n}>{n}</li>)}</ul>
      <div className="whats-new-foot">
        <button type="button" className="btn btn-sm" ref={gotIt} onClick={dismiss}>Got it</button>
      </div>
    </aside>
  );
}
