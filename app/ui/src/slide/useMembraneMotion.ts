// The membrane's morph runs only while something happens on the slide (a
// scan, the pointer or the keyboard on it). Otherwise it holds its shape:
// every frame of the morph repaints the whole drawing, which is the page's
// largest cost when nobody looks. A hidden window and reduced motion hold it
// too. Pausing keeps the shape it had, so resuming never jumps.
import { useLayoutEffect, type RefObject } from "react";

export function useMembraneMotion(svg: RefObject<SVGSVGElement | null>, active: boolean) {
  useLayoutEffect(() => {
    const el = svg.current;
    if (!el || typeof el.pauseAnimations !== "function") return undefined;
    const reduce = typeof matchMedia === "function" ? matchMedia("(prefers-reduced-motion: reduce)") : null;
    const apply = () => {
      if (active && document.visibilityState !== "hidden" && !reduce?.matches) el.unpauseAnimations();
      else el.pauseAnimations();
    };
    apply();
    document.addEventListener("visibilitychange", apply);
    reduce?.addEventListener?.("change", apply);
    return () => {
      document.removeEventListener("visibilitychange", apply);
      reduce?.removeEventListener?.("change", apply);
    };
  }, [svg, active]);
}
