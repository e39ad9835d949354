#pragma once

#include <QString>

namespace kovela {

// The shell script that replaces the bundle once this program has quit. It runs as
//   /bin/sh -c <script> kovelasync-update <install target> <new bundle>
// and, in this order: waits while process `pid` exists; removes what an interrupted earlier
// installation left at "<target>.eski"; moves the installed bundle aside to "<target>.eski" and
// copies the new one to the target with `cp -a`, removing the old one when both succeeded and
// putting it back otherwise; starts "<target>/bin/kovela-sync" detached (setsid) - the new
// program, or the old one again after a failed copy; removes the folder holding the new bundle
// (the update's working folder).
QString installScript(qint64 pid);

}  // namespace kovela
