// The bar at the bottom of the main window: the running job, else the
// selection, else nothing.
import { store, useStore, type UiStore } from "../store/store";
import { JobDock } from "./JobDock";
import { SelectionDock } from "./SelectionDock";

export function Dock({ from = store }: { from?: UiStore }) {
  const job = useStore((s) => s.job, from);
  const any = useStore((s) => s.selection.size > 0, from);
  if (job) return <JobDock job={job} from={from} />;
  if (!any) return null;
  return <SelectionDock from={from} />;
}
