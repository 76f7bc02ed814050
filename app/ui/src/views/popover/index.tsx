import type { Contribution } from "../../app/registry";
import { PopoverView } from "./PopoverView";
import "../sidebar/sidebar.css";

export const contribution: Contribution = {
  slots: { popover: () => <PopoverView /> },
};
