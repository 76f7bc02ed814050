// The membrane's morph runs only while something happens on the slide (a
// scan, the pointer or the keyboard on it; the caller says so, and says no
// under reduced motion). Otherwise it holds its shape: every frame of the
// morph repaints the whole drawing, which is the page's largest cost when
// nobody looks. A hidden window holds it too. Pausing keeps the shape it
// had, so resuming never jumps.
import { useLayoutEffect, type RefObject } from "react";

export function useMembraneMotion(svg: RefObject<SVGSVGElement | null>, active: boolean) {
  useLayoutEffect(() => {
    const el = svg.current;
    if (!el || typeof el.pauseAnimations !== "function") return undefined;
    const apply = () => {
      if (active && document.visibilityState !== "hidden") el.unpauseAnimations();
      else el.pauseAnimations();
    };
    apply();
    document.addEventListener("visibilitychange", apply);
    return () => document.removeEventListener("visibilitychange", apply);
  }, [svg, active]);
}
