// The field's grain: 90 faint dots from a fixed seed, so every page and
// every render shows the same texture.
import { ParkMiller } from "../example/random";
import { CENTRE } from "./layout";

export interface GrainDot { cx: number; cy: number; r: number; opacity: number }

export function grainDots(count = 90, seed = 11): GrainDot[] {
  const rng = new ParkMiller(seed);
  const dots: GrainDot[] = [];
  for (let i = 0; i < count; i++) {
    const cx = CENTRE + (rng.next() - 0.5) * 976;
    const cy = CENTRE + (rng.next() - 0.5) * 976;
    const r = 0.6 + 1.6 * rng.next();
    const opacity = 0.03 + 0.06 * rng.next();
    dots.push({ cx, cy, r, opacity });
  }
  return dots;
}

export const GRAIN: readonly GrainDot[] = grainDots();
