// Whether a query names an entry word for word. Enter runs the first
// action, and loose letter matching lets "undo" or "quit" reach "Turn disk
// alerts off", so an entry that changes a setting is found only this way.

// Anything but letters and digits parts words: "disk-al", "squash merges",
// "GitHub's" split as a reader would.
const BETWEEN_WORDS = /[^\p{L}\p{N}]+/u;

/** The lower-cased words of a text. */
export function wordsOf(text: string): string[] {
  return text.toLowerCase().split(BETWEEN_WORDS).filter((w) => w !== "");
}

/** True when every word of the query begins one of the entry's words and
 *  at least one of them begins a word that is not a place: "settings" or
 *  "worktrees" typed alone is on its way to that view, not to a switch whose
 *  keywords happen to hold the same word. A query without words names
 *  nothing. */
export function namesEntry(query: string, entryWords: readonly string[], places: ReadonlySet<string>): boolean {
  const typed = wordsOf(query);
  if (typed.length === 0) return false;
  const begun = (word: string) => entryWords.filter((w) => w.startsWith(word));
  return typed.every((word) => begun(word).length > 0)
    && typed.some((word) => begun(word).some((w) => !places.has(w)));
}
