// What changed in each version, shown once after an update to it.

export const VENDOR_DOMAIN = "sorvane.dev";

const STABLE = "More stable: a problem in a background check no longer closes the app, and the window shows a Reload button instead of going blank.";
const CRASH_LOG = "If something does go wrong, sorvane writes the details to crash.log in your Logs folder so it can be fixed.";

export const releaseNotes: Record<string, string[]> = {
  "0.1.6": [
    "Correct sizes inside Docker and other overlay filesystems on Linux, where folders used to show as almost empty. Bundles the sorvane CLI 0.4.1.",
    STABLE,
    CRASH_LOG,
  ],
  "0.1.5": [STABLE, CRASH_LOG],
  "0.1.4": [
    "Send feedback from the app menu or ⌘K: it opens an email to the maker, nothing is sent automatically.",
    "Reclaim from the menu bar now confirms in the main window first, like everywhere else.",
    `sorvane now runs on Linux too: .deb and AppImage downloads on ${VENDOR_DOMAIN}.`,
  ],
  "0.1.3": [
    "One-click Reclaim, with a clear confirmation of what goes and what Undo brings back.",
    "Bundles the sorvane CLI 0.4.0.",
  ],
};
