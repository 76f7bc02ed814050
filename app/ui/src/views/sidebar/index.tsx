// The sidebar of the main window, and with it the page structure every
// main-window view shares.
import type { Contribution } from "../../app/registry";
import { Sidebar } from "./Sidebar";
import "./sidebar.css";
import "./page.css";

export const contribution: Contribution = {
  slots: { sidebar: () => <Sidebar /> },
};
