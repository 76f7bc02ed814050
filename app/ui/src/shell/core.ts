// Command-channel binding: application commands and module operations.
import { errorText, requireShell } from "./bridge";

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await requireShell().invoke(cmd, args)) as T;
  } catch (err) {
    // Callers show the text as it is; they never see a wrapped object.
    throw errorText(err);
  }
}

export function callback(fn: (payload: unknown) => void): number {
  return requireShell().callback(fn);
}
