// A number that rolls to each new target: 600 ms with a cubic ease-out,
// from 0 when a scan's findings start streaming, straight there under
// reduced motion.
import { useEffect, useRef, useState } from "react";

export const COUNT_UP_MS = 600;

export function easeOutCubic(p: number): number {
  return 1 - (1 - p) ** 3;
}

function reducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

export function useCountUp(target: number, filling: boolean): number {
  const [shown, setShown] = useState(target);
  const shownRef = useRef(target);
  const wasFilling = useRef(filling);
  const first = useRef(true);

  useEffect(() => {
    if (first.current) {
      first.current = false;
      wasFilling.current = filling;
      return;
    }
    const start = filling && !wasFilling.current ? 0 : shownRef.current;
    wasFilling.current = filling;
    const show = (v: number) => { shownRef.current = v; setShown(v); };
    if (start === target || reducedMotion()) {
      show(target);
      return;
    }
    show(start);
    const t0 = performance.now();
    let frame = 0;
    const step = () => {
      const p = Math.min(1, Math.max(0, (performance.now() - t0) / COUNT_UP_MS));
      show(start + (target - start) * easeOutCubic(p));
      if (p < 1) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [target, filling]);

  return shown;
}
