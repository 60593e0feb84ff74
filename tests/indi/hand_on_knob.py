#!/usr/bin/env python3
"""The person at the telescope during a guided move, scripted: it watches the
driver's FOCUS_TARGET and ABS_FOCUS_POSITION as any INDI client would, and
turns the simulated unit's knob (focuser-sim --hand reads positions from its
standard input) toward each target at a person's pace, stopping a little off
the exact value as a hand does, until the driver says the move is done.

    hand_on_knob.py PORT KNOB_FIFO START_POSITION [UNITS_PER_SECOND]

It prints one line per move: the target, the readings turned through, the
steps the driver reported at the end and its state. A line "turn-to X" on its
own standard input makes it turn the knob to X unasked (the person defocusing
before a run); it answers "at X" when there.
"""

import os
import random
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import indi_client  # noqa: E402

TICK = 0.2  # seconds between two positions written: a smooth turn


class Hand:
    def __init__(self, knob_path, start, pace):
        self.knob = open(knob_path, "w", buffering=1)
        self.position = start
        self.pace = pace
        # Where a hand stops: a little off, the same way in every run.
        self.aim = random.Random(3)
        self.lock = threading.Lock()

    def put(self, position):
        self.position = position
        self.knob.write("%.5f\n" % position)

    def turn_to(self, goal, keep_turning=lambda: True):
        """Turns at the hand's pace until the knob is at goal."""
        with self.lock:
            while abs(goal - self.position) > 1e-9 and keep_turning():
                step = self.pace * TICK
                if abs(goal - self.position) <= step:
                    self.put(goal)
                else:
                    self.put(self.position + (step if goal > self.position else -step))
                time.sleep(TICK)


def main():
    port, knob_path, start = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    pace = float(sys.argv[4]) if len(sys.argv) > 4 else 0.02
    hand = Hand(knob_path, start, pace)
    hand.put(start)
    client = indi_client.Client(port, timeout=30)
    client.wait_until("the driver's steps", lambda: client.has("ABS_FOCUS_POSITION"), 600)

    def unasked():
        for line in sys.stdin:
            words = line.split()
            if len(words) == 2 and words[0] == "turn-to":
                hand.turn_to(float(words[1]))
                print("at %.5f" % hand.position, flush=True)

    threading.Thread(target=unasked, daemon=True).start()

    moves = 0
    while True:
        client.wait_until("a guided move", lambda: client.has("FOCUS_TARGET")
                          and client.prop("ABS_FOCUS_POSITION").state == "Busy"
                          and client.prop("FOCUS_TARGET").value("STAGE") == "turn", 10 ** 6)
        # The target as asked now: the property itself changes with each update.
        asked = dict(client.prop("FOCUS_TARGET").elements)
        goal = float(asked["TARGET"])
        moves += 1
        # A hand stops within a fifth of the driver's tolerance, not on the dot.
        tolerance_units = 0.0025
        if client.has("GUIDE_TOLERANCE"):
            steps_per_unit = float(client.prop("STEPS_PER_UNIT").value("STEPS")) if client.has(
                "STEPS_PER_UNIT") else 100000.0
            tolerance_units = float(client.prop("GUIDE_TOLERANCE").value("TOLERANCE")) / steps_per_unit
        stop_at = goal + hand.aim.uniform(-0.2, 0.2) * tolerance_units
        began = hand.position

        def still_asked():
            return (client.prop("ABS_FOCUS_POSITION").state == "Busy"
                    and client.prop("FOCUS_TARGET").value("TARGET") == asked["TARGET"])

        hand.turn_to(stop_at, still_asked)
        client.wait_until("the move's end", lambda: client.prop("ABS_FOCUS_POSITION").state != "Busy"
                          or client.prop("FOCUS_TARGET").value("TARGET") != asked["TARGET"], 600)
        steps = client.prop("ABS_FOCUS_POSITION")
        print("move %d: from %.5f to %s (%s steps), stopped at %.5f; driver: %s %s, stage \"%s\"" % (
            moves, began, asked["TARGET"], asked["TARGET_STEPS"], hand.position,
            steps.state, steps.value("FOCUS_ABSOLUTE_POSITION"),
            client.prop("FOCUS_TARGET").value("STAGE")), flush=True)


if __name__ == "__main__":
    try:
        main()
    except indi_client.Failure as failure:
        print("hand: %s" % failure, flush=True)
        sys.exit(1)
