// The command palette, mounted once in the main window.
import type { Contribution } from "../../app/registry";
import { CommandPalette } from "./CommandPalette";

export const contribution: Contribution = {
  slots: { commandPalette: () => <CommandPalette /> },
};
