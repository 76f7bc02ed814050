// A text whose backtick spans are drawn as code.
import { codeSpans } from "../vocab/codeSpans";

export function CodeText({ text }: { text: string }) {
  return (
    <>
      {codeSpans(text).map((p, i) => (p.code ? <code key={i}>{p.text}</code> : p.text))}
    </>
  );
}
