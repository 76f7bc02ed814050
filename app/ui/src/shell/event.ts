// Event binding: subscribe to the application's events from any window.
import { callback, invoke } from "./core";

export async function listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>> {
  let live = true;
  const handle = callback((payload) => { if (live) handler(payload); });
  const eventId = await invoke<number>("plugin:event|listen", { event, target: { kind: "Any" }, handler: handle });
  return async () => {
    live = false;
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}
