// The settings view.
import type { Contribution } from "../../app/registry";
import { SettingsView } from "./SettingsView";

export const contribution: Contribution = {
  views: { settings: () => <SettingsView /> },
};
