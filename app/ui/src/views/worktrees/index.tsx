import type { Contribution } from "../../app/registry";
import { WorktreesView } from "./WorktreesView";

export const contribution: Contribution = {
  views: { worktrees: () => <WorktreesView /> },
};
