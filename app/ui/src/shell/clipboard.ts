// Clipboard image binding.
import { invoke } from "./core";

export async function writeImage(png: Uint8Array): Promise<void> {
  await invoke("plugin:clipboard-manager|write_image", { image: Array.from(png) });
}
