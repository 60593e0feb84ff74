#!/usr/bin/env python3
"""Guided moves through the bridge, as N.I.N.A. moves an absolute focuser:
PUT Move, GET IsMoving every 500 ms until false, then GET Position. A hand
turns the simulated unit (focuser-sim --hand) through the named pipe KNOB.

  guided_moves.py PORT KNOB turn TARGET     turned at a person's pace, overshooting once
  guided_moves.py PORT KNOB halt TARGET     Halt while the hand turns
  guided_moves.py PORT KNOB not_live TARGET UNIT_PID   the unit falls silent mid-move
  guided_moves.py PORT KNOB unattended TARGET           nobody turns: the move times out

The unit reads units, the driver's steps are units * 100000 (its defaults).
Prints the final Position (or "error N") on success.
"""
import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from alpaca import alpaca  # noqa: E402

STEPS_PER_UNIT = 100000
TOLERANCE = 250  # the driver's default GUIDE_TOLERANCE
IDS = {"ClientID": "31", "ClientTransactionID": "1"}
NINA_POLL_S = 0.5
# Generous bounds on the waits: the hand's turn takes seconds, a loaded machine more.
MOVE_LIMIT_S = 120


def fail(text):
    print("FAIL:", text, file=sys.stderr)
    sys.exit(1)


def get(port, member):
    reply = alpaca(port, "GET", member, IDS)
    return reply["Value"] if reply["ErrorNumber"] == 0 else f"error {reply['ErrorNumber']}"


def put(port, member, **params):
    return alpaca(port, "PUT", member, dict(IDS, **{k: str(v) for k, v in params.items()}))


class Hand:
    """A person at the knob: 0.001 units at a time, 0.01 units a second."""

    def __init__(self, knob, start_units):
        self.knob = open(knob, "w", buffering=1)
        self.units = start_units
        self.stop = threading.Event()

    def turn_to(self, units):
        while abs(units - self.units) > 1e-9 and not self.stop.is_set():
            step = max(-0.001, min(0.001, units - self.units))
            self.units = round(self.units + step, 5)
            self.knob.write(f"{self.units:.5f}\n")
            time.sleep(0.1)

    def rest_at(self, units):
        self.units = units
        self.knob.write(f"{units:.5f}\n")


def nina_move(port, target, while_moving=None):
    """Move, IsMoving until false, Position; returns (polls, final Position)."""
    reply = put(port, "move", Position=target)
    if reply["ErrorNumber"] != 0:
        fail(f"Move {target}: {reply}")
    polls = []
    deadline = time.monotonic() + MOVE_LIMIT_S
    while True:
        moving = get(port, "ismoving")
        polls.append((moving, get(port, "position")))
        if moving is not True:
            break
        if while_moving:
            while_moving(len(polls))
        if time.monotonic() > deadline:
            fail(f"still moving after {MOVE_LIMIT_S} s: {polls[-5:]}")
        time.sleep(NINA_POLL_S)
    if moving is not False:
        fail(f"IsMoving {moving}")
    return polls, get(port, "position")


def main():
    port, knob, case, target = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    # Connected is each client's own.
    if put(port, "connected", Connected="true")["ErrorNumber"] != 0:
        fail("PUT Connected=true")
    start = get(port, "position")
    if not isinstance(start, int):
        fail(f"no position to start from: {start}")
    hand = Hand(knob, start / STEPS_PER_UNIT)
    target_units = target / STEPS_PER_UNIT

    if case == "turn":
        # Past the target by 0.01 units, back, and at rest 100 steps beside it (the
        # unit reads to 0.001): within the tolerance, not on the target.
        def person():
            beyond = 0.01 if target > start else -0.01
            hand.turn_to(round(target_units + beyond, 5))
            hand.turn_to(round(target_units + 0.001, 5))

        turning = threading.Thread(target=person)
        turning.start()
        polls, final = nina_move(port, target)
        turning.join()
        if polls[0][0] is not True:
            fail(f"IsMoving right after Move: {polls[0]}")
        seen = [p for m, p in polls if m is True]
        if not all(isinstance(p, int) for p in seen):
            fail(f"a position that is no number during the move: {seen}")
        # The reading all the while: the way out, and past the target.
        if len(set(seen)) < 3 or not any((p - target) * (target - start) > TOLERANCE for p in seen):
            fail(f"the position did not follow the knob: {seen}")
        # Where N.I.N.A. looks: it asks the move again until Position is its target.
        if final != target:
            fail(f"Position {final} after the move to {target}")
    elif case == "halt":
        def person():
            hand.turn_to(round(hand.units + (0.003 if target > start else -0.003), 5))

        turning = threading.Thread(target=person)
        turning.start()

        def halt_on_third(count):
            if count == 3:
                reply = put(port, "halt")
                if reply["ErrorNumber"] != 0:
                    fail(f"Halt: {reply}")

        polls, final = nina_move(port, target, halt_on_third)
        turning.join()
        if len(polls) != 4:
            fail(f"IsMoving after Halt: {polls}")
        # Stays ended; the position is the reading, not the target.
        for _ in range(3):
            time.sleep(NINA_POLL_S)
            if get(port, "ismoving") is not False:
                fail("moving again after Halt")
        final = get(port, "position")
        if final != round(hand.units * STEPS_PER_UNIT):
            fail(f"Position {final} after Halt, the knob at {hand.units}")
    elif case == "not_live":
        unit = int(sys.argv[5])

        def silence(count):
            if count == 2:
                os.kill(unit, signal.SIGUSR1)

        polls, final = nina_move(port, target, silence)
        if final != "error 1280":
            fail(f"Position {final} after the reading stopped during the move")
    elif case == "unattended":
        polls, final = nina_move(port, target)
        if final != start:
            fail(f"Position {final} after a move nobody made, from {start}")
    else:
        fail(f"no case {case}")
    print(final)


if __name__ == "__main__":
    main()
