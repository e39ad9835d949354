import QtQuick
import QtQuick.Controls.Basic
import "Style.js" as S

// A compact switch.
Switch {
    id: control
    property real scale: 0.8
    padding: 0
    implicitWidth: 38 * scale + 6
    implicitHeight: 22 * scale + 4
    indicator: Rectangle {
        x: control.leftPadding; anchors.verticalCenter: parent.verticalCenter
        width: 38 * control.scale; height: 22 * control.scale; radius: height / 2
        color: control.checked ? S.green : "#d1d5db"
        Behavior on color { ColorAnimation { duration: 120 } }
        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2; anchors.verticalCenter: parent.verticalCenter
            width: parent.height - 4; height: width; radius: width / 2; color: "white"
            border.color: "#22000000"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: Item {}
}
