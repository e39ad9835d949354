#pragma once

#include <QString>
#include <QStringList>

namespace kovela {

// Runs `program` with `arguments` (no shell), its standard input, output and error on the null
// device, waits for it and returns its exit status; -1 when it could not be started or did not
// exit normally. Blocks the calling thread: for worker threads only.
int run(const QString& program, const QStringList& arguments);

}  // namespace kovela
