import { afterEach, describe, expect, test, vi } from "vitest";
import { altKey, modKey, trayName } from "../app/keys";
import { showBidiControls } from "./bidi";
import { codeSpans, withoutCodeMarks } from "./codeSpans";

describe("code spans", () => {
  test.each([
    ["re-downloaded with `ollama pull llama3`", [["re-downloaded with ", false], ["ollama pull llama3", true]]],
    ["Ask GitHub (with `gh`) whether", [["Ask GitHub (with ", false], ["gh", true], [") whether", false]]],
    ["`a` and `b`", [["a", true], [" and ", false], ["b", true]]],
    ["a lone ` stays", [["a lone ` stays", false]]],
    ["`a` then `b", [["a", true], [" then `b", false]]],
    ["empty `` pair", [["empty ", false], [" pair", false]]],
    ["", []],
  ] as [string, [string, boolean][]][])("%s", (text, want) => {
    expect(codeSpans(text).map((p) => [p.text, p.code])).toEqual(want);
  });

  test("plain words keep the text without the marks", () => {
    expect(withoutCodeMarks("with `gh`, then `git push`")).toBe("with gh, then git push");
  });
});

describe("direction controls", () => {
  test.each([
    ["rtl\u202egpj.exe", "rtl\\u202egpj.exe"],
    ["\u202eevil", "\\u202eevil"],
    ["\u202a\u202b\u202c\u202d\u202e", "\\u202a\\u202b\\u202c\\u202d\\u202e"],
    ["\u2066a\u2067b\u2068c\u2069", "\\u2066a\\u2067b\\u2068c\\u2069"],
    // Marks that only hint a direction, and right-to-left letters, stay.
    ["\u200e\u200f\u061c \u05e9\u05dc\u05d5\u05dd", "\u200e\u200f\u061c \u05e9\u05dc\u05d5\u05dd"],
    ["\u2029\u206a", "\u2029\u206a"],
  ])("%j shows as %j", (text, shown) => {
    expect(showBidiControls(text)).toBe(shown);
  });
});

describe("key hints follow the page's platform", () => {
  test.each([
    ["linux", "Ctrl+K", "Alt", "tray"],
    ["windows", "Ctrl+K", "Alt", "tray"],
    ["macos", "\u2318K", "\u2325", "menu bar"],
  ])("%s", (platform, mod, alt, tray) => {
    expect([modKey(platform, "K"), altKey(platform), trayName(platform)]).toEqual([mod, alt, tray]);
  });
});

describe("numbers under a locale without digit grouping", () => {
  const realToLocale = Number.prototype.toLocaleString;
  afterEach(() => {
    vi.unstubAllGlobals();
    Number.prototype.toLocaleString = realToLocale;
    vi.resetModules();
  });

  test("counts keep the en-US grouping", async () => {
    // What a C or POSIX system locale gives: no grouping for any formatter
    // that does not name its locale.
    const Real = Intl.NumberFormat;
    function posix(locales?: string | string[], options?: Intl.NumberFormatOptions): Intl.NumberFormat {
      return new Real(locales ?? "en-US", locales === undefined ? { ...options, useGrouping: false } : options);
    }
    vi.stubGlobal("Intl", Object.create(Intl, { NumberFormat: { value: posix } }));
    Number.prototype.toLocaleString = function toLocaleString(this: number, locales?: string | string[], options?: Intl.NumberFormatOptions) {
      return posix(locales, options).format(this);
    };
    expect((9365).toLocaleString()).toBe("9365");
    vi.resetModules();
    const { countNoun, formatCount } = await import("./format");
    expect([formatCount(9365), countNoun(1_234_567, "folder"), formatCount(1000.5)]).toEqual(["9,365", "1,234,567 folders", "1,000.5"]);
  });
});
