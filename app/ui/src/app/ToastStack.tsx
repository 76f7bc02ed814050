// The toasts of the main window, oldest first. Titles name items and bodies
// carry the CLI's messages with paths: direction controls in them are shown
// rather than obeyed, whoever built the toast.
import { store, useStore, type Toast, type UiStore } from "../store/store";
import { showBidiControls } from "../vocab/bidi";
import { CloseIcon } from "./icons";
import { registry } from "./registry";

function ToastView({ toast, from }: { toast: Toast; from: UiStore }) {
  const dismiss = () => from.dismissToast(toast.id);
  return (
    <div className={`toast tone-${toast.tone}`} role="status">
      <span className="mark" aria-hidden="true" />
      <div className="t">{showBidiControls(toast.title)}</div>
      <div className="x">
        <button type="button" className="btn btn-ghost btn-sm" aria-label="Dismiss" onClick={dismiss}>
          <CloseIcon />
        </button>
        {toast.action && (
          <button type="button" className="btn btn-sm" onClick={() => { dismiss(); toast.action!.run(); }}>
            {toast.action.label}
          </button>
        )}
        {toast.undoId !== undefined && (
          <button type="button" className="btn btn-sm" onClick={() => { dismiss(); registry.undoCleanup?.(toast.undoId!); }}>
            Undo
          </button>
        )}
      </div>
      {toast.body !== undefined && <div className="b">{showBidiControls(toast.body)}</div>}
    </div>
  );
}

const selectToasts = (s: { toasts: Toast[] }) => s.toasts;

export function ToastStack({ from = store }: { from?: UiStore }) {
  const toasts = useStore(selectToasts, from);
  return (
    <div className="toasts" aria-live="polite">
      {toasts.map((t) => <ToastView key={t.id} toast={t} from={from} />)}
    </div>
  );
}
