// The quiet update check of the main window: 30 seconds after start-up and
// then once a day, never on the example machine. Mounted once per page.
import { useEffect } from "react";
import { store, useStore, type UiStore } from "../../store/store";
import { CHECK_EVERY_MS, FIRST_CHECK_MS, checkForUpdate } from "./checkForUpdate";

export function UpdateTimer({ from = store }: { from?: UiStore }) {
  const api = useStore((s) => s.api, from);
  useEffect(() => {
    if (!api || api.demo) return;
    let daily: ReturnType<typeof setInterval> | undefined;
    const first = setTimeout(() => {
      void checkForUpdate(from, true);
      daily = setInterval(() => { void checkForUpdate(from, true); }, CHECK_EVERY_MS);
    }, FIRST_CHECK_MS);
    return () => { clearTimeout(first); clearInterval(daily); };
  }, [api, from]);
  return null;
}
