import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "Style.js" as S

// A labelled switch with a symbol. A click only asks for the change: the switch then shows what
// the program reports back (`checked`), so it never stays on for something that did not happen.
RowLayout {
    id: row
    property string icon
    property string title
    property bool checked
    property alias enabled: toggle.enabled
    signal toggled(bool on)
    spacing: 8
    Image { source: S.icon(row.icon, S.secondary); sourceSize: Qt.size(18, 18); Layout.preferredWidth: 18; opacity: toggle.enabled ? 1 : 0.5 }
    Label { text: row.title; color: toggle.enabled ? S.text : S.secondary; font.pixelSize: 13; wrapMode: Text.WordWrap; Layout.fillWidth: true }
    SmallSwitch {
        id: toggle
        checked: row.checked
        onToggled: {
            row.toggled(checked)
            checked = Qt.binding(() => row.checked)
        }
    }
}
