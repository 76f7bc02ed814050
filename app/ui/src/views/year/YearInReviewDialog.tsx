// The year-in-review dialog: the card drawn on a canvas, copied to the
// clipboard or saved as a PNG file. While open it keeps every key press to
// itself, so Escape closes it and no window shortcut acts behind it, and Tab
// stays inside it; on closing, focus goes back to what opened it.
import { useEffect, useMemo, useRef, useState } from "react";
import type { ActionRecord } from "../../backend/model";
import { keepTabInside, useFocusReturn } from "../../app/dialogFocus";
import { CloseIcon } from "../../app/icons";
import { errorMessage, store, type UiStore } from "../../store/store";
import { drawCard, exportPng } from "./drawCard";
import { yearStats } from "./yearStats";
import "../../reclaim/reclaim.css";
import "./year.css";

interface Props {
  records: readonly ActionRecord[];
  onClose: () => void;
  from?: UiStore;
}

export function YearInReviewDialog({ records, onClose, from = store }: Props) {
  const year = new Date().getFullYear();
  const stats = useMemo(() => yearStats(records, year), [records, year]);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [drawn, setDrawn] = useState(false);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const dialog = useRef<HTMLDivElement>(null);

  useFocusReturn(true);
  useEffect(() => { dialog.current?.focus(); }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      e.stopImmediatePropagation();
      if (dialog.current && keepTabInside(e, dialog.current)) return;
      if (e.key === "Escape") {
        e.preventDefault();
        closeRef.current();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    let stale = false;
    drawCard(el, stats, () => stale).then(
      (done) => { if (done && !stale) setDrawn(true); },
      (err: unknown) => console.warn("year-in-review card", err),
    );
    return () => { stale = true; };
  }, [stats]);

  const copy = async () => {
    try {
      if (!canvas.current) throw new Error("could not render the card");
      const bytes = await exportPng(canvas.current);
      await from.get().api?.copyPng(bytes);
      from.pushToast({ tone: "done", title: "Copied the card", body: "Paste it anywhere: it holds numbers only, no paths or project names." });
    } catch (err) {
      from.pushToast({ tone: "problem", title: "Couldn't copy the image", body: `${errorMessage(err)}. Save it instead.` });
    }
  };

  const save = async () => {
    try {
      if (!canvas.current) throw new Error("could not render the card");
      const bytes = await exportPng(canvas.current);
      const saved = await from.get().api?.savePng(bytes, `sorvane-${year}-in-review.png`);
      if (saved) from.pushToast({ tone: "done", title: "Saved the card" });
    } catch (err) {
      from.pushToast({ tone: "problem", title: "Couldn't save the card", body: errorMessage(err) });
    }
  };

  return (
    <div className="modal-backdrop" onClick={onClose}>
      <div
        ref={dialog} className="modal year-modal" role="dialog" aria-modal="true" aria-label={`${year} in review`} tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="modal-head">
          <div>
            <div className="eyebrow">share</div>
            <h2 className="title">{`Your ${year} in review`}</h2>
          </div>
          <button type="button" className="btn btn-ghost btn-sm" aria-label="Close" onClick={onClose}><CloseIcon /></button>
        </div>
        <canvas ref={canvas} className="share-canvas" width="1200" height="630" aria-label="Year in review card" />
        <div className="modal-foot">
          <span className="faint note">
            {stats.items > 0
              ? "Only totals and categories, never paths or project names."
              : "Nothing reclaimed this year yet; the card fills in as you clean."}
          </span>
          <div className="buttons">
            <button type="button" className="btn" disabled={!drawn} onClick={() => { void copy(); }}>Copy image</button>
            <button type="button" className="btn btn-primary" disabled={!drawn} onClick={() => { void save(); }}>Save…</button>
          </div>
        </div>
      </div>
    </div>
  );
}
