#pragma once

#include "platform/Autostart.h"

namespace kovela {

// The XDG autostart entry $XDG_CONFIG_HOME/autostart/kovela-sync.desktop. Enabled means: the file
// exists, starts this very program, and is not marked Hidden=true. The entry written is the
// program's own desktop entry (`menuEntry`, the one installed for the applications menu) with its
// Exec= line pointing at this very program and X-GNOME-Autostart-enabled=true added.
class XdgAutostart final : public Autostart {
 public:
  XdgAutostart(QString entryPath, QString programPath, QByteArray menuEntry);
  bool enabled() const override;
  std::optional<QString> setEnabled(bool on) override;

  // The Exec value for a program path, quoted as desktop entries require.
  static QString execValue(const QString& programPath);

 private:
  QString entryPath_;
  QString programPath_;
  QByteArray menuEntry_;
};

}  // namespace kovela
