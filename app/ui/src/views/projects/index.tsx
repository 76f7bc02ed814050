import type { Contribution } from "../../app/registry";
import { ProjectsView } from "./ProjectsView";
import "./projects.css";

export const contribution: Contribution = {
  views: { projects: () => <ProjectsView /> },
};
