// realtime.html opened from a local file, as the program opens it, following a ~pos.txt that the
// tests rewrite the way the program does.
import { test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, makeBinFolder, fileUrl, screenshot, watchErrors } from './browser.mjs';
import { findRunner, writeReplaySettings, startReplay, drive } from './program.mjs';

// The page reads the file once a second; a change shows within a few reads.
const UPDATE_WAIT_MS = 15000;

let browser;
let dir;
let page;
let errors;

before(async () => {
  browser = await launch();
});
after(async () => {
  await browser.close();
});
beforeEach(async () => {
  dir = makeBinFolder();
  page = await browser.context.newPage();
  errors = await watchErrors(page);
});
afterEach(async () => {
  try {
    assert.deepEqual(await errors.all(), [], 'the page raised script errors');
    // Everything but the map tiles comes from the page's own folder.
    assert.deepEqual(browser.network.other, [], 'the page loaded something from the network');
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

function writePos(text) {
  // Written whole and renamed into place, so the page never reads half a line.
  const tmp = path.join(dir, '~pos.txt.new');
  fs.writeFileSync(tmp, text);
  fs.renameSync(tmp, path.join(dir, '~pos.txt'));
}

async function open() {
  await page.goto(fileUrl(path.join(dir, 'realtime.html')));
}

async function waitForLat(lat) {
  await page.waitForFunction(
    (want) => window.trelvikRealtime && window.trelvikRealtime.lat === want,
    lat,
    { timeout: UPDATE_WAIT_MS },
  );
}

async function vehicle() {
  return page.evaluate(() => {
    const s = window.trelvikRealtime;
    const arrow = document.getElementById('vehicle-arrow');
    const at = s.marker.getLatLng();
    const center = s.map.getCenter();
    return {
      lat: at.lat,
      lon: at.lng,
      centerLat: center.lat,
      centerLon: center.lng,
      arrowShown: arrow.getAttribute('display') !== 'none',
      dotShown: document.getElementById('vehicle-dot').getAttribute('display') !== 'none',
      rotation: arrow.getAttribute('transform'),
      position: document.getElementById('position').textContent,
      heading: document.getElementById('heading').textContent,
      notice: document.getElementById('file-notice').hidden
        ? null
        : document.getElementById('file-notice').textContent,
    };
  });
}

// Centred to the pixel: panning works in whole pixels.
async function waitUntilCentered() {
  await page.waitForFunction(
    () => {
      const s = window.trelvikRealtime;
      const at = s.map.latLngToContainerPoint(s.marker.getLatLng());
      const size = s.map.getSize();
      return Math.abs(at.x - size.x / 2) <= 1 && Math.abs(at.y - size.y / 2) <= 1;
    },
    null,
    { timeout: UPDATE_WAIT_MS },
  );
}

test('follows the position file in both line forms and turns the heading arrow', async () => {
  writePos('43.068625, 141.350801, 90\r\n');
  await open();
  await waitForLat(43.068625);
  let v = await vehicle();
  assert.equal(v.lon, 141.350801);
  assert.equal(v.arrowShown, true);
  assert.equal(v.dotShown, false);
  assert.equal(v.rotation, 'rotate(90)');
  assert.equal(v.position, '位置 43.068625, 141.350801');
  assert.equal(v.heading, '方位 90°');
  assert.equal(v.notice, null);
  await waitUntilCentered();
  assert.ok(browser.network.tiles > 0, 'no map tile was requested');

  // Line feed only, another heading: the marker moves, the map follows, the arrow turns.
  writePos('43.070000, 141.360000, 275\n');
  await waitForLat(43.07);
  v = await vehicle();
  assert.equal(v.lon, 141.36);
  assert.equal(v.rotation, 'rotate(275)');
  await waitUntilCentered();
  await screenshot(page, 'realtime-following.png');

  // Two values: no heading, no arrow.
  writePos('43.071000, 141.361000\r\n');
  await waitForLat(43.071);
  v = await vehicle();
  assert.equal(v.arrowShown, false);
  assert.equal(v.dotShown, true);
  assert.equal(v.heading, '方位 なし');

  // Heading -1 means none.
  writePos('43.072000, 141.362000, -1\r\n');
  await waitForLat(43.072);
  v = await vehicle();
  assert.equal(v.arrowShown, false);

  // North is a heading like any other.
  writePos('-35.500000, -58.250000, 0\r\n');
  await waitForLat(-35.5);
  v = await vehicle();
  assert.equal(v.lon, -58.25);
  assert.equal(v.arrowShown, true);
  assert.equal(v.rotation, 'rotate(0)');
});

test('stops following when the user pans away and follows again on request', async () => {
  writePos('43.068625, 141.350801, 45\r\n');
  await open();
  await waitForLat(43.068625);
  await waitUntilCentered();
  assert.equal(await page.textContent('#follow-button'), '追従中');

  await page.mouse.move(500, 400);
  await page.mouse.down();
  await page.mouse.move(350, 300, { steps: 8 });
  // Held still before release, the map stops where it was dropped instead of gliding on.
  await page.waitForTimeout(200);
  await page.mouse.up();
  assert.equal(await page.evaluate(() => window.trelvikRealtime.following), false);
  assert.equal(await page.textContent('#follow-button'), '現在地に追従');
  const panned = await page.evaluate(() => window.trelvikRealtime.map.getCenter());

  writePos('43.069500, 141.351500, 45\r\n');
  await waitForLat(43.0695);
  const after = await page.evaluate(() => window.trelvikRealtime.map.getCenter());
  assert.deepEqual(after, panned, 'the map moved although the user had panned away');

  await page.click('#follow-button');
  await waitUntilCentered();
  assert.equal(await page.evaluate(() => window.trelvikRealtime.following), true);
  assert.equal(await page.textContent('#follow-button'), '追従中');
});

test('tells when the position file is missing and shows the position once it appears', async () => {
  await open();
  await page.waitForSelector('#file-notice:not([hidden])', { timeout: UPDATE_WAIT_MS });
  assert.match(await page.textContent('#file-notice'), /~pos\.txt がありません/);
  assert.equal(await page.evaluate(() => window.trelvikRealtime.marker), null);
  await screenshot(page, 'realtime-missing.png');

  writePos('43.068625, 141.350801, 180\r\n');
  await waitForLat(43.068625);
  const v = await vehicle();
  assert.equal(v.notice, null);
  assert.equal(v.rotation, 'rotate(180)');
});

test('tells when the file cannot be read or holds no fix yet', async () => {
  writePos('$GPGGA,garbage\r\n');
  await open();
  await page.waitForSelector('#file-notice:not([hidden])', { timeout: UPDATE_WAIT_MS });
  assert.match(await page.textContent('#file-notice'), /読み取れません.*\$GPGGA,garbage/);

  // Before its first fix the program writes a zero position.
  writePos('0.000000, 0.000000, -1\r\n');
  await page.waitForFunction(
    () => /測位できていません/.test(document.getElementById('file-notice').textContent),
    null,
    { timeout: UPDATE_WAIT_MS },
  );
  assert.equal(await page.evaluate(() => window.trelvikRealtime.marker), null);

  // A value out of range is not a position either.
  writePos('123.000000, 141.350801, 10\r\n');
  await page.waitForFunction(
    () => /読み取れません/.test(document.getElementById('file-notice').textContent),
    null,
    { timeout: UPDATE_WAIT_MS },
  );
  assert.equal(await page.evaluate(() => window.trelvikRealtime.marker), null);
});

test('shows how long ago the file last changed', async () => {
  writePos('43.068625, 141.350801, 90\r\n');
  const twoMinutesAgo = new Date(Date.now() - 125 * 1000);
  fs.utimesSync(path.join(dir, '~pos.txt'), twoMinutesAgo, twoMinutesAgo);
  await open();
  await waitForLat(43.068625);
  await page.waitForFunction(() => /2分前/.test(document.getElementById('age').textContent), null, {
    timeout: UPDATE_WAIT_MS,
  });
  assert.equal(await page.getAttribute('#age', 'class'), 'stale');

  writePos('43.068700, 141.350900, 90\r\n');
  await waitForLat(43.0687);
  await page.waitForFunction(
    () => /^~pos\.txt 更新 \d+秒前$/.test(document.getElementById('age').textContent),
    null,
    { timeout: UPDATE_WAIT_MS },
  );
  assert.equal(await page.getAttribute('#age', 'class'), '');
});

test('follows the vehicle while the program replays a drive', async (t) => {
  const found = findRunner();
  if (!found.runner) {
    t.skip(`the headless runner is not available (${found.why})`);
    return;
  }
  // Heading east at 36 km/h, a fix a second, after a few seconds of waiting.
  const log = path.join(dir, 'drive.nmea');
  const { text } = drive({
    start: new Date(Date.UTC(2024, 4, 1, 1, 0, 0)),
    lat: 43.068625,
    lon: 141.350801,
    legs: [
      { seconds: 3, kmh: 0, course: 0 },
      { seconds: 300, kmh: 36, course: 90 },
    ],
  });
  fs.writeFileSync(log, text);
  writeReplaySettings(dir, { logging: false });
  const run = startReplay(found.runner, dir, log);
  try {
    await open();
    await page.waitForFunction(() => window.trelvikRealtime.heading === 90, null, {
      timeout: UPDATE_WAIT_MS,
    });
    const first = await vehicle();
    assert.equal(first.rotation, 'rotate(90)');
    assert.equal(first.notice, null);
    await page.waitForFunction(
      (lon) => window.trelvikRealtime.lon > lon,
      first.lon,
      { timeout: UPDATE_WAIT_MS },
    );
    const later = await vehicle();
    assert.ok(Math.abs(later.lat - first.lat) < 1e-4, 'an eastward drive changed its latitude');
    await waitUntilCentered();
    await screenshot(page, 'realtime-replay.png');
  } finally {
    const end = await run.stop();
    t.diagnostic(`runner ended with ${JSON.stringify(end)}`);
  }
});

test('without local file access, names the browser setting to change', async () => {
  const refusing = await launch({ fileAccess: false });
  try {
    const p = await refusing.context.newPage();
    writePos('43.068625, 141.350801, 90\r\n');
    await p.goto(fileUrl(path.join(dir, 'realtime.html')));
    await p.waitForSelector('#file-notice:not([hidden])', { timeout: UPDATE_WAIT_MS });
    const notice = await p.textContent('#file-notice');
    assert.match(notice, /ローカルファイル ~pos\.txt の読み込みを許可していません/);
    assert.match(notice, /--allow-file-access-from-files/);
    await screenshot(p, 'realtime-refused.png');
  } finally {
    await refusing.close();
  }
});

test('without network, still shows the vehicle and a notice about the map', async () => {
  const offline = await launch({ tiles: 'fail' });
  try {
    const p = await offline.context.newPage();
    writePos('43.068625, 141.350801, 30\r\n');
    await p.goto(fileUrl(path.join(dir, 'realtime.html')));
    await p.waitForSelector('#tile-notice:not([hidden])', { timeout: UPDATE_WAIT_MS });
    assert.match(await p.textContent('#tile-notice'), /地図の画像を読み込めません/);
    await p.waitForFunction(() => window.trelvikRealtime.lat === 43.068625, null, {
      timeout: UPDATE_WAIT_MS,
    });
    assert.equal(await p.isVisible('.vehicle-icon'), true);
    await screenshot(p, 'realtime-offline.png');
  } finally {
    await offline.close();
  }
});
