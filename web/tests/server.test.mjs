// realtime.html and the track maps from the program's own page server, in Chromium with its
// default settings (no file-access switch): the page follows a replay through the event stream,
// and the index lists the trips the runs wrote and opens their maps.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, makeBinFolder, screenshot, watchErrors, tempDir, fileUrl } from './browser.mjs';
import { findRunner, writeReplaySettings, startReplay, replayToEnd, drive } from './program.mjs';

const WAIT_MS = 15000;
const REPLAY_TIMEOUT_MS = 60000;

let browser;
const folders = [];

before(async () => {
  browser = await launch({ fileAccess: false });
});
after(async () => {
  await browser.close();
  for (const dir of folders) {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

function binFolder() {
  const dir = makeBinFolder();
  folders.push(dir);
  return dir;
}

function eastwardDrive(start, seconds) {
  return drive({
    start,
    lat: 43.068625,
    lon: 141.350801,
    legs: [
      { seconds: 3, kmh: 0, course: 0 },
      { seconds, kmh: 36, course: 90 },
    ],
  });
}

test('over HTTP the page follows a replay through the event stream', async (t) => {
  const found = findRunner();
  if (!found.runner) {
    t.skip(`the headless runner is not available (${found.why})`);
    return;
  }
  const dir = binFolder();
  const log = path.join(dir, 'drive.nmea');
  fs.writeFileSync(log, eastwardDrive(new Date(Date.UTC(2024, 4, 1, 1, 0, 0)), 300).text);
  writeReplaySettings(dir, { logging: false });
  const run = startReplay(found.runner, dir, log);
  const page = await browser.context.newPage();
  const errors = await watchErrors(page);
  const posReads = [];
  page.on('request', (r) => {
    if (r.url().includes('~pos.txt')) {
      posReads.push(r.url());
    }
  });
  try {
    const url = await run.pageUrl();
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/realtime\.html$/);
    await page.goto(url);
    assert.equal(await page.title(), 'Trelvik 現在地');
    await page.waitForFunction(() => window.trelvikRealtime.events >= 2, null, { timeout: WAIT_MS });
    const first = await page.evaluate(() => ({ ...window.trelvikRealtime, map: null, marker: null }));
    assert.equal(first.stream, 'open');
    assert.equal(first.heading, 90);
    assert.equal(first.speed, 36);
    assert.match(first.fixTime, /^2024-05-01T01:0\d:\d\dZ$/);
    // Each new fix moves the vehicle east as it comes.
    await page.waitForFunction((n) => window.trelvikRealtime.events >= n + 3, first.events, {
      timeout: WAIT_MS,
    });
    const later = await page.evaluate(() => {
      const s = window.trelvikRealtime;
      const at = s.marker.getLatLng();
      return { lat: s.lat, lon: s.lon, markerLon: at.lng, fixTime: s.fixTime };
    });
    assert.ok(later.lon > first.lon, 'the vehicle moved east');
    assert.equal(later.markerLon, later.lon);
    assert.ok(later.fixTime > first.fixTime);
    assert.match(await page.textContent('#speed'), /速度 36 km\/h/);
    assert.equal(await page.isVisible('#trips-link'), true);
    // The file is read once at the start, not polled.
    assert.ok(posReads.length <= 1, `~pos.txt was read ${posReads.length} times`);
    assert.deepEqual(await errors.all(), []);
    await screenshot(page, 'realtime-http-chromium.png');
  } finally {
    await page.close();
    const end = await run.stop();
    t.diagnostic(`runner ended with ${JSON.stringify(end)}`);
  }
});

test('the index lists the trips the runs wrote, newest first, and opens their maps', async (t) => {
  const found = findRunner();
  if (!found.runner) {
    t.skip(`the headless runner is not available (${found.why})`);
    return;
  }
  const dir = binFolder();
  writeReplaySettings(dir, { logging: true });
  // Two finished trips, then a run that keeps the server up.
  const trips = [
    { start: new Date(Date.UTC(2024, 4, 1, 1, 0, 0)), seconds: 600 },
    { start: new Date(Date.UTC(2024, 4, 2, 3, 30, 0)), seconds: 1200 },
  ];
  for (const [i, trip] of trips.entries()) {
    const log = path.join(dir, `trip${i}.nmea`);
    fs.writeFileSync(log, eastwardDrive(trip.start, trip.seconds).text);
    const done = replayToEnd(found.runner, dir, log, REPLAY_TIMEOUT_MS);
    assert.equal(done.status, 0, done.output);
  }
  const pages = fs.readdirSync(dir).filter((n) => /^r_route_\d{8}_\d{6}\.html$/.test(n)).sort();
  assert.equal(pages.length, 2, `track maps: ${fs.readdirSync(dir).join(', ')}`);

  const live = path.join(dir, 'live.nmea');
  fs.writeFileSync(live, eastwardDrive(new Date(Date.UTC(2024, 4, 3, 5, 0, 0)), 300).text);
  writeReplaySettings(dir, { logging: false });
  const run = startReplay(found.runner, dir, live);
  const page = await browser.context.newPage();
  try {
    const url = await run.pageUrl();
    await page.goto(url.replace(/realtime\.html$/, ''));
    assert.equal(await page.title(), 'Trelvik 走行記録');
    const rows = await page.$$eval('#trips tbody tr', (trs) =>
      trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)),
    );
    assert.equal(rows.length, 2);
    // Newest first; the page names are the trips' local start times.
    assert.deepEqual(
      rows.map((r) => r[4]),
      [...pages].reverse(),
    );
    for (const row of rows) {
      assert.equal(row[1], 'ログ再現');
      assert.match(row[0], /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d$/);
      assert.match(row[2], /^\d+:\d\d$/, `duration of ${row[4]}`);
      assert.match(row[3], /^\d+\.\dkm$/, `distance of ${row[4]}`);
    }
    // 1200 s at 36 km/h: 12 km; 600 s: 6 km.
    assert.equal(rows[0][3], '12.0km');
    assert.equal(rows[1][3], '6.0km');
    await screenshot(page, 'trip-index-chromium.png');

    // Each trip's GPX is fetched from the index too, as the GPX file beside its page.
    for (const row of rows) {
      assert.equal(row[5], 'GPX');
      const gpxName = row[4].replace(/\.html$/, '.gpx');
      const href = await page.getAttribute(`a[href="${gpxName}"]`, 'href');
      const gpx = await page.request.get(new URL(href, page.url()).href);
      assert.equal(gpx.status(), 200);
      assert.match(gpx.headers()['content-type'], /^application\/gpx\+xml/);
      assert.equal(await gpx.text(), fs.readFileSync(path.join(dir, gpxName), 'utf8'));
    }

    // One click to a trip's map.
    const [response] = await Promise.all([
      page.waitForNavigation(),
      page.click(`a[href="${rows[0][4]}"]`),
    ]);
    assert.equal(response.status(), 200);
    assert.match(response.headers()['content-type'], /Shift_JIS/);
    assert.match(await page.title(), /^\d{4}年\d\d月\d\d日 \d\d時\d\d分　～　\d\d時\d\d分$/);
  } finally {
    await page.close();
    await run.stop();
  }
});

