// The first-run screen: is the CLI there, where do the repositories live,
// then the first scan (or the example machine).
import { useEffect, useMemo, useState } from "react";
import type { Finding } from "../../backend/model";
import { setExampleData } from "../../boot/load";
import { Slide } from "../../slide/Slide";
import { store, UiStore, useStore } from "../../store/store";
import { ScanIcon } from "../overview/icons";
import { VENDOR_DOMAIN } from "../whatsnew/releaseNotes";
import "./onboarding.css";

export const INSTALL_SCRIPT = `curl -fsSL https://${VENDOR_DOMAIN}/install.sh | sh`;

/** The picture behind the text: the example machine's slide, on a store of
 *  its own and inert, so it takes no focus, no pointer and no selection. */
function HeroSlide() {
  const [findings, setFindings] = useState<Finding[] | null>(null);
  const own = useMemo(() => new UiStore(), []);
  useEffect(() => {
    // Loaded with the welcome screen, not with every page.
    let shown = true;
    import("../../example/backend").then(
      ({ exampleScan }) => { if (shown) setFindings(exampleScan().report.findings); },
      (err: unknown) => console.warn("example slide", err),
    );
    return () => { shown = false; };
  }, []);
  return (
    <div className="hero-slide" aria-hidden="true" inert>
      {findings && <Slide findings={findings} scanning={false} from={own} />}
    </div>
  );
}

export function OnboardingView({ from = store }: { from?: UiStore }) {
  const cli = useStore((s) => s.cli, from);
  const [folder, setFolder] = useState("");
  const [checking, setChecking] = useState(false);

  const checkAgain = async () => {
    const { api } = from.get();
    if (!api) return;
    setChecking(true);
    try {
      const found = await api.locateCli().catch(() => null);
      from.set({ cli: found ?? null });
    } finally {
      setChecking(false);
    }
  };

  const start = async () => {
    const root = folder.trim();
    try {
      const saved = await from.updateSettings({ onboarded: true, roots: root === "" ? [] : [root], scanProtected: false });
      if (!saved) return;
    } catch {
      return;
    }
    void from.startScan();
  };

  return (
    <div className="welcome">
      <HeroSlide />
      <div className="welcome-text">
        <div className="eyebrow">sorvane for Linux</div>
        <h1>Digest what your <em>agents</em> leave behind.</h1>
        <p className="lede">
          Dormant worktrees, idle <code>node_modules</code>, local models, Docker and Xcode data, each labeled by how
          safe it is to remove. Reclaim it with one click and get it back with Undo.
        </p>
        <div className="steps">
          {cli ? (
            <div className="step is-ok">
              <span className="ic" aria-hidden="true">✓</span>
              <div>
                <div className="h">sorvane CLI {cli.version} found</div>
                <div className="d">The app runs it for every scan and cleanup, so the same safety rules apply.</div>
              </div>
            </div>
          ) : (
            <div className="step is-warn">
              <span className="ic" aria-hidden="true">!</span>
              <div>
                <div className="h">The sorvane CLI isn't installed</div>
                <div className="d">Install it with Homebrew or with the install script:</div>
              </div>
              <button type="button" className="btn btn-sm" disabled={checking} onClick={() => { void checkAgain(); }}>
                Check again
              </button>
              <code className="install-cmd">brew install sorvane-dev/tap/sorvane</code>
              <code className="install-cmd">{INSTALL_SCRIPT}</code>
            </div>
          )}
          <div className="step is-ok">
            <span className="ic" aria-hidden="true">2</span>
            <div>
              <div className="h">Where do your repositories live?</div>
              <div className="d">Leave it empty to scan your whole home folder. A narrower folder is faster.</div>
              <input
                className="input" placeholder="~ (everything)" aria-label="Folder to scan" value={folder}
                onChange={(e) => setFolder(e.target.value)}
              />
            </div>
          </div>
        </div>
        <div className="welcome-actions">
          <button type="button" className="btn btn-primary btn-lg" disabled={!cli} onClick={() => { void start(); }}>
            <ScanIcon />Start the first scan
          </button>
          <button type="button" className="btn btn-ghost btn-lg" onClick={() => { void setExampleData(true); }}>
            Explore with example data
          </button>
        </div>
        <ul className="promises">
          <li>Scans are read-only</li>
          <li>Unpushed work is never touched</li>
          <li>Files go to the Trash</li>
          <li>No telemetry</li>
        </ul>
      </div>
    </div>
  );
}
