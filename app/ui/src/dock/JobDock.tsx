// The dock's job face: the running scan, cleanup, rule run or undo.
import type { UiJob } from "../store/job";
import { store, type UiStore } from "../store/store";
import { jobFraction, jobLine, jobTitle, SHOWN_DETECTORS } from "./dockText";
import { trackDockClearance } from "./clearance";
import "./dock.css";

export function JobDock({ job, from = store, now = Date.now() }: { job: UiJob; from?: UiStore; now?: number }) {
  const fraction = jobFraction(job);
  const shown = job.detectors.slice(-SHOWN_DETECTORS);
  return (
    <section ref={trackDockClearance} className="dock" role="status" aria-live="polite">
      <div className="dock-row">
        <span className="spinner" aria-hidden="true" />
        <div className="dock-job">
          <div className="dock-label">{jobTitle(job)}</div>
          <div className="small">{jobLine(job, now)}</div>
        </div>
        <span className="spacer" />
        {job.kind === "scan" && (
          <button type="button" className="btn btn-ghost" onClick={() => { from.get().api?.cancel().catch(() => undefined); }}>Stop</button>
        )}
      </div>
      <div className={fraction === null ? "progress is-indeterminate" : "progress"}>
        <span style={fraction === null ? undefined : { width: `${fraction}%` }} />
      </div>
      {job.kind === "scan" && shown.length > 0 && (
        <div className="detectors">
          {shown.map((d, i) => (
            <span key={`${job.detectors.length - shown.length + i}`} className={d.error ? "det is-err" : "det"} title={d.error ?? `${d.findings} found`}>
              {`${d.id} `}<b>{d.error ? "failed" : d.findings}</b>
            </span>
          ))}
        </div>
      )}
    </section>
  );
}
