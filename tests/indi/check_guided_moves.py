#!/usr/bin/env python3
"""Guided moves in the hands of a recording client that behaves as KStars does:
a new position in steps becomes a target that a scripted hand turns the
simulated unit to, at a person's pace.

    check_guided_moves.py BIN_DIR CASE
"""

import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from indi_client import fail, run_cases  # noqa: E402

# The unit starts at 12.345; the steps are 100000 a unit from the origin 0.
START = 12.345
START_STEPS = 1234500


class Hand(threading.Thread):
    """Turns the unit through positions, one every `pace` seconds: 0.002 of a
    unit each time is 0.01 a second at the default pace, as a person turns."""

    def __init__(self, setup, positions, pace=0.2):
        super().__init__(daemon=True)
        self.setup, self.positions, self.pace = setup, positions, pace
        self.stopped = threading.Event()

    def run(self):
        for position in self.positions:
            if self.stopped.wait(self.pace):
                return
            self.setup.turn_to(position)

    def stop(self):
        self.stopped.set()
        self.join(10)


def path(start, end, step=0.002):
    count = max(1, round(abs(end - start) / step))
    return [start + (end - start) * k / count for k in range(1, count + 1)]


def steps_events(client, mark):
    return [e for e in client.events_since(mark) if e[0] == "set" and e[1] == "ABS_FOCUS_POSITION"]


def target(client):
    return dict(client.prop("FOCUS_TARGET").elements)


def connected(setup, period=500, *unit_args):
    setup.start_unit("--position", "%.3f" % START, *unit_args, hand=True)
    setup.start_server()
    client = setup.client()
    setup.connect(client)
    client.set_number("POLLING_PERIOD", {"PERIOD_MS": period}, stale=False)
    client.wait_until("live steps", lambda: client.prop("ABS_FOCUS_POSITION").state == "Ok"
                      and client.prop("ABS_FOCUS_POSITION").value("FOCUS_ABSOLUTE_POSITION") == str(START_STEPS))
    return client


def move_to(client, steps):
    """The mark of the move's first Busy: a poll's Ok may come between the
    request and its answer."""
    mark = client.mark()
    client.set_number("ABS_FOCUS_POSITION", {"FOCUS_ABSOLUTE_POSITION": steps})
    client.wait_until("the move taken", lambda: any(e[2] == "Busy" for e in steps_events(client, mark)))
    with client.lock:
        return next(k for k in range(mark, len(client.events)) if client.events[k][:3] == (
            "set", "ABS_FOCUS_POSITION", "Busy"))


def ended(client, mark):
    """The first state other than Busy after the mark."""
    client.wait_until("the move's end", lambda: any(e[2] != "Busy" for e in steps_events(client, mark)),
                      seconds=60)
    return [e for e in steps_events(client, mark) if e[2] != "Busy"][0]


def only_tagged(client, mark):
    untagged = [m for m in client.messages_since(mark) if not m.startswith(("[INFO] ", "[WARNING] ", "[ERROR] "))]
    if untagged:
        fail("messages without a tag: %s" % untagged)


def case_turned_by_hand(setup):
    """Out by 0.05 at 0.01 a second, overshooting once: Busy while the hand
    turns, the target told once, Ok at the reached steps, "done" told once."""
    client = connected(setup)
    mark = move_to(client, 1239500)
    first = steps_events(client, mark)[0]
    if first[2] != "Busy" or first[3].get("FOCUS_ABSOLUTE_POSITION") != str(START_STEPS):
        fail("the move began with %s" % (first,))
    client.wait_until("the target", lambda: client.prop("FOCUS_TARGET").state == "Busy")
    shown = target(client)
    want = {"TARGET_STEPS": "1239500", "TARGET": "12.39500", "DISTANCE": "0.05000", "DIRECTION": "out",
            "STAGE": "turn"}
    if shown != want:
        fail("FOCUS_TARGET is %s, not %s" % (shown, want))
    said = client.messages_since(mark)
    if said != ["[INFO] Turn the focuser out by 0.05000 to 12.39500 (now 12.34500)."]:
        fail("the move was told as %s" % said)
    # A person who overshoots stops there a moment before turning back.
    hand = Hand(setup, path(START, 12.399) + [12.399] * 5 + path(12.399, 12.394))
    hand.start()
    end = ended(client, mark)
    hand.stop()
    if end[2] != "Ok" or end[3].get("FOCUS_ABSOLUTE_POSITION") != "1239400":
        fail("the move ended with %s, not Ok at the reached 1239400" % (end,))
    busy = {int(e[3]["FOCUS_ABSOLUTE_POSITION"]) for e in steps_events(client, mark) if e[2] == "Busy"}
    if not any(START_STEPS < s < 1239400 for s in busy):
        fail("the steps did not follow the hand while Busy: %s" % sorted(busy))
    if max(busy) < 1239800:
        fail("the overshoot was not seen: %s" % sorted(busy))
    stages = [e[3].get("STAGE") for e in client.events_since(mark) if e[0] == "set" and e[1] == "FOCUS_TARGET"]
    if "hold still" not in stages or stages[-1] != "done" or client.prop("FOCUS_TARGET").state != "Ok":
        fail("the target's stages were %s" % stages)
    if target(client)["DIRECTION"] != "" or target(client)["DISTANCE"] != "0.00100":
        fail("at the end the target shows %s" % target(client))
    client.sync()
    said = client.messages_since(mark)
    if said.count("[INFO] At 12.39400: done.") != 1 or len(said) != 2:
        fail("the move was told as %s" % said)
    only_tagged(client, mark)


