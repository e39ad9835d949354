"""Timings of a driven X11 desktop's pointer, shared by the input benchmark scripts: the receiver's
pointer is watched by kovela-input-tool watch (a line "<monotonic ns> <x> <y>" per change), the
controller's user is a line tool whose "move" answers "ok <monotonic ns>" (the clock just before
the motion was posted)."""
import select
import time


def x11_motion(user, watcher, runs, misses=None):
    """ms from each one-pixel relative motion of the controller's pointer (right and left in turn)
    to the watcher's first pointer change on the receiver after it; a motion that brought none
    within 3 s is counted in misses[0]."""
    out = []
    for i in range(runs):
        sent = int(user.do("move", 1 if i % 2 == 0 else -1, 0).split()[1])
        change = x11_change(watcher, sent)
        if change:
            out.append((change[0] - sent) / 1e6)
        elif misses is not None:
            misses[0] += 1
        time.sleep(0.05)
    return out


def x11_change(watcher, sent, timeout=3):
    """The watcher's first pointer change on the receiver after `sent` (ns) as (ns, x, y), or None
    when none came within `timeout` seconds."""
    end = time.monotonic() + timeout
    while select.select([watcher.process.stdout], [], [], max(0, end - time.monotonic()))[0]:
        t, x, y = (int(v) for v in watcher.line().split())
        if t > sent:
            return t, x, y
    return None


def x11_first(watcher, timeout=3):
    """first_after(sent) for an X11 receiver: the time in ns of the watcher's first pointer change
    after `sent`, or None when none came within `timeout` seconds (no crossing)."""
    def first(sent):
        change = x11_change(watcher, sent, timeout)
        return change[0] if change else None
    return first
