// What the settings form accepts from its free-text fields.
import { formatCount } from "../../vocab/format";

export const SPEED_PRESETS = [25, 50, 100, 250, 500, 1000];
export const MAX_MBPS = 100_000;

/** The roots with the typed folder appended, or null when nothing changes.
 *  A "~" alone or before "/" stands for the home folder; the exact string
 *  already present is not added twice. */
export function rootsWithFolder(text: string, roots: readonly string[], home: string): string[] | null {
  let folder = text.trim();
  if (folder === "") return null;
  if (folder === "~" || folder.startsWith("~/")) folder = home + folder.slice(1);
  if (roots.includes(folder)) return null;
  return [...roots, folder];
}

/** The speed typed into the field (letters and spaces dropped), or null when
 *  it is not a whole number from 1 to 100,000. */
export function speedFromInput(text: string): number | null {
  const digits = text.replace(/\D/g, "");
  if (digits === "") return null;
  const n = Number(digits);
  return n >= 1 && n <= MAX_MBPS ? n : null;
}

export function speedLabel(mbps: number): string {
  return mbps === 1000 ? "1 Gbit/s" : `${formatCount(mbps)} Mbit/s`;
}
