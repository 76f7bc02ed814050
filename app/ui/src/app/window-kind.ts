// Which window this page is: fixed when the script loads.
import type { WindowKind } from "../store/startup";

export function windowKindOf(hash: string): WindowKind {
  return hash === "#popover" ? "popover" : "main";
}

export const windowKind: WindowKind =
  typeof location !== "undefined" ? windowKindOf(location.hash) : "main";
