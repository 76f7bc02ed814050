// The backend that talks to the desktop application through the shell's
// bridge. The shell's bindings are loaded on first use, one small module each,
// so a page that never saves an image never loads the dialog binding.

import type { Backend, EventHandler, Unsubscribe, UpdateHandle } from "./backend";
import type {
  ActionHistory, ActionRecord, BootstrapReply, CliLocation, DiskStatus, InspectReport,
  ReclaimRequest, ScanBundle, ScanSummary, Settings, UndoReport, ViewKey,
} from "./model";

const core = () => import("../shell/core");

async function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const { invoke } = await core();
  return invoke<T>(cmd, args);
}

/** Subscribes to an application event. `end` may be called at any time,
 *  also before `registered` has settled; the registration is then undone as
 *  soon as it completes. */
export function subscribeShell(event: string, handler: EventHandler): { end: Unsubscribe; registered: Promise<void> } {
  let ended = false;
  let stop: (() => Promise<void>) | null = null;
  const quiet = (err: unknown) => console.warn("event", event, err);
  const registered = import("../shell/event")
    .then(({ listen }) => listen(event, (payload) => { if (!ended) handler(payload); }))
    .then((unlisten) => {
      stop = unlisten;
      if (ended) unlisten().catch(quiet);
    }, quiet);
  const end = () => {
    if (ended) return;
    ended = true;
    if (stop) stop().catch(quiet);
  };
  return { end, registered };
}

export function listenShell(event: string, handler: EventHandler): Unsubscribe {
  return subscribeShell(event, handler).end;
}

export async function shellSavePng(bytes: Uint8Array, name: string): Promise<boolean> {
  const { saveDialog } = await import("../shell/dialog");
  const path = await saveDialog(name, [{ name: "PNG image", extensions: ["png"] }]);
  if (path === null) return false;
  await call("save_png", { path, data: Array.from(bytes) });
  return true;
}

export async function shellCopyPng(bytes: Uint8Array): Promise<void> {
  const { writeImage } = await import("../shell/clipboard");
  await writeImage(bytes);
}

export class ShellBackend implements Backend {
  readonly demo = false;

  bootstrap() { return call<BootstrapReply>("bootstrap"); }
  saveSettings(settings: Settings) { return call<Settings>("save_settings", { settings }); }
  locateCli() { return call<CliLocation | null>("locate_cli"); }
  scan() { return call<ScanBundle>("scan"); }
  cancel() { return call<unknown>("cancel"); }
  reclaim(req: ReclaimRequest) {
    const { ids, scopes, includeExpensive, stripArtifacts } = req;
    return call<ActionRecord>("reclaim", { req: { ids, scopes, includeExpensive, stripArtifacts } });
  }
  async listActions() { return (await this.actionHistory()).records; }
  actionHistory() { return call<ActionHistory>("list_actions"); }
  undo(id: string) { return call<UndoReport>("undo", { id }); }
  scanHistory() { return call<ScanSummary[]>("scan_history"); }
  diskStatus() { return call<DiskStatus | null>("disk_status"); }
  runRule(id: string) { return call<ActionRecord>("run_rule", { id }); }
  inspect(path: string) { return call<InspectReport>("inspect", { path }); }
  ruleSchedule() { return call<Record<string, number>>("rule_schedule"); }
  async showMain(view?: ViewKey | null) { await call("show_main", { view: view ?? null }); }
  async sendFeedback() { await call("send_feedback"); }
  async openReclaim() { await call("open_reclaim"); }
  whatsNew() { return call<string | null>("whats_new"); }
  async dismissWhatsNew() { await call("dismiss_whats_new"); }
  async openPrivacySettings() { await call("open_privacy_settings"); }
  async reveal(path: string) { await (await import("../shell/opener")).revealItemInDir(path); }
  async openUrl(url: string) { await (await import("../shell/opener")).openUrl(url); }
  async quit() { await call("quit"); }
  measureConnection() { return call<number>("measure_connection"); }
  savePng(bytes: Uint8Array, name: string) { return shellSavePng(bytes, name); }
  copyPng(bytes: Uint8Array) { return shellCopyPng(bytes); }

  async checkUpdate(): Promise<UpdateHandle | null> {
    const updater = await import("../shell/updater");
    const found = await updater.check();
    if (!found) return null;
    return {
      version: found.version,
      notes: found.notes ?? found.body ?? null,
      install: async () => {
        await updater.downloadAndInstall(found.rid);
        await (await import("../shell/process")).restart();
      },
    };
  }

  on(event: string, handler: EventHandler): Unsubscribe { return listenShell(event, handler); }
}
