// The web UI's line icons: 16 by 16, drawn in the current text colour and
// hidden from assistive technology (the button or link beside them names the
// action). The lock and the cross live with the finding pieces and the app
// frame.
import type { ReactNode } from "react";
import type { ViewKey } from "../../backend/model";

function Line({ children }: { children: ReactNode }) {
  return (
    <svg
      width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" focusable="false"
      fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round"
    >
      {children}
    </svg>
  );
}

export const OverviewIcon = () => (
  <Line><circle cx="8" cy="8" r="6.2" /><circle cx="6" cy="6.4" r="1.2" /><circle cx="10.3" cy="7.2" r="1.2" /><circle cx="7.4" cy="10.6" r="1.2" /></Line>
);
export const WorktreesIcon = () => (
  <Line><path d="M5 2.5v11" /><path d="M5 11.2c0-3.4 6-2.8 6-6.2" /><circle cx="11" cy="3.6" r="1.4" /></Line>
);
export const ProjectsIcon = () => (
  <Line><path d="M8 1.9l5.6 3v6.2L8 14.1l-5.6-3V4.9z" /><path d="M2.4 4.9L8 7.9l5.6-3" /><path d="M8 7.9v6.2" /></Line>
);
export const ModelsIcon = () => (
  <Line><path d="M8 1.6c.6 3.6 2.8 5.8 6.4 6.4-3.6.6-5.8 2.8-6.4 6.4-.6-3.6-2.8-5.8-6.4-6.4 3.6-.6 5.8-2.8 6.4-6.4z" /></Line>
);
export const CachesIcon = () => (
  <Line><path d="M8 2.2l6 3-6 3-6-3z" /><path d="M2 8.2l6 3 6-3" /><path d="M2 11.2l6 3 6-3" /></Line>
);
export const RulesIcon = () => (
  <Line><circle cx="8" cy="8" r="6.1" /><path d="M8 4.6V8l2.4 1.6" /></Line>
);
export const HistoryIcon = () => (
  <Line><path d="M2 13.6h12" /><path d="M2.6 10.4l3.2-3.4 2.6 2.2 4.9-5.2" /></Line>
);
export const SettingsIcon = () => (
  <Line>
    <circle cx="8" cy="8" r="2.5" />
    <path d="M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4" />
  </Line>
);
export const ScanIcon = () => (
  <Line>
    <path d="M2 5.2V3.6C2 2.7 2.7 2 3.6 2h1.6M10.8 2h1.6c.9 0 1.6.7 1.6 1.6v1.6M14 10.8v1.6c0 .9-.7 1.6-1.6 1.6h-1.6M5.2 14H3.6C2.7 14 2 13.3 2 12.4v-1.6" />
    <circle cx="8" cy="8" r="2.6" />
  </Line>
);
export const UndoIcon = () => (
  <Line><path d="M5.6 3L2.6 6l3 3" /><path d="M2.6 6h7.1a3.9 3.9 0 0 1 0 7.8H7" /></Line>
);
export const PlayIcon = () => (
  <Line><path d="M5 3.2l8 4.8-8 4.8z" /></Line>
);
export const AddIcon = () => (
  <Line><path d="M8 3v10M3 8h10" /></Line>
);
export const WindowIcon = () => (
  <Line><rect x="2" y="3" width="12" height="10" rx="1.6" /><path d="M2 6.2h12" /></Line>
);

export const viewIcons: Record<ViewKey, () => ReactNode> = {
  overview: OverviewIcon,
  worktrees: WorktreesIcon,
  projects: ProjectsIcon,
  models: ModelsIcon,
  caches: CachesIcon,
  rules: RulesIcon,
  history: HistoryIcon,
  settings: SettingsIcon,
};
