// Small texts about one finding that several views say the same way.
import type { Cleanup, Finding } from "../backend/model";
import { baseName, cleanupText, displayName } from "../vocab/format";
import { statusTexts } from "../vocab/labels";

/** The finding's reason, or its status text when the scan gave none. */
export function reasonText(f: Finding): string {
  return f.reason !== "" ? f.reason : (statusTexts[f.status] ?? f.status);
}

/** An argument vector as one line, with blank-holding arguments quoted. */
export function commandLine(argv: readonly string[]): string {
  return argv.map((a) => (/\s/.test(a) ? `"${a}"` : a)).join(" ");
}

/** The exact thing Reclaim would run or move, as Quick look shows it. */
export function reclaimCode(f: Finding): string {
  const c: Cleanup | null = f.cleanup;
  if (c && "command" in c && Array.isArray(c.command)) return commandLine(c.command);
  if (c && c.action === "trash") {
    const paths = Array.isArray(c.paths) ? c.paths : [f.path];
    return paths.length === 1 ? "move to the Trash: this folder" : `move to the Trash: ${paths.length} paths`;
  }
  return cleanupText(f);
}

/** Why a finding can't be selected, as the lock says it. */
export function lockText(f: Finding): string {
  if (f.status === "ACTIVE") return "Used recently, so it's kept";
  if (f.status === "ORPHAN") return "Its repository is gone; clean it up by hand";
  return "A human should look first; sorvane never removes REVIEW items";
}

/** The accessible name of a finding's check box: the row's own words, and
 *  where the row sits, so a list of boxes can be told apart by ear
 *  ("Select node_modules in cutil", "Select feat/login in warm-hare"). */
export function selectLabel(f: Finding): string {
  const details = f.details ?? {};
  const text = (k: string) => (typeof details[k] === "string" && details[k] !== "" ? details[k] as string : null);
  if (f.category === "artifacts") {
    const project = text("project");
    const rel = text("relative_path") ?? f.kind;
    return project ? `Select ${rel} in ${baseName(project)}` : `Select ${rel}`;
  }
  if (f.kind === "worktree") {
    const folder = baseName(f.path);
    const name = displayName(f);
    return name === folder ? `Select worktree ${folder}` : `Select ${name} in ${folder}`;
  }
  return `Select ${displayName(f)}`;
}

export function isPseudoPath(path: string): boolean {
  return path.includes("://");
}
