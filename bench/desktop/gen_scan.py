"""A deterministic last scan of N findings, as the app stores it
(last-scan.json: the ScanBundle, pretty JSON with sorted keys).

    gen_scan.py N HOME OUT_FILE [SCANNED_AT]

Mostly build folders of many projects, with worktrees, package caches and a
few models, in the proportions of a busy developer machine; sizes spread
over four orders of magnitude so that the slide has small and large cells.
"""
import json
import random
import sys
import time

GB = 1 << 30
ARTIFACT_KINDS = [("node_modules", True), ("target", False), (".venv", True), ("dist", False),
                  ("build", False), (".next", False), (".gradle", False), ("coverage", False)]
CACHES = [("npm-cache", ".npm/_cacache"), ("pip-cache", ".cache/pip"), ("cargo-registry", ".cargo/registry"),
          ("go-build", ".cache/go-build"), ("yarn-cache", ".cache/yarn"), ("gradle-caches", ".gradle/caches")]


def day(now, idle):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(now - idle * 86400))


def findings(n, home, now, rng):
    out = []
    for i in range(n):
        roll = rng.random()
        size = int(GB * 10 ** rng.uniform(-3.5, 0.6))
        idle = rng.randint(0, 900)
        if roll < 0.08:
            path = f"{home}/code/repo-{i % 97}/wt-{i}"
            status = rng.choice(["REMOVABLE", "REVIEW", "ORPHAN", "ACTIVE"])
            out.append({
                "id": f"worktree:{path}", "category": "worktrees", "kind": "worktree", "path": path,
                "size_bytes": size, "tier": "regenerable" if status == "REMOVABLE" else "review",
                "status": status, "reason": "merged into main; clean" if status == "REMOVABLE" else "3 unpushed commits",
                "last_activity": None if status == "ORPHAN" else day(now, idle),
                "details": {"branch": f"feature/{i}", "idle_days": idle, "artifact_bytes": size // 3, "artifacts": [],
                            "changed": 0, "untracked": 0, "unpushed": 0 if status == "REMOVABLE" else 3,
                            "locked": False, "main_repo": f"{home}/code/repo-{i % 97}"},
                "cleanup": {"action": "command", "command": ["git", "-C", f"{home}/code/repo-{i % 97}", "worktree",
                                                             "remove", path]} if status == "REMOVABLE" else None,
            })
        elif roll < 0.10:
            kind, rel = CACHES[i % len(CACHES)]
            path = f"{home}/{rel}-{i}"
            out.append({
                "id": f"{kind}:{path}", "category": "package_caches", "kind": kind, "path": path,
                "size_bytes": size, "tier": "regenerable", "status": "REMOVABLE",
                "reason": "re-downloaded on demand", "last_activity": day(now, idle),
                "details": {"name": kind, "idle_days": idle},
                "cleanup": {"action": "trash", "paths": [path]},
            })
        elif roll < 0.11:
            path = f"{home}/.ollama/models/blobs/model-{i}"
            out.append({
                "id": f"ollama-model:{path}", "category": "ai_models", "kind": "ollama-model", "path": path,
                "size_bytes": size * 4, "tier": "regenerable_expensive", "status": "REMOVABLE",
                "reason": "not used for 90 days", "last_activity": day(now, idle),
                "details": {"model": f"model-{i}", "idle_days": idle, "redownload_bytes": size * 4},
                "cleanup": {"action": "trash", "paths": [path]},
            })
        else:
            kind, expensive = ARTIFACT_KINDS[i % len(ARTIFACT_KINDS)]
            project = f"{home}/code/group-{i % 41}/project-{i}"
            path = f"{project}/{kind}"
            active = idle < 30
            out.append({
                "id": f"{kind}:{path}", "category": "artifacts", "kind": kind, "path": path, "size_bytes": size,
                "tier": "regenerable_expensive" if expensive else "regenerable",
                "status": "ACTIVE" if active else "REMOVABLE",
                "reason": "" if active else f"git-ignored; project idle {idle} days",
                "last_activity": day(now, idle),
                "details": {"idle_days": idle, "project": project, "project_kind": "repo", "relative_path": kind},
                "cleanup": None if active else {"action": "trash", "paths": [path]},
            })
    return out


def summarize(fs):
    by_tier = {"regenerable": 0, "regenerable_expensive": 0, "review": 0}
    by_category = dict.fromkeys(["worktrees", "artifacts", "ai_models", "xcode", "package_caches", "containers",
                                 "editors", "android"], 0)
    reclaimable = 0
    for f in fs:
        if f["status"] == "REMOVABLE":
            reclaimable += f["size_bytes"]
        if f["status"] == "ACTIVE":
            continue
        by_tier[f["tier"]] += f["size_bytes"]
        by_category[f["category"]] = by_category[f["category"]] + f["size_bytes"]
    return {"reclaimable_bytes": reclaimable, "by_tier": by_tier, "by_category": by_category}


def bundle(n, home, scanned_at):
    fs = findings(n, home, scanned_at, random.Random(n))
    return {
        "report": {"schema_version": 1, "tool_version": "0.4.0", "scanned_roots": [home], "dormant_after_days": 30,
                   "summary": summarize(fs), "findings": fs, "stale_metadata": [],
                   "skipped": {"permission_denied": 0, "other_errors": 0, "missing_roots": []}},
        "agents": {}, "scannedAt": scanned_at, "durationMs": 21400, "warnings": [], "cliVersion": "0.4.0",
    }


def main():
    n, home, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    scanned_at = int(sys.argv[4]) if len(sys.argv) > 4 else int(time.time()) - 60
    with open(out, "w") as f:
        json.dump(bundle(n, home, scanned_at), f, indent=2, sort_keys=True)


if __name__ == "__main__":
    main()
