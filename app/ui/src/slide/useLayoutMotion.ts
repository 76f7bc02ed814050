// The component side of the slide's motion: turns each new layout into ghost
// batches, an arriving set and membrane pulses, each undone by its own timer.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { SlideCell, SlideLayout } from "./layout";
import { ARRIVE_MS, LOUD_GHOST_MS, QUIET_GHOST_MS, layoutChange, type LayoutFrame } from "./motion";

export interface GhostBatch { id: number; born: number; quiet: boolean; cells: SlideCell[] }

const NO_IDS: ReadonlySet<string> = new Set();

export function useLayoutMotion(layout: SlideLayout, zoomKey: string, filling: boolean) {
  const [ghosts, setGhosts] = useState<GhostBatch[]>([]);
  const [arriving, setArriving] = useState<ReadonlySet<string>>(NO_IDS);
  const [pulse, setPulse] = useState(0);
  const prev = useRef<LayoutFrame | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const batchId = useRef(0);
  const later = useCallback((ms: number, fn: () => void) => {
    const t = setTimeout(() => { timers.current.delete(t); fn(); }, ms);
    timers.current.add(t);
  }, []);
  useEffect(() => {
    const pending = timers.current;
    return () => { for (const t of pending) clearTimeout(t); };
  }, []);

  useLayoutEffect(() => {
    const next: LayoutFrame = { zoomKey, cells: layout.cells };
    const change = layoutChange(prev.current, next, filling);
    prev.current = next;
    if (change.ghosts.length > 0) {
      const batch: GhostBatch = { id: ++batchId.current, born: Date.now(), quiet: change.quiet, cells: change.ghosts };
      setGhosts((gs) => [...gs, batch]);
      later(change.quiet ? QUIET_GHOST_MS : LOUD_GHOST_MS, () => setGhosts((gs) => gs.filter((b) => b.id !== batch.id)));
    }
    if (change.arriving.length > 0) {
      setArriving(new Set(change.arriving));
      later(ARRIVE_MS, () => setArriving(NO_IDS));
    }
    if (change.pulse) setPulse((p) => p + 1);
    // Only a new layout animates; `filling` and the zoom are read as they stand then.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [layout]);

  return { ghosts, arriving, pulse };
}
