// A track-map page (route_*.html, Shift_JIS, CRLF) opened from a local file beside gmapver.js:
// the route, the markers and their info windows must show without any Google key.
//
// Two pages are checked. One is a page of a drive with a departure, a rest stop, a mark and the
// arrival, kept in tests/fixtures in UTF-8 with line feeds and converted here to what the program
// writes (CP932, CR LF). The other is written by the program itself when the build's bin folder
// (TRELVIK_BIN) has the headless runner: it replays a made-up drive with a rest stop, logging on,
// and the page it leaves has a departure, the rest stop and the arrival (a replay makes no mark).
// Without the runner that test is skipped and says why.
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
import { findRunner, writeReplaySettings, replayToEnd, drive } from './program.mjs';

const FIXTURE = path.join(webDir, 'tests', 'fixtures', 'route_20240501_100000.utf8.html');
const REPLAY_TIMEOUT_MS = 120000;

// The fixture is kept readable; the program writes CP932 with CR LF.
function pageFromFixture() {
  const text = fs.readFileSync(FIXTURE, 'utf8').replace(/\n/g, '\r\n');
  const conv = spawnSync('iconv', ['-f', 'UTF-8', '-t', 'CP932'], { input: text });
  assert.equal(conv.status, 0, `iconv could not convert the fixture: ${conv.stderr}`);
  return {
    label: 'fixture page',
    name: 'route_20240501_100000.html',
    bytes: conv.stdout,
    titles: ['出発地', '休憩地', 'マーク', '到着'],
    headings: ['出発時間', '休憩時間', 'マーク', '到着時間'],
  };
}

// A drive in Sapporo: two minutes of driving, a six-minute rest, two more minutes of driving.
function restStopDrive() {
  return drive({
    start: new Date(Date.UTC(2024, 4, 1, 1, 0, 0)),
    lat: 43.068625,
    lon: 141.350801,
    legs: [
      { seconds: 5, kmh: 0, course: 0 },
      { seconds: 60, kmh: 36, course: 45 },
      { seconds: 60, kmh: 40, course: 90 },
      { seconds: 360, kmh: 0, course: 0 },
      { seconds: 60, kmh: 30, course: 0 },
      { seconds: 60, kmh: 45, course: 60 },
    ],
  });
}

