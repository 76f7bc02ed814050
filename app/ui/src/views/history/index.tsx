import type { Contribution } from "../../app/registry";
import { HistoryView } from "./HistoryView";
import "./history.css";

export const contribution: Contribution = {
  views: { history: () => <HistoryView /> },
};
