// One model, image or runtime of the library as a card: name, source, size,
// when it was last used, what getting it back costs and how stale it is.
import type { Finding } from "../../backend/model";
import { CodeText } from "../../components/CodeText";
import { Name } from "../../components/Name";
import { SelectCheck } from "../../components/SelectCheck";
import { TierChip } from "../../components/TierChip";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { showBidiControls } from "../../vocab/bidi";
import { cleanupText, countNoun, displayName, downloadTime, formatBytes, idleDays } from "../../vocab/format";
import { containersText, lastUsedText, redownloadBytes, sourceLabel, stalenessPercent } from "./modelList";

/** Cards follow the settings for the connection speed. */
export const selectSettings = (s: UiState) => s.settings;

interface Props {
  finding: Finding;
  maxIdle: number;
  from?: UiStore;
}

export function ModelCard({ finding: f, maxIdle, from = store }: Props) {
  const selected = useStore((s) => s.selection.has(f.id), from);
  useStore(selectSettings, from);
  const mbps = from.connectionMbps();
  const idle = idleDays(f);
  const redownload = redownloadBytes(f);
  const containers = containersText(f);
  const time = downloadTime(redownload, mbps);
  return (
    <article
      className={`model${selected ? " is-selected" : ""}`} title="Double-click for details"
      onDoubleClick={() => from.setQuickLook(f.id)}
    >
      <div className="model-top">
        <div className="model-id">
          <div className="model-name"><Name text={displayName(f)} /></div>
          <div className="model-src">{sourceLabel(f.kind)}</div>
        </div>
        <SelectCheck finding={f} from={from} />
      </div>
      <div className="model-size-row">
        <span className="model-size">{formatBytes(f.size_bytes)}</span>
        <TierChip finding={f} />
      </div>
      <dl className="model-facts">
        <dt>last used</dt>
        <dd>{lastUsedText(f)}</dd>
        {redownload > 0 && (
          <>
            <dt>to get back</dt>
            <dd>~{formatBytes(redownload)} download{time && <span className="faint">{` · ${time}`}</span>}</dd>
          </>
        )}
        {containers && (
          <>
            <dt>in use by</dt>
            <dd>{containers}</dd>
          </>
        )}
        <dt>cleanup</dt>
        <dd className="mono cleanup">{f.status === "REMOVABLE" ? showBidiControls(cleanupText(f)) : <CodeText text={f.reason} />}</dd>
      </dl>
      {idle !== null && (
        <div className="staleness" title={`${countNoun(idle, "day")} since last use`}>
          <i style={{ width: `${stalenessPercent(idle, maxIdle)}%` }} />
        </div>
      )}
    </article>
  );
}
