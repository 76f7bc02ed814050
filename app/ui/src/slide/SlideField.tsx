// The slide's ground, drawn under the cells: the shared paint definitions,
// the field with its grain, the membrane and, during a scan, the sweep. None
// of it depends on the findings, so it renders again only for a scan, a
// membrane pulse, a change of the morph's running or of the slide's size.
// The field and its grain are a drawing of their own, under the membrane's
// glow canvas; the rest opens the drawing of the cells.
import { memo, type RefObject } from "react";
import { VIEW } from "./layout";
import { GRAIN } from "./grain";
import { CENTRE, FIELD_R } from "./layout";
import { SlideMembrane } from "./SlideMembrane";

const SWEEP_END = -0.55;
const SWEEP_PATH = `M${CENTRE},${CENTRE} L${CENTRE + FIELD_R},${CENTRE} A${FIELD_R},${FIELD_R} 0 0 0 `
  + `${(CENTRE + FIELD_R * Math.cos(SWEEP_END)).toFixed(1)},${(CENTRE + FIELD_R * Math.sin(SWEEP_END)).toFixed(1)} Z`;

/** Names of the paint definitions of one slide: ids are per page, so two
 *  slides (the overview's and the welcome screen's) never share them. */
export function paintIds(uid: string) {
  const ref = (name: string) => `sv${uid}-${name}`;
  const url = (name: string) => `url(#${ref(name)})`;
  return { ref, url };
}

/** The field and its grain, under everything else. */
export const SlideGround = memo(function SlideGround({ uid }: { uid: string }) {
  const { url } = paintIds(uid);
  return (
    <svg className="slide-ground" viewBox={`0 0 ${VIEW} ${VIEW}`} aria-hidden="true">
      <circle className="field" cx={CENTRE} cy={CENTRE} r={FIELD_R} fill={url("field")} />
      <g className="grain" clipPath={url("fieldClip")}>
        {GRAIN.map((d, i) => <circle key={i} cx={d.cx} cy={d.cy} r={d.r} opacity={d.opacity} />)}
      </g>
    </svg>
  );
});

export const SlideField = memo(function SlideField({ uid, scanning, pulse, morphing, pxPerUnit, glowCanvas }: {
  uid: string; scanning: boolean; pulse: number; morphing: boolean; pxPerUnit: number;
  glowCanvas: RefObject<HTMLCanvasElement | null>;
}) {
  const { ref, url } = paintIds(uid);
  return (
    <>
      <defs>
        <radialGradient id={ref("field")} cx="50%" cy="46%" r="54%">
          <stop offset="0%" className="stop-centre" />
          <stop offset="72%" className="stop-deep" />
          <stop offset="100%" className="stop-deep" />
        </radialGradient>
        <radialGradient id={ref("vignette")} cx="50%" cy="50%" r="50%">
          <stop offset="80%" className="stop-clear" />
          <stop offset="100%" className="stop-vignette" />
        </radialGradient>
        <linearGradient id={ref("sweep")} x1="0" y1="0" x2="1" y2="0">
          <stop offset="0%" className="stop-sweep-a" />
          <stop offset="100%" className="stop-sweep-b" />
        </linearGradient>
        <clipPath id={ref("fieldClip")}><circle cx={CENTRE} cy={CENTRE} r={FIELD_R} /></clipPath>
        <filter id={ref("membraneGlow")} x="-20%" y="-20%" width="140%" height="140%">
          <feGaussianBlur stdDeviation="10" />
        </filter>
        <filter id={ref("glow")} x="-60%" y="-60%" width="220%" height="220%">
          <feGaussianBlur in="SourceGraphic" stdDeviation="7" result="blur" />
          <feMerge><feMergeNode in="blur" /><feMergeNode in="SourceGraphic" /></feMerge>
        </filter>
      </defs>

      <SlideMembrane glowCanvas={glowCanvas} glowFilter={url("membraneGlow")} pulse={pulse} scanning={scanning} running={morphing} pxPerUnit={pxPerUnit} />
      {scanning && (
        <g clipPath={url("fieldClip")} aria-hidden="true">
          <path className="sweep" d={SWEEP_PATH} fill={url("sweep")} />
        </g>
      )}
    </>
  );
});
