// The window: starts the store, installs the shortcuts and lays out the
// popover's view or the main window's frame with its slots.
import { useEffect } from "react";
import { isViewKey } from "../backend/model";
import type { WindowKind } from "../store/startup";
import { startStore } from "../store/startup";
import { store, useStore, type UiStore } from "../store/store";
import { registry, type Registry } from "./registry";
import { handleShortcut } from "./shortcuts";
import { ToastStack } from "./ToastStack";

interface Props {
  windowKind: WindowKind;
  from?: UiStore;
  slots?: Registry;
  start?: (s: UiStore, kind: WindowKind) => Promise<void>;
}

function EmptyView({ name }: { name: string }) {
  return <div className="page" data-view={name} />;
}

export function AppRoot({ windowKind, from = store, slots = registry, start = startStore }: Props) {
  useEffect(() => {
    start(from, windowKind).catch((err: unknown) => console.warn("start-up", err));
  }, [from, windowKind, start]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => { handleShortcut(e, from); };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [from]);

  const ready = useStore((s) => s.ready, from);
  const platform = useStore((s) => s.platform, from);
  const view = useStore((s) => s.view, from);
  const showWelcome = useStore((s) => s.settings !== null && !s.settings.onboarded && !s.demo, from);

  if (!ready) return <div className="app" />;

  const { views, slots: parts } = slots;
  if (windowKind === "popover") {
    const Popover = parts.popover;
    return Popover ? <Popover /> : <div className="pop" />;
  }

  // A key outside the eight never comes from the application; show the
  // overview rather than an empty window.
  const key = isViewKey(view) ? view : "overview";
  const View = views[key];
  const { sidebar: Sidebar, dock: Dock, commandPalette: Palette, quickLook: QuickLook, whatsNew: WhatsNew, onboarding: Onboarding } = parts;
  return (
    <div className={`app platform-${platform}`}>
      {platform === "macos" && <div className="dragbar" data-drag-region="" />}
      {Sidebar ? <Sidebar /> : <aside className="sidebar" />}
      {/* Keyed by the view: each view gets a fresh scrolling column and so
          opens at its top, not at the offset the last view was left at. */}
      <main key={key} className="main">{View ? <View /> : <EmptyView name={key} />}</main>
      {Dock && <Dock />}
      <ToastStack from={from} />
      {Palette && <Palette />}
      {QuickLook && <QuickLook />}
      {WhatsNew && <WhatsNew />}
      {showWelcome && Onboarding && <Onboarding />}
    </div>
  );
}
