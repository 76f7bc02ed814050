// How key hints name the modifiers. The shortcuts accept Cmd or Ctrl
// everywhere; a hint names the key that acts on the page's platform: the
// glyphs on a Mac, the words elsewhere ("Ctrl+K", "Alt").

const isMac = (platform: string) => platform === "macos";

/** A shortcut with the command modifier: "⌘K" on a Mac, "Ctrl+K" elsewhere. */
export function modKey(platform: string, key: string): string {
  return isMac(platform) ? `\u2318${key}` : `Ctrl+${key}`;
}

/** The option modifier on its own: "⌥" on a Mac, "Alt" elsewhere. */
export function altKey(platform: string): string {
  return isMac(platform) ? "\u2325" : "Alt";
}

/** Where the app's status icon lives. */
export function trayName(platform: string): string {
  return isMac(platform) ? "menu bar" : "tray";
}
