// The page in headless Chromium, against the Linux shapetool: what it shows for the
// sample and a damaged file, and every file it offers, byte for byte.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

import {
  damagedSample, downloadOf, dropFiles, launch, messages, openPage, openShape, reasons, sampleBmps, sampleShp,
  serveSite, shapetool, unzip, workDir,
} from './support.mjs';

let browser;
let dir;
before(async () => {
  browser = await launch();
  dir = workDir('page');
  fs.copyFileSync(sampleShp, path.join(dir, 'sample.shp'));
  fs.writeFileSync(path.join(dir, 'damaged.shp'), damagedSample());
  // A GIMP palette that changes the first entries (the rest stay built-in).
  fs.writeFileSync(path.join(dir, 'warm.gpl'),
    'GIMP Palette\nName: warm\n#\n250 10 10 a\n10 250 10 b\n10 10 250 c\n200 100 0 d\n');
  // shapetool's own outputs for the same inputs.
  for (const [shp, out, palette] of [['sample.shp', 'u-sample', null], ['damaged.shp', 'u-damaged', null],
                                      ['sample.shp', 'u-warm', 'warm.gpl']]) {
    const r = shapetool(dir, 'unpack', shp, '-o', out, ...(palette ? ['--palette', palette] : []));
    assert.ok(r.status === 0 || r.status === 4, r.stderr);
  }
  // Icon 4 edited in a true-colour editor: unpack's 24-bit BMP of it, its bottom
  // left pixel painted in the colour of palette entry 1.
  assert.equal(shapetool(dir, 'unpack', 'sample.shp', '-o', 'u-bmp', '--format', 'bmp').status, 0);
  const bmp = Buffer.from(fs.readFileSync(path.join(dir, 'u-bmp/sample0004.bmp')));
  const act = shapetool(dir, 'palette', 'export', '--format', 'act').stdout;
  const at = bmp.readUInt32LE(10);
  [bmp[at], bmp[at + 1], bmp[at + 2]] = [act[5], act[4], act[3]];  // blue, green, red
  fs.writeFileSync(path.join(dir, 'edited4.bmp'), bmp);
});
after(async () => { await browser?.close(); });

function info(file) {
  return JSON.parse(shapetool(dir, 'info', '--json', file).stdout.toString());
}

// Every cell as the grid shows it: its label, its state class and its title.
async function cells(page) {
  return page.$$eval('#grid .cell', (cs) => cs.map((c) => ({
    label: c.querySelector('.label').textContent,
    skipped: c.classList.contains('skipped'),
    damaged: c.classList.contains('damaged'),
    title: c.title,
    canvas: c.querySelector('canvas') !== null,
  })));
}

// The fields of the single-icon view after clicking cell k.
async function fieldsOf(page, k) {
  await page.click(`#grid .cell[data-entry="${k}"]`);
  const rows = await page.$$eval('#icon-fields tr', (trs) => trs.map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent]));
  const problems = await page.$$eval('#icon-problems li', (lis) => lis.map((li) => li.textContent));
  return { fields: Object.fromEntries(rows), problems };
}

function expectedFields(r) {
  const f = { icon: String(r.number), offset: String(r.offset), state: r.state };
  if (r.width === null) return { ...f, header: 'not in the file' };
  return { ...f, width: String(r.width), height: String(r.height), reserved: `${r.reserved[0]} ${r.reserved[1]}`,
           box: `xmin ${r.box[0]}, ymin ${r.box[1]}, xmax ${r.box[2]}, ymax ${r.box[3]}`, code: `${r.code_bytes} bytes` };
}

// RGBA of a PNG as the browser decodes it (not the page's code), and of a cell's
// canvas as the page drew it.
async function browserDecode(page, bytes) {
  return page.evaluate(async (b64) => {
    const bin = atob(b64);
    const u = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) u[i] = bin.charCodeAt(i);
    const bmp = await createImageBitmap(new Blob([u], { type: 'image/png' }),
      { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    const c = new OffscreenCanvas(bmp.width, bmp.height);
    const g = c.getContext('2d');
    g.drawImage(bmp, 0, 0);
    return { width: bmp.width, height: bmp.height, data: Array.from(g.getImageData(0, 0, bmp.width, bmp.height).data) };
  }, Buffer.from(bytes).toString('base64'));
}
async function cellPixels(page, k) {
  return page.$eval(`#grid .cell[data-entry="${k}"] canvas`, (c) => ({
    width: c.width, height: c.height, data: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data),
  }));
}
// Pixels equal, transparent ones by their alpha alone.
function assertSamePixels(got, want, what) {
  assert.equal(`${got.width}x${got.height}`, `${want.width}x${want.height}`, `${what}: size`);
  for (let i = 0; i < want.data.length; i += 4) {
    const g = got.data.slice(i, i + 4), w = want.data.slice(i, i + 4);
    if (w[3] === 0) assert.equal(g[3], 0, `${what}: pixel ${i / 4} should be transparent`);
    else assert.deepEqual(g, w, `${what}: pixel ${i / 4}`);
  }
}

