// The page: opens a shape file's bytes with shapetool's own code (shapetools.js,
// the core built to WebAssembly), draws every icon, and offers the files shapetool
// writes. Nothing is sent anywhere; every file stays in this page's memory.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);

  // --- messages: every failure is shown on the page, with its reason ---------------

  function say(text, kind = 'error') {
    const p = document.createElement('p');
    p.className = kind;
    p.textContent = text;
    $('messages').appendChild(p);
    return p;
  }
  function clearMessages() { $('messages').replaceChildren(); }
  window.addEventListener('error', (e) => say(`The page hit an error: ${e.message}`));
  window.addEventListener('unhandledrejection', (e) => say(`The page hit an error: ${e.reason && e.reason.message || e.reason}`));

  // --- the core ----------------------------------------------------------------------

  class CoreError extends Error {}
  let M = null;       // the WebAssembly module
  let broken = '';    // why the module can no longer be called, once it aborted

  const utf8 = new TextEncoder();
  const fromUtf8 = new TextDecoder();

  function cString(ptr) {
    const heap = M.HEAPU8;
    let end = ptr;
    while (heap[end] !== 0) end++;
    return fromUtf8.decode(heap.subarray(ptr, end));
  }

  // Calls fn with the bytes, and with each string, copied into the module's memory.
  function withArgs(bytesList, strings, fn) {
    const ptrs = [];
    try {
      const args = [];
      for (const bytes of bytesList) {
        const p = M._st_alloc(bytes.length);
        ptrs.push(p);
        M.HEAPU8.set(bytes, p);
        args.push(p, bytes.length);
      }
      for (const s of strings) {
        const b = utf8.encode(s);
        const p = M._st_alloc(b.length + 1);
        ptrs.push(p);
        M.HEAPU8.set(b, p);
        M.HEAPU8[p + b.length] = 0;
        args.push(p);
      }
      return fn(...args);
    } finally {
      for (const p of ptrs) M._st_free(p);
    }
  }

  // One call into the core: its result's bytes (none for a call that only says
  // whether it worked), or a CoreError with its reason.
  function core(fn, gives = true) {
    if (broken) throw new CoreError(broken);
    let rc;
    try {
      rc = fn();
    } catch (e) {
      // An abort (out of memory, a C++ exception) leaves the module unusable.
      broken = `shapetool stopped: ${e.message || e}. Reload the page to go on.`;
      throw new CoreError(broken);
    }
    if (rc < 0) throw new CoreError(cString(M._st_error()));
    if (!gives) return null;  // the result buffer still holds an earlier call's bytes
    const p = M._st_result();
    return M.HEAPU8.slice(p, p + M._st_result_size());
  }
  const text = (bytes) => fromUtf8.decode(bytes);

  const st = {
    open: (bytes, name) => JSON.parse(text(core(() => withArgs([bytes], [name], M._st_open)))),
    allRgba: () => core(() => M._st_all_rgba()),
    iconPng: (i) => core(() => M._st_icon_png(i)),
    unpackIndex: (prefix) => core(() => withArgs([], [prefix], M._st_unpack_index)),
    unpackZip: (prefix) => core(() => withArgs([], [prefix], M._st_unpack_zip)),
    sheet: (columns, scale, out) => core(() => withArgs([], [out], (o) => M._st_sheet(columns, scale, o))),
    paletteDefault: () => M._st_palette_default(),
    paletteLoad: (bytes, name) => core(() => withArgs([bytes], [name], M._st_palette_load), false),
    paletteName: () => text(core(() => M._st_palette_name())),
    paletteColours: () => core(() => M._st_palette_colours()),
    paletteExport: (format) => core(() => withArgs([], [format], M._st_palette_export)),
    readPicture: (bytes, name) => {
      const r = core(() => withArgs([bytes], [name], M._st_read_picture));
      const v = new DataView(r.buffer);
      return { width: v.getInt32(0, true), height: v.getInt32(4, true), indices: r.subarray(8) };
    },
    packBaseBegin: (count, out) => core(() => withArgs([], [out], (o) => M._st_pack_base_begin(count, o)), false),
    packBaseIcon: (i) => core(() => M._st_pack_base_icon(i), false),
    packBasePicture: (bytes, name) => core(() => withArgs([bytes], [name], M._st_pack_base_picture), false),
    packBaseFinish: () => core(() => M._st_pack_base_finish()),
    packSummary: () => text(core(() => M._st_pack_summary())),
    // What `shapetool diff OPEN NAME` prints of the open file against bytes (json: --json).
    diff: (bytes, name, json) => text(core(() => withArgs([bytes], [name], (b, n, nm) => M._st_diff(b, n, nm, json ? 1 : 0)))),
  };

  // --- what is open --------------------------------------------------------------------

  // entries: the icons of the file being edited, in order. {icon: i} is icon i of the
  // file as opened; {picture} a picture file dropped in, kept as its bytes.
  const view = {
    name: '',
    report: null,
    entries: [],
    selected: -1,
    zoom: 2,
    colours: null,   // the active palette, 256 x RGB
    rgba: [],        // per icon of the file as opened: its RGBA, or null when skipped
    built: null,     // the edited file as reviewed: {name, bytes, summary, diff, json}; null when out of date
    timings: [],
  };
  window.shapetoolPage = view;  // for the tests and the curious

  function stem(name) {
    const base = name.replace(/^.*[\\/]/, '');
    const dot = base.lastIndexOf('.');
    return dot > 0 ? base.slice(0, dot) : base;
  }

  function download(bytes, name, type = 'application/octet-stream') {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // Runs an action of the page, showing its failure instead of losing it.
  function act(fn, needsFile = false) {
    return (...args) => {
      if (needsFile && !view.report) {
        say('Open a shape file first.');
        return undefined;
      }
      try {
        return fn(...args);
      } catch (e) {
        say(e instanceof CoreError ? e.message : `The page hit an error: ${e.message || e}`);
      }
    };
  }

  // --- drawing -------------------------------------------------------------------------

  // The icons' RGBA in the active palette, split per icon.
  function decodeAll() {
    const all = st.allRgba();
    view.rgba = [];
    let at = 0;
    for (const r of view.report.icons) {
      if (r.state === 'skipped') { view.rgba.push(null); continue; }
      const n = r.width * r.height * 4;
      view.rgba.push(all.subarray(at, at + n));
      at += n;
    }
  }

  function pictureRgba(indices) {
    const out = new Uint8ClampedArray(indices.length * 4);
    const c = view.colours;
    for (let k = 0; k < indices.length; k++) {
      const v = indices[k];
      out[4 * k] = c[3 * v];
      out[4 * k + 1] = c[3 * v + 1];
      out[4 * k + 2] = c[3 * v + 2];
      out[4 * k + 3] = v === 255 ? 0 : 255;
    }
    return out;
  }

  // A canvas of the picture at 1:1, shown at the zoom by CSS (no smoothing), on the
  // checkerboard its background draws.
  function iconCanvas(width, height, rgba, zoom) {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    c.className = 'icon checker';
    c.style.width = `${width * zoom}px`;
    c.style.height = `${height * zoom}px`;
    c.style.setProperty('--check', `${4 * zoom}px`);
    c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width, height), 0, 0);
    return c;
  }

  function entryInfo(k) {
    const e = view.entries[k];
    if (e.picture) return { width: e.picture.width, height: e.picture.height, rgba: pictureRgba(e.picture.indices), edited: true };
    const r = view.report.icons[e.icon];
    return { report: r, width: r.width, height: r.height, rgba: view.rgba[e.icon], edited: false };
  }

  function drawGrid() {
    const grid = $('grid');
    const cells = document.createDocumentFragment();
    for (let k = 0; k < view.entries.length; k++) {
      const info = entryInfo(k);
      const cell = document.createElement('div');
      cell.className = 'cell';
      cell.dataset.entry = k;
      const label = document.createElement('span');
      label.className = 'label';
      let tag = String(k + 1);
      if (info.edited) {
        cell.classList.add('edited');
        tag += view.entries[k].replaces !== undefined ? ' replaced' : ' added';
        cell.title = view.entries[k].name;
      } else if (info.report.state === 'skipped') {
        cell.classList.add('skipped');
        tag += ' skipped';
        cell.title = info.report.problems.join('; ');
      } else if (info.report.state === 'damaged') {
        cell.classList.add('damaged');
        tag += ' damaged';
        cell.title = info.report.problems.join('; ');
      }
      if (info.rgba) {
        cell.appendChild(iconCanvas(info.width, info.height, info.rgba, view.zoom));
      } else {
        const box = document.createElement('div');
        box.className = 'skip-box';
        cell.appendChild(box);
      }
      if (k === view.selected) cell.classList.add('selected');
      label.textContent = tag;
      cell.appendChild(label);
      cells.appendChild(cell);
    }
    grid.replaceChildren(cells);
  }

  function drawProblems() {
    const out = $('problems');
    out.replaceChildren();
    const lines = [];
    for (const r of view.report.icons)
      for (const p of r.problems) lines.push(`icon ${r.number} ${r.state === 'skipped' ? 'skipped' : 'damaged'}: ${p}`);
    for (const p of view.report.problems) lines.push(p);
    if (!lines.length) return;
    const h = document.createElement('h3');
    h.textContent = `Problems in ${view.name}`;
    const ul = document.createElement('ul');
    for (const l of lines) {
      const li = document.createElement('li');
      li.textContent = l;
      ul.appendChild(li);
    }
    out.append(h, ul);
  }

  function field(table, name, value, cls) {
    const tr = document.createElement('tr');
    const th = document.createElement('th');
    const td = document.createElement('td');
    th.textContent = name;
    td.textContent = value;
    if (cls) td.className = cls;
    tr.append(th, td);
    table.appendChild(tr);
  }

  function drawSelected() {
    const k = view.selected;
    const fields = $('icon-fields');
    const problems = $('icon-problems');
    fields.replaceChildren();
    problems.replaceChildren();
    $('icon-view').replaceChildren();
    const none = k < 0 || k >= view.entries.length;
    $('icon-number').textContent = none ? '' : String(k + 1);
    $('export-icon').disabled = none;
    $('remove-icon').disabled = none;
    document.querySelector('label[for=replace-file]').classList.toggle('disabled', none);
    if (none) return;
    const info = entryInfo(k);
    const e = view.entries[k];
    if (info.rgba) {
      const zoom = Math.max(1, Math.min(8, Math.floor(320 / Math.max(info.width, info.height))));
      $('icon-view').appendChild(iconCanvas(info.width, info.height, info.rgba, zoom));
    }
    if (info.edited) {
      field(fields, 'picture', e.name);
      field(fields, 'width', info.width);
      field(fields, 'height', info.height);
      field(fields, 'state', e.replaces !== undefined ? `replaces icon ${e.replaces + 1}; packed when the file is built` : 'added; packed when the file is built');
      $('export-icon').disabled = true;
      return;
    }
    const r = info.report;
    field(fields, 'icon', r.number);
    field(fields, 'offset', r.has_entry ? r.offset : `${r.offset} (no table entry)`);
    if (r.width !== null) {
      field(fields, 'width', r.width);
      field(fields, 'height', r.height);
      field(fields, 'reserved', `${r.reserved[0]} ${r.reserved[1]}`);
      field(fields, 'box', `xmin ${r.box[0]}, ymin ${r.box[1]}, xmax ${r.box[2]}, ymax ${r.box[3]}`);
      field(fields, 'code', `${r.code_bytes} bytes`);
    } else {
      field(fields, 'header', 'not in the file');
    }
    field(fields, 'state', r.state, r.state);
    for (const p of r.problems) {
      const li = document.createElement('li');
      li.textContent = p;
      problems.appendChild(li);
    }
    $('export-icon').disabled = r.state === 'skipped';
  }

  function drawSummary() {
    const r = view.report;
    const skipped = r.icons.filter((i) => i.state === 'skipped').length;
    const damaged = r.icons.filter((i) => i.state === 'damaged').length;
    $('summary').textContent = `${view.name}: ${r.size} bytes, ${r.count} icons` +
      (skipped ? `, ${skipped} skipped` : '') + (damaged ? `, ${damaged} damaged` : '');
    const added = view.entries.filter((e) => e.picture && e.replaces === undefined).length;
    const replaced = view.entries.filter((e) => e.picture && e.replaces !== undefined).length;
    const removed = view.report.icons.length - view.entries.filter((e) => !e.picture).length - replaced;
    const edits = [];
    if (replaced) edits.push(`${replaced} replaced`);
    if (added) edits.push(`${added} added`);
    if (removed) edits.push(`${removed} removed`);
    $('edit-summary').textContent = edits.length ? `Edited: ${edits.join(', ')}; ${view.entries.length} icons now.` : 'No edits yet.';
  }

  function drawPalette() {
    view.colours = st.paletteColours();
    const name = st.paletteName();
    $('palette-name').textContent = name === 'default' ? '(built-in)' : name;
    const canvas = $('palette-view');
    const img = new ImageData(16, 16);
    for (let i = 0; i < 256; i++) {
      img.data[4 * i] = view.colours[3 * i];
      img.data[4 * i + 1] = view.colours[3 * i + 1];
      img.data[4 * i + 2] = view.colours[3 * i + 2];
      img.data[4 * i + 3] = 255;
    }
    canvas.getContext('2d').putImageData(img, 0, 0);
  }

  function redrawAll() {
    drawGrid();
    drawSelected();
    drawSummary();
    dropReview();
  }

  // --- the edited file: built as pack --base builds it, reviewed with diff ------------

  const editedName = () => `${stem(view.name)}-edited.shp`;

  // The review no longer matches the edits (or the palette, or the file).
  function dropReview() {
    view.built = null;
    $('download-shp').disabled = true;
    $('pack-summary').textContent = '';
    $('diff').textContent = '';
    $('diff').hidden = true;
  }

  // The entries as `shapetool pack --base OPEN OUT` packs them: an untouched icon as
  // the PNG unpack writes of it (a skipped one as its ";#N was skipped" line), a
  // dropped picture as it is; then what diff says of the open file against it.
  function buildEdited() {
    const out = editedName();
    st.packBaseBegin(view.entries.length, out);
    for (const e of view.entries) {
      if (e.picture) st.packBasePicture(e.bytes, e.name);
      else st.packBaseIcon(e.icon);
    }
    const bytes = st.packBaseFinish();
    const built = { name: out, bytes, summary: st.packSummary() };
    built.diff = st.diff(bytes, out, false);
    built.json = JSON.parse(st.diff(bytes, out, true));
    return built;
  }

  function review() {
    dropReview();
    const built = buildEdited();
    view.built = built;
    $('pack-summary').textContent = built.summary;
    $('diff').textContent = built.diff;
    $('diff').hidden = false;
    $('download-shp').disabled = false;
  }

  // --- opening files -------------------------------------------------------------------

  async function openShape(file, t0) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const tRead = performance.now();
    let report;
    try {
      report = st.open(bytes, file.name);
    } catch (e) {
      say(e.message);
      return;
    }
    clearMessages();
    view.name = file.name;
    view.report = report;
    view.entries = report.icons.map((_, i) => ({ icon: i }));
    view.selected = report.icons.length ? 0 : -1;
    const tOpen = performance.now();
    decodeAll();
    drawGrid();
    const tDrawn = performance.now();
    drawProblems();
    drawSelected();
    drawSummary();
    $('file-name').textContent = file.name;
    dropReview();
    if (!report.icons.length) say(`${file.name}: it holds no icons`, 'info');
    // The grid is on screen once the next frame has been painted.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    view.timings.push({ file: file.name, icons: report.icons.length, read: tRead - t0, open: tOpen - tRead,
                        draw: tDrawn - tOpen, lastCell: tDrawn - t0, painted: performance.now() - t0 });
  }

  async function loadPalette(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    st.paletteLoad(bytes, file.name);
    paletteChanged();
  }

  function paletteChanged() {
    drawPalette();
    if (!view.report) return;
    // Pictures dropped in are matched to the palette again, as pack would.
    for (const e of view.entries) if (e.picture) e.picture = st.readPicture(e.bytes, e.name);
    decodeAll();
    redrawAll();
  }

  async function pictureEntry(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    return { name: file.name, bytes, picture: st.readPicture(bytes, file.name) };
  }

  async function replaceEntry(k, file) {
    const e = await pictureEntry(file);
    const old = view.entries[k];
    e.replaces = old.picture ? old.replaces : old.icon;
    view.entries[k] = e;
    view.selected = k;
    redrawAll();
  }

  async function appendEntries(files) {
    for (const f of files) {
      try {
        view.entries.push(await pictureEntry(f));
      } catch (e) {
        say(e instanceof CoreError ? e.message : `${f.name}: ${e.message}`);
      }
    }
    view.selected = view.entries.length - 1;
    redrawAll();
  }

  const isShape = (f) => /\.shp$/i.test(f.name);
  const isPicture = (f) => /\.(png|bmp)$/i.test(f.name);

  // A drop: a shape file opens, a palette file becomes the palette, pictures replace
  // the icon they are dropped on or are appended.
  async function handleFiles(files, target, t0) {
    try {
      const shapes = files.filter(isShape);
      if (shapes.length > 1) say(`Only one shape file is opened at a time: ${shapes[0].name} is the one opened.`, 'info');
      if (shapes.length) await openShape(shapes[0], t0);
      for (const f of files.filter((x) => !isShape(x) && !isPicture(x))) await loadPalette(f);
      const pictures = files.filter(isPicture);
      if (!pictures.length) return;
      if (!view.report) {
        say(`${pictures[0].name}: open a shape file first, then drop pictures on its icons or beside them`);
        return;
      }
      if (target !== null && pictures.length === 1) await replaceEntry(target, pictures[0]);
      else await appendEntries(pictures);
    } catch (e) {
      say(e instanceof CoreError ? e.message : `The page hit an error: ${e.message || e}`);
    }
  }

  // --- wiring --------------------------------------------------------------------------

  function cellOf(node) {
    const cell = node && node.closest ? node.closest('.cell') : null;
    return cell ? Number(cell.dataset.entry) : null;
  }

  function wire() {
    $('open-file').addEventListener('change', (e) => {
      const t0 = performance.now();
      handleFiles([...e.target.files], null, t0).finally(() => { e.target.value = ''; });
    });
    $('palette-file').addEventListener('change', (e) => {
      handleFiles([...e.target.files].map((f) => f), null, performance.now()).finally(() => { e.target.value = ''; });
    });
    $('append-file').addEventListener('change', (e) => {
      handleFiles([...e.target.files], null, performance.now()).finally(() => { e.target.value = ''; });
    });
    $('replace-file').addEventListener('change', (e) => {
      const f = e.target.files[0];
      if (f && view.selected >= 0)
        replaceEntry(view.selected, f).catch((err) => say(err.message)).finally(() => { e.target.value = ''; });
    });

    let depth = 0;
    document.addEventListener('dragenter', (e) => { e.preventDefault(); depth++; document.body.classList.add('dragging'); });
    document.addEventListener('dragleave', () => { if (--depth <= 0) { depth = 0; document.body.classList.remove('dragging'); } });
    document.addEventListener('dragover', (e) => {
      e.preventDefault();
      document.querySelectorAll('.cell.drop-target').forEach((c) => c.classList.remove('drop-target'));
      const k = cellOf(e.target);
      if (k !== null) e.target.closest('.cell').classList.add('drop-target');
    });
    document.addEventListener('drop', (e) => {
      const t0 = performance.now();
      e.preventDefault();
      depth = 0;
      document.body.classList.remove('dragging');
      document.querySelectorAll('.cell.drop-target').forEach((c) => c.classList.remove('drop-target'));
      handleFiles([...e.dataTransfer.files], cellOf(e.target), t0);
    });

    $('grid').addEventListener('click', (e) => {
      const k = cellOf(e.target);
      if (k === null) return;
      view.selected = k;
      document.querySelectorAll('.cell.selected').forEach((c) => c.classList.remove('selected'));
      e.target.closest('.cell').classList.add('selected');
      act(drawSelected)();
    });
    $('zoom').addEventListener('change', act((e) => {
      view.zoom = Number(e.target.value);
      drawGrid();
    }));

    $('export-icon').addEventListener('click', act(() => {
      const e = view.entries[view.selected];
      if (!e || e.picture) return;
      const r = view.report.icons[e.icon];
      // As unpack names it among all the file's icons.
      const digits = Math.max(4, String(view.report.icons.length).length);
      download(st.iconPng(e.icon), `${stem(view.name)}${String(r.number).padStart(digits, '0')}.png`, 'image/png');
    }));
    $('remove-icon').addEventListener('click', act(() => {
      if (view.selected < 0) return;
      view.entries.splice(view.selected, 1);
      view.selected = Math.min(view.selected, view.entries.length - 1);
      redrawAll();
    }));
    $('export-zip').addEventListener('click', act(() => {
      download(st.unpackZip(stem(view.name)), `${stem(view.name)}.zip`, 'application/zip');
    }, true));
    $('export-index').addEventListener('click', act(() => {
      download(st.unpackIndex(stem(view.name)), `${stem(view.name)}.idx`, 'text/plain');
    }, true));
    $('export-sheet').addEventListener('click', act(() => {
      const name = `${stem(view.name)}-sheet.png`;
      download(st.sheet(Number($('sheet-columns').value), Number($('sheet-scale').value), name), name, 'image/png');
    }, true));
    $('review').addEventListener('click', act(review, true));
    $('download-shp').addEventListener('click', act(() => {
      // Only the file whose changes are shown is downloaded.
      if (!view.built) return;
      download(view.built.bytes, view.built.name);
    }, true));

    $('palette-default').addEventListener('click', act(() => { st.paletteDefault(); paletteChanged(); }));
    const paletteNames = { jasc: 'palette.pal', gpl: 'palette.gpl', act: 'palette.act', png: 'palette.png' };
    for (const b of document.querySelectorAll('button[data-palette]'))
      b.addEventListener('click', act(() => download(st.paletteExport(b.dataset.palette), paletteNames[b.dataset.palette])));
    $('palette-view').addEventListener('mousemove', (e) => {
      if (!view.colours) return;
      const rect = e.target.getBoundingClientRect();
      const i = Math.floor((e.clientY - rect.top) / rect.height * 16) * 16 + Math.floor((e.clientX - rect.left) / rect.width * 16);
      if (i < 0 || i > 255) return;
      const c = [0, 1, 2].map((k) => view.colours[3 * i + k]);
      $('palette-entry').textContent = `entry ${i}: ${c.join(' ')}  #${c.map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase()}` +
        (i === 255 ? '  transparent (the key colour)' : '');
    });
  }

  // --- start ---------------------------------------------------------------------------

  if (typeof createShapetools !== 'function') {
    $('loading').hidden = true;
    say('shapetools.js, which holds shapetool\'s code, did not load: it should be beside this page.');
    return;
  }
  createShapetools({
    onAbort: (what) => { broken = `shapetool stopped: ${what}. Reload the page to go on.`; say(broken); },
    print: () => {},
    printErr: () => {},
  }).then((module) => {
    M = module;
    $('loading').hidden = true;
    wire();
    drawPalette();
    window.shapetoolReady = true;
  }, (e) => {
    $('loading').hidden = true;
    say(`shapetool could not start in this browser: ${e && e.message || e}`);
  });
})();
