// A finding's safety tier as a small coloured chip.
import type { Finding, Tier } from "../backend/model";
import { tierClass, tierLabels } from "../vocab/labels";
import "./components.css";

export function TierChip({ finding, tier = finding?.tier }: { finding?: Finding; tier?: Tier }) {
  if (!tier) return null;
  return <span className={`chip chip-t-${tierClass[tier] ?? "review"}`}>{tierLabels[tier] ?? tier}</span>;
}
