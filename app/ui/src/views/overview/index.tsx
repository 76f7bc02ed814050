// The overview's contribution: the view itself, the dock and Quick look
// slots of the main window, and the undo that result toasts offer.
import type { Contribution } from "../../app/registry";
import { QuickLook } from "../../components/QuickLook";
import { Dock } from "../../dock/Dock";
import { undoCleanup } from "../../reclaim/undoCleanup";
import { OverviewView } from "./OverviewView";

export const contribution: Contribution = {
  views: { overview: () => <OverviewView /> },
  slots: { dock: () => <Dock />, quickLook: () => <QuickLook /> },
  undoCleanup: (id: string) => undoCleanup(id),
};
