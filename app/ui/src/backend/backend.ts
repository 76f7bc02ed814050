// The page's one doorway to the rest of the application. Two objects
// implement it: ShellBackend (the desktop application) and ExampleBackend (a
// simulated machine). Every method answers with a promise; a failed desktop
// command rejects with the command's error text.

import type {
  ActionHistory, ActionRecord, BootstrapReply, CliLocation, DiskStatus, InspectReport,
  ReclaimRequest, ScanBundle, ScanSummary, Settings, UndoReport, ViewKey,
} from "./model";

export interface UpdateHandle {
  version: string;
  notes: string | null;
  /** Downloads, verifies and installs the update, then restarts. */
  install(): Promise<void>;
}

export type EventHandler = (payload: unknown) => void;
export type Unsubscribe = () => void;

export interface Backend {
  readonly demo: boolean;
  bootstrap(): Promise<BootstrapReply>;
  saveSettings(settings: Settings): Promise<Settings>;
  locateCli(): Promise<CliLocation | null>;
  scan(): Promise<ScanBundle>;
  cancel(): Promise<unknown>;
  reclaim(req: ReclaimRequest): Promise<ActionRecord>;
  listActions(): Promise<ActionRecord[]>;
  /** listActions with what the History head says about the file. */
  actionHistory(): Promise<ActionHistory>;
  undo(id: string): Promise<UndoReport>;
  scanHistory(): Promise<ScanSummary[]>;
  diskStatus(): Promise<DiskStatus | null>;
  runRule(id: string): Promise<ActionRecord>;
  inspect(path: string): Promise<InspectReport>;
  ruleSchedule(): Promise<Record<string, number>>;
  showMain(view?: ViewKey | null): Promise<void>;
  sendFeedback(): Promise<void>;
  openReclaim(): Promise<void>;
  whatsNew(): Promise<string | null>;
  dismissWhatsNew(): Promise<void>;
  openPrivacySettings(): Promise<void>;
  reveal(path: string): Promise<void>;
  openUrl(url: string): Promise<void>;
  quit(): Promise<void>;
  measureConnection(): Promise<number>;
  savePng(bytes: Uint8Array, name: string): Promise<boolean>;
  copyPng(bytes: Uint8Array): Promise<void>;
  checkUpdate(): Promise<UpdateHandle | null>;
  on(event: string, handler: EventHandler): Unsubscribe;
}
