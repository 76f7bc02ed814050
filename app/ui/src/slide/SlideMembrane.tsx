// The membrane: a blurred glow and a line along the slide's living outline,
// over the field and under the cells. The glow is blurred once per shape
// into a canvas of its own (the slide puts it between the field's drawing
// and the cells' one), so whatever repaints over it (a hovered cell, the
// keyboard ring, a click) copies its pixels instead of blurring the whole
// outline again. A scan and a pulse animate the glow's width, which the
// canvas can't: for those moments it is a filtered path as before.
//
// The morph is stepped here while `running`. Its outline moves at most about
// two view units a second, so a few steps a second look like the screen's
// frame rate at a fraction of the repaints. Held, it keeps its shape, so
// going on never jumps. A hidden window holds it too.
import { memo, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { VIEW } from "./layout";
import { membraneAt } from "./membrane";

/** The step of the morph's clock while it runs. */
export const STEP_MS = 125;
/** The glow's stroke and its blur, in view units. */
const GLOW_WIDTH = 18;
const GLOW_DEVIATION = 10;
/** The glow's opacity, times the theme's `--glow`. */
const GLOW_OPACITY = 0.75;

/** Draws the blurred glow of outline `d` on the canvas. */
function paintGlow(canvas: HTMLCanvasElement, d: string, pxPerUnit: number) {
  const ctx = canvas.getContext("2d");
  if (!ctx || typeof Path2D !== "function") return;
  const dpr = window.devicePixelRatio || 1;
  const side = Math.max(1, Math.round(VIEW * (pxPerUnit || 0.5) * dpr));
  if (canvas.width !== side) { canvas.width = side; canvas.height = side; }
  const k = side / VIEW;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, side, side);
  const css = getComputedStyle(canvas);
  const stain = css.getPropertyValue("--stain").trim() || "#ff4d7e";
  const glow = Number.parseFloat(css.getPropertyValue("--glow"));
  // The glow's strength goes into the drawing rather than onto the element:
  // an element with an opacity of its own is composed through a layer at
  // every repaint over it.
  ctx.globalAlpha = GLOW_OPACITY * (Number.isFinite(glow) ? glow : 0.55);
  // Only the outline's shadow lands on the canvas: the stroke itself is
  // drawn a canvas width to the left. A shadow's blur is a Gaussian of
  // deviation shadowBlur / 2, in canvas pixels.
  ctx.setTransform(k, 0, 0, k, -side, 0);
  ctx.shadowOffsetX = side;
  ctx.shadowOffsetY = 0;
  ctx.shadowBlur = 2 * GLOW_DEVIATION * k;
  ctx.shadowColor = stain;
  ctx.strokeStyle = stain;
  ctx.lineWidth = GLOW_WIDTH;
  ctx.stroke(new Path2D(d));
}

export const SlideMembrane = memo(function SlideMembrane({ glowCanvas: canvas, glowFilter, pulse, scanning, running, pxPerUnit }: {
  glowCanvas: RefObject<HTMLCanvasElement | null>; glowFilter: string; pulse: number; scanning: boolean; running: boolean;
  pxPerUnit: number;
}) {
  const line = useRef<SVGPathElement>(null);
  const filtered = useRef<SVGPathElement>(null);
  // Seconds into the morph; only running moves it on.
  const clock = useRef(0);
  // What the glow's canvas shows, so that only a new shape blurs again.
  const painted = useRef("");
  const [pulsing, setPulsing] = useState(false);
  const [theme, setTheme] = useState(0);
  useLayoutEffect(() => { if (pulse > 0) setPulsing(true); }, [pulse]);
  useLayoutEffect(() => {
    const light = matchMedia("(prefers-color-scheme: light)");
    const bump = () => setTheme((t) => t + 1);
    light.addEventListener?.("change", bump);
    return () => light.removeEventListener?.("change", bump);
  }, []);

  const animated = scanning || pulsing;
  useLayoutEffect(() => {
    const draw = () => {
      const d = membraneAt(clock.current);
      line.current?.setAttribute("d", d);
      filtered.current?.setAttribute("d", d);
      const shown = `${d}|${pxPerUnit}|${theme}`;
      if (!animated && canvas.current && painted.current !== shown) {
        paintGlow(canvas.current, d, pxPerUnit);
        painted.current = shown;
      }
    };
    if (canvas.current) canvas.current.style.visibility = animated ? "hidden" : "";
    draw();
    if (!running) return undefined;
    let step: ReturnType<typeof setInterval> | undefined;
    const apply = () => {
      if (document.visibilityState !== "hidden" && step === undefined) {
        step = setInterval(() => { clock.current += STEP_MS / 1000; draw(); }, STEP_MS);
      } else if (document.visibilityState === "hidden" && step !== undefined) {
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
  }, [canvas, running, animated, pxPerUnit, theme, pulse]);

  return (
    <g className={pulsing ? "membrane is-pulsing" : "membrane"} aria-hidden="true">
      {animated && (
        <path
          key={pulse} ref={filtered} className="membrane-glow" filter={glowFilter}
          onAnimationEnd={(e) => { if (e.animationName === "membrane-pulse") setPulsing(false); }}
        />
      )}
      <path ref={line} className="membrane-line" />
    </g>
  );
});
