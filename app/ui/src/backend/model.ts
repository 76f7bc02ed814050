// The shapes the desktop application sends the page: the command-line
// program's report (snake_case, as that program writes it) and the
// application's own records (camelCase). Only the fields the page reads are
// typed strictly; the rest travel along untouched.

export type Category =
  | "worktrees" | "artifacts" | "ai_models" | "xcode"
  | "package_caches" | "containers" | "editors" | "android";
export type Tier = "regenerable" | "regenerable_expensive" | "review";
export type Status = "ACTIVE" | "REMOVABLE" | "REVIEW" | "ORPHAN";

export type Cleanup =
  | { action: "trash"; paths: string[] }
  | { action: "command"; command: string[] };

export interface Finding {
  id: string;
  category: Category;
  kind: string;
  path: string;
  size_bytes: number;
  tier: Tier;
  status: Status;
  reason: string;
  last_activity: string | null;
  details: Record<string, unknown>;
  cleanup: Cleanup | null;
}

export interface Summary {
  reclaimable_bytes: number;
  by_tier: Partial<Record<Tier, number>>;
  by_category: Partial<Record<Category, number>>;
}

export interface Report {
  schema_version: number;
  tool_version: string;
  scanned_roots: string[];
  dormant_after_days: number;
  summary: Summary;
  findings: Finding[];
  stale_metadata: unknown[];
}

export interface AgentMatch {
  agent: string;
  title: string | null;
  sessions: number;
  lastActive: number | null;
  source: "transcript" | "path" | "branch";
}

export interface ScanBundle {
  report: Report;
  agents: Record<string, AgentMatch>;
  scannedAt: number;
  durationMs: number;
  skipped?: unknown[];
  warnings: string[];
  cliVersion: string;
}

export interface Schedule {
  every: "weekly" | "daily" | string;
  weekday: number;
  hour: number;
  minute: number;
}

export type Scope = "worktrees" | "artifacts" | "caches";

export interface Rule {
  id: string;
  enabled: boolean;
  scopes: Scope[];
  includeExpensive: boolean;
  olderThanDays: number | null;
  schedule: Schedule;
  lastRun: number | null;
}

export interface Settings {
  roots: string[];
  dormantDays: number;
  cliPath: string | null;
  alertFreePercent: number;
  alerts: boolean;
  autoScanHours: number;
  github: boolean;
  connectionMbps: number;
  rules: Rule[];
  onboarded: boolean;
  scanProtected: boolean;
}

export interface CliLocation {
  path: string;
  version: string;
  progress: boolean;
  skip?: boolean;
  source: string;
}

export interface DiskStatus {
  total: number;
  free: number;
  usedPercent: number;
  ratePerDay: number | null;
  daysToFull: number | null;
  series: [number, number][];
}

export interface Surge {
  ratePerSec: number;
  minutesToFull: number;
  free: number;
}

export interface Trashed {
  original: string;
  location: string | null;
  /** What was moved, as it lay in the Trash (absent from older records). */
  device?: number | null;
  inode?: number | null;
  birthNs?: number | null;
  /** When an undo found the entry back at its original path. */
  backAt?: number | null;
}

export interface ActionItem {
  id: string;
  name: string;
  category: Category;
  tier: Tier;
  path: string;
  sizeBytes: number;
  outcome: "done" | "skipped" | "failed";
  freedBytes: number;
  destination: string | null;
  message: string;
  trashed: Trashed[];
}

export interface ActionRecord {
  id: string;
  ts: number;
  trigger: "manual" | "rule" | "external";
  ruleId: string | null;
  freedBytes: number;
  items: ActionItem[];
  undoneAt: number | null;
  logPath: string | null;
  findings: Finding[];
  actor?: string;
}

/** The reply of list_actions: every cleanup, newest first, and whether the
 *  history file was so large that its older records were not read. */
export interface ActionHistory {
  records: ActionRecord[];
  olderNotRead: boolean;
}

export interface ScanSummary {
  ts: number;
  reclaimable: number;
  byTier: Partial<Record<Tier, number>>;
  byCategory: Partial<Record<Category, number>>;
  findings: number;
  durationMs: number;
}

export interface ReclaimRequest {
  ids: string[];
  scopes: Scope[];
  includeExpensive: boolean;
  stripArtifacts: boolean;
}

export interface UndoReport {
  restored: number;
  restoredIds: string[];
  restoredBytes: number;
  problems: string[];
  /** Entries that were back in place already (put back by another tool, or
   *  by an undo that stopped before it could mark its record). */
  alreadyBack?: number;
}

export interface InspectReport {
  path?: string;
  children: { name: string; bytes: number; dir: boolean }[];
  totalChildren: number;
  otherBytes: number;
  partial: boolean;
}

export interface BootstrapReply {
  settings: Settings;
  cli: CliLocation | null;
  platform: string;
  home: string;
  appVersion: string;
  lastScan: ScanBundle | null;
  disk: DiskStatus | null;
  busy: string | null;
  surge: Surge | null;
}

/** One progress object of the command-line program, as relayed. */
export interface ProgressEvent {
  type?: string;
  event: string;
  elapsed_ms?: number;
  [key: string]: unknown;
}

export const VIEW_KEYS = [
  "overview", "worktrees", "projects", "models", "caches", "rules", "history", "settings",
] as const;
export type ViewKey = (typeof VIEW_KEYS)[number];

export function isViewKey(value: unknown): value is ViewKey {
  return typeof value === "string" && (VIEW_KEYS as readonly string[]).includes(value);
}
