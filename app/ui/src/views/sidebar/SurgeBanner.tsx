// The fast-fill line: shown instead of the forecast while the disk fills fast.
import type { Surge } from "../../backend/model";
import { surgeFigures } from "./forecast";

export function SurgeBanner({ surge }: { surge: Surge }) {
  const { time, rate } = surgeFigures(surge);
  return (
    <div className="surge" role="status">
      <span className="surge-dot" aria-hidden="true" />
      <span><b>Filling fast:</b>{` full in ${time} at ${rate} GB/min`}</span>
    </div>
  );
}