function pageFromProgram() {
  const found = findRunner();
  if (!found.runner) {
    return { why: found.why };
  }
  const dir = tempDir('trelvik-run-');
  try {
    const log = path.join(dir, 'drive.nmea');
    fs.writeFileSync(log, restStopDrive().text);
    writeReplaySettings(dir);
    const run = replayToEnd(found.runner, dir, log, REPLAY_TIMEOUT_MS);
    // A replay's page carries the replay's prefix: r_route_<date>_<time>.html.
    const pages = fs.readdirSync(dir).filter((f) => /^(s_|r_)?route_\d{8}_\d{6}\.html$/.test(f));
    assert.equal(run.status, 0, `the replay failed:\n${run.output}`);
    assert.equal(pages.length, 1, `the replay left ${pages.length} track-map pages:\n${run.output}`);
    return {
      label: 'page written by the program',
      name: pages[0],
      bytes: fs.readFileSync(path.join(dir, pages[0])),
      titles: ['出発地', '休憩地', '到着'],
      headings: ['出発時間', '休憩時間', '到着時間'],
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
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

let browser;
let fixture;
let fixtureDir;

before(async () => {
  browser = await launch();
  fixture = pageFromFixture();
  fixtureDir = makeBinFolder();
  fs.writeFileSync(path.join(fixtureDir, fixture.name), fixture.bytes);
});
after(async () => {
  await browser.close();
  fs.rmSync(fixtureDir, { recursive: true, force: true });
});

async function openPage(b, folder, name) {
  const p = await b.context.newPage();
  const errors = await watchErrors(p);
  await p.goto(fileUrl(path.join(folder, name)));
  return { p, errors };
}

// Leaflet fades a closed popup out before removing it.
async function closeInfoWindow(p) {
  await p.evaluate(() => map.leafletMap.closePopup());
  await p.waitForFunction(() => document.querySelectorAll('.leaflet-popup').length === 0);
}

// Checks one page as a user meets it: the route, the markers, each info window on a click, no
// script error, nothing loaded from the network but tiles.
async function checkPage(t, page, dir, shot) {
  const expected = describe(page.bytes);

  // The file itself: Shift_JIS with CR LF, as the program writes it.
  assert.ok(page.bytes.includes(Buffer.from('\r\n')));
  assert.ok(!/[^\r]\n/.test(page.bytes.toString('latin1')), 'a line ends without CR');
  assert.match(expected.text, /charset=Shift_JIS/);
  assert.deepEqual(
    expected.markers.map((m) => m.title),
    page.titles,
  );
  assert.ok(expected.route.length >= page.titles.length);

  const requestsBefore = browser.network.other.length;
  const { p, errors } = await openPage(browser, dir, page.name);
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
    const titles = await p.locator('.leaflet-marker-icon').evaluateAll((els) => els.map((e) => e.title));
    assert.deepEqual(titles, page.titles);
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
    for (let i = 0; i < page.titles.length; i += 1) {
      await closeInfoWindow(p);
      await p.click(`.leaflet-marker-icon[title="${page.titles[i]}"]`);
      const popup = p.locator('.leaflet-popup-content');
      await popup.waitFor();
      const shown = await popup.evaluate((e) => e.textContent);
      const want = await p.evaluate((html) => {
        const d = document.createElement('div');
        d.innerHTML = html;
        return d.textContent;
      }, expected.markers[i].content);
      assert.equal(shown, want);
      assert.ok(shown.startsWith(page.headings[i]), `info window ${i + 1} reads "${shown}"`);
      if (i > 0) {
        assert.equal(await popup.locator('table').count(), 1);
        assert.match(shown, /走行距離[\d.]+km/);
      }
      if (i === page.titles.length - 1) {
        const file = await screenshot(p, shot);
        t.diagnostic(`screenshot: ${file}`);
      }
    }
    assert.deepEqual(await errors.all(), []);
    assert.deepEqual(browser.network.other.slice(requestsBefore), []);
    return p;
  } catch (e) {
    await p.close();
    throw e;
  }
}

test('gmapver.js is plain ASCII, as the Shift_JIS pages load it without a charset', () => {
  const bytes = fs.readFileSync(path.join(fixtureDir, 'gmapver.js'));
  const bad = bytes.findIndex((b) => b > 0x7f);
  assert.equal(bad, -1, `non-ASCII byte at offset ${bad}`);
});

test('a page of a drive with a rest stop, a mark and the arrival shows all of it', async (t) => {
  const p = await checkPage(t, fixture, fixtureDir, 'trackmap.png');
  try {
    await closeInfoWindow(p);
    await p.click('.leaflet-marker-icon[title="休憩地"]');
    assert.match(
      await p.locator('.leaflet-popup-content').textContent(),
      /^休憩時間2024\/05\/01　10:31～10:42出発地より走行距離12\.3km走行時間0:29平均速度25km\/h最大速度58km\/h$/,
    );
    await closeInfoWindow(p);
    await p.click('.leaflet-marker-icon[title="マーク"]');
    assert.match(
      await p.locator('.leaflet-popup-content').textContent(),
      /^マーク2024\/05\/01　10:55前地点より出発地より走行距離4\.1km16\.4km/,
    );
    assert.ok(browser.network.tiles > 0, 'no tile was requested');
  } finally {
    await p.close();
  }
});

test('the page the program writes for a replayed drive shows its route and markers', async (t) => {
  const page = pageFromProgram();
  if (!page.bytes) {
    t.skip(`the headless runner is not available (${page.why}); the fixture page stands in`);
    return;
  }
  const dir = makeBinFolder();
  try {
    fs.writeFileSync(path.join(dir, page.name), page.bytes);
    t.diagnostic(`track-map page written by the program: ${page.name}`);
    const p = await checkPage(t, page, dir, 'trackmap-program.png');
    await p.close();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('offers the day and night styles and starts with the day style', async () => {
  const { p, errors } = await openPage(browser, fixtureDir, fixture.name);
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
    const { p, errors } = await openPage(offline, fixtureDir, fixture.name);
    await p.waitForSelector('.trelvik-tile-notice', { state: 'visible' });
    assert.match(await p.textContent('.trelvik-tile-notice'), /地図の画像を読み込めません/);
    assert.equal(await p.locator('.leaflet-marker-icon').count(), fixture.titles.length);
    assert.equal(await p.locator('path.leaflet-interactive').count(), 1);
    await screenshot(p, 'trackmap-offline.png');
    assert.deepEqual(await errors.all(), []);
  } finally {
    await offline.close();
  }
});

test('without the leaflet folder, says what is missing instead of an empty page', async () => {
  const bare = makeBinFolder({ leaflet: false });
  fs.writeFileSync(path.join(bare, fixture.name), fixture.bytes);
  const { p } = await openPage(browser, bare, fixture.name);
  try {
    await p.waitForSelector('.trelvik-map-notice');
    assert.match(await p.textContent('.trelvik-map-notice'), /leaflet\/leaflet\.js/);
  } finally {
    await p.close();
    fs.rmSync(bare, { recursive: true, force: true });
  }
});
