/*
 * Builds the shell text that swaps bundles after the program quits, and reads the process start
 * time that lets the script tell this process from a later one with the same id. Both count the
 * fields of /proc/<pid>/stat from the end of the command name, so they must stay in step.
 */
#include "updater/InstallScript.h"

#include <QFile>
#include <QStringList>

namespace kovela {

QString installScript(qint64 pid, const QString& startTime) {
  const QString id = QString::number(pid);
  // Digits only reach the script: anything else in the start time waits on the id alone.
  bool digits = !startTime.isEmpty();
  // isDigit also accepts digits of other scripts, hence the ASCII bound.
  for (const QChar c : startTime) digits = digits && c.isDigit() && c.unicode() < 128;
  // Cutting through the last ") " drops fields 1 and 2, so field 22 becomes ${20}; set -f keeps
  // the split from expanding wildcards.
  const QString wait = digits ? QStringLiteral("alive() { S=$(/bin/cat /proc/") + id +
                                    QStringLiteral("/stat 2>/dev/null) || return 1; S=${S##*) }; set -f; set -- $S; [ \"${20}\" = ") +
                                    startTime + QStringLiteral(" ]; }\nwhile alive; do /bin/sleep 0.2; done\n")
                              : QStringLiteral("while /bin/kill -0 ") + id + QStringLiteral(" 2>/dev/null; do /bin/sleep 0.2; done\n");
  // The paths arrive as quoted arguments, not as script text. After a failed swap the old bundle
  // is moved back only if the target is gone: when the first mv failed, it never left.
  return QStringLiteral("DEST=\"$1\"; NEW=\"$2\"\n") + wait +
         QStringLiteral("/bin/rm -rf \"$DEST.eski\"\n"
                        "if /bin/mv \"$DEST\" \"$DEST.eski\" && /bin/mv \"$DEST.yeni\" \"$DEST\"; then\n"
                        "  /bin/rm -rf \"$DEST.eski\"\n"
                        "  /usr/bin/setsid -f \"$DEST/bin/kovela-sync\" --updated\n"
                        "else\n"
                        "  /bin/rm -rf \"$DEST.yeni\"; [ -e \"$DEST\" ] || /bin/mv \"$DEST.eski\" \"$DEST\"\n"
                        "  /usr/bin/setsid -f \"$DEST/bin/kovela-sync\"\n"
                        "fi\n"
                        "/bin/rm -rf \"$(/usr/bin/dirname \"$NEW\")\"");
}

QString processStartTime(qint64 pid) {
  QFile stat(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = stat.readAll();
  // The command name (field 2) is in parentheses and may hold spaces: count from its end.
  const qsizetype close = line.lastIndexOf(')');
  if (close < 0) return {};
  // Skipping ") " makes fields[0] field 3, so field 22 is fields[19].
  const QList<QByteArray> fields = line.mid(close + 2).split(' ');
  return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

}  // namespace kovela
