#!/usr/bin/python3
"""A real gpsd on a loopback port, fed one capture through gpsfake's session.

Usage: feed_gpsd.py PORT CAPTURE GO_FILE DONE_FILE

Prints "ready" once gpsd takes connections. The capture is fed once, as a receiver on a
pseudo-terminal would send it, after GO_FILE appears (so that the clients under test watch from
the first sentence on); prints "fed" after the last sentence, then keeps gpsd running until
DONE_FILE appears. Every wait is bounded, so a failing test never leaves this running for long.
"""
import os
import sys
import time

from gps import fake as gpsfake

WAIT_LIMIT_S = 120


def wait_for(path):
    limit = time.time() + WAIT_LIMIT_S
    while not os.path.exists(path) and time.time() < limit:
        time.sleep(0.02)
    return os.path.exists(path)


def main():
    port, capture, go_file, done_file = sys.argv[1:5]
    session = gpsfake.TestSession(port=int(port), options="")
    try:
        session.spawn()
        name = session.gps_add(capture, oneshot=True, pred=lambda index, fake: False)
        print("ready", flush=True)
        if not wait_for(go_file):
            return 1
        fake = session.fakegpslist[name]
        for _ in fake.testload.sentences:
            fake.read()  # drops whatever gpsd wrote to the receiver
            fake.feed()
            # About the pace of a real receiver's busy second, which gpsd reads line by line.
            time.sleep(0.01)
        print("fed", flush=True)
        wait_for(done_file)
    finally:
        session.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