def case_stop_and_new_target(setup):
    """A new target replaces the move under way; Stop ends it at once, Ok at
    the reading; Stop without a move changes nothing."""
    client = connected(setup)
    mark = move_to(client, 1239500)
    second = client.mark()
    client.set_number("ABS_FOCUS_POSITION", {"FOCUS_ABSOLUTE_POSITION": 1230000})
    client.wait_until("the new target", lambda: target(client).get("TARGET_STEPS") == "1230000")
    if target(client)["DIRECTION"] != "in" or target(client)["TARGET"] != "12.30000":
        fail("the new target is %s" % target(client))
    if [e for e in steps_events(client, second) if e[2] != "Busy"]:
        fail("the first move ended on its own: %s" % steps_events(client, second))
    client.wait_until("the new move told",
                      lambda: "[INFO] Turn the focuser in by 0.04500 to 12.30000 (now 12.34500)."
                      in client.messages_since(second))
    setup.turn_to(12.340)
    client.wait_until("the hand's first turn", lambda: client.prop("ABS_FOCUS_POSITION").value(
        "FOCUS_ABSOLUTE_POSITION") == "1234000")
    stop = client.mark()
    client.set_switch("FOCUS_ABORT_MOTION", {"ABORT": "On"})
    end = ended(client, stop)
    if end[2] != "Ok" or end[3].get("FOCUS_ABSOLUTE_POSITION") != "1234000":
        fail("Stop ended the move with %s" % (end,))
    client.wait_until("Stop answered", lambda: client.prop("FOCUS_ABORT_MOTION").state == "Ok")
    if target(client)["STAGE"] != "stopped" or client.prop("FOCUS_TARGET").state != "Ok":
        fail("after Stop the target shows %s" % target(client))
    client.sync()
    if len(client.messages_since(stop, "Stopped at 12.34000")) != 1:
        fail("Stop was told as %s" % client.messages_since(stop))
    # Polls after the stop publish Ok, never Busy again.
    polled = client.mark()
    client.wait_until("two polls", lambda: len(steps_events(client, polled)) >= 2)
    if any(e[2] != "Ok" for e in steps_events(client, polled)):
        fail("after Stop the steps were %s" % steps_events(client, polled))
    quiet = client.mark()
    client.set_switch("FOCUS_ABORT_MOTION", {"ABORT": "On"})
    client.sync()
    if client.messages_since(quiet):
        fail("Stop without a move said %s" % client.messages_since(quiet))
    only_tagged(client, mark)


