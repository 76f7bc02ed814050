// Where the space went: the disk over time, what each week gave back and
// who cleaned, dormant space per scan, and every cleanup with its Undo.
import { useEffect, useState } from "react";
import type { ActionRecord, ScanSummary } from "../../backend/model";
import { store, useStore, type UiState, type UiStore } from "../../store/store";
import { YearInReviewDialog } from "../year/YearInReviewDialog";
import { ActivityRow } from "./ActivityRow";
import { DiskUsedChart } from "./DiskUsedChart";
import { DormantByKindChart } from "./DormantByKindChart";
import { headSentence } from "./historyData";
import { SparkleIcon } from "./SparkleIcon";
import { WeeklyReclaimChart } from "./WeeklyReclaimChart";

const selectApi = (s: UiState) => s.api;
const selectDisk = (s: UiState) => s.disk;
const selectRules = (s: UiState) => s.settings?.rules ?? NO_RULES;
const selectVersion = (s: UiState) => s.actionsVersion;
const NO_RULES: never[] = [];

export function HistoryView({ from = store }: { from?: UiStore }) {
  const api = useStore(selectApi, from);
  const disk = useStore(selectDisk, from);
  const rules = useStore(selectRules, from);
  const version = useStore(selectVersion, from);
  const [records, setRecords] = useState<ActionRecord[]>([]);
  const [olderNotRead, setOlderNotRead] = useState(false);
  const [summaries, setSummaries] = useState<ScanSummary[]>([]);
  const [yearOpen, setYearOpen] = useState(false);

  useEffect(() => {
    if (!api) return;
    let live = true;
    // A failed fetch keeps what is shown: the next event tries again.
    api.actionHistory().then((list) => {
      if (!live || !Array.isArray(list?.records)) return;
      setRecords(list.records);
      setOlderNotRead(list.olderNotRead === true);
    }, () => undefined);
    api.scanHistory().then((list) => { if (live && Array.isArray(list)) setSummaries(list); }, () => undefined);
    return () => { live = false; };
  }, [api, version]);

  const now = Date.now() / 1000;
  return (
    <div className="page history-page">
      <div className="page-head" data-drag-region="">
        <div>
          <div className="eyebrow">history</div>
          <h1>Where your space went</h1>
          <p>{headSentence(records, olderNotRead)}</p>
        </div>
        <div className="actions">
          <button type="button" className="btn" disabled={records.length === 0} onClick={() => setYearOpen(true)}>
            <SparkleIcon />{" Year in review"}
          </button>
        </div>
      </div>

      <div className="charts">
        <DiskUsedChart disk={disk} records={records} now={now} />
        <WeeklyReclaimChart records={records} now={now} />
      </div>
      {summaries.length >= 2 && <DormantByKindChart summaries={summaries} />}

      <section className="group-block">
        <div className="group-head">
          <h2>Activity</h2>
          <span className="meta">every cleanup, by you, your rules, your agents or the terminal</span>
        </div>
        {records.length === 0 ? (
          <div className="empty">
            <h3>Nothing reclaimed yet</h3>
            <p>Select cells on the slide, then Reclaim. Each cleanup shows up here.</p>
          </div>
        ) : (
          <div className="activity">
            {records.map((r) => <ActivityRow key={r.id} rec={r} rules={rules} now={now} from={from} />)}
          </div>
        )}
      </section>

      {yearOpen && <YearInReviewDialog records={records} onClose={() => setYearOpen(false)} from={from} />}
    </div>
  );
}
