// The first-run screen, laid over the main window until onboarded.
import type { Contribution } from "../../app/registry";
import { OnboardingView } from "./OnboardingView";

export const contribution: Contribution = {
  slots: { onboarding: () => <OnboardingView /> },
};
