// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, test } from "vitest";
import type { Finding } from "../../backend/model";
import { UiStore } from "../../store/store";
import { finding } from "../sidebar/fixture";
import { ModelCard } from "./ModelCard";
import { headSentence, lastUsedText, modelTotals, shownFindings, sortModels, stalenessPercent } from "./modelList";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const NOW = Date.parse("2025-03-12T10:00:00Z");
const DAY = 86_400_000;
const model = (id: string, size: number, idle: number | undefined, over: Partial<Finding> = {}) =>
  finding({ id, category: "ai_models", kind: "ollama-model", size_bytes: size, details: { idle_days: idle }, ...over });

describe("model library", () => {
  const all = [
    model("m-old", 10, 52), model("m-big", 40, 52), model("m-unknown-big", 900, undefined),
    model("m-unknown", 5, undefined), model("m-new", 1, 3),
    finding({ id: "img", category: "containers", kind: "docker-image", size_bytes: 7 }),
    finding({ id: "rt", category: "xcode", kind: "xcode-simulator-runtime", size_bytes: 8 }),
    finding({ id: "cache", category: "package_caches", size_bytes: 9 }),
  ];
  const ids = (fs: Finding[]) => fs.map((f) => f.id);

  test("kind filter", () => {
    expect(ids(shownFindings(all, "all"))).toEqual(["m-old", "m-big", "m-unknown-big", "m-unknown", "m-new", "img", "rt"]);
    expect(ids(shownFindings(all, "models"))).toHaveLength(5);
    expect(ids(shownFindings(all, "images"))).toEqual(["img", "rt"]);
    expect(shownFindings(all.slice(0, 5), "images")).toEqual([]);
  });

  test("least recently used: equal idle days by size, unknown idle days last", () => {
    expect(ids(sortModels(shownFindings(all, "models"), "stale", NOW))).toEqual(["m-big", "m-old", "m-new", "m-unknown-big", "m-unknown"]);
    expect(ids(sortModels(shownFindings(all, "models"), "size", NOW))).toEqual(["m-unknown-big", "m-big", "m-old", "m-unknown", "m-new"]);
  });

  test("totals: missing re-download bytes add nothing; the most idle days are at least 1", () => {
    const fs = [model("a", 5, 0, { details: { idle_days: 0, redownload_bytes: 4 } }), model("b", 6, undefined)];
    expect(modelTotals(fs, NOW)).toEqual({ bytes: 11, redownload: 4, maxIdle: 1 });
  });

  test.each([
    [{ idle_days: 0 }, "today"],
    [{ idle_days: 52 }, "52 days ago"],
    [{ idle_days: 1 }, "1 day ago"],
    [{ created_at: new Date(NOW - DAY - 5000).toISOString() }, "created 1 day ago"],
    [{ created_at: new Date(NOW - 40 * DAY - 5000).toISOString() }, "created 40 days ago"],
    // An image dated ahead of the clock is read as new, not as negative days.
    [{ created_at: new Date(NOW + 3 * DAY).toISOString() }, "created 0 days ago"],
    [{ created_at: "last tuesday-ish" }, "unknown"],
    [{ created_at: 12 }, "unknown"],
    [{}, "unknown"],
  ])("last used with %o reads %s", (details, want) => {
    expect(lastUsedText(finding({ details }), NOW)).toBe(want);
  });

  test.each([
    [0, { bytes: 0, redownload: 0, maxIdle: 1 }, "Every local model, container image and simulator runtime in one place, shown by model name, not blob hashes. The last scan found none here."],
    [1, { bytes: 4e9, redownload: 0, maxIdle: 1 }, "Every local model, container image and simulator runtime in one place: 1 item, 4.0 GB on disk. Shown by model name, not blob hashes."],
    [3, { bytes: 9e9, redownload: 8e9, maxIdle: 1 }, "Every local model, container image and simulator runtime in one place: 3 items, 9.0 GB on disk, about 8.0 GB to download again (~11 s at 6,000 Mbit/s). Shown by model name, not blob hashes."],
  ])("the head sentence for %d items", (n, totals, want) => {
    expect(headSentence(n, totals, n === 3 ? 6000 : 100)).toBe(want);
  });

  test.each([[400, 400, 100], [1, 400, 3], [0, 1, 3], [26, 52, 50]])("staleness %d of %d is %d %%", (n, m, want) => {
    expect(stalenessPercent(n, m)).toBe(want);
  });
});

describe("ModelCard", () => {
  test("facts, the cleanup line by status and the selected frame", () => {
    const s = new UiStore();
    const host = document.createElement("div");
    const root = createRoot(host);
    const f = model("x", 4e9, 26, {
      details: { idle_days: 26, redownload_bytes: 4e9, containers: 2, name: "llama3:8b" },
      cleanup: { action: "command", command: ["ollama", "rm", "llama3:8b"] },
    });
    act(() => root.render(<ModelCard finding={f} maxIdle={52} from={s} />));
    const facts = [...host.querySelectorAll(".model-facts dt, .model-facts dd")].map((e) => e.textContent);
    expect(facts).toEqual([
      "last used", "26 days ago", "to get back", "~4.0 GB download · ~5 min", "in use by", "2 containers",
      "cleanup", "runs ollama rm llama3:8b",
    ]);
    expect(host.querySelector<HTMLElement>(".staleness i")!.style.width).toBe("50%");
    act(() => s.toggleSelection("x"));
    expect(host.querySelector(".model")?.className).toBe("model is-selected");
    act(() => root.render(<ModelCard finding={{ ...f, status: "REVIEW", reason: "used by a container" }} maxIdle={52} from={s} />));
    expect(host.querySelector(".model-facts .cleanup")?.textContent).toBe("used by a container");
    expect(host.querySelector(".lock")).not.toBeNull();
    act(() => root.unmount());
  });
});
