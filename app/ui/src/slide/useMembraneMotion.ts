// Whether the membrane's morph runs: while something happens on the slide,
// that is a scan, or the pointer or the keyboard stirring it within the last
// moment. A pointer or a focus that merely rests there is no reason: the
// morph repaints the drawing under it, which would go on for as long as the
// pointer lies on the map, the largest area of the window. Reduced motion
// holds it always.
import { useCallback, useLayoutEffect, useRef, useState } from "react";

/** How long the membrane goes on after the last stir. */
export const STILL_MS = 1500;

export interface MembraneMotion {
  /** The morph runs. */
  running: boolean;
  /** Something moved on the slide: the morph runs for a moment. */
  stir: () => void;
  /** The pointer is at this place: a stir when it moved there. (The browser
   *  also sends moves to a resting pointer, for example after a repaint.) */
  pointerAt: (e: { clientX: number; clientY: number }) => void;
  /** The pointer or the focus left the slide: the morph holds at once. */
  settle: () => void;
}

export function useMembraneMotion(scanning: boolean, reduced: boolean): MembraneMotion {
  const [stirred, setStirred] = useState(false);
  const stirredNow = useRef(false);
  const lastAt = useRef<{ x: number; y: number } | null>(null);
  const rest = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const hold = useCallback(() => {
    if (stirredNow.current) {
      stirredNow.current = false;
      setStirred(false);
    }
  }, []);
  const settle = useCallback(() => {
    clearTimeout(rest.current);
    lastAt.current = null;
    hold();
  }, [hold]);
  const stir = useCallback(() => {
    clearTimeout(rest.current);
    rest.current = setTimeout(hold, STILL_MS);
    // Only the change re-renders: pointer moves come at the screen's rate.
    if (!stirredNow.current) {
      stirredNow.current = true;
      setStirred(true);
    }
  }, [hold]);
  const pointerAt = useCallback((e: { clientX: number; clientY: number }) => {
    const was = lastAt.current;
    if (was && was.x === e.clientX && was.y === e.clientY) return;
    lastAt.current = { x: e.clientX, y: e.clientY };
    stir();
  }, [stir]);
  useLayoutEffect(() => () => clearTimeout(rest.current), []);

  return { running: (scanning || stirred) && !reduced, stir, pointerAt, settle };
}
