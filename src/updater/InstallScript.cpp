#include "updater/InstallScript.h"

namespace kovela {

QString installScript(qint64 pid) {
  return QStringLiteral("while /bin/kill -0 ") + QString::number(pid) +
         QStringLiteral(" 2>/dev/null; do /bin/sleep 0.2; done\n"
                        "DEST=\"$1\"; NEW=\"$2\"\n"
                        "/bin/rm -rf \"$DEST.eski\"\n"
                        "if /bin/mv \"$DEST\" \"$DEST.eski\" && /bin/cp -a \"$NEW\" \"$DEST\"; then\n"
                        "  /bin/rm -rf \"$DEST.eski\"\n"
                        "else\n"
                        "  /bin/rm -rf \"$DEST\"; /bin/mv \"$DEST.eski\" \"$DEST\"\n"
                        "fi\n"
                        "/usr/bin/setsid -f \"$DEST/bin/kovela-sync\"\n"
                        "/bin/rm -rf \"$(/usr/bin/dirname \"$NEW\")\"");
}

}  // namespace kovela
