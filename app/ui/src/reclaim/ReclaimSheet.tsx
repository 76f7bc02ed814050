// The confirmation dialog for "everything cheap to rebuild": what goes, how
// each kind is removed and what comes back. While open it keeps every key
// press to itself, so no window shortcut acts behind it.
import { useEffect, useRef } from "react";
import type { Finding } from "../backend/model";
import { store, useStore, type UiStore } from "../store/store";
import { countNoun, formatBytes } from "../vocab/format";
import { reclaimFindings } from "./reclaimFindings";
import { howLines, sheetSummary } from "./sheetSummary";
import "./reclaim.css";

interface Props {
  items: readonly Finding[];
  onClose: () => void;
  from?: UiStore;
}

export function ReclaimSheet({ items, onClose, from = store }: Props) {
  const busy = useStore((s) => s.busy, from);
  const running = useStore((s) => s.job !== null, from);
  const mbps = useStore(() => from.connectionMbps(), from);
  const primary = useRef<HTMLButtonElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      e.stopImmediatePropagation();
      if (e.key === "Escape") {
        e.preventDefault();
        closeRef.current();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  useEffect(() => { primary.current?.focus(); }, []);

  const s = sheetSummary(items);
  const disabled = busy !== null || running || items.length === 0;
  const reclaim = () => {
    onClose();
    void reclaimFindings(items, {}, from);
  };
  return (
    <div className="modal-backdrop" onClick={onClose}>
      <div className="modal reclaim-sheet" role="dialog" aria-modal="true" aria-labelledby="reclaim-title" onClick={(e) => e.stopPropagation()}>
        <div>
          <div className="eyebrow">reclaim</div>
          <h2 id="reclaim-title" className="title reclaim-title">{`Free ${formatBytes(s.total)}`}</h2>
          <p className="muted reclaim-lede">
            {`${countNoun(items.length, "item")} that nothing is using. Each one is re-checked right before it's touched, and anything that changed is skipped.`}
          </p>
        </div>
        <div className="reclaim-groups">
          {s.groups.map((g) => (
            <div key={g.label} className="reclaim-group">
              <span>{g.label}</span>
              <span className="faint">{countNoun(g.count, "item")}</span>
              <b>{formatBytes(g.bytes)}</b>
            </div>
          ))}
        </div>
        <div className="reclaim-how">
          {howLines(s, mbps).map((l) => (
            <div key={l.text}><span className={`dot dot-${l.tone}`} />{l.text}</div>
          ))}
        </div>
        <div className="modal-foot">
          <button type="button" className="btn btn-ghost" onClick={onClose}>Cancel</button>
          <button ref={primary} type="button" className="btn btn-primary btn-lg" disabled={disabled} onClick={reclaim}>
            {`Reclaim ${formatBytes(s.total)}`}
          </button>
        </div>
      </div>
    </div>
  );
}
