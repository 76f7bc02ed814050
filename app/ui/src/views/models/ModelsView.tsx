// The library of local AI models, container images and simulator runtimes,
// one card each, least recently used first.
import { useMemo, useState } from "react";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { ModelCard, selectSettings } from "./ModelCard";
import { headSentence, modelTotals, shownFindings, sortModels, type KindFilter, type ModelSort } from "./modelList";
import "./models.css";

const selectBundle = (s: UiState) => s.bundle;

const KINDS: [KindFilter, string][] = [["all", "All"], ["models", "AI models"], ["images", "Images & runtimes"]];
const SORTS: [ModelSort, string][] = [["stale", "Least recently used"], ["size", "Largest"]];

export function ModelsView({ from = store }: { from?: UiStore }) {
  const bundle = useStore(selectBundle, from);
  useStore(selectSettings, from);
  const mbps = from.connectionMbps();
  const [kind, setKind] = useState<KindFilter>("all");
  const [sort, setSort] = useState<ModelSort>("stale");
  const shown = useMemo(
    () => sortModels(shownFindings(bundle?.report.findings ?? [], kind), sort), [bundle, kind, sort],
  );
  const totals = useMemo(() => modelTotals(shown), [shown]);

  return (
    <div className="page models-page">
      <div className="page-head" data-drag-region="">
        <div>
          <div className="eyebrow">model library</div>
          <h1>Models &amp; images</h1>
          <p>{headSentence(shown.length, totals, mbps)}</p>
        </div>
      </div>

      <div className="toolbar">
        <div className="seg" role="group" aria-label="Kind">
          {KINDS.map(([key, label]) => (
            <button key={key} type="button" aria-pressed={kind === key} onClick={() => setKind(key)}>{label}</button>
          ))}
        </div>
        <div className="seg" role="group" aria-label="Sort">
          {SORTS.map(([key, label]) => (
            <button key={key} type="button" aria-pressed={sort === key} onClick={() => setSort(key)}>{label}</button>
          ))}
        </div>
      </div>

      {shown.length === 0
        ? (
          <div className="empty">
            <h3>No local models found</h3>
            <p>sorvane looks in Ollama, Hugging Face, LM Studio, PyTorch and Whisper caches, Docker and Xcode.</p>
          </div>
        )
        : (
          <div className="models">
            {shown.map((f) => <ModelCard key={f.id} finding={f} maxIdle={totals.maxIdle} from={from} />)}
          </div>
        )}
    </div>
  );
}
