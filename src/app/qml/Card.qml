import QtQuick
import "Style.js" as S

// A rounded, lightly filled card holding one section.
Rectangle {
    default property alias content: inner.data
    property alias spacing: inner.spacing
    implicitHeight: inner.implicitHeight + 20
    radius: 14
    color: S.card
    border.color: S.cardBorder
    Column {
        id: inner
        x: 10; y: 10
        width: parent.width - 20
        spacing: 8
    }
}
