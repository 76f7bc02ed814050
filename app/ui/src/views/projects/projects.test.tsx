// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, test } from "vitest";
import type { Finding } from "../../backend/model";
import { UiStore } from "../../store/store";
import { finding } from "../sidebar/fixture";
import { projectGroups } from "./projectGroups";
import { ProjectsView } from "./ProjectsView";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const art = (project: string | undefined, rel: string, size: number, over: Partial<Finding> = {}, idle?: number) => finding({
  category: "artifacts", kind: rel, path: `${project ?? "/loose"}/${rel}`, size_bytes: size,
  details: { project, relative_path: rel, idle_days: idle }, ...over,
});

const findings = [
  art("/home/me/code/web", "dist", 10, {}, 40),
  art("/home/me/code/api", "node_modules", 50, {}, 90),
  art("/home/me/code/web", "node_modules", 30, {}, 41),
  art("/home/me/code/live", "target", 500, { status: "ACTIVE" }, 2),
  art(undefined, "build", 20),
  finding({ category: "package_caches", size_bytes: 999 }),
];

describe("project groups", () => {
  test("by project, biggest first; a folder without a project is its own group", () => {
    expect(projectGroups(findings, false, "").map((g) => [g.key, g.total, g.idle, g.rows.map((f) => f.size_bytes)])).toEqual([
      ["/home/me/code/api", 50, 90, [50]],
      ["/home/me/code/web", 40, 41, [30, 10]],
      ["/loose/build", 20, null, [20]],
    ]);
    expect(projectGroups(findings, true, "")[0]!.key).toBe("/home/me/code/live");
  });

  test("the filter looks at the group key only", () => {
    expect(projectGroups(findings, false, "WEB").map((g) => g.key)).toEqual(["/home/me/code/web"]);
    expect(projectGroups(findings, false, "node_modules")).toEqual([]);
  });
});

function render(s: UiStore) {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(<ProjectsView from={s} />));
  return { host, unmount: () => act(() => root.unmount()) };
}

describe("ProjectsView", () => {
  test("head with and without the idle clause; empty state; group line", () => {
    const empty = render(new UiStore());
    expect(empty.host.querySelector(".page-head p")?.textContent).toMatch(/^0 projects untouched for 30\+ days holding 0 B of git-ignored /);
    expect(empty.host.querySelector(".empty")?.textContent).toBe("No idle projectsNothing under the folders you scan has been idle for 30+ days.");
    empty.unmount();

    const s = new UiStore();
    s.set({ home: "/home/me", bundle: { report: { findings } } as never });
    const { host, unmount } = render(s);
    expect(host.querySelector(".page-head p")?.textContent).toMatch(/^3 projects untouched for 30\+ days holding 110 B of/);
    expect([...host.querySelectorAll(".group-head .meta")].map((m) => m.textContent)).toEqual([
      "~/code/api · idle 90d · 50 B", "~/code/web · idle 41d · 40 B", "/loose/build · idle \u2013 · 20 B",
    ]);
    expect(host.querySelector(".row .sub")?.textContent).toBe("Build output: rebuilt by the next build · moves to the Trash");
    act(() => ([...host.querySelectorAll<HTMLButtonElement>(".seg button")][1]!).click());
    expect(host.querySelector(".page-head p")?.textContent).toMatch(/^4 projects holding 610 B of/);
    unmount();
  });
});
