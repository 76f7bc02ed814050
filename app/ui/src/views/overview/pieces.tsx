// The readout column's pieces: the low-space banner, the call to reclaim
// and the quick buttons.
import type { Finding } from "../../backend/model";
import { store, useStore, type UiStore } from "../../store/store";
import { countNoun, formatBytes } from "../../vocab/format";
import { urgencyWhen } from "./heroSentence";

const sum = (fs: readonly Finding[]) => fs.reduce((s, f) => s + f.size_bytes, 0);

export function UrgencyBanner({ daysToFull, cheap, running, onReclaim }: {
  daysToFull: number | null | undefined; cheap: readonly Finding[]; running: boolean; onReclaim: () => void;
}) {
  const when = urgencyWhen(daysToFull, cheap.length);
  if (when === null) return null;
  return (
    <div className="urgent" role="alert">
      <span className="urgent-dot" aria-hidden="true" />
      <span><b>{`Your disk fills ${when}.`}</b>{` ${formatBytes(sum(cheap))} is safe to free now.`}</span>
      <button type="button" className="btn btn-primary btn-sm" disabled={running} onClick={onReclaim}>Reclaim now</button>
    </div>
  );
}

export function ReclaimCallToAction({ cheap, costly, running, onReclaim, from = store }: {
  cheap: readonly Finding[]; costly: readonly Finding[]; running: boolean; onReclaim: () => void; from?: UiStore;
}) {
  if (cheap.length > 0) {
    return (
      <div className="hero-cta">
        <button type="button" className="btn btn-primary btn-lg" disabled={running} onClick={onReclaim}>{`Reclaim ${formatBytes(sum(cheap))}`}</button>
        <span className="hero-cta-note">Build output, caches and merged worktrees. All of it rebuilds itself.</span>
      </div>
    );
  }
  if (costly.length > 0) {
    return (
      <div className="hero-cta">
        <button type="button" className="btn btn-lg" disabled={running} onClick={() => from.setSelection(costly.map((f) => f.id), true)}>
          {`Review ${formatBytes(sum(costly))} of costly items`}
        </button>
      </div>
    );
  }
  return null;
}

export function quickButtonTitle(title: string, hasAction: boolean, allSelected: boolean, verb: string): string {
  const lower = title.toLowerCase();
  if (hasAction) return `Reclaim ${lower}`;
  return allSelected ? `Deselect: ${lower}` : `${verb} ${lower}`;
}

export function QuickButton({ colour, findings, title, sub, action, verb = "Select", from = store }: {
  colour: "regen" | "exp"; findings: readonly Finding[]; title: string; sub: string;
  action?: () => void; verb?: string; from?: UiStore;
}) {
  const selection = useStore((s) => s.selection, from);
  if (findings.length === 0) return null;
  const all = findings.every((f) => selection.has(f.id));
  const click = () => {
    if (action) action();
    else from.setSelection(findings.map((f) => f.id), !all);
  };
  return (
    <button type="button" className={`quick-btn q-${colour}`} onClick={click}>
      <span className="dot" aria-hidden="true" />
      <span>
        <span className="t">{quickButtonTitle(title, action !== undefined, all, verb)}</span>
        <span className="s">{`${sub} · ${countNoun(findings.length, "item")}`}</span>
      </span>
      <span className="amt">{formatBytes(sum(findings))}</span>
    </button>
  );
}
