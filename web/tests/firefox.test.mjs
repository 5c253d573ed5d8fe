// Firefox, the program's default browser choice, with its default settings: Debian's Firefox
// takes a headless screenshot of realtime.html from the runner's page server while a replay runs.
// Playwright's protocol does not drive a stock Firefox, so the check is the picture itself: the
// vehicle's red arrow in the middle of the map, which the page draws only once it has a position.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { spawnSync } from 'node:child_process';
import { makeBinFolder, artifactsDir, tempDir } from './browser.mjs';
import { findRunner, writeReplaySettings, startReplay, drive } from './program.mjs';

const FIREFOX = process.env.TRELVIK_FIREFOX || '/usr/bin/firefox-esr';
const SCREENSHOT_TIMEOUT_MS = 120000;

// The pixels of an 8-bit RGB or RGBA PNG that is not interlaced, as Firefox writes them.
function decodePng(bytes) {
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('ascii', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'bit depth');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
      assert.equal(body[12], 0, 'interlace');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x += 1) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let p;
      if (filter === 0) p = 0;
      else if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else {
        const e = a + b - c;
        const pa = Math.abs(e - a);
        const pb = Math.abs(e - b);
        const pc = Math.abs(e - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = (v + p) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

test('Firefox shows the position from the page server', async (t) => {
  const found = findRunner();
  if (!found.runner) {
    t.skip(`the headless runner is not available (${found.why})`);
    return;
  }
  if (!fs.existsSync(FIREFOX)) {
    t.skip(`no Firefox at ${FIREFOX}`);
    return;
  }
  const dir = makeBinFolder();
  const profile = tempDir('trelvik-firefox-');
  const log = path.join(dir, 'drive.nmea');
  fs.writeFileSync(
    log,
    drive({
      start: new Date(Date.UTC(2024, 4, 1, 1, 0, 0)),
      lat: 43.068625,
      lon: 141.350801,
      legs: [{ seconds: 600, kmh: 36, course: 90 }],
    }).text,
  );
  writeReplaySettings(dir, { logging: false });
  const run = startReplay(found.runner, dir, log);
  try {
    const url = await run.pageUrl();
    const shot = path.join(artifactsDir(), 'realtime-http-firefox.png');
    fs.rmSync(shot, { force: true });
    const firefox = spawnSync(
      FIREFOX,
      ['--headless', '--no-remote', '-profile', profile, '--window-size=1000,700', '--screenshot', shot, url],
      { timeout: SCREENSHOT_TIMEOUT_MS, encoding: 'utf8', env: { ...process.env, MOZ_HEADLESS: '1' } },
    );
    assert.ok(fs.existsSync(shot), `no screenshot: ${firefox.stdout}${firefox.stderr}`);
    const png = decodePng(fs.readFileSync(shot));
    // The arrow is drawn in #dd2222 in the middle of the map.
    let red = 0;
    for (let y = png.height / 2 - 40; y < png.height / 2 + 40; y += 1) {
      for (let x = png.width / 2 - 40; x < png.width / 2 + 40; x += 1) {
        const i = (y * png.width + x) * png.channels;
        if (png.pixels[i] > 200 && png.pixels[i + 1] < 60 && png.pixels[i + 2] < 60) {
          red += 1;
        }
      }
    }
    assert.ok(red > 50, `the vehicle is not in the middle of the page (${red} red pixels)`);
  } finally {
    await run.stop();
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(profile, { recursive: true, force: true });
  }
});
