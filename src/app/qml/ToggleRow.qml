import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "Style.js" as S

// A labelled switch with a symbol.
RowLayout {
    property string icon
    property string title
    property bool checked
    signal toggled(bool on)
    spacing: 8
    Image { source: S.icon(icon, S.secondary); sourceSize: Qt.size(18, 18); Layout.preferredWidth: 18 }
    Label { text: title; color: S.text; font.pixelSize: 13; wrapMode: Text.WordWrap; Layout.fillWidth: true }
    SmallSwitch { checked: parent.checked; onToggled: parent.toggled(checked) }
}
