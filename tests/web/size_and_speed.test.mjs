// The page's weight and speed: every file it loads, compressed with gzip -9, under
// 1 MB in all; a 1000-icon file drawn in under a second from its drop (median of 5).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { dropFiles, launch, openPage, shapetool, workDir, workloadBin } from './support.mjs';

let browser;
let dir;
before(async () => {
  if (!fs.existsSync(workloadBin))
    throw new Error(`${workloadBin} is not built (configure build/ with -DSHAPETOOLS_BENCH=ON)`);
  browser = await launch();
  dir = workDir('speed');
  // 1000 sprites of about 64 x 64, packed by shapetool.
  fs.mkdirSync(path.join(dir, 'a'));
  execFileSync(workloadBin, ['icons', path.join(dir, 'a'), '1000']);
  const r = shapetool(path.join(dir, 'a'), 'pack', '../w1000.shp', 'icons.idx');
  assert.equal(r.status, 0, r.stderr);
  assert.equal(shapetool(dir, 'unpack', 'w1000.shp', '-o', 'u').status, 0);
});
after(async () => { await browser?.close(); });

test('every file the page loads weighs under 1 MB with gzip -9', async (t) => {
  const page = await openPage(browser);
  const files = page.requests.filter((u) => u.startsWith('file://')).map((u) => fileURLToPath(u));
  await page.context().close();
  assert.deepEqual(files.map((f) => path.basename(f)).sort(), ['app.js', 'index.html', 'shapetools.js', 'style.css']);
  let total = 0;
  for (const f of files) {
    const gz = execFileSync('gzip', ['-9', '-c', f]).length;
    t.diagnostic(`${path.basename(f)}: ${fs.statSync(f).size} bytes, ${gz} with gzip -9`);
    total += gz;
  }
  t.diagnostic(`all: ${total} bytes with gzip -9`);
  assert.ok(total < 1 << 20, `${total} bytes`);
});

test('a dropped 1000-icon file is drawn to its last cell in under a second (median of 5)', async (t) => {
  const bytes = fs.readFileSync(path.join(dir, 'w1000.shp'));
  const runs = [];
  for (let run = 0; run < 5; run++) {
    const page = await openPage(browser);
    await dropFiles(page, 'body', [{ name: 'w1000.shp', bytes }]);
    await page.waitForFunction(() => window.shapetoolPage.timings.length === 1, null, { timeout: 30000 });
    const timing = await page.evaluate(() => window.shapetoolPage.timings[0]);
    assert.equal(timing.icons, 1000);
    assert.equal(await page.$$eval('#grid .cell canvas', (cs) => cs.length), 1000);
    // The last cell holds the last icon's picture.
    const last = await page.$eval('#grid .cell[data-entry="999"] canvas', (c) =>
      Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data));
    const png = fs.readFileSync(path.join(dir, 'u/w10001000.png'));
    const want = await page.evaluate(async (b64) => {
      const u = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
      const bmp = await createImageBitmap(new Blob([u]), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
      const c = new OffscreenCanvas(bmp.width, bmp.height);
      c.getContext('2d').drawImage(bmp, 0, 0);
      return Array.from(c.getContext('2d').getImageData(0, 0, bmp.width, bmp.height).data);
    }, png.toString('base64'));
    assert.equal(last.length, want.length);
    for (let i = 0; i < want.length; i += 4)
      assert.deepEqual(want[i + 3] === 0 ? [last[i + 3]] : last.slice(i, i + 4), want[i + 3] === 0 ? [0] : want.slice(i, i + 4));
    runs.push(timing);
    await page.context().close();
  }
  const ms = (k) => runs.map((r) => r[k]).sort((a, b) => a - b);
  const median = (k) => ms(k)[2];
  for (const k of ['open', 'draw', 'lastCell', 'painted'])
    t.diagnostic(`${k}: median ${median(k).toFixed(1)} ms (${ms(k).map((v) => v.toFixed(1)).join(', ')})`);
  assert.ok(median('painted') < 1000, `${median('painted')} ms`);
});
