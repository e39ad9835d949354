#pragma once

#include <QString>

namespace kovela {

// The shell script that replaces the bundle once this program has quit. It runs as
//   /bin/sh -c <script> kovelasync-update <install target> <new bundle>
// and, in this order: waits while process `pid` exists and is still the process that started at
// `startTime` (field 22 of /proc/<pid>/stat: a process id used again by a later process does not
// hold it up; an empty `startTime` waits on the id alone); removes what an interrupted earlier
// installation left at "<target>.eski"; moves the installed bundle aside to "<target>.eski" and
// the new one, already copied beside it to "<target>.yeni", to the target (two renames in one
// folder), removing the old one when both succeeded and putting it back otherwise; starts
// "<target>/bin/kovela-sync" detached (setsid) - the new program with --updated (only now is the
// update done, and the new program announces it), or the old one again, plainly, after a failed
// swap; removes the folder holding the new bundle (the update's working folder).
QString installScript(qint64 pid, const QString& startTime);

// The start time of process `pid` as /proc/<pid>/stat gives it (clock ticks since boot), or an
// empty text when it cannot be read.
QString processStartTime(qint64 pid);

// Where the new bundle waits beside the target until the swap.
inline QString stagedBundle(const QString& target) { return target + QStringLiteral(".yeni"); }

}  // namespace kovela
