// The two breakdown panels: dormant space by safety tier and by category.
import { GroupCheck } from "../../components/GroupCheck";
import type { Category, Finding } from "../../backend/model";
import { store, useStore, type UiStore } from "../../store/store";
import { formatBytes, formatCount } from "../../vocab/format";
import { categoryLabels, tierClass, tierLabels, tierMeanings } from "../../vocab/labels";
import { CATEGORY_VIEW, TIER_ORDER, share, type OverviewData } from "./overviewData";

export function TiersPanel({ data }: { data: OverviewData }) {
  return (
    <section className="panel">
      <div className="panel-title"><span className="eyebrow">by safety tier</span><span className="eyebrow as-is">{`${formatBytes(data.dormantBytes)} dormant`}</span></div>
      <div className="tiers">
        {TIER_ORDER.map((t) => (
          <div key={t} className={`tier-row tier-${tierClass[t]}`}>
            <div className="tier-what">
              <span className={`chip chip-t-${tierClass[t]}`}>{tierLabels[t]}</span>
              <span className="what">{tierMeanings[t]}</span>
            </div>
            <span className="amt">{formatBytes(data.tiers[t])}</span>
            <div className="tier-bar"><span style={{ width: `${share(data.tiers[t], data.dormantBytes)}%` }} /></div>
          </div>
        ))}
      </div>
    </section>
  );
}

export function CategoryPanel({ data, visible, from = store }: { data: OverviewData; visible: readonly Finding[]; from?: UiStore }) {
  const focus = useStore((s) => s.focus, from);
  const toggle = (c: Category) => from.set((s) => ({ focus: s.focus === c ? null : c }));
  return (
    <section className="panel">
      <div className="panel-title"><span className="eyebrow">where it went</span><span className="eyebrow">click to focus</span></div>
      <div className="legend">
        {data.categories.map((c) => (
          <div key={c.category} className="legend-row">
            <GroupCheck findings={visible.filter((f) => f.category === c.category)} name={categoryLabels[c.category] ?? c.category} from={from} />
            <button
              type="button" className="legend-btn" aria-pressed={focus === c.category}
              onClick={() => toggle(c.category)} onDoubleClick={() => from.showView(CATEGORY_VIEW[c.category])}
            >
              <span className="name">{categoryLabels[c.category] ?? c.category}</span>
              <span className="n">{formatCount(c.count)}</span>
              <span className="amt">{formatBytes(c.bytes)}</span>
              <span className="minibar">
                {TIER_ORDER.map((t) => <span key={t} className={`bar-${tierClass[t]}`} style={{ width: `${share(c.tiers[t], c.bytes)}%` }} />)}
              </span>
            </button>
          </div>
        ))}
      </div>
    </section>
  );
}
