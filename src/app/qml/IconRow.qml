import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "Style.js" as S

// A symbol, a title and a small subtitle of at most two lines.
RowLayout {
    property string icon
    property string title
    property string subtitle
    property color tint: S.secondary
    spacing: 10
    Image {
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 20
        source: S.icon(icon, tint)
        sourceSize: Qt.size(20, 20)
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        Label { text: title; color: S.text; font.pixelSize: 13; elide: Text.ElideRight; Layout.fillWidth: true }
        Label {
            text: subtitle; color: S.secondary; font.pixelSize: 11; visible: subtitle !== ""
            wrapMode: Text.WordWrap; maximumLineCount: 2; elide: Text.ElideRight; Layout.fillWidth: true
        }
    }
}
