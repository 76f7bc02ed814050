// Cells that just left the layout: loud ghosts are digested with particles,
// quiet ones (while a scan streams in) fade.
import { memo } from "react";
import { tierClass } from "../vocab/labels";
import { ghostDelayMs } from "./motion";
import type { GhostBatch } from "./useLayoutMotion";

const PARTICLES = 7;

export const SlideGhosts = memo(function SlideGhosts({ ghosts, glowUrl }: { ghosts: readonly GhostBatch[]; glowUrl: string }) {
  return (
    <g className="ghosts" aria-hidden="true">
      {ghosts.flatMap((b) => b.cells.map((c, i) => (
        <g key={`${b.id}:${c.id}`} className={`ghost t-${tierClass[c.f.tier] ?? "other"}${b.quiet ? " is-quiet" : ""}`} style={{ transform: `translate(${c.x}px, ${c.y}px)` }}>
          <circle
            className="ghost-body" r={c.r} filter={b.quiet ? undefined : glowUrl}
            style={b.quiet ? undefined : { animationDelay: `${ghostDelayMs(i)}ms` }}
          />
          {!b.quiet && Array.from({ length: PARTICLES }, (_, k) => {
            const a = (k / PARTICLES) * 2 * Math.PI + 0.4;
            const d = c.r + 26;
            return (
              <circle
                key={k} className="particle" r={Math.min(4, Math.max(1.2, 0.12 * c.r))}
                style={{ animationDelay: `${ghostDelayMs(i) + 120}ms`, ["--dx" as string]: `${(d * Math.cos(a)).toFixed(1)}px`, ["--dy" as string]: `${(d * Math.sin(a)).toFixed(1)}px` }}
              />
            );
          })}
        </g>
      )))}
    </g>
  );
});
