// The fixture page: it answers the test program's "test://do" events by
// doing what they ask and reporting back through the command bridge.
const shell = window.__SORVANE_SHELL__;
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => {
  violations.push({ directive: e.effectiveDirective, blocked: e.blockedURI });
});
const report = (what, data) => shell.invoke('report', { what, data });
const settle = (promise) => promise.then((v) => ({ ok: v }), (e) => ({ error: e }));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const received = {};

const listen = async (event) => {
  received[event] = [];
  const handler = shell.callback((msg) => received[event].push(msg));
  const id = await shell.invoke('plugin:event|listen', { event, handler, target: { kind: 'Any' } });
  return id;
};

const actions = {
  async state() {
    const style = document.querySelector('style');
    return {
      hash: location.hash,
      violations,
      background: getComputedStyle(document.documentElement).backgroundColor,
      nonce: style.nonce,
      dark: matchMedia('(prefers-color-scheme: dark)').matches,
      received,
    };
  },
  async attack() {
    const inline = document.createElement('script');
    inline.textContent = 'window.inlineRan = true;';
    document.head.append(inline);
    const img = new Image();
    const imageDone = new Promise((r) => { img.onload = () => r('loaded'); img.onerror = () => r('refused'); });
    img.src = 'https://example.invalid/pixel.png';
    const font = await settle(new FontFace('Remote', 'url(https://example.invalid/f.woff2)').load());
    const fetched = await settle(fetch('https://example.invalid/data.json').then((r) => r.status));
    await sleep(200);
    return {
      inlineRan: window.inlineRan === true,
      image: await imageDone,
      font: 'error' in font ? 'refused' : 'loaded',
      fetch: 'error' in fetched ? 'refused' : 'loaded',
      violations,
    };
  },
  async invokeErrors() {
    const out = {};
    for (const cmd of ['no_such_command', 'plugin:opener|open_path', 'plugin:process|exit',
                       'plugin:event|emit', 'plugin:opener|open_url', 'fails']) {
      const args = cmd === 'plugin:opener|open_url' ? { url: 'file:///etc/passwd' } : {};
      out[cmd] = await settle(shell.invoke(cmd, args));
    }
    // A message nested far deeper than any command takes, sent past the
    // page's own JSON encoder as a hostile page would.
    const deep = '['.repeat(100000) + ']'.repeat(100000);
    out.deep = await settle(window.webkit.messageHandlers.sorvane.postMessage(`{"cmd":"fails","args":${deep}}`));
    return out;
  },
  async outOfOrder() {
    const order = [];
    const slow = shell.invoke('slow', { n: 1 }).then((v) => order.push(['slow', v]));
    const fast = shell.invoke('fast', { n: 2 }).then((v) => order.push(['fast', v]));
    await Promise.all([slow, fast]);
    return order;
  },
  async listen(arg) {
    return listen(arg.event);
  },
  async listenThenUnlisten(arg) {
    const id = await listen(arg.event);
    await shell.invoke('plugin:event|unlisten', { event: arg.event, eventId: id });
    return id;
  },
  async leave(arg) {
    const opened = window.open(arg.url);
    location.href = arg.url;
    await sleep(300);
    return { opened: opened !== null, href: location.href };
  },
  async invoke(arg) {
    return settle(shell.invoke(arg.cmd, arg.args));
  },
  async clipboard() {
    const canvas = document.createElement('canvas');
    canvas.width = 3;
    canvas.height = 2;
    const g = canvas.getContext('2d');
    g.fillStyle = 'rgb(255, 0, 0)';
    g.fillRect(0, 0, 3, 2);
    const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return settle(shell.invoke('plugin:clipboard-manager|write_image', { image: bytes }));
  },
};

(async () => {
  const handler = shell.callback(async (msg) => {
    const { action, arg, tag } = msg.payload;
    let result;
    try {
      result = await actions[action](arg || {});
    } catch (e) {
      result = { thrown: String(e) };
    }
    report(tag || action, result);
  });
  await shell.invoke('plugin:event|listen', { event: 'test://do', handler, target: { kind: 'Any' } });
  report('ready', { hash: location.hash });
})();
