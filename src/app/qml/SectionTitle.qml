import QtQuick
import QtQuick.Controls.Basic
import "Style.js" as S

Label { color: S.secondary; font.pixelSize: 11; font.weight: Font.DemiBold; font.letterSpacing: 0.4 }
