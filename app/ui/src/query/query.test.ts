import { describe, expect, it } from "vitest";
import type { Finding } from "../backend/model";
import { describeQuery } from "./describe";
import { matchFindings, matchesQuery } from "./match";
import { emptyQuery, parseSelectionQuery, type SelectionQuery } from "./parse";

const parsed = (text: string, fields: Partial<SelectionQuery>): [string, SelectionQuery] =>
  [text, { ...emptyQuery(), ...fields }];

describe("parseSelectionQuery", () => {
  it.each([
    parsed("docker images older than 60 days", { kinds: ["docker-image"], minIdleDays: 60, structured: true }),
    parsed("node_modules idle 90d", { kinds: ["node_modules"], minIdleDays: 90, structured: true }),
    parsed("models > 10 GB", { categories: ["ai_models"], minBytes: 10_000_000_000n, structured: true }),
    parsed("worktrees by cursor", { categories: ["worktrees"], agents: ["cursor"], structured: true }),
    parsed("cheap", { tiers: ["regenerable"], structured: true }),
    parsed("cheap to rebuild", { tiers: ["regenerable"], structured: true }),
    parsed("older than 1.5 weeks", { minIdleDays: 11, structured: true }),
    parsed("unused for 2 yrs", { minIdleDays: 730, structured: true }),
    parsed("within 2 w", { maxIdleDays: 14, structured: true }),
    parsed("hf", { kinds: ["hf-model", "hf-dataset"], structured: true }),
    parsed("my-app", { terms: ["my-app"] }),
    parsed("everything", { structured: true }),
    // The order of the rules decides what a word means.
    parsed("over 60 days", { minIdleDays: 60, structured: true }),
    parsed("over 10 GB", { minBytes: 10_000_000_000n, structured: true }),
    parsed("build", { categories: ["artifacts"], structured: true }),
    parsed("build cache", { kinds: ["docker-build-cache"], structured: true }),
    parsed("deriveddata", { kinds: ["xcode-deriveddata"], structured: true }),
    parsed("DerivedData", { kinds: ["xcode-deriveddata"], structured: true }),
    parsed("docker", { categories: ["containers"], structured: true }),
    // Units: longest spelling first, months are not megabytes.
    parsed("idle 3 months ago", { minIdleDays: 90, structured: true }),
    parsed("> 3 m", { minBytes: 3_000_000n, structured: true }),
    parsed(">= 2w old", { minIdleDays: 14, structured: true }),
    parsed("90d+ target", { kinds: ["target"], minIdleDays: 90, structured: true }),
    parsed("3 months+", { minIdleDays: 90, structured: true }),
    parsed("idle 0.5d", { minIdleDays: 1, structured: true }),
    parsed("under 1.5 kb", { maxBytes: 1500n, structured: true }),
    parsed("at least 2.5gb", { minBytes: 2_500_000_000n, structured: true }),
    // Agents: with or without a preposition, "claude code" as one.
    parsed("made by claude code", { agents: ["claude-code"], structured: true }),
    parsed("claudecode codex", { agents: ["claude-code", "codex"], structured: true }),
    // Tier and status rows, longest phrase first.
    parsed("orphaned", { statuses: ["ORPHAN"], structured: true }),
    parsed("needs a look", { statuses: ["REVIEW"], structured: true }),
    parsed("regenerable_expensive", { tiers: ["regenerable_expensive"], structured: true }),
    parsed("lm studio huggingface", { kinds: ["hf-model", "hf-dataset", "lmstudio-model"], structured: true }),
    parsed("simulator runtimes", { kinds: ["xcode-simulator-runtime"], structured: true }),
    parsed("select the old items in my folder", { }),
    parsed(".VENV Pods", { kinds: [".venv", "Pods"], structured: true }),
  ])("%s", (text, want) => {
    expect(parseSelectionQuery(text)).toEqual(want);
  });
});

describe("describeQuery", () => {
  it.each([
    ["docker images older than 60 days", "Docker images · idle 60+ days"],
    ["node_modules idle 90d", "node_modules · idle 90+ days"],
    ["models > 10 GB", "ai models · over 10.0 GB"],
    ["worktrees by cursor", "agent worktrees · by Cursor"],
    ["cheap", "everything · cheap to rebuild"],
    ["hf", "Hugging Face models"],
    ["costly cheap review orphan by codex by cursor within 3d under 5mb my-app",
      "everything · by Codex or Cursor · cheap to rebuild · costly to get back · review or orphan · used within 3 days · under 5.0 MB · matching “my-app”"],
  ])("%s", (text, want) => {
    expect(describeQuery(parseSelectionQuery(text))).toBe(want);
  });
});

