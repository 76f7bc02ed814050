// Save-file dialog binding: resolves the chosen path, or null when cancelled.
import { invoke } from "./core";

export async function saveDialog(defaultPath: string, filters: { name: string; extensions: string[] }[]): Promise<string | null> {
  const path = await invoke<string | null>("plugin:dialog|save", { options: { defaultPath, filters } });
  return typeof path === "string" && path !== "" ? path : null;
}
