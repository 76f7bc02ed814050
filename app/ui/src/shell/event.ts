// Event binding: subscribe to the application's events from any window.
import { callback, invoke } from "./core";

/** What the shell hands a listener's callback: the payload comes wrapped. */
interface EventMessage {
  event: string;
  id: number;
  payload: unknown;
}

export async function listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>> {
  let live = true;
  const handle = callback((message) => { if (live) handler((message as EventMessage).payload); });
  const eventId = await invoke<number>("plugin:event|listen", { event, target: { kind: "Any" }, handler: handle });
  return async () => {
    live = false;
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}
