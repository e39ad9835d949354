import QtQuick
import QtQuick.Controls.Basic
import "Style.js" as S

// The bordered, lightly filled button used across the panel.
Button {
    id: control
    property string iconName: ""
    property color iconColor: S.text
    property bool small: false
    font.pixelSize: small ? 11 : 13
    padding: small ? 4 : 7
    leftPadding: small ? 8 : 10; rightPadding: leftPadding
    contentItem: Row {
        spacing: 6
        Image {
            visible: control.iconName !== ""
            source: control.iconName !== "" ? S.icon(control.iconName, control.iconColor) : ""
            sourceSize: Qt.size(15, 15); anchors.verticalCenter: parent.verticalCenter
        }
        Label { text: control.text; font: control.font; color: S.text; anchors.verticalCenter: parent.verticalCenter }
    }
    background: Rectangle {
        radius: 8
        color: control.down ? "#e2e5ea" : (control.hovered ? "#f3f4f6" : "#fbfbfc")
        border.color: "#26000000"
    }
}
