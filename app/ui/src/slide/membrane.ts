// The slide's living outline: a closed curve through 72 points whose
// distance from the centre wobbles with three sine waves. Three phases of it
// are the key frames of the membrane's slow morph.
import { CENTRE, MEMBRANE_R } from "./layout";

const POINTS = 72;

export function membranePath(base: number, phase: number, amplitude: number): string {
  const pts: [number, number][] = [];
  for (let i = 0; i < POINTS; i++) {
    const a = (i / POINTS) * 2 * Math.PI;
    const d = base + (0.45 * Math.sin(3 * a + phase) + 0.3 * Math.sin(5 * a + 1.7 * phase) + 0.25 * Math.sin(2 * a + 0.6 * phase)) * amplitude;
    pts.push([CENTRE + d * Math.cos(a), CENTRE + d * Math.sin(a)]);
  }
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

export const MEMBRANE_OUTLINES: readonly string[] = [
  membranePath(MEMBRANE_R, 0.3, 9),
  membranePath(MEMBRANE_R, 2.1, 11),
  membranePath(MEMBRANE_R, 4.4, 8),
];
