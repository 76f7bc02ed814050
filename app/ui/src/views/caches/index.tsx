import type { Contribution } from "../../app/registry";
import { CachesView } from "./CachesView";

export const contribution: Contribution = {
  views: { caches: () => <CachesView /> },
};
