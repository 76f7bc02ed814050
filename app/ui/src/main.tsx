// The page's entry: mark the window kind, then render the window.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./app/AppRoot";
import { CrashScreen } from "./app/CrashScreen";
import { windowKind } from "./app/window-kind";
import { followVisibility } from "./styles/visibility";
import "./styles/index.css";

document.documentElement.dataset["window"] = windowKind;
followVisibility(document);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <CrashScreen>
      <AppRoot windowKind={windowKind} />
    </CrashScreen>
  </StrictMode>,
);
