// Texts from the scan write commands between backticks ("re-downloaded with
// `ollama pull llama3`"). The page shows those spans as code, never the
// backticks themselves.

export interface TextPiece {
  text: string;
  code: boolean;
}

/** The pieces of a text, code spans marked. A backtick without a partner
 *  opens no span and stays as it is. */
export function codeSpans(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let rest = text;
  for (;;) {
    const open = rest.indexOf("`");
    const close = open < 0 ? -1 : rest.indexOf("`", open + 1);
    if (close < 0) break;
    if (open > 0) pieces.push({ text: rest.slice(0, open), code: false });
    if (close > open + 1) pieces.push({ text: rest.slice(open + 1, close), code: true });
    rest = rest.slice(close + 1);
  }
  if (rest !== "") pieces.push({ text: rest, code: false });
  return pieces;
}

/** The same text as plain words, for tooltips and screen-reader labels. */
export function withoutCodeMarks(text: string): string {
  return codeSpans(text).map((p) => p.text).join("");
}
