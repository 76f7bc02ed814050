import type { Contribution } from "../../app/registry";
import { RulesView } from "./RulesView";
import "./rules.css";

export const contribution: Contribution = {
  views: { rules: () => <RulesView /> },
};