const NOW = Date.parse("2025-03-12T10:00:00Z");
const DAY = 86_400_000;

function finding(id: string, over: Partial<Finding> = {}): Finding {
  return {
    id, category: "containers", kind: "docker-image", path: `docker://image/${id}`, size_bytes: 1e9,
    tier: "regenerable_expensive", status: "REMOVABLE", reason: "", last_activity: null, details: {},
    cleanup: null, ...over,
  } as Finding;
}

describe("matching", () => {
  const oldImage = finding("old", { details: { created_at: new Date(NOW - 90 * DAY).toISOString() } });
  const newImage = finding("new", { details: { created_at: new Date(NOW - 5 * DAY).toISOString() } });
  const unknownAge = finding("unknown");
  const reviewImage = finding("rev", { status: "REVIEW", details: { idle_days: 200 } });
  const activeImage = finding("act", { status: "ACTIVE", details: { idle_days: 400 } });
  const worktree = finding("wt", {
    category: "worktrees", kind: "worktree", path: "/home/me/wt/feature", tier: "review", status: "REVIEW",
    details: { branch: "feature/pay" },
  });
  const agents = {
    "/home/me/wt/feature": { agent: "cursor", title: "Rebuild checkout on the new payment sheet", sessions: 2, lastActive: null, source: "transcript" as const },
  };

  it("judges images by their creation date when nothing else tells their age", () => {
    const q = parseSelectionQuery("docker images older than 60 days");
    const got = matchFindings([oldImage, newImage, unknownAge, reviewImage, activeImage], q, {}, NOW);
    expect(got.matched.map((f) => f.id)).toEqual(["old", "rev"]);
    expect(got.selectable.map((f) => f.id)).toEqual(["old"]);
    expect(got).toMatchObject({ bytes: 1e9, kept: 1 });
  });

  it("never matches an ACTIVE finding, even by status or by name", () => {
    for (const text of ["everything", "review", "act", "docker images"]) {
      const active = { ...activeImage, status: "ACTIVE" as const };
      expect(matchFindings([active], parseSelectionQuery(text), {}, NOW).matched).toEqual([]);
    }
    expect(matchesQuery(activeImage, parseSelectionQuery("everything"), {}, NOW)).toBe(true);
  });

  it("finds terms in the session title and the branch, and agents by path", () => {
    expect(matchesQuery(worktree, parseSelectionQuery("checkout"), agents, NOW)).toBe(true);
    expect(matchesQuery(worktree, parseSelectionQuery("feature/pay"), agents, NOW)).toBe(true);
    expect(matchesQuery(worktree, parseSelectionQuery("by cursor"), agents, NOW)).toBe(true);
    expect(matchesQuery(worktree, parseSelectionQuery("by codex"), agents, NOW)).toBe(false);
    expect(matchesQuery(worktree, parseSelectionQuery("by cursor"), {}, NOW)).toBe(false);
  });

  it("fails unknown idle days on either bound and checks sizes inclusively", () => {
    expect(matchesQuery(unknownAge, parseSelectionQuery("within 900 days"), {}, NOW)).toBe(false);
    expect(matchesQuery(newImage, parseSelectionQuery("within 5 days"), {}, NOW)).toBe(true);
    expect(matchesQuery(newImage, parseSelectionQuery("within 4 days"), {}, NOW)).toBe(false);
    expect(matchesQuery(newImage, parseSelectionQuery("over 1 gb under 1gb"), {}, NOW)).toBe(true);
    expect(matchesQuery(newImage, parseSelectionQuery("over 1.1 gb"), {}, NOW)).toBe(false);
  });
});

describe("words that name what every object inherits", () => {
  it.each(["constructor", "__proto__", "toString", "hasOwnProperty", "valueOf", "constructor __proto__ models"])(
    "%s is a plain term, never a category",
    (text) => {
      const q = parseSelectionQuery(text);
      expect(q.categories).toEqual(text.endsWith("models") ? ["ai_models"] : []);
      expect(q.terms).toEqual(text.split(" ").filter((w) => w !== "models").map((w) => w.toLowerCase()));
      expect(() => describeQuery(q)).not.toThrow();
    },
  );

  it("describes a finding kind or agent id named like an inherited member as itself", () => {
    const q = { ...emptyQuery(), kinds: ["constructor"], agents: ["__proto__"], structured: true };
    expect(describeQuery(q)).toBe("constructor · by __proto__");
  });
});

