// What the browser tests share: the built page, Debian's Chromium driven by
// playwright-core, the Linux shapetool to compare with, and the input files.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
// The built page, the Linux program and the workload generator; each may be
// given by the environment.
export const site = path.resolve(process.env.SHAPETOOLS_WEB_SITE || path.join(root, 'build-web/web/site'));
export const shapetoolBin = path.resolve(process.env.SHAPETOOLS_BIN || path.join(root, 'build/bin/shapetool'));
export const workloadBin = path.resolve(process.env.SHAPETOOLS_MAKE_WORKLOAD || path.join(root, 'build/bench/make_workload'));

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to the browser to use)');
}

for (const [what, p] of [['the page', path.join(site, 'index.html')], ['shapetool', shapetoolBin]])
  if (!fs.existsSync(p)) throw new Error(`${what} is not built: ${p} is not there`);

// The flags the page is tested with: no network of the browser's own, no GPU. As
// root, Chromium's sandbox cannot start (Playwright then passes --no-sandbox).
export async function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    chromiumSandbox: typeof process.getuid === 'function' && process.getuid() !== 0,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

export const pageUrl = pathToFileURL(path.join(site, 'index.html')).href;

// A page of its own, opened from file:// (or url), ready to be used; every request it
// makes is kept in page.requests, every message it logs in page.logs.
export async function openPage(browser, url = pageUrl) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  page.requests = [];
  page.logs = [];
  page.on('request', (r) => page.requests.push(r.url()));
  page.on('console', (m) => page.logs.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => page.logs.push(`pageerror: ${e.message}`));
  await page.goto(url);
  await page.waitForFunction(() => window.shapetoolReady === true, null, { timeout: 15000 });
  return page;
}

// A static server of the site on 127.0.0.1, as any static host would serve it.
export async function serveSite() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = http.createServer((req, res) => {
    const name = path.join(site, path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)));
    if (!name.startsWith(site) || !fs.existsSync(name) || fs.statSync(name).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': types[path.extname(name)] || 'application/octet-stream' });
    res.end(fs.readFileSync(name));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/index.html` };
}

// The page's shape file, opened as a user picks it.
export async function openShape(page, file) {
  const before = await page.evaluate(() => [window.shapetoolPage.timings.length,
    document.querySelectorAll('#messages .error').length]);
  await page.setInputFiles('#open-file', file);
  await page.waitForFunction(([opened, errors]) => window.shapetoolPage.timings.length > opened ||
    document.querySelectorAll('#messages .error').length > errors, before, { timeout: 15000 });
}

// Drops files (name and bytes) on the element the selector names, as a user drops
// them from a file manager.
export async function dropFiles(page, selector, files) {
  const payload = files.map(({ name, bytes }) => ({ name, data: Buffer.from(bytes).toString('base64') }));
  await page.evaluate(({ selector, payload }) => {
    const dt = new DataTransfer();
    for (const { name, data } of payload) {
      const bin = atob(data);
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      dt.items.add(new File([bytes], name));
    }
    const target = document.querySelector(selector);
    for (const type of ['dragenter', 'dragover', 'drop'])
      target.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, { selector, payload });
}

// The bytes of the download that clicking the selector starts, and its name.
export async function downloadOf(page, selector) {
  const [dl] = await Promise.all([page.waitForEvent('download', { timeout: 15000 }), page.click(selector)]);
  const file = await dl.path();
  return { name: dl.suggestedFilename(), bytes: fs.readFileSync(file) };
}

// The error and information lines the page shows.
export async function messages(page, kind = 'error') {
  return page.$$eval(`#messages .${kind}`, (ps) => ps.map((p) => p.textContent));
}

// A folder of its own for one test file's inputs and shapetool's outputs.
export function workDir(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `shapetools-web-${name}-`));
}

// Runs shapetool in cwd; its status, standard output and standard error.
export function shapetool(cwd, ...args) {
  const r = spawnSync(shapetoolBin, args, { cwd, encoding: 'buffer' });
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}

// shapetool's stderr lines without their "shapetool: " start.
export function reasons(stderr) {
  return stderr.split('\n').filter((l) => l).map((l) => l.replace(/^shapetool: /, ''));
}

// The members of a zip, read by Python's zipfile (not by the page's own code).
export function unzip(bytes, dir) {
  const zip = path.join(dir, 'x.zip');
  fs.writeFileSync(zip, bytes);
  const out = execFileSync('python3', ['-c', `
import json, sys, zipfile, base64
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad: raise SystemExit('bad member ' + bad)
    print(json.dumps([[i.filename, i.compress_type, base64.b64encode(z.read(i)).decode()] for i in z.infolist()]))
`, zip], { maxBuffer: 1 << 28 });
  return JSON.parse(out).map(([name, method, data]) => ({ name, method, bytes: Buffer.from(data, 'base64') }));
}

// A copy of the sample shape file damaged in the ways a file can be: icons the
// unpacker skips (an origin out of bounds, a picture larger than the canvas, a
// header past the end of the file), one whose code draws outside its bitmap, and
// the last one cut short.
export function damagedSample() {
  const b = Buffer.from(fs.readFileSync(path.join(root, 'examples/sample.shp')));
  const offset = (n) => b.readInt32LE(8 + 8 * (n - 1));
  b.writeInt32LE(-200, offset(2) + 8);        // icon 2: xmin -200
  b.writeUInt16LE(900, offset(5) + 2);        // icon 5: 901 pixels wide
  b.writeUInt16LE(5, offset(3) + 2);          // icon 3: 6 wide, its code draws 13
  b.writeInt32LE(b.length + 100, 8 + 8 * 5);  // icon 6: its header past the end
  return b.subarray(0, offset(8) + 60);       // icon 8: cut short
}

export const sampleShp = path.join(root, 'examples/sample.shp');
export const sampleBmps = path.join(root, 'examples/sample');
