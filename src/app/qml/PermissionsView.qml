import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "Style.js" as S

// The checklist: what the program needs, each step's state and its button.
Rectangle {
    id: root
    implicitWidth: 480
    implicitHeight: content.implicitHeight + 44
    color: S.window

    property var state: panel ? panel.permissions : ({})
    function tint(state) { return state === "ok" ? S.green : (state === "waiting" ? S.orange : S.accent) }

    ColumnLayout {
        id: content
        x: 22; y: 22
        width: root.width - 44
        spacing: 14

        RowLayout {
            spacing: 12
            Image { source: "image://icon/app/none"; sourceSize: Qt.size(52, 52) }
            ColumnLayout {
                spacing: 2
                Label { text: qsTr("Kovela Sync'i hazırla"); font.pixelSize: 19; font.weight: Font.DemiBold; color: S.text }
                Label { text: qsTr("%1 / %2 adım tamam").arg(root.state.ok).arg(root.state.total); font.pixelSize: 13; color: S.secondary }
            }
        }
        ProgressBar {
            id: progress
            Layout.fillWidth: true
            from: 0; to: root.state.total; value: root.state.ok
            background: Rectangle { implicitHeight: 6; radius: 3; color: "#e5e7eb" }
            contentItem: Item {
                Rectangle {
                    width: progress.visualPosition * parent.width; height: parent.height; radius: 3
                    color: root.state.ok === root.state.total ? S.green : S.accent
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: panel ? panel.permissionSteps : null
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: row.implicitHeight + 20
                    radius: 14; color: S.card; border.color: S.cardBorder
                    RowLayout {
                        id: row
                        x: 10; y: 10; width: parent.width - 20
                        spacing: 10
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            width: 34; height: 34; radius: 17
                            color: Qt.rgba(Qt.color(root.tint(model.state)).r, Qt.color(root.tint(model.state)).g,
                                           Qt.color(root.tint(model.state)).b, 0.18)
                            Image {
                                anchors.centerIn: parent
                                source: S.icon(model.state === "ok" ? "checkmark" : model.icon, root.tint(model.state))
                                sourceSize: Qt.size(18, 18)
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { text: model.title; font.pixelSize: 14; color: S.text; Layout.fillWidth: true }
                            Label { text: model.detail; font.pixelSize: 11; color: S.secondary; wrapMode: Text.WordWrap; Layout.fillWidth: true }
                        }
                        GlassButton {
                            visible: model.button !== ""
                            small: true; text: model.button
                            onClicked: panel.runFix(model.fix)
                        }
                        BusyIndicator {
                            visible: model.button === "" && model.state === "waiting"
                            running: visible
                            implicitWidth: 22; implicitHeight: 22
                        }
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label { text: qsTr("Bu ekran: sistem tepsisi › panel › İzinler"); font.pixelSize: 11; color: S.secondary; Layout.fillWidth: true }
            GlassButton {
                text: root.state.ok === root.state.total ? qsTr("Bitti") : qsTr("Sonra")
                onClicked: panel.closePermissions()
                focus: true
                Keys.onReturnPressed: panel.closePermissions()
            }
        }
    }
}