// Each test on a page of its own: headless Chromium delivers no more than ten
// downloads from one page.
describe('the sample', () => {
  let page;
  beforeEach(async () => {
    page = await openPage(browser);
    await openShape(page, path.join(dir, 'sample.shp'));
  });
  afterEach(async () => { await page.context().close(); });

  test('shows the icon count, the states and every icon\'s header fields as info gives them', async () => {
    const want = info('sample.shp');
    assert.equal(await page.textContent('#summary'), `sample.shp: ${want.size} bytes, ${want.count} icons`);
    const shown = await cells(page);
    assert.equal(shown.length, want.count);
    assert.deepEqual(shown.map((c) => c.label), want.icons.map((r) => String(r.number)));
    assert.ok(shown.every((c) => c.canvas && !c.skipped && !c.damaged));
    for (const r of want.icons) {
      const { fields, problems } = await fieldsOf(page, r.number - 1);
      assert.deepEqual(fields, expectedFields(r), `icon ${r.number}`);
      assert.deepEqual(problems, []);
    }
    assert.deepEqual(await messages(page), []);
  });

  test('draws every icon with the pixels of shapetool\'s PNG of it', async () => {
    for (let n = 1; n <= 8; n++) {
      const want = await browserDecode(page, fs.readFileSync(path.join(dir, `u-sample/sample000${n}.png`)));
      assertSamePixels(await cellPixels(page, n - 1), want, `icon ${n}`);
    }
  });

  test('a screenshot shows icon 1 as shapetool\'s PNG of it, on the checkerboard', async () => {
    const zoom = 4;
    await page.selectOption('#zoom', String(zoom));
    await page.click('#grid .cell[data-entry="0"]');
    const shot = await page.screenshot();
    const screen = await browserDecode(page, shot);
    const box = await page.$eval('#grid .cell[data-entry="0"] canvas', (c) => {
      const r = c.getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    });
    const want = await browserDecode(page, fs.readFileSync(path.join(dir, 'u-sample/sample0001.png')));
    assert.equal(box.width, want.width * zoom);
    assert.equal(box.height, want.height * zoom);
    let opaque = 0;
    for (let y = 0; y < want.height; y++)
      for (let x = 0; x < want.width; x++) {
        // The middle of the zoom x zoom screen pixels of icon pixel (x, y).
        const mx = zoom * x + zoom / 2, my = zoom * y + zoom / 2;
        const sx = Math.floor(box.x + mx), sy = Math.floor(box.y + my);
        const s = screen.data.slice((sy * screen.width + sx) * 4, (sy * screen.width + sx) * 4 + 3);
        const w = want.data.slice((y * want.width + x) * 4, (y * want.width + x) * 4 + 4);
        if (w[3] === 0) {
          // The checkerboard as the sheet draws it: squares of 4 icon pixels, light
          // at the top left.
          const check = 4 * zoom;
          const dark = ((Math.floor(mx / check) + Math.floor(my / check)) & 1) === 1;
          assert.deepEqual(s, dark ? [204, 204, 204] : [255, 255, 255], `transparent pixel ${x},${y}`);
        } else {
          assert.deepEqual(s, w.slice(0, 3), `pixel ${x},${y}`);
          opaque++;
        }
      }
    assert.ok(opaque > 20, 'icon 1 has opaque pixels');
    if (process.env.SHAPETOOLS_WEB_SCREENSHOT) fs.writeFileSync(process.env.SHAPETOOLS_WEB_SCREENSHOT, shot);
  });

  test('exports one icon, the zip, the index file and the sheet as shapetool writes them', async () => {
    await page.click('#grid .cell[data-entry="3"]');
    const icon = await downloadOf(page, '#export-icon');
    assert.equal(icon.name, 'sample0004.png');
    assert.ok(icon.bytes.equals(fs.readFileSync(path.join(dir, 'u-sample/sample0004.png'))));

    const zip = await downloadOf(page, '#export-zip');
    assert.equal(zip.name, 'sample.zip');
    const members = unzip(zip.bytes, dir);
    const files = fs.readdirSync(path.join(dir, 'u-sample')).sort();
    assert.deepEqual(members.map((m) => m.name), [...files.filter((f) => f.endsWith('.png')), 'sample.idx']);
    for (const m of members) {
      assert.equal(m.method, 0, `${m.name} is stored`);
      assert.ok(m.bytes.equals(fs.readFileSync(path.join(dir, 'u-sample', m.name))), m.name);
    }
    assert.ok((await downloadOf(page, '#export-zip')).bytes.equals(zip.bytes), 'the same zip again');
    const index = await downloadOf(page, '#export-index');
    assert.equal(index.name, 'sample.idx');
    assert.ok(index.bytes.equals(fs.readFileSync(path.join(dir, 'u-sample/sample.idx'))));

    for (const [columns, scale, args] of [['0', '1', []], ['3', '2', ['--columns', '3', '--scale', '2']]]) {
      await page.fill('#sheet-columns', columns);
      await page.fill('#sheet-scale', scale);
      const sheet = await downloadOf(page, '#export-sheet');
      // --force: the sheet of the round before is there, and shapetool keeps an existing file without it.
      assert.equal(shapetool(dir, 'sheet', 'sample.shp', '-o', 'sheet.png', '--force', ...args).status, 0);
      assert.ok(sheet.bytes.equals(fs.readFileSync(path.join(dir, 'sheet.png'))), `sheet ${args.join(' ')}`);
    }
  });

  test('exports the palette in each format as shapetool writes it', async () => {
    for (const [format, name] of [['jasc', 'palette.pal'], ['gpl', 'palette.gpl'], ['act', 'palette.act'], ['png', 'palette.png']]) {
      const got = await downloadOf(page, `button[data-palette="${format}"]`);
      assert.equal(got.name, name);
      const want = shapetool(dir, 'palette', 'export', '--format', format).stdout;
      assert.ok(got.bytes.equals(want), `palette ${format}`);
    }
  });

  test('a dropped palette recolours the grid and the exports, as --palette does', async () => {
    await dropFiles(page, '#grid', [{ name: 'warm.gpl', bytes: fs.readFileSync(path.join(dir, 'warm.gpl')) }]);
    await page.waitForFunction(() => document.getElementById('palette-name').textContent === 'warm.gpl');
    const swatch = await page.$eval('#palette-view', (c) => Array.from(c.getContext('2d').getImageData(0, 0, 4, 1).data));
    assert.deepEqual(swatch, [250, 10, 10, 255, 10, 250, 10, 255, 10, 10, 250, 255, 200, 100, 0, 255]);
    for (let n = 1; n <= 8; n++) {
      const want = await browserDecode(page, fs.readFileSync(path.join(dir, `u-warm/sample000${n}.png`)));
      assertSamePixels(await cellPixels(page, n - 1), want, `icon ${n} in warm.gpl`);
    }
    const members = unzip((await downloadOf(page, '#export-zip')).bytes, dir);
    for (const m of members) assert.ok(m.bytes.equals(fs.readFileSync(path.join(dir, 'u-warm', m.name))), m.name);
    const sheet = await downloadOf(page, '#export-sheet');
    assert.equal(shapetool(dir, 'sheet', 'sample.shp', '-o', 'sheet-warm.png', '--palette', 'warm.gpl').status, 0);
    assert.ok(sheet.bytes.equals(fs.readFileSync(path.join(dir, 'sheet-warm.png'))));
    for (const format of ['jasc', 'gpl', 'act', 'png']) {
      const got = await downloadOf(page, `button[data-palette="${format}"]`);
      assert.ok(got.bytes.equals(shapetool(dir, 'palette', 'export', '--format', format, '--palette', 'warm.gpl').stdout), format);
    }
  });

  test('the built-in palette comes back', async () => {
    await dropFiles(page, '#grid', [{ name: 'warm.gpl', bytes: fs.readFileSync(path.join(dir, 'warm.gpl')) }]);
    await page.waitForFunction(() => document.getElementById('palette-name').textContent === 'warm.gpl');
    await page.click('#palette-default');
    assert.equal(await page.textContent('#palette-name'), '(built-in)');
    assertSamePixels(await cellPixels(page, 0),
      await browserDecode(page, fs.readFileSync(path.join(dir, 'u-sample/sample0001.png'))), 'icon 1 built-in again');
    const got = await downloadOf(page, 'button[data-palette="jasc"]');
    assert.ok(got.bytes.equals(shapetool(dir, 'palette', 'export', '--format', 'jasc').stdout));
  });

  test('edits: replaced, appended and removed icons; what changed is diff\'s, the download pack --base\'s', async () => {
    // Icon 3 replaced by a BMP dropped on it, icon 4 by its edit in true colour,
    // icon 6 by a PNG of icon 1 picked, two pictures appended, icon 7 removed.
    await dropFiles(page, '#grid .cell[data-entry="2"]', [{ name: 'gem.bmp', bytes: fs.readFileSync(path.join(sampleBmps, 'gem.bmp')) }]);
    await page.waitForFunction(() => document.querySelector('#grid .cell[data-entry="2"]').classList.contains('edited'));
    await dropFiles(page, '#grid .cell[data-entry="3"]', [{ name: 'edited4.bmp', bytes: fs.readFileSync(path.join(dir, 'edited4.bmp')) }]);
    await page.waitForFunction(() => document.querySelector('#grid .cell[data-entry="3"]').classList.contains('edited'));
    await page.click('#grid .cell[data-entry="5"]');
    await page.setInputFiles('#replace-file', path.join(dir, 'u-sample/sample0001.png'));
    await page.waitForFunction(() => document.querySelector('#grid .cell[data-entry="5"]').classList.contains('edited'));
    await page.setInputFiles('#append-file', [path.join(sampleBmps, 'tree.bmp'), path.join(sampleBmps, 'hills.bmp')]);
    await page.waitForFunction(() => document.querySelectorAll('#grid .cell').length === 10);
    await page.click('#grid .cell[data-entry="6"]');
    await page.click('#remove-icon');
    assert.deepEqual((await cells(page)).map((c) => c.label),
      ['1', '2', '3 replaced', '4 replaced', '5', '6 replaced', '7', '8 added', '9 added']);
    assert.match(await page.textContent('#edit-summary'), /3 replaced, 2 added, 1 removed; 9 icons now/);
    // The replacing picture is drawn as read in the palette.
    assertSamePixels(await cellPixels(page, 5),
      await browserDecode(page, fs.readFileSync(path.join(dir, 'u-sample/sample0001.png'))), 'icon 1 as icon 6');

    // Nothing to download before what changed is shown.
    assert.equal(await page.isDisabled('#download-shp'), true);
    await page.click('#review');
    await page.waitForSelector('#diff:not([hidden])');
    const got = await downloadOf(page, '#download-shp');
    assert.equal(got.name, 'sample-edited.shp');
    const u = (n) => `u-sample/sample000${n}.png`;
    const inputs = [u(1), u(2), path.join(sampleBmps, 'gem.bmp'), 'edited4.bmp', u(5), u(1), u(8),
                    path.join(sampleBmps, 'tree.bmp'), path.join(sampleBmps, 'hills.bmp')];
    const packed = shapetool(dir, 'pack', '--base', 'sample.shp', 'sample-edited.shp', '--force', ...inputs);
    assert.equal(packed.status, 0, packed.stderr);
    const want = fs.readFileSync(path.join(dir, 'sample-edited.shp'));
    assert.ok(got.bytes.equals(want), 'the edited shape file is pack --base\'s');
    assert.equal(await page.textContent('#pack-summary'), packed.stdout.toString().trimEnd());
    // The edited icon is the one encoded; the rest are the original's icons.
    assert.match(packed.stdout.toString(), /\(8 kept from sample\.shp, 1 encoded\)/);
    const original = info('sample.shp'), edited = info('sample-edited.shp');
    assert.deepEqual(edited.icons[3].reserved, original.icons[3].reserved, 'the edit keeps icon 4\'s reserved words');

    const diff = shapetool(dir, 'diff', 'sample.shp', 'sample-edited.shp');
    assert.equal(diff.status, 4, 'they differ');
    assert.equal(await page.textContent('#diff'), diff.stdout.toString());
    const json = JSON.parse(shapetool(dir, 'diff', '--json', 'sample.shp', 'sample-edited.shp').stdout.toString());
    assert.deepEqual(await page.evaluate(() => window.shapetoolPage.built.json), json);
    assert.deepEqual(json.icons.slice(0, 2).map((i) => i.state), ['same', 'same']);
    assert.equal(json.icons[3].state, 'changed');
    assert.equal(json.icons[3].pixels, 1, 'icon 4: the one pixel painted');

    // Another edit takes the reviewed file away until what changed is shown again.
    await page.click('#grid .cell[data-entry="8"]');
    await page.click('#remove-icon');
    assert.equal(await page.isDisabled('#download-shp'), true);
    assert.equal(await page.isHidden('#diff'), true);
  });

  test('with no edits the download is the file itself, every icon the same', async () => {
    await page.click('#review');
    await page.waitForSelector('#diff:not([hidden])');
    const got = await downloadOf(page, '#download-shp');
    assert.ok(got.bytes.equals(fs.readFileSync(path.join(dir, 'sample.shp'))));
    const diff = shapetool(dir, 'diff', 'sample.shp', 'sample.shp');
    assert.equal(diff.status, 0);
    // The same table, but for B's name.
    assert.equal(await page.textContent('#diff'),
      diff.stdout.toString().replace('B sample.shp:', 'B sample-edited.shp:'));
  });

  test('the page asked for nothing but its own files', async () => {
    const own = ['index.html', 'style.css', 'shapetools.js', 'app.js'];
    for (const url of page.requests)
      assert.ok(url.startsWith('data:') || url.startsWith('blob:') ||
                (url.startsWith('file://') && own.includes(path.basename(new URL(url).pathname))), url);
  });
});

