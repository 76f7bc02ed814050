// A text whose backtick spans are drawn as code. Such texts come from the
// scan and may carry a name ("clean, merged into {branch}"), so direction
// controls are shown rather than obeyed.
import { showBidiControls } from "../vocab/bidi";
import { codeSpans } from "../vocab/codeSpans";

export function CodeText({ text }: { text: string }) {
  return (
    <>
      {codeSpans(text).map((p, i) => (p.code ? <code key={i}>{showBidiControls(p.text)}</code> : showBidiControls(p.text)))}
    </>
  );
}
