import type { Contribution } from "../../app/registry";
import { ModelsView } from "./ModelsView";

export const contribution: Contribution = {
  views: { models: () => <ModelsView /> },
};
