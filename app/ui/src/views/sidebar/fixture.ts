// One finding for the list views' tests: a REMOVABLE package cache of 1 byte
// unless the test says otherwise.
import type { Finding } from "../../backend/model";

let next = 0;

export function finding(over: Partial<Finding> = {}): Finding {
  next += 1;
  return {
    id: `f${next}`, category: "package_caches", kind: "npm-cache", path: `/home/me/item-${next}`,
    size_bytes: 1, tier: "regenerable", status: "REMOVABLE", reason: "", last_activity: null,
    details: {}, cleanup: null, ...over,
  };
}
