// The palette's ranking: query letters found in order, consecutive runs and
// word starts weigh most; short texts and early first letters win ties.

const WORD_START = /[\s/._:-]/;

/** The score of a text for a query, or null when some letter is missing. */
export function fuzzyScore(query: string, text: string): number | null {
  return scoreFolded(foldQuery(query), text.toLowerCase());
}

/** The query as the score compares it: no white space, lower case. */
export function foldQuery(query: string): string {
  return query.replace(/\s+/g, "").toLowerCase();
}

/** The score of an already lower-cased text for a folded query, so a list
 *  scored on every key press folds each text once, not once per key. */
export function scoreFolded(q: string, t: string): number | null {
  if (q === "") return 0;
  let next = 0;
  let run = 0;
  let score = 0;
  let first = -1;
  // Each query letter at its first place after the previous one; the native
  // search skips the letters between, which is most of a long text.
  for (let i = 0; next < q.length; next += 1) {
    const at = t.indexOf(q[next]!, i);
    if (at < 0) return null;
    if (first < 0) first = at;
    run = at === i ? run + 1 : 1;
    score += 1 + 2 * run;
    if (at === 0 || WORD_START.test(t[at - 1]!)) score += 4;
    i = at + 1;
  }
  return score - 0.05 * t.length - 0.1 * first;
}
