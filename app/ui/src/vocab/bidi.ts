// Names and paths are the user's bytes, and a folder called
// "rtl\u202Egpj.exe" would show as "rtlexe.jpg": the embedding, override and
// isolate controls reorder the text around them. Names are drawn isolated
// (`<bdi>`), and these controls are shown as what they are.

const BIDI_CONTROLS = /[\u202A-\u202E\u2066-\u2069]/g;

/** The text with every embedding, override and isolate control written out
 *  as its code ("\u202e"), the way the command-line program shows controls. */
export function showBidiControls(text: string): string {
  return text.replace(BIDI_CONTROLS, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`);
}