/** A test name for a text that may hold a few hundred digits. */
const named = <T extends unknown[]>(rows: [string, ...T][]) =>
  rows.map(([text, ...rest]) => [text.replace(/9{20,}/, (d) => `9…9 (${d.length} digits)`), text, ...rest] as const);

describe("amounts are exact", () => {
  it.each(named([
    // Binary floating point puts each of these just beside the boundary.
    ["idle 0.7 y", { minIdleDays: 256 }],
    ["idle 0.5d", { minIdleDays: 1 }],
    ["idle 0.49 d", { minIdleDays: 0 }],
    ["within 1.5 weeks", { maxIdleDays: 11 }],
    ["at least 1.07 gb", { minBytes: 1_070_000_000n }],
    ["under 2.01 kb", { maxBytes: 2010n }],
    ["over 0.27 tb", { minBytes: 270_000_000_000n }],
    // Sizes are whole bytes: a fraction of one is rounded into the bound.
    ["over 1.5 b", { minBytes: 2n }],
    ["under 1.5 b", { maxBytes: 1n }],
    ["over 0.0000001 b", { minBytes: 1n }],
    ["under 0.0000001 b", { maxBytes: 0n }],
    // A size bound stays as typed, however large; a day count past the
    // largest exact number selects the same as that one.
    [`over ${"9".repeat(400)} tb`, { minBytes: BigInt("9".repeat(400)) * 10n ** 12n }],
    ["under 9007199254740993 b", { maxBytes: 9_007_199_254_740_993n }],
    [`idle ${"9".repeat(400)} d`, { minIdleDays: Number.MAX_SAFE_INTEGER }],
  ] as [string, Partial<SelectionQuery>][]))("%s", (_name, text, want) => {
    expect(parseSelectionQuery(text)).toMatchObject(want);
  });

  it.each(named([
    ["over 0.0000001 b", "everything · over 1 B"],
    ["under 0.0000001 b", "everything · under 0 B"],
    ["over 99999 tb", "everything · over 99999 TB"],
    ["under 9007.2 tb", "everything · under 9007 TB"],
    ["under 9007.5 tb", "everything · under 9008 TB"],
    [`over ${"9".repeat(30)} tb`, `everything · over ${"9".repeat(30)} TB`],
    [`idle ${"9".repeat(400)} d`, "everything · idle 9007199254740991+ days"],
    ["within 1 d", "everything · used within 1 day"],
  ]))("%s", (_name, text, want) => {
    expect(describeQuery(parseSelectionQuery(text))).toBe(want);
  });

  it("puts a finding of exactly the boundary on the inclusive side", () => {
    const sized = finding("s", { size_bytes: 1_070_000_000 });
    expect(matchesQuery(sized, parseSelectionQuery("at least 1.07 gb"), {}, NOW)).toBe(true);
    expect(matchesQuery(finding("t", { size_bytes: 2010 }), parseSelectionQuery("under 2.01 kb"), {}, NOW)).toBe(true);
    const idle = (days: number) => finding(`i${days}`, { details: { idle_days: days } });
    expect(matchesQuery(idle(256), parseSelectionQuery("idle 0.7 y"), {}, NOW)).toBe(true);
    expect(matchesQuery(idle(255), parseSelectionQuery("idle 0.7 y"), {}, NOW)).toBe(false);
  });

  // Sizes past the largest exact number: a bound cut to that number would
  // take 10,000 TB for more than 99,999 TB.
  it.each([
    ["over 99999 tb", 1e16, false],
    ["under 99999 tb", 1e16, true],
    ["over 99999 tb", 1e17, true],
    ["at least 9007199254740993 b", 9_007_199_254_740_992, false],
    ["at least 9007199254740992 b", 9_007_199_254_740_992, true],
    ["under 9007199254740991 b", Number.MAX_SAFE_INTEGER, true],
    ["under 9007199254740990 b", Number.MAX_SAFE_INTEGER, false],
  ] as const)("%s with %d bytes: %s", (text, size, want) => {
    expect(matchesQuery(finding("big", { size_bytes: size }), parseSelectionQuery(text), {}, NOW)).toBe(want);
  });
});
