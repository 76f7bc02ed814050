// The error boundary around the window: a broken render becomes a short
// message with Reload and Try again, and is written to the crash log.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { shellAtLoad } from "../shell/bridge";

export function crashReport(error: unknown, componentStack?: string | null): string {
  const err = error instanceof Error ? error : new Error(String(error));
  return `${err.name}: ${err.message}\n${err.stack ?? ""}${componentStack ?? ""}`;
}

/** Sends the report when the page runs inside the desktop application;
 *  elsewhere, or when the command fails, nothing happens. */
export async function reportCrash(message: string): Promise<void> {
  if (!shellAtLoad) return;
  try {
    const { invoke } = await import("../shell/core");
    await invoke("report_error", { message });
  } catch {
    /* the crash view is already on screen; nothing more to say */
  }
}

interface Props {
  children: ReactNode;
  report?: (message: string) => void;
  reload?: () => void;
}

export class CrashScreen extends Component<Props, { error: unknown }> {
  override state: { error: unknown } = { error: null };

  static getDerivedStateFromError(error: unknown) {
    return { error: error ?? new Error("unknown error") };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    const message = crashReport(error, info.componentStack);
    (this.props.report ?? ((m: string) => void reportCrash(m)))(message);
  }

  override render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const message = error instanceof Error ? error.message : String(error);
    return (
      <div className="crashed" role="alert">
        <h2>Something went wrong</h2>
        <p>This window hit an error. Your data and settings aren't affected.</p>
        <pre>{message}</pre>
        <div className="crashed-actions">
          <button type="button" className="btn btn-primary" onClick={() => (this.props.reload ?? (() => location.reload()))()}>Reload</button>
          <button type="button" className="btn" onClick={() => this.setState({ error: null })}>Try again</button>
        </div>
      </div>
    );
  }
}
