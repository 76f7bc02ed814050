// A name or path from outside data, isolated from the text around it and
// with its direction controls shown rather than obeyed.
import { showBidiControls } from "../vocab/bidi";

export function Name({ text, dir }: { text: string; dir?: "ltr" | "auto" }) {
  return <bdi dir={dir}>{showBidiControls(text)}</bdi>;
}