def case_not_live_during_move(setup):
    """The unit falls silent during a move: Alert and one warning, the move
    over; a move asked while it is silent is taken and ended, never left Busy."""
    client = connected(setup, 200)
    mark = move_to(client, 1239500)
    setup.signal_unit(signal.SIGUSR1)
    end = ended(client, mark)
    if end[2] != "Alert" or end[3].get("FOCUS_ABSOLUTE_POSITION") != "-1":
        fail("a silent unit ended the move with %s" % (end,))
    client.sync()
    if len(client.messages_since(mark, "[WARNING] The reading is not live: the move to 12.39500 ended.")) != 1:
        fail("the silent unit was told as %s" % client.messages_since(mark))
    if target(client)["STAGE"] != "not live" or client.prop("FOCUS_TARGET").state != "Alert":
        fail("the target shows %s" % target(client))
    # Auto Focus starting now: Busy, then Alert at once, so that the client sees an answer.
    again = client.mark()
    client.set_number("ABS_FOCUS_POSITION", {"FOCUS_ABSOLUTE_POSITION": 1240000})
    client.wait_until("an answer", lambda: any(e[2] == "Alert" for e in steps_events(client, again)))
    states = [e[2] for e in steps_events(client, again)]
    if states[:2] != ["Busy", "Alert"]:
        fail("a move while silent was answered with %s" % states)
    setup.signal_unit(signal.SIGUSR2)
    client.wait_until("live steps again", lambda: client.prop("ABS_FOCUS_POSITION").state == "Ok", seconds=30)
    only_tagged(client, mark)


def case_timeout(setup):
    """Nobody at the knob: the move ends with Alert and one warning after the
    time-out, and the unit wobbling by a step is no progress."""
    client = connected(setup, 200)
    client.set_number("GUIDE_TIMEOUT", {"TIMEOUT": 5}, stale=False)
    client.wait_until("the time-out", lambda: client.prop("GUIDE_TIMEOUT").state == "Ok")
    mark = move_to(client, 1239500)
    hand = Hand(setup, [12.346, 12.345] * 100, pace=0.5)
    hand.start()
    end = ended(client, mark)
    hand.stop()
    if end[2] != "Alert":
        fail("an unattended move ended with %s" % (end,))
    client.sync()
    said = client.messages_since(mark, "[WARNING] No progress toward 12.39500 for 5 s")
    if len(said) != 1:
        fail("the time-out was told as %s" % client.messages_since(mark))
    if target(client)["STAGE"] != "timed out" or client.prop("FOCUS_TARGET").state != "Alert":
        fail("the target shows %s" % target(client))
    only_tagged(client, mark)


def case_guided_moves_off(setup):
    """Off ends a move under way and withdraws the steps Ekos would move; the
    reading's steps stay under READOUT_STEPS; the choice is kept after a
    restart and defines nothing to move from the connection on; On offers
    them again."""
    client = connected(setup)
    mark = move_to(client, 1239500)
    client.set_switch("GUIDED_MOVES", {"INDI_ENABLED": "Off", "INDI_DISABLED": "On"}, stale=False)
    client.wait_until("the steps withdrawn", lambda: not client.has("ABS_FOCUS_POSITION"))
    client.sync()
    if len(client.messages_since(mark, "Guided moves are off at 12.34500")) != 1:
        fail("the move's end was told as %s" % client.messages_since(mark))
    client.wait_until("the reading's steps", lambda: client.prop("READOUT_STEPS").value("STEPS") == str(START_STEPS)
                      and client.prop("READOUT_STEPS").state == "Ok")
    setup.stop_server()
    setup.start_server()
    client = setup.client()
    mark = client.mark()
    setup.connect(client)
    client.wait_until("guided moves still off", lambda: client.prop("GUIDED_MOVES").value("INDI_DISABLED") == "On")
    client.wait_until("the reading's steps", lambda: client.prop("READOUT_STEPS").state == "Ok")
    client.sync()
    offered = {e[1] for e in client.events_since(mark) if e[0] == "def"}
    if offered & {"ABS_FOCUS_POSITION", "FOCUS_ABORT_MOTION", "FOCUS_TARGET", "REL_FOCUS_POSITION", "FOCUS_TIMER"}:
        fail("with guided moves off the driver defined %s" % sorted(offered))
    client.set_switch("GUIDED_MOVES", {"INDI_ENABLED": "On", "INDI_DISABLED": "Off"}, stale=False)
    client.wait_until("the steps offered again", lambda: client.has("ABS_FOCUS_POSITION")
                      and client.prop("ABS_FOCUS_POSITION").value("FOCUS_ABSOLUTE_POSITION") == str(START_STEPS))


