// Draws the 1200 by 630 year-in-review card on a canvas and encodes it as
// PNG. Its colours are fixed: the card looks the same in either theme.
import { hierarchy, pack } from "d3-hierarchy";
import { formatBytes, formatCount, splitBytes } from "../../vocab/format";
import { LOGO_DATA_URL } from "./logo";
import { categoryWording, drawnCells, type YearCell, type YearStats } from "./yearStats";

export const CARD_W = 1200;
export const CARD_H = 630;
export const CARD_BG = "#110d1a";
const INK = "#eee8f7";
const MUTED = "#a99fbd";
const FAINT = "#6f6585";
const ACCENT = "#ff4d7e";
const TIER_COLOURS: Record<string, string> = {
  regenerable: "#6ef0b0",
  regenerable_expensive: "#ffc15e",
  review: "#92a9ff",
};
/** The product's web site, printed in the card's footer. */
export const VENDOR_SITE = "sorvane.dev";
export const RENDER_FAILED = "could not render the card";

const FACES = [
  '700 120px "Bricolage Grotesque"',
  '650 30px "Bricolage Grotesque"',
  '400 20px "Instrument Sans"',
  '400 16px "JetBrains Mono"',
];

export interface StatLine { value: string; label: string }

export function statLines(s: YearStats): StatLine[] {
  const lines: StatLine[] = [];
  if (s.reclaimedAll > s.reclaimedYear) lines.push({ value: formatBytes(s.reclaimedAll), label: "all time" });
  if (s.worktrees > 0) {
    lines.push({ value: formatCount(s.worktrees), label: s.worktrees === 1 ? "agent worktree digested" : "agent worktrees digested" });
  }
  lines.push({
    value: formatCount(s.cleanups),
    label: (s.cleanups === 1 ? "cleanup" : "cleanups") + (s.ruleRuns > 0 ? `, ${formatCount(s.ruleRuns)} by rules` : ""),
  });
  if (s.biggest) lines.push({ value: formatBytes(s.biggest.bytes), label: `from ${categoryWording(s.biggest.category)}` });
  return lines;
}

export interface Bubble { colour: string; x: number; y: number; r: number }

/** The packed bubbles in canvas coordinates, largest first. */
export function bubbles(stats: YearStats): Bubble[] {
  type Node = { children?: YearCell[] } | YearCell;
  const root = hierarchy<Node>({ children: drawnCells(stats) }, (d) => ("children" in d ? d.children : undefined))
    .sum((d) => ("bytes" in d ? d.bytes : 0))
    .sort((a, b) => (b.value ?? 0) - (a.value ?? 0));
  const packed = pack<Node>().size([408, 408]).padding(3)(root);
  return packed.leaves().map((leaf) => ({
    colour: TIER_COLOURS[(leaf.data as YearCell).tier] ?? MUTED,
    x: 126 + leaf.x,
    y: 111 + leaf.y,
    r: leaf.r,
  }));
}

async function fontsReady(): Promise<void> {
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (!fonts) return;
  await Promise.all(FACES.map((f) => fonts.load(f).catch(() => undefined)));
}

function loadLogo(): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = LOGO_DATA_URL;
  });
}

function circle(ctx: CanvasRenderingContext2D, x: number, y: number, r: number): void {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, Math.PI * 2);
}

/** Draws the card; `stale` tells a drawing that a newer one has begun, so
 *  it stops rather than paint over it. False when nothing was drawn. */
export async function drawCard(canvas: HTMLCanvasElement, stats: YearStats, stale: () => boolean = () => false): Promise<boolean> {
  const logo = loadLogo();
  await fontsReady();
  if (stale()) return false;
  canvas.width = CARD_W;
  canvas.height = CARD_H;
  const ctx = canvas.getContext("2d");
  if (!ctx) return false;
  ctx.textBaseline = "alphabetic";
  ctx.textAlign = "left";
  ctx.fillStyle = CARD_BG;
  ctx.fillRect(0, 0, CARD_W, CARD_H);

  const glow = ctx.createRadialGradient(330, 315, 40, 330, 315, 520);
  glow.addColorStop(0, "rgba(255,77,126,0.10)");
  glow.addColorStop(1, "rgba(17,13,26,0)");
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, CARD_W, CARD_H);

  const disc = ctx.createRadialGradient(330, 295, 10, 330, 315, 250);
  disc.addColorStop(0, "#1d1530");
  disc.addColorStop(1, "#0b0812");
  ctx.fillStyle = disc;
  circle(ctx, 330, 315, 250);
  ctx.fill();

  ctx.save();
  ctx.strokeStyle = ACCENT;
  ctx.lineWidth = 6;
  ctx.shadowColor = ACCENT;
  ctx.shadowBlur = 28;
  circle(ctx, 330, 315, 232);
  ctx.stroke();
  ctx.restore();

  for (const b of bubbles(stats)) {
    ctx.save();
    ctx.shadowColor = b.colour;
    ctx.shadowBlur = 12;
    ctx.fillStyle = `${b.colour}38`;
    ctx.strokeStyle = b.colour;
    ctx.lineWidth = 1.6;
    circle(ctx, b.x, b.y, Math.max(1, b.r));
    ctx.fill();
    ctx.stroke();
    ctx.restore();
    if (b.r > 7) {
      ctx.fillStyle = b.colour;
      circle(ctx, b.x - 0.22 * b.r, b.y - 0.18 * b.r, 0.3 * b.r);
      ctx.fill();
    }
  }

  ctx.font = '400 17px "JetBrains Mono"';
  ctx.fillStyle = FAINT;
  ctx.fillText(`sorvane · ${stats.year} in review`, 640, 120);

  const { value, unit } = splitBytes(stats.reclaimedYear);
  ctx.save();
  ctx.shadowColor = "rgba(110,240,176,0.45)";
  ctx.shadowBlur = 36;
  ctx.fillStyle = TIER_COLOURS["regenerable"]!;
  ctx.fontStretch = "semi-condensed";
  ctx.font = '700 132px "Bricolage Grotesque"';
  ctx.fillText(value, 634, 250);
  const numberWidth = ctx.measureText(value).width;
  ctx.font = '650 44px "Bricolage Grotesque"';
  ctx.fillText(unit, 640 + numberWidth + 6, 250);
  ctx.restore();

  ctx.font = '400 24px "Instrument Sans"';
  ctx.fillStyle = INK;
  ctx.fillText("reclaimed from dev tools and coding agents", 640, 292);

  statLines(stats).forEach((line, k) => {
    const y = 360 + 44 * k;
    ctx.font = '400 22px "JetBrains Mono"';
    ctx.fillStyle = INK;
    ctx.fillText(line.value, 640, y);
    const w = ctx.measureText(line.value).width;
    ctx.font = '400 21px "Instrument Sans"';
    ctx.fillStyle = MUTED;
    ctx.fillText(line.label, 640 + w + 14, y);
  });

  ctx.font = '400 16px "JetBrains Mono"';
  ctx.fillStyle = FAINT;
  ctx.fillText(`${VENDOR_SITE} · nothing deleted without a re-check`, 640, 566);

  const img = await logo;
  if (stale()) return false;
  if (img) ctx.drawImage(img, 1104, 44, 52, 52);
  return true;
}

export function exportPng(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const fail = () => reject(new Error(RENDER_FAILED));
    try {
      canvas.toBlob((blob) => {
        if (!blob || blob.size === 0) return fail();
        blob.arrayBuffer().then((buf) => resolve(new Uint8Array(buf)), fail);
      }, "image/png");
    } catch {
      fail();
    }
  });
}
