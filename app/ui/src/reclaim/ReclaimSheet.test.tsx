// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it, vi } from "vitest";
import type { Finding } from "../backend/model";
import { newJob } from "../store/job";
import { UiStore, initialState } from "../store/store";
import { ReclaimSheet } from "./ReclaimSheet";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const item: Finding = {
  id: "a", category: "package_caches", kind: "npm", path: "/a", size_bytes: 2e9, tier: "regenerable",
  status: "REMOVABLE", reason: "", last_activity: null, details: {}, cleanup: null,
};

describe("ReclaimSheet", () => {
  it("keeps every key from the window's shortcuts, closes on Escape, and stays disabled while a scan runs", async () => {
    const host = document.createElement("div");
    document.body.append(host);
    const s = new UiStore({ ...initialState(), job: newJob("scan", "Scanning") });
    const onClose = vi.fn();
    const behind = vi.fn();
    window.addEventListener("keydown", behind);
    await act(async () => { createRoot(host).render(<ReclaimSheet items={[item]} onClose={onClose} from={s} />); });
    expect(host.querySelector(".reclaim-title")?.textContent).toBe("Free 2.0 GB");
    const primary = [...host.querySelectorAll("button")].find((b) => b.textContent === "Reclaim 2.0 GB")!;
    expect(primary.disabled).toBe(true);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true }));
    window.dispatchEvent(new KeyboardEvent("keydown", { key: " " }));
    expect(behind).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    window.removeEventListener("keydown", behind);
    host.remove();
  });
});
