// The slide from the keyboard: a current cell moved by the arrow keys and by
// Tab between groups, Enter to select, Space for details, plus and minus to
// zoom, and what the live region says at each step.
import { useState, type FocusEvent as ReactFocusEvent, type KeyboardEvent as ReactKeyboardEvent, type RefObject } from "react";
import type { UiStore, Zoom } from "../store/store";
import { displayName, formatBytes, isSelectable } from "../vocab/format";
import { categoryLabels } from "../vocab/labels";
import { reasonText } from "../components/findingText";
import { viewToBox } from "./geometry";
import { largestCell, type SlideCell, type SlideGroup, type SlideLayout } from "./layout";
import { describeCell, nearestCellInDirection, type Direction } from "./navigate";
import type { CellTipAt, GroupTipAt } from "./usePointer";

const ARROWS: Record<string, Direction> = { ArrowUp: "up", ArrowDown: "down", ArrowLeft: "left", ArrowRight: "right" };

export interface KeyboardDeps {
  from: UiStore;
  layout: SlideLayout;
  zoom: Zoom | null;
  box: RefObject<HTMLDivElement | null>;
  cellsByGroup: ReadonlyMap<string, SlideCell[]>;
  cellTipOpen: boolean;
  setCellTip: (t: CellTipAt | null) => void;
  setGroupTip: (t: GroupTipAt | null) => void;
  zoomTo: (g: SlideGroup) => boolean;
  groupOf: (c: SlideCell) => SlideGroup | null;
}

export function useKeyboard(d: KeyboardDeps) {
  const { from, layout, setCellTip, setGroupTip } = d;
  const [kbdCell, setKbdCell] = useState<string | null>(null);
  const [kbdMode, setKbdMode] = useState(false);
  const [live, setLive] = useState("");

  const current = kbdCell === null ? null : (layout.cells.find((c) => c.id === kbdCell) ?? null);

  const describe = (c: SlideCell) => describeCell(c.f, from.get().selection.has(c.id));
  const makeCurrent = (c: SlideCell, say?: string) => {
    setKbdCell(c.id);
    setKbdMode(true);
    from.set({ hover: c.id });
    setCellTip({ at: viewToBox(d.box.current, { x: c.x, y: c.y + 0.6 * c.r }), id: c.id });
    setGroupTip(null);
    setLive(say ?? describe(c));
  };

  const onFocus = (e: ReactFocusEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || current) return;
    let visible = false;
    try { visible = e.currentTarget.matches(":focus-visible"); } catch { visible = false; }
    if (!visible) return;
    const big = largestCell(layout.cells);
    if (big) makeCurrent(big);
  };

  const endKeyboard = () => {
    setKbdMode(false);
    setCellTip(null);
  };

  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (e.metaKey || e.ctrlKey || e.altKey) return;
    const dir = ARROWS[e.key];
    if (dir) {
      e.preventDefault();
      if (!current) {
        const big = largestCell(layout.cells);
        if (big) makeCurrent(big);
        return;
      }
      const next = nearestCellInDirection(layout.cells, current, dir);
      if (next) makeCurrent(next);
      else setLive(`${describe(current)}. Nothing further ${dir}.`);
      return;
    }
    switch (e.key) {
      case "Enter": {
        if (!current) return;
        e.preventDefault();
        const f = current.f;
        if (isSelectable(f)) {
          const was = from.get().selection.has(f.id);
          from.toggleSelection(f.id);
          setLive(`${was ? "Deselected" : "Selected"} ${displayName(f)}, ${formatBytes(f.size_bytes)}`);
        } else {
          setLive(`${displayName(f)} can't be selected: ${reasonText(f)}`);
        }
        return;
      }
      case " ":
        if (!current) return;
        e.preventDefault();
        e.stopPropagation();
        from.setQuickLook(current.id);
        return;
      case "+":
      case "=": {
        e.preventDefault();
        const g = current ? d.groupOf(current) : null;
        if (g && d.zoomTo(g)) setLive(`Zoomed into ${g.label}`);
        return;
      }
      case "-":
        e.preventDefault();
        from.zoomOut();
        return;
      case "Tab": {
        const gs = layout.groups;
        if (gs.length === 0) return;
        const at = current ? gs.findIndex((g) => g.key === d.groupOf(current)?.key) : -1;
        const target = current ? at + (e.shiftKey ? -1 : 1) : (e.shiftKey ? gs.length - 1 : 0);
        if (target < 0 || target >= gs.length) return;
        const g = gs[target]!;
        const big = largestCell(d.cellsByGroup.get(g.key) ?? []);
        if (!big) return;
        e.preventDefault();
        const name = d.zoom ? g.label : (categoryLabels[g.category] ?? g.label);
        makeCurrent(big, `${name}, ${formatBytes(g.bytes)}. ${describe(big)}`);
        return;
      }
      case "Escape":
        if (!d.cellTipOpen) return;
        e.preventDefault();
        e.stopPropagation();
        setCellTip(null);
        return;
      default:
    }
  };

  return { current, kbdMode, live, endKeyboard, onFocus, onKeyDown };
}
