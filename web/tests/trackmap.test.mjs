// A track-map page (route_*.html, Shift_JIS, CRLF) opened from a local file beside gmapver.js:
// the route, the markers and their info windows must show without any Google key.
//
// The page comes from the program when the bin folder has the headless runner: it is run as
//   trelvik-headless --write-track-demo <folder>
// and is expected to write, into <folder>, the track-map page of a short drive with a departure,
// one rest stop, one mark and the arrival, and to exit with 0. Without the runner (or when it
// writes no page) the tests use a page of the same drive in tests/fixtures, converted to what the
// program writes (CP932, CRLF), and say so in their output.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import {
  launch,
  makeBinFolder,
  fileUrl,
  screenshot,
  watchErrors,
  webDir,
  tempDir,
} from './browser.mjs';

const FIXTURE = path.join(webDir, 'tests', 'fixtures', 'route_20240501_100000.utf8.html');
const RUNNER_TIMEOUT_MS = 120000;
const TITLES = ['出発地', '休憩地', 'マーク', '到着'];

function pageFromProgram() {
  const bin = process.env.TRELVIK_BIN;
  const runner = bin ? path.join(bin, 'trelvik-headless') : null;
  if (!runner || !fs.existsSync(runner)) {
    return { why: 'trelvik-headless not found in TRELVIK_BIN' };
  }
  const out = tempDir('trelvik-route-');
  const run = spawnSync(runner, ['--write-track-demo', out], {
    timeout: RUNNER_TIMEOUT_MS,
    encoding: 'utf8',
  });
  const pages = fs.existsSync(out) ? fs.readdirSync(out).filter((f) => /^route_.*\.html$/.test(f)) : [];
  if (run.status !== 0 || pages.length !== 1) {
    fs.rmSync(out, { recursive: true, force: true });
    return {
      why: `trelvik-headless --write-track-demo gave exit ${run.status} and ${pages.length} page(s)`,
    };
  }
  const bytes = fs.readFileSync(path.join(out, pages[0]));
  fs.rmSync(out, { recursive: true, force: true });
  return { name: pages[0], bytes, source: 'written by trelvik-headless' };
}

// The fixture is kept in UTF-8 with line feeds so that it reads well; the program writes CP932
// with CR LF.
function pageFromFixture() {
  const text = fs.readFileSync(FIXTURE, 'utf8').replace(/\n/g, '\r\n');
  const conv = spawnSync('iconv', ['-f', 'UTF-8', '-t', 'CP932'], { input: text });
  assert.equal(conv.status, 0, `iconv could not convert the fixture: ${conv.stderr}`);
  return { name: 'route_20240501_100000.html', bytes: conv.stdout, source: 'fixture' };
}

// What the page itself says it draws, read from its bytes as Shift_JIS.
function describe(bytes) {
  const text = new TextDecoder('shift_jis').decode(bytes);
  const routeStart = text.indexOf('  var route = [\r\n');
  const routeBlock = routeStart < 0 ? '' : text.slice(routeStart, text.indexOf('  ];\r\n', routeStart));
  const route = [...routeBlock.matchAll(/LatLng\((-?[\d.]+), (-?[\d.]+)\)\t\/\/ /g)].map((m) => [
    Number(m[1]),
    Number(m[2]),
  ]);
  const markers = [
    ...text.matchAll(
      /position: new google\.maps\.LatLng\((-?[\d.]+),(-?[\d.]+)\),\r\n {4}map: map,\r\n {5}title: '([^']*)'\r\n {2}\}\);\r\n {2}var infowindow\d+ = new google\.maps\.InfoWindow\(\{\r\n {4}maxWidth: 240,\r\n {4}content: '([^']*)'/g,
    ),
  ].map((m) => ({ lat: Number(m[1]), lon: Number(m[2]), title: m[3], content: m[4] }));
  return { text, route, markers };
}

let routePage;
let source;
let expected;
let dir;
let browser;

