// The what's-new panel. The slot is mounted once in the main window only, so
// it also carries the quiet update check that runs for the window's life.
import type { Contribution } from "../../app/registry";
import { UpdateTimer } from "../settings/UpdateTimer";
import { WhatsNewPanel } from "./WhatsNewPanel";

export const contribution: Contribution = {
  slots: { whatsNew: () => <><UpdateTimer /><WhatsNewPanel /></> },
};
