// The one-line reading of a selection query shown under the palette's
// "Select" entry, so the user sees how the words were understood.
import { countNoun, formatBytes } from "../vocab/format";
import { agentNames, categoryLabels } from "../vocab/labels";
import type { SelectionQuery } from "./parse";

const KIND_NAMES = new Map([
  ["docker-image", "Docker images"],
  ["docker-build-cache", "Docker build cache"],
  ["docker-volume", "Docker volumes"],
  ["xcode-simulator-runtime", "simulator runtimes"],
  ["xcode-deriveddata", "DerivedData"],
  ["xcode-devicesupport", "device support"],
  ["ollama-model", "Ollama models"],
  ["hf-model", "Hugging Face models"],
  ["lmstudio-model", "LM Studio models"],
]);

export function describeQuery(q: SelectionQuery): string {
  const what = [
    ...q.kinds.filter((k) => k !== "hf-dataset").map((k) => KIND_NAMES.get(k) ?? k),
    ...q.categories.map((c) => categoryLabels[c].toLowerCase()),
  ];
  const parts = [what.length > 0 ? what.join(", ") : "everything"];
  if (q.agents.length > 0) parts.push(`by ${q.agents.map((a) => agentNames[a] ?? a).join(" or ")}`);
  if (q.tiers.includes("regenerable")) parts.push("cheap to rebuild");
  if (q.tiers.includes("regenerable_expensive")) parts.push("costly to get back");
  // A status named twice ("review, needs a look") is still read once.
  const statuses = [...new Set(q.statuses)];
  if (statuses.length > 0) parts.push(statuses.map((s) => s.toLowerCase()).join(" or "));
  if (q.minIdleDays !== null) parts.push(`idle ${q.minIdleDays}+ days`);
  if (q.maxIdleDays !== null) parts.push(`used within ${countNoun(q.maxIdleDays, "day")}`);
  if (q.minBytes !== null) parts.push(`over ${formatBytes(q.minBytes)}`);
  if (q.maxBytes !== null) parts.push(`under ${formatBytes(q.maxBytes)}`);
  if (q.terms.length > 0) parts.push(`matching \u201c${q.terms.join(" ")}\u201d`);
  return parts.join(" \u00b7 ");
}