before(async () => {
  browser = await launch();
  routePage = pageFromProgram();
  if (!routePage.bytes) {
    const why = routePage.why;
    routePage = pageFromFixture();
    routePage.source = `fixture (${why})`;
  }
  source = routePage.source;
  expected = describe(routePage.bytes);
  dir = makeBinFolder();
  fs.writeFileSync(path.join(dir, routePage.name), routePage.bytes);
});
after(async () => {
  await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

async function openPage(b, folder) {
  const p = await b.context.newPage();
  const errors = await watchErrors(p);
  await p.goto(fileUrl(path.join(folder, routePage.name)));
  return { p, errors };
}

// Leaflet fades a closed popup out before removing it.
async function closeInfoWindow(p) {
  await p.evaluate(() => map.leafletMap.closePopup());
  await p.waitForFunction(() => document.querySelectorAll('.leaflet-popup').length === 0);
}

test('the page is what the program writes: Shift_JIS, CR LF, a drive with all marker kinds', (t) => {
  t.diagnostic(`track-map page: ${source}`);
  assert.ok(routePage.bytes.includes(Buffer.from('\r\n')));
  assert.ok(!/[^\r]\n/.test(routePage.bytes.toString('latin1')), 'a line ends without CR');
  assert.match(expected.text, /charset=Shift_JIS/);
  assert.deepEqual(
    expected.markers.map((m) => m.title),
    TITLES,
  );
  assert.ok(expected.route.length >= TITLES.length);
});

test('gmapver.js is plain ASCII, as the Shift_JIS pages load it without a charset', () => {
  const bytes = fs.readFileSync(path.join(dir, 'gmapver.js'));
  const bad = bytes.findIndex((b) => b > 0x7f);
  assert.equal(bad, -1, `non-ASCII byte at offset ${bad}`);
});

test('shows the route, the markers and their info windows without script errors', async (t) => {
  t.diagnostic(`track-map page: ${source}`);
  const { p, errors } = await openPage(browser, dir);
  try {
    await p.waitForSelector('.leaflet-marker-icon');

    // The route: one red line through every point of the page, in order.
    const lines = await p.evaluate(() => {
      const found = [];
      map.leafletMap.eachLayer((layer) => {
        if (layer instanceof L.Polyline) {
          found.push({
            color: layer.options.color,
            weight: layer.options.weight,
            points: layer.getLatLngs().map((ll) => [ll.lat, ll.lng]),
          });
        }
      });
      return found;
    });
    assert.equal(lines.length, 1);
    assert.equal(lines[0].color, '#FF0000');
    assert.equal(lines[0].weight, 2);
    assert.deepEqual(lines[0].points, expected.route);
    assert.equal(await p.locator('path.leaflet-interactive').count(), 1);

    // The markers, with their titles decoded from Shift_JIS, where the page puts them.
    const icons = p.locator('.leaflet-marker-icon');
    const titles = await icons.evaluateAll((els) => els.map((e) => e.title));
    assert.deepEqual(titles, TITLES);
    const positions = await p.evaluate(() => {
      const found = [];
      map.leafletMap.eachLayer((layer) => {
        if (layer instanceof L.Marker) {
          found.push([layer.getLatLng().lat, layer.getLatLng().lng]);
        }
      });
      return found;
    });
    assert.deepEqual(
      positions,
      expected.markers.map((m) => [m.lat, m.lon]),
    );
    assert.equal(await p.title(), expected.text.match(/<title>(.*)<\/title>/)[1]);

    // A click opens the marker's info window with the page's text.
    const headings = ['出発時間', '休憩時間', 'マーク', '到着時間'];
    for (let i = 0; i < TITLES.length; i += 1) {
      await closeInfoWindow(p);
      await p.click(`.leaflet-marker-icon[title="${TITLES[i]}"]`);
      const popup = p.locator('.leaflet-popup-content');
      await popup.waitFor();
      const shown = await popup.evaluate((e) => e.textContent);
      const want = await p.evaluate((html) => {
        const d = document.createElement('div');
        d.innerHTML = html;
        return d.textContent;
      }, expected.markers[i].content);
      assert.equal(shown, want);
      assert.ok(shown.startsWith(headings[i]), `info window ${i + 1} reads "${shown}"`);
      if (i > 0) {
        assert.equal(await popup.locator('table').count(), 1);
        assert.match(shown, /走行距離[\d.]+km/);
      }
      if (i === TITLES.length - 1) {
        await screenshot(p, 'trackmap.png');
      }
    }
    if (source.startsWith('fixture')) {
      await closeInfoWindow(p);
      await p.click('.leaflet-marker-icon[title="休憩地"]');
      assert.match(
        await p.locator('.leaflet-popup-content').textContent(),
        /^休憩時間2024\/05\/01　10:31～10:42出発地より走行距離12\.3km走行時間0:29平均速度25km\/h最大速度58km\/h$/,
      );
    }
    assert.deepEqual(await errors.all(), []);
    assert.deepEqual(browser.network.other, []);
    assert.ok(browser.network.tiles > 0, 'no tile was requested');
  } finally {
    await p.close();
  }
});

test('offers the day and night styles and starts with the day style', async () => {
  const { p, errors } = await openPage(browser, dir);
  try {
    await p.waitForSelector('.leaflet-marker-icon');
    const choices = p.locator('.leaflet-control-layers-base label');
    const labels = (await choices.allTextContents()).map((s) => s.trim());
    assert.deepEqual(labels, ['地図', '道路（昼）', '道路（夜）']);
    assert.equal(await p.evaluate(() => map.getMapTypeId()), 'MY_TYPE_DAY');
    assert.equal(await p.locator('.trelvik-tiles-dark').count(), 0);

    await choices.filter({ hasText: '道路（夜）' }).click();
    assert.equal(await p.evaluate(() => map.getMapTypeId()), 'MY_TYPE_NIGHT');
    assert.equal(await p.locator('.trelvik-tiles-dark').count(), 1);
    await p.waitForSelector('.trelvik-tiles-dark img.leaflet-tile-loaded');
    await screenshot(p, 'trackmap-night.png');
    assert.deepEqual(await errors.all(), []);
  } finally {
    await p.close();
  }
});

test('without network, still shows the route and the markers, with a notice', async () => {
  const offline = await launch({ tiles: 'fail' });
  try {
    const { p, errors } = await openPage(offline, dir);
    await p.waitForSelector('.trelvik-tile-notice', { state: 'visible' });
    assert.match(await p.textContent('.trelvik-tile-notice'), /地図の画像を読み込めません/);
    assert.equal(await p.locator('.leaflet-marker-icon').count(), TITLES.length);
    assert.equal(await p.locator('path.leaflet-interactive').count(), 1);
    await screenshot(p, 'trackmap-offline.png');
    assert.deepEqual(await errors.all(), []);
  } finally {
    await offline.close();
  }
});

test('without the leaflet folder, says what is missing instead of an empty page', async () => {
  const bare = makeBinFolder({ leaflet: false });
  fs.writeFileSync(path.join(bare, routePage.name), routePage.bytes);
  const { p } = await openPage(browser, bare);
  try {
    await p.waitForSelector('.trelvik-map-notice');
    assert.match(await p.textContent('.trelvik-map-notice'), /leaflet\/leaflet\.js/);
  } finally {
    await p.close();
    fs.rmSync(bare, { recursive: true, force: true });
  }
});