test('a run in a folder of its own serves the program\'s pages, and its map works there', async (t) => {
  const found = findRunner();
  if (!found.runner) {
    t.skip(`the headless runner is not available (${found.why})`);
    return;
  }
  // Only the settings and the log: realtime.html, gmapver.js and leaflet/ stay beside the program.
  const dir = tempDir('trelvik-data-');
  folders.push(dir);
  writeReplaySettings(dir, { logging: true });
  const log = path.join(dir, 'trip.nmea');
  fs.writeFileSync(log, eastwardDrive(new Date(Date.UTC(2024, 4, 1, 1, 0, 0)), 300).text);
  const done = replayToEnd(found.runner, dir, log, REPLAY_TIMEOUT_MS);
  assert.equal(done.status, 0, done.output);
  const [map] = fs.readdirSync(dir).filter((n) => /^r_route_\d{8}_\d{6}\.html$/.test(n));
  assert.ok(map, `no track map in ${fs.readdirSync(dir).join(', ')}`);
  assert.ok(fs.existsSync(path.join(dir, 'gmapver.js')));
  assert.ok(fs.existsSync(path.join(dir, 'leaflet', 'leaflet.js')));
  assert.ok(!fs.existsSync(path.join(dir, 'realtime.html')));

  const live = path.join(dir, 'live.nmea');
  fs.writeFileSync(live, eastwardDrive(new Date(Date.UTC(2024, 4, 2, 1, 0, 0)), 300).text);
  writeReplaySettings(dir, { logging: false });
  const run = startReplay(found.runner, dir, live);
  const page = await browser.context.newPage();
  const errors = await watchErrors(page);
  const alerts = [];
  page.on('dialog', async (d) => {
    alerts.push(d.message());
    await d.dismiss();
  });
  try {
    const url = await run.pageUrl();
    const answer = await page.goto(url);
    assert.equal(answer.status(), 200);
    await page.waitForFunction(() => window.trelvikRealtime.events >= 1, null, { timeout: WAIT_MS });
    assert.equal(await page.isVisible('#library-notice'), false);
    // The trip's map, served and opened as a file: the route's markers, no alert.
    for (const target of [url.replace(/realtime\.html$/, map), fileUrl(path.join(dir, map))]) {
      await page.goto(target);
      await page.waitForSelector('.leaflet-marker-icon', { timeout: WAIT_MS });
    }
    assert.deepEqual(alerts, []);
    assert.deepEqual(await errors.all(), []);
  } finally {
    await page.close();
    await run.stop();
  }
});
