import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "Style.js" as S

// One of the quick actions: a symbol over a small title.
Button {
    id: control
    property string iconName
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: 52
    contentItem: Column {
        spacing: 4
        Image { source: S.icon(control.iconName, S.accent); sourceSize: Qt.size(20, 20); anchors.horizontalCenter: parent.horizontalCenter }
        Label { text: control.text; font.pixelSize: 11; color: S.text; anchors.horizontalCenter: parent.horizontalCenter }
    }
    background: Rectangle {
        radius: 10
        color: control.down ? "#e2e5ea" : (control.hovered ? "#f8f9fb" : "#e6ffffff")
        border.color: "#1f000000"
    }
}
