// The update check behind the Settings button and the quiet daily timer.
import type { UpdateHandle } from "../../backend/backend";
import type { UiStore } from "../../store/store";

export const FIRST_CHECK_MS = 30_000;
export const CHECK_EVERY_MS = 86_400_000;

async function install(from: UiStore, update: UpdateHandle): Promise<void> {
  const installing = from.pushToast({ tone: "info", title: `Installing ${update.version}…` }, 0);
  try {
    await update.install();
  } catch (err) {
    // The lasting toast would otherwise still claim an install is running.
    from.dismissToast(installing);
    from.problem("The update didn't install", err, 12_000);
  }
}

/** Asks the updater once; a quiet check speaks only when there is an update. */
export async function checkForUpdate(from: UiStore, quiet: boolean): Promise<string> {
  const { api } = from.get();
  if (!api) return "";
  let update: UpdateHandle | null;
  try {
    update = await api.checkUpdate();
  } catch (err) {
    if (!quiet) from.problem("Couldn't check for updates", err, 8_000);
    return "Couldn't check";
  }
  if (!update) {
    if (!quiet) from.pushToast({ tone: "info", title: "sorvane is up to date" }, 4_000);
    return "Up to date";
  }
  const found = update;
  from.pushToast({
    tone: "info",
    title: `sorvane ${found.version} is available`,
    body: found.notes || "Signed and verified before it's installed. The app restarts once it's done.",
    action: { label: "Install", run: () => { void install(from, found); } },
  }, 0);
  return `${found.version} available`;
}
