import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "Style.js" as S

// A labelled switch with a symbol; a locked one shows its state and cannot be turned.
RowLayout {
    property string icon
    property string title
    property bool checked
    property bool locked: false
    signal toggled(bool on)
    spacing: 8
    Image { source: S.icon(icon, S.secondary); sourceSize: Qt.size(18, 18); Layout.preferredWidth: 18 }
    Label { text: title; color: S.text; font.pixelSize: 13; wrapMode: Text.WordWrap; Layout.fillWidth: true }
    SmallSwitch { checked: parent.checked; enabled: !parent.locked; opacity: enabled ? 1 : 0.45; onToggled: parent.toggled(checked) }
}