describe('a damaged file', () => {
  let page;
  before(async () => {
    page = await openPage(browser);
    await openShape(page, path.join(dir, 'damaged.shp'));
  });
  after(async () => { await page.context().close(); });

  test('marks skipped and damaged icons with info\'s states and reasons', async () => {
    const want = info('damaged.shp');
    assert.equal(await page.textContent('#summary'), `damaged.shp: ${want.size} bytes, ${want.count} icons, 3 skipped, 2 damaged`);
    const shown = await cells(page);
    assert.deepEqual(shown.map((c) => c.label),
      want.icons.map((r) => `${r.number}${r.state === 'ok' ? '' : ` ${r.state}`}`));
    for (const [k, r] of want.icons.entries()) {
      assert.equal(shown[k].skipped, r.state === 'skipped');
      assert.equal(shown[k].damaged, r.state === 'damaged');
      assert.equal(shown[k].canvas, r.state !== 'skipped');
      assert.equal(shown[k].title, r.problems.join('; '));
      const { fields, problems } = await fieldsOf(page, k);
      assert.deepEqual(fields, expectedFields(r), `icon ${r.number}`);
      assert.deepEqual(problems, r.problems);
    }
    // The problem list is what unpack reports.
    const listed = await page.$$eval('#problems li', (lis) => lis.map((li) => li.textContent));
    const r = shapetool(dir, 'unpack', 'damaged.shp', '-o', 'u-damaged', '--force');
    assert.deepEqual(listed.map((l) => `damaged.shp: ${l}`), reasons(r.stderr));
  });

  test('exports and packs the icons unpack extracts', async () => {
    await page.click('#grid .cell[data-entry="2"]');
    const icon = await downloadOf(page, '#export-icon');
    assert.ok(icon.bytes.equals(fs.readFileSync(path.join(dir, 'u-damaged/damaged0003.png'))));
    await page.click('#grid .cell[data-entry="1"]');
    assert.equal(await page.isDisabled('#export-icon'), true, 'a skipped icon has no PNG');
    const members = unzip((await downloadOf(page, '#export-zip')).bytes, dir);
    assert.deepEqual(members.map((m) => m.name), fs.readdirSync(path.join(dir, 'u-damaged')).sort().filter((f) => f.endsWith('.png')).concat('damaged.idx'));
    for (const m of members) assert.ok(m.bytes.equals(fs.readFileSync(path.join(dir, 'u-damaged', m.name))), m.name);
    const sheet = await downloadOf(page, '#export-sheet');
    assert.equal(shapetool(dir, 'sheet', 'damaged.shp', '-o', 'sheet-damaged.png').status, 4, 'drawn, with problems');
    assert.ok(sheet.bytes.equals(fs.readFileSync(path.join(dir, 'sheet-damaged.png'))));
    // Packed over the file as pack --base packs what unpack wrote: skipped icons
    // keep their places and bytes through the index file's ";#N was skipped" lines.
    await page.click('#review');
    await page.waitForSelector('#diff:not([hidden])');
    const got = await downloadOf(page, '#download-shp');
    const packed = shapetool(path.join(dir, 'u-damaged'), 'pack', '--base', '../damaged.shp', '../damaged-edited.shp',
                             'damaged.idx');
    assert.equal(packed.status, 0, packed.stderr);
    assert.ok(got.bytes.equals(fs.readFileSync(path.join(dir, 'damaged-edited.shp'))));
    assert.equal(await page.textContent('#pack-summary'),
      packed.stdout.toString().trimEnd().replace('../damaged-edited.shp', 'damaged-edited.shp').replace('../damaged.shp', 'damaged.shp'));
    const diff = shapetool(dir, 'diff', 'damaged.shp', 'damaged-edited.shp');
    assert.equal(await page.textContent('#diff'), diff.stdout.toString());
  });
});

