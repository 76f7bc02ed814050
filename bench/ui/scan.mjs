// A generated machine for the web UI's benchmarks: a last scan of n findings
// across the categories, tiers and statuses, the same for the same n.
const CATEGORIES = ["artifacts", "artifacts", "artifacts", "worktrees", "package_caches", "ai_models", "containers", "editors"];
const TIERS = ["regenerable", "regenerable", "regenerable_expensive", "review"];
const STATUSES = ["REMOVABLE", "REMOVABLE", "REMOVABLE", "REMOVABLE", "REMOVABLE", "REVIEW", "ORPHAN", "ACTIVE"];

/** n findings with sizes spread over two orders of magnitude, from a fixed seed. */
export function generatedScan(n) {
  let s = 7;
  const next = () => (s = (s * 16807) % 2147483647) / 2147483647;
  const findings = [];
  for (let i = 0; i < n; i += 1) {
    const category = CATEGORIES[Math.floor(next() * CATEGORIES.length)];
    const project = `/home/me/src/p${Math.floor(next() * Math.max(1, n / 12))}`;
    findings.push({
      id: `g${i}`, category, kind: category === "artifacts" ? "node_modules" : "cache",
      path: `${project}/${category === "artifacts" ? "node_modules" : `item${i}`}`,
      size_bytes: Math.round(20e6 * Math.exp(4 * next())),
      tier: TIERS[Math.floor(next() * TIERS.length)], status: STATUSES[Math.floor(next() * STATUSES.length)],
      reason: "", last_activity: 1735689600 - Math.floor(next() * 3e7),
      details: category === "artifacts" ? { project } : {}, cleanup: null,
    });
  }
  return {
    report: { schema_version: 1, tool_version: "0.1.6", scanned_roots: ["/home/me"], dormant_after_days: 30,
      summary: { reclaimable_bytes: 0, by_tier: {}, by_category: {} }, findings, stale_metadata: [] },
    agents: {}, scannedAt: 1741773600, durationMs: 1200, warnings: [], cliVersion: "0.1.6",
  };
}

