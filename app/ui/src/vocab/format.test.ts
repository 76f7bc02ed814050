import { describe, expect, test } from "vitest";
import type { Finding } from "../backend/model";
import { cleanupText, countNoun, displayName, downloadTime, formatBytes, joinList, relativeTime, shortenHome } from "./format";

const finding = (over: Partial<Finding>): Finding => ({
  id: "x", category: "artifacts", kind: "node_modules", path: "/home/ann/code/shop/node_modules",
  size_bytes: 1, tier: "regenerable", status: "REMOVABLE", reason: "", last_activity: null,
  details: {}, cleanup: null, ...over,
});

describe("formatBytes", () => {
  test.each([
    [0, "0 B"], [-5, "0 B"], ["12", "0 B"], [NaN, "0 B"], [999, "999 B"], [1000, "1.0 KB"],
    [1250, "1.3 KB"], [99_949, "99.9 KB"], [99_950, "100.0 KB"], [999_999, "1000 KB"],
    [123_456_789, "123 MB"], [56e9, "56.0 GB"], [2e15, "2000 TB"],
  ])("%s gives %s", (bytes, text) => expect(formatBytes(bytes)).toBe(text));
});

describe("relativeTime", () => {
  const now = 1_000_000_000;
  test.each([
    [44, "just now"], [45, "1 min ago"], [90, "2 min ago"], [3570, "60 min ago"], [86_399, "24 h ago"],
    [86_400, "yesterday"], [59 * 86_400, "59 days ago"], [60 * 86_400, "2 months ago"],
    [524 * 86_400, "17 months ago"], [525 * 86_400, "1.4 years ago"], [-500, "just now"],
  ])("%s s ago gives %s", (ago, text) => expect(relativeTime(now - ago, now)).toBe(text));
  test("no time is never", () => expect(relativeTime(null, now)).toBe("never"));
});

describe("downloadTime", () => {
  test.each([
    [1, 100, "~1 s"], [1e9, 100, "~1 min"], [39.9e9, 100, "~53 min"], [100e9, 100, "~2.2 h"],
    [2000e9, 10, "~19 days"], [0, 100, ""], [1e9, 0, ""],
  ])("%s bytes at %s Mbit/s gives %s", (bytes, mbps, text) => expect(downloadTime(bytes, mbps)).toBe(text));
});

test("counted nouns use the locale's grouping and the plural for everything but 1", () => {
  expect([countNoun(1, "item"), countNoun(0, "item"), countNoun(3, "dormant item"), countNoun(1234, "item")])
    .toEqual(["1 item", "0 items", "3 dormant items", "1,234 items"]);
});

test("the home folder is shortened only as a whole path component", () => {
  expect(shortenHome("/home/ann/x", "/home/ann")).toBe("~/x");
  expect(shortenHome("/home/ann", "/home/ann")).toBe("~");
  expect(shortenHome("/home/ann2/x", "/home/ann")).toBe("/home/ann2/x");
  expect(shortenHome("/home/ann/x", "")).toBe("/home/ann/x");
});

test("display names of detached worktrees and project-less artifacts", () => {
  expect(displayName(finding({ kind: "worktree", category: "worktrees", path: "/w/warm-hare/", details: { branch: "(detached)" } }))).toBe("warm-hare");
  expect(displayName(finding({ details: { relative_path: "node_modules" } }))).toBe("/node_modules");
  expect(displayName(finding({ details: { project: "/c/monorepo", relative_path: "apps/web/.next" } }))).toBe("monorepo/apps/web/.next");
});

test("cleanup texts", () => {
  expect(cleanupText(finding({ cleanup: { action: "command", command: ["xcrun", "simctl", "delete", "iOS 17"] } }))).toBe("runs xcrun simctl delete iOS 17");
  expect(cleanupText(finding({ kind: "worktree" }))).toBe("git worktree remove (branch kept)");
  expect(cleanupText(finding({}))).toBe("kept");
  expect(joinList(["a", "b"])).toBe("a and b");
  expect(joinList(["a", "b", "c"])).toBe("a, b and c");
});

test("tiny and huge amounts are written as numbers", () => {
  expect([1e-7, 0.4, 0.5, 1e25, 1e30].map(formatBytes)).toEqual(["0 B", "0 B", "1 B", "10000000000000 TB", "1000000000000000000 TB"]);
  for (let e = -12; e <= 30; e += 1) expect(formatBytes(10 ** e)).not.toMatch(/NaN|Infinity|e/);
});
