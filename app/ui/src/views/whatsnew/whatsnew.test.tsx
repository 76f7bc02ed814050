// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it } from "vitest";
import type { Backend } from "../../backend/backend";
import { UiStore } from "../../store/store";
import { WhatsNewPanel } from "./WhatsNewPanel";

function mount(from: string | null, version: string, dismiss: () => Promise<void> = async () => {}) {
  const s = new UiStore();
  s.set({ whatsNewFrom: from, appVersion: version, api: { dismissWhatsNew: dismiss } as unknown as Backend });
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(<WhatsNewPanel from={s} />));
  return { s, host, done: () => { act(() => root.unmount()); host.remove(); } };
}

describe("WhatsNewPanel", () => {
  it.each([
    ["0.1.5", "0.1.6", 3], ["earlier", "0.1.6", 3], ["earlier", "0.1.4", 3], ["0.1.2", "0.1.3", 2],
    [null, "0.1.6", 0], ["0.1.5", "0.2.0", 0],
  ])("from %s to %s shows %i notes", (from, version, n) => {
    const { host, done } = mount(from, version);
    expect(host.querySelectorAll(".whats-new li")).toHaveLength(n);
    if (n > 0) {
      expect(host.querySelector("#whats-new-title")?.textContent).toBe(`Updated to ${version}`);
      expect(document.activeElement?.textContent).toBe("Got it");
    }
    done();
  });

  it("hides at once, before and whatever the application answers", async () => {
    let fail: (e: unknown) => void = () => {};
    const { s, host, done } = mount("0.1.5", "0.1.6", () => new Promise((_ok, no) => { fail = no; }));
    act(() => host.querySelector("button")!.click());
    expect(host.querySelector(".whats-new")).toBeNull();
    expect(s.get().whatsNewFrom).toBeNull();
    await act(async () => { fail("disk full"); });
    expect(host.querySelector(".whats-new")).toBeNull();
    done();
  });
});
