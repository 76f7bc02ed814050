// The slide's living outline: a closed curve through 72 points whose
// distance from the centre wobbles with three sine waves. Three phases of it
// are the key frames of the membrane's slow morph, which goes through them
// and back to the first in MORPH_S seconds, moving each point in a straight
// line from one key frame to the next.
import { CENTRE, MEMBRANE_R } from "./layout";

const POINTS = 72;
/** One round of the morph, in seconds. */
export const MORPH_S = 22;

type Points = readonly (readonly [number, number])[];

function membranePoints(base: number, phase: number, amplitude: number): Points {
  const pts: [number, number][] = [];
  for (let i = 0; i < POINTS; i++) {
    const a = (i / POINTS) * 2 * Math.PI;
    const d = base + (0.45 * Math.sin(3 * a + phase) + 0.3 * Math.sin(5 * a + 1.7 * phase) + 0.25 * Math.sin(2 * a + 0.6 * phase)) * amplitude;
    pts.push([CENTRE + d * Math.cos(a), CENTRE + d * Math.sin(a)]);
  }
  return pts;
}

export function membranePath(base: number, phase: number, amplitude: number): string {
  return pathThrough(membranePoints(base, phase, amplitude));
}

function pathThrough(pts: Points): string {
  const p = (i: number) => pts[((i % POINTS) + POINTS) % POINTS]!;
  const n = (v: number) => v.toFixed(1);
  let path = `M${n(p(0)[0])},${n(p(0)[1])}`;
  for (let i = 0; i < POINTS; i++) {
    const [x0, y0] = p(i);
    const [x1, y1] = p(i + 1);
    const [xm, ym] = p(i - 1);
    const [x2, y2] = p(i + 2);
    const c1 = [x0 + (x1 - xm) / 6, y0 + (y1 - ym) / 6];
    const c2 = [x1 - (x2 - x0) / 6, y1 - (y2 - y0) / 6];
    path += `C${n(c1[0]!)},${n(c1[1]!)} ${n(c2[0]!)},${n(c2[1]!)} ${n(x1)},${n(y1)}`;
  }
  return `${path}Z`;
}

const KEY_FRAMES: readonly Points[] = [
  membranePoints(MEMBRANE_R, 0.3, 9),
  membranePoints(MEMBRANE_R, 2.1, 11),
  membranePoints(MEMBRANE_R, 4.4, 8),
];

export const MEMBRANE_OUTLINES: readonly string[] = KEY_FRAMES.map(pathThrough);

/** The membrane's outline `seconds` into its morph. */
export function membraneAt(seconds: number): string {
  const round = (((seconds % MORPH_S) + MORPH_S) % MORPH_S) / MORPH_S * KEY_FRAMES.length;
  const k = Math.min(Math.floor(round), KEY_FRAMES.length - 1);
  const s = round - k;
  const from = KEY_FRAMES[k]!, to = KEY_FRAMES[(k + 1) % KEY_FRAMES.length]!;
  return pathThrough(from.map(([x, y], i) => [x + (to[i]![0] - x) * s, y + (to[i]![1] - y) * s] as const));
}
