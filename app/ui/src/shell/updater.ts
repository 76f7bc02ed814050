// Updater binding: the check, then download and install with the signature
// check done by the shell.
import { callback, invoke } from "./core";

export interface UpdateMetadata {
  rid: number;
  version: string;
  body?: string | null;
  notes?: string | null;
}

export async function check(): Promise<UpdateMetadata | null> {
  const reply = await invoke<UpdateMetadata | null>("plugin:updater|check", {});
  return reply && typeof reply === "object" ? reply : null;
}

export async function downloadAndInstall(rid: number): Promise<void> {
  // Download progress is not shown; the channel only has to exist.
  const onEvent = callback(() => {});
  await invoke("plugin:updater|download_and_install", { onEvent, rid });
}
