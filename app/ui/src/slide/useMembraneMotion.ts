// The membrane's morph runs only while something happens on the slide: a
// scan, or the pointer or the keyboard stirring it within the last moment.
// A pointer or a focus that merely rests there is no reason: every frame of
// the morph repaints the whole drawing (the blurred glow and every cell
// under it), which would cost a whole core for as long as the pointer lies
// on the map. Reduced motion and a hidden window hold it too.
//
// The browser would run the morph at the screen's frame rate, yet its
// outline moves at most about two view units a second, so the drawing's
// animation clock stays paused and is stepped a few times a second instead:
// the same morph, a fraction of the repaints. Holding keeps the shape it
// had, so going on never jumps.
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";

/** How long the membrane goes on after the last stir. */
export const STILL_MS = 1500;
/** The step of the morph's clock while it runs. */
export const STEP_MS = 125;

export interface MembraneMotion {
  /** Something moved on the slide: the morph runs for a moment. */
  stir: () => void;
  /** The pointer is at this place: a stir when it moved there. (The browser
   *  also sends moves to a resting pointer, for example after a repaint.) */
  pointerAt: (e: { clientX: number; clientY: number }) => void;
  /** The pointer or the focus left the slide: the morph holds at once. */
  settle: () => void;
}

/** Runs the membrane's morph while `scanning` or for a moment after each
 *  stir, unless `reduced`. */
export function useMembraneMotion(svg: RefObject<SVGSVGElement | null>, scanning: boolean, reduced: boolean): MembraneMotion {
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

  const active = (scanning || stirred) && !reduced;
  useLayoutEffect(() => {
    const el = svg.current;
    if (!el || typeof el.pauseAnimations !== "function") return undefined;
    el.pauseAnimations();
    let step: ReturnType<typeof setInterval> | undefined;
    const apply = () => {
      const run = active && document.visibilityState !== "hidden";
      if (run && step === undefined) {
        step = setInterval(() => el.setCurrentTime(el.getCurrentTime() + STEP_MS / 1000), STEP_MS);
      } else if (!run && step !== undefined) {
        clearInterval(step);
        step = undefined;
      }
    };
    apply();
    document.addEventListener("visibilitychange", apply);
    return () => {
      document.removeEventListener("visibilitychange", apply);
      clearInterval(step);
    };
  }, [svg, active]);

  return { stir, pointerAt, settle };
}