describe('failures', () => {
  let page;
  before(async () => { page = await openPage(browser); });
  after(async () => { await page.context().close(); });

  test('each is shown on the page with shapetool\'s reason', async () => {
    const bad = [['short.shp', Buffer.from('1.1')], ['bad.png', Buffer.from('not a picture at all')],
                 ['bad.pal', Buffer.from('JASC-PAL\r\n0100\r\n0\r\n')]];
    for (const [name, bytes] of bad) fs.writeFileSync(path.join(dir, name), bytes);
    const want = (...args) => reasons(shapetool(dir, ...args).stderr);

    await openShape(page, path.join(dir, 'short.shp'));
    assert.deepEqual(await messages(page), want('info', 'short.shp'));
    assert.equal(await page.textContent('#summary'), '', 'nothing is open');

    await openShape(page, path.join(dir, 'sample.shp'));
    await dropFiles(page, '#grid .cell[data-entry="0"]', [{ name: 'bad.png', bytes: bad[1][1] }]);
    await dropFiles(page, '#grid', [{ name: 'bad.pal', bytes: bad[2][1] }]);
    await page.waitForFunction(() => document.querySelectorAll('#messages .error').length === 2);
    // pack names the picture, then refuses to write the file; the page refuses the
    // picture alone, and the file open stays as it was.
    const packed = want('pack', 'x.shp', 'bad.png');
    assert.equal(packed[1], 'x.shp: not written: 1 image could not be read (--keep-going writes the file all the same)');
    assert.deepEqual(await messages(page),
      [packed[0], ...want('sheet', 'sample.shp', '-o', 'y.png', '--palette', 'bad.pal')]);
    assert.equal(await page.isVisible('#grid .cell[data-entry="0"] canvas'), true, 'the file stays open');

    await page.fill('#sheet-scale', '17');
    await page.click('#export-sheet');
    // The first line; the program goes on with its usage line, which the page has no use for.
    assert.deepEqual((await messages(page)).slice(2),
      reasons(shapetool(dir, 'sheet', 'sample.shp', '-o', 'z.png', '--scale', '17').stderr).slice(0, 1));

    // Every icon removed: nothing to pack, as pack --base says with no picture.
    for (let k = 0; k < 8; k++) {
      await page.click('#grid .cell[data-entry="0"]');
      await page.click('#remove-icon');
    }
    await page.click('#review');
    assert.deepEqual((await messages(page)).slice(3),
      reasons(shapetool(dir, 'pack', '--base', 'sample.shp', 'empty.shp').stderr).slice(0, 1));
    assert.equal(await page.isDisabled('#download-shp'), true);
  });
});

describe('from a static server on 127.0.0.1', () => {
  test('the page opens the sample as from file://', async () => {
    const { server, url } = await serveSite();
    try {
      const page = await openPage(browser, url);
      await openShape(page, path.join(dir, 'sample.shp'));
      assert.equal((await cells(page)).length, 8);
      assertSamePixels(await cellPixels(page, 0),
        await browserDecode(page, fs.readFileSync(path.join(dir, 'u-sample/sample0001.png'))), 'icon 1');
      for (const u of page.requests) assert.ok(u.startsWith(new URL(url).origin) || u.startsWith('data:'), u);
      await page.context().close();
    } finally {
      server.close();
    }
  });
});