def case_timed_out_target_asked_again(setup):
    """Ekos asks again for a target nobody turned to: answered at once, Ok
    where the focuser is, so that its retries end; any other target is guided."""
    client = connected(setup, 200)
    client.set_number("GUIDE_TIMEOUT", {"TIMEOUT": 5}, stale=False)
    client.wait_until("the time-out", lambda: client.prop("GUIDE_TIMEOUT").state == "Ok")
    mark = move_to(client, 1239500)
    if ended(client, mark)[2] != "Alert":
        fail("the unattended move did not time out")
    again = client.mark()
    client.set_number("ABS_FOCUS_POSITION", {"FOCUS_ABSOLUTE_POSITION": 1239500})
    client.wait_until("the answer", lambda: any(e[2] == "Ok" for e in steps_events(client, again)))
    states = [(e[2], e[3].get("FOCUS_ABSOLUTE_POSITION")) for e in steps_events(client, again)]
    if states[:2] != [("Busy", str(START_STEPS)), ("Ok", str(START_STEPS))]:
        fail("the target asked again was answered with %s" % states)
    client.sync()
    if len(client.messages_since(again, "[WARNING] Nobody turned to 12.39500")) != 1:
        fail("it was told as %s" % client.messages_since(again))
    # The next request for it is a move again.
    move_to(client, 1239500)
    client.wait_until("a guided move", lambda: client.prop("FOCUS_TARGET").value("STAGE") == "turn")


def case_same_target_continues(setup):
    """The same target asked again during its move: the move goes on, told once."""
    client = connected(setup)
    mark = move_to(client, 1239500)
    for _ in range(3):
        client.set_number("ABS_FOCUS_POSITION", {"FOCUS_ABSOLUTE_POSITION": 1239500})
    client.sync()
    if len(client.messages_since(mark, "Turn the focuser")) != 1:
        fail("the move was told as %s" % client.messages_since(mark))
    if any(e[2] != "Busy" for e in steps_events(client, mark)):
        fail("asking again ended the move: %s" % steps_events(client, mark))
    hand = Hand(setup, path(START, 12.395))
    hand.start()
    end = ended(client, mark)
    hand.stop()
    if end[2] != "Ok" or end[3]["FOCUS_ABSOLUTE_POSITION"] != "1239500":
        fail("the move ended with %s" % (end,))


def case_tagged_messages(setup):
    """What a user should read carries its tag: refusals of settings, notes,
    "Set zero" while silent; and "Set zero" turns Ok again when the reading is."""
    client = connected(setup, 200)
    mark = client.mark()
    client.set_number("SETPOINT_1", {"SETPOINT_1": 1e39}, stale=False)
    client.set_text("SETPOINT_1_NOTE", {"NOTE_1": "x" * 5000}, stale=False)
    client.set_number("STEPS_PER_UNIT", {"STEPS": -5}, stale=False)
    client.set_number("GUIDE_TOLERANCE", {"TOLERANCE": 0}, stale=False)
    setup.signal_unit(signal.SIGUSR1)
    client.wait_until("the steps not live", lambda: client.prop("ABS_FOCUS_POSITION").state == "Alert",
                      seconds=30)
    client.set_switch("FOCUS_ZERO", {"SET_ZERO": "On"})
    client.wait_until("Set zero refused", lambda: client.prop("FOCUS_ZERO").state == "Alert")
    client.sync()
    said = client.messages_since(mark)
    if len(said) < 6:
        fail("only %d messages: %s" % (len(said), said))
    only_tagged(client, mark)
    setup.signal_unit(signal.SIGUSR2)
    client.wait_until("Set zero Ok again with the reading", lambda: client.prop("FOCUS_ZERO").state == "Ok",
                      seconds=30)


def case_polling_period_at_once(setup):
    """A shorter polling period counts at once, not after the long wait."""
    client = connected(setup, 60000)
    # Past the poll that was due at the old period of a second: from here the
    # next one is a minute away unless the new period counts at once. (Only
    # the old fault depends on this pause; the driver passes without it.)
    time.sleep(1.5)
    mark = client.mark()
    client.set_number("POLLING_PERIOD", {"PERIOD_MS": 500}, stale=False)
    client.wait_until("polls at the new period", lambda: len(steps_events(client, mark)) >= 3, seconds=20)


CASES = {
    "turned_by_hand": case_turned_by_hand,
    "stop_and_new_target": case_stop_and_new_target,
    "not_live_during_move": case_not_live_during_move,
    "timeout": case_timeout,
    "guided_moves_off": case_guided_moves_off,
    "timed_out_target_asked_again": case_timed_out_target_asked_again,
    "same_target_continues": case_same_target_continues,
    "tagged_messages": case_tagged_messages,
    "polling_period_at_once": case_polling_period_at_once,
}

if __name__ == "__main__":
    sys.exit(run_cases(CASES))
