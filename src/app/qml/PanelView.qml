import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "Style.js" as S

// The panel: header with the sync switch, devices, mouse and keyboard sharing, history with
// search and pins, quick actions, settings and the footer. Every value comes from `panel` (the
// PanelModel): captions from its sections, which change only when they differ, and the lists from
// its row models, which tell only the rows that changed.
Rectangle {
    id: root
    implicitWidth: 340
    implicitHeight: content.implicitHeight + 28
    radius: 20
    color: S.window
    border.color: S.windowBorder

    property var header: panel ? panel.header : ({})
    property var devices: panel ? panel.devices : ({})
    property var sharing: panel ? panel.sharing : ({})
    property var history: panel ? panel.history : ({})
    property int transferCount: panel ? panel.transferRows.count : 0
    onTransferCountChanged: panel.requestResize()
    property var footer: panel ? panel.footer : ({})

    // On a small screen the panel is cut to the room under the tray: the content scrolls.
    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + 26  // the panel's own height when nothing is cut
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

    ColumnLayout {
        id: content
        x: 13; y: 13
        width: scroller.width - 26
        spacing: 12

        // 1. Header.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Image { source: "image://icon/app/none"; sourceSize: Qt.size(38, 38) }
            ColumnLayout {
                spacing: 1
                Layout.fillWidth: true
                Label { text: "Kovela Sync"; font.pixelSize: 14; font.weight: Font.DemiBold; color: S.text }
                Label { text: root.header.caption; font.pixelSize: 11; color: S.secondary }
            }
            SmallSwitch {
                id: syncSwitch
                scale: 1.1
                checked: root.header.enabled
                onToggled: { panel.setEnabled(checked); checked = Qt.binding(() => root.header.enabled) }
                ToolTip.visible: hovered; ToolTip.text: qsTr("Eşitlemeyi aç/kapat"); ToolTip.delay: 600
            }
        }

        // 2. Devices.
        SectionTitle { text: root.devices.title }
        Card {
            Layout.fillWidth: true
            Repeater {
                model: panel ? panel.deviceRows : null
                IconRow {
                    width: parent.width
                    icon: model.icon; title: model.title; subtitle: model.subtitle; tint: model.tint
                }
            }
            GlassButton {
                width: parent.width
                text: qsTr("Bluetooth ile eşleştir"); iconName: "link-plus"; iconColor: S.accent
                onClicked: panel.showNearby = !panel.showNearby
            }
            Column {
                visible: panel.showNearby
                width: parent.width
                spacing: 6
                Label { text: root.devices.state; font.pixelSize: 11; color: S.secondary; width: parent.width; wrapMode: Text.WordWrap }
                Label {
                    visible: root.devices.searching === true && (root.devices.nearby || []).length === 0
                    text: qsTr("Yakında eşleşmemiş Kovela cihazı aranıyor… Diğer bilgisayarda da Kovela Sync açık ve Bluetooth açık olmalı.")
                    font.pixelSize: 11; color: S.secondary; width: parent.width; wrapMode: Text.WordWrap
                }
                Repeater {
                    model: root.devices.nearby
                    ItemDelegate {
                        width: parent.width; height: 30; padding: 4
                        onClicked: panel.pairNearby(index)
                        contentItem: RowLayout {
                            spacing: 8
                            Image { source: S.icon("laptop", S.secondary); sourceSize: Qt.size(18, 18) }
                            Label { text: modelData; color: S.text; font.pixelSize: 13; Layout.fillWidth: true; elide: Text.ElideRight }
                            Label { text: qsTr("Eşleştir"); color: S.accent; font.pixelSize: 13 }
                        }
                        background: Rectangle { radius: 6; color: parent.hovered ? "#10000000" : "transparent" }
                    }
                }
            }
        }

        // 3. Mouse and keyboard sharing.
        Card {
            Layout.fillWidth: true
            ToggleRow {
                width: parent.width
                icon: "cursor-motion"; title: qsTr("Fare ve klavyeyi paylaş"); checked: root.sharing.on
                enabled: root.sharing.available === true
                onToggled: (on) => panel.setSharing(on)
            }
            Label {
                visible: root.sharing.available !== true
                text: qsTr("Fare ve klavye paylaşımı bu bilgisayarda kullanılamıyor.")
                font.pixelSize: 11; color: S.secondary; width: parent.width; wrapMode: Text.WordWrap
            }
            Column {
                visible: root.sharing.on
                width: parent.width
                spacing: 6
                // Allowed to watch and post input, with a device to go to.
                RowLayout {
                    visible: root.sharing.trusted === true && root.sharing.hasTarget === true
                    width: parent.width; spacing: 8
                    Label { text: qsTr("%1 bu ekranın").arg(root.sharing.targetName || ""); font.pixelSize: 11; color: S.secondary; Layout.fillWidth: true }
                    Row {
                        spacing: 0
                        Repeater {
                            model: [{ label: qsTr("Solunda"), value: "left" }, { label: qsTr("Sağında"), value: "right" }]
                            Button {
                                width: 70; height: 24
                                text: modelData.label; font.pixelSize: 11
                                checked: root.sharing.side === modelData.value
                                onClicked: panel.setShareSide(modelData.value)
                                // The chosen side is the light one: its words stay dark on it.
                                contentItem: Label {
                                    text: parent.text; font: parent.font; color: S.text
                                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    radius: 6; border.color: "#26000000"
                                    color: parent.checked ? "#ffffff" : "#e5e7eb"
                                }
                            }
                        }
                    }
                }
                RowLayout {
                    visible: root.sharing.trusted === true && (root.sharing.devices || []).length >= (root.sharing.hasTarget === true ? 2 : 1)
                    width: parent.width; spacing: 8
                    Label { text: qsTr("Cihaz"); font.pixelSize: 11; color: S.secondary }
                    ComboBox {
                        Layout.fillWidth: true; implicitHeight: 26; font.pixelSize: 11
                        model: root.sharing.devices || []
                        textRole: "name"; valueRole: "id"
                        currentIndex: (root.sharing.devices || []).findIndex(d => d.id === root.sharing.targetId)
                        onActivated: panel.setShareTarget(currentValue)
                    }
                }
                Label {
                    visible: root.sharing.trusted === true || root.sharing.drivenOnly === true
                    width: parent.width; wrapMode: Text.WordWrap; font.pixelSize: 11; color: S.secondary
                    text: root.sharing.caption || qsTr("Aynı ağda cihaz bekleniyor…")
                }
                // Driven only (a Wayland compositor's virtual devices): how, and that it cannot drive.
                Label {
                    visible: root.sharing.drivenOnly === true
                    width: parent.width; wrapMode: Text.WordWrap; font.pixelSize: 11; color: S.secondary
                    text: root.sharing.route || ""
                }
                Label {
                    visible: (root.sharing.trusted === true || root.sharing.drivenOnly === true) && !!root.sharing.lockNote
                    width: parent.width; wrapMode: Text.WordWrap; font.pixelSize: 11; color: S.orange
                    text: root.sharing.lockNote || ""
                }
                // This display cannot be watched or driven (no X11 with XTEST and XInput2).
                RowLayout {
                    visible: root.sharing.trusted !== true && root.sharing.drivenOnly !== true
                    width: parent.width; spacing: 6
                    Image { source: S.icon("warning", S.orange); sourceSize: Qt.size(16, 16) }
                    Label { text: qsTr("Bu oturumda fare ve klavye paylaşılamıyor"); font.pixelSize: 11; color: S.text; Layout.fillWidth: true }
                }
                RowLayout {
                    visible: root.sharing.trusted !== true && root.sharing.drivenOnly !== true
                    width: parent.width; spacing: 6
                    Label {
                        text: root.sharing.route || qsTr("Bir X11 oturumu (XTEST ve XInput2) gerekir; Wayland'de çalışmaz.")
                        font.pixelSize: 11; color: S.secondary; wrapMode: Text.WordWrap; Layout.fillWidth: true
                    }
                    GlassButton {
                        small: true; text: qsTr("Düzelt"); onClicked: panel.recheckInput()
                        ToolTip.visible: hovered; ToolTip.delay: 600
                        ToolTip.text: qsTr("Bu oturumun X11 yeteneklerini yeniden denetler")
                    }
                }
            }
        }

        // 4. History.
        SectionTitle { text: root.history.title }
        Card {
            Layout.fillWidth: true
            Rectangle {
                width: parent.width; height: 30; radius: 8; color: S.field
                RowLayout {
                    anchors.fill: parent; anchors.leftMargin: 8; anchors.rightMargin: 6; spacing: 6
                    Image { source: S.icon("search", S.secondary); sourceSize: Qt.size(15, 15) }
                    TextField {
                        id: search
                        Layout.fillWidth: true
                        text: panel.query
                        placeholderText: root.history.placeholder
                        placeholderTextColor: S.tertiary
                        font.pixelSize: 13; color: S.text
                        background: Item {}
                        leftPadding: 0; rightPadding: 0; topPadding: 0; bottomPadding: 0
                        onTextEdited: panel.query = text
                        focus: true
                        // The caret blinks for ten seconds after the field takes the focus or
                        // changes, then stays lit: an open panel with nothing happening draws nothing.
                        cursorDelegate: Rectangle {
                            id: caret
                            width: 1
                            color: S.text
                            property int blinks: 0
                            opacity: blinks % 2 === 1 ? 0 : 1
                            function wake() {
                                blinks = 0
                                const shown = caret.Window.window !== null && caret.Window.window.visible
                                if (search.activeFocus && shown) blinker.restart(); else blinker.stop()
                            }
                            Timer {
                                id: blinker
                                interval: 500; repeat: true
                                onTriggered: { if (++caret.blinks >= 20) stop() }
                            }
                            Component.onCompleted: wake()
                            Connections {
                                target: search
                                function onCursorPositionChanged() { caret.wake() }
                                function onActiveFocusChanged() { caret.wake() }
                            }
                            Connections {
                                target: caret.Window.window
                                function onVisibleChanged() { caret.wake() }
                            }
                        }
                    }
                    ToolButton {
                        visible: panel.query !== ""
                        implicitWidth: 20; implicitHeight: 20
                        onClicked: panel.query = ""
                        contentItem: Image { source: S.icon("clear", S.tertiary); sourceSize: Qt.size(15, 15) }
                        background: Item {}
                    }
                }
            }
            RowLayout {
                visible: root.history.secretSkip
                spacing: 6
                Image { source: S.icon("lock-shield", S.green); sourceSize: Qt.size(15, 15) }
                Label { text: qsTr("Parola yöneticisinden kopyalanan gönderilmedi"); font.pixelSize: 11; color: S.green }
            }
            Label {
                visible: (panel ? panel.historyRows.count : 0) === 0
                text: root.history.empty; font.pixelSize: 12; color: S.secondary
            }
            Repeater {
                model: panel ? panel.historyRows : null
                RowLayout {
                    width: parent.width
                    spacing: 8
                    ItemDelegate {
                        Layout.fillWidth: true
                        implicitHeight: 38; padding: 3
                        onClicked: panel.copyRow(index)
                        background: Rectangle { radius: 6; color: parent.hovered ? "#0d000000" : "transparent" }
                        contentItem: RowLayout {
                            spacing: 8
                            Image { source: S.icon(model.icon, S.secondary); sourceSize: Qt.size(18, 18); Layout.preferredWidth: 18 }
                            ColumnLayout {
                                spacing: 0
                                Layout.fillWidth: true
                                Label { text: model.preview; font.pixelSize: 13; color: S.text; elide: Text.ElideRight; Layout.fillWidth: true; textFormat: Text.PlainText }
                                Label { text: model.from; font.pixelSize: 11; color: S.secondary; elide: Text.ElideRight; Layout.fillWidth: true; textFormat: Text.PlainText }
                            }
                            Label { visible: model.hint !== ""; text: model.hint; font.pixelSize: 10; color: S.tertiary }
                        }
                    }
                    ToolButton {
                        visible: model.isText
                        implicitWidth: 24; implicitHeight: 24
                        onClicked: panel.togglePinRow(index)
                        contentItem: Image {
                            source: model.pinned ? S.icon("pin-filled", S.orange) : S.icon("pin", S.secondary)
                            sourceSize: Qt.size(16, 16)
                        }
                        background: Item {}
                        ToolTip.visible: hovered; ToolTip.delay: 600
                        ToolTip.text: model.pinned ? qsTr("Sabitlemeyi kaldır")
                                                       : qsTr("Sabitle (en üstte kalır, anahtarlıkta şifreli saklanır)")
                    }
                }
            }
        }

        // Transfers of large files, while they run: name, direction and peer, percent, rate; a way to stop.
        SectionTitle { visible: root.transferCount > 0; text: qsTr("AKTARIMLAR") }
        Card {
            visible: root.transferCount > 0
            Layout.fillWidth: true
            Repeater {
                model: panel ? panel.transferRows : null
                ColumnLayout {
                    width: parent.width
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        IconRow { Layout.fillWidth: true; icon: model.icon; title: model.title; subtitle: model.subtitle; tint: S.accent }
                        GlassButton { small: true; text: qsTr("İptal"); onClicked: panel.cancelTransfer(model.id) }
                    }
                    ProgressBar { Layout.fillWidth: true; from: 0; to: 1; value: model.fraction }
                }
            }
        }

        // 5. Quick actions.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Tile { text: qsTr("Gönder"); iconName: "paperplane"; onClicked: panel.sendFiles() }
            Tile { text: qsTr("Gelenler"); iconName: "tray-down"; onClicked: panel.openInbox() }
            Tile { text: qsTr("Telefon"); iconName: "phone"; onClicked: panel.showPhone() }
            Tile { text: qsTr("Anahtar"); iconName: "key"; onClicked: panel.copyKey() }
        }

        // 6. Settings.
        ItemDelegate {
            Layout.fillWidth: true
            implicitHeight: 24; padding: 0
            onClicked: panel.showSettings = !panel.showSettings
            background: Item {}
            contentItem: RowLayout {
                SectionTitle { text: qsTr("AYARLAR"); Layout.fillWidth: true }
                Image { source: S.icon(panel.showSettings ? "chevron-up" : "chevron-down", S.secondary); sourceSize: Qt.size(14, 14) }
            }
        }
        Card {
            visible: panel.showSettings
            Layout.fillWidth: true
            Repeater {
                model: panel ? panel.settingsRows : null
                ToggleRow {
                    width: parent.width
                    icon: model.icon; title: model.title; checked: model.on
                    enabled: model.locked !== true
                    onToggled: (on) => panel.setFlag(model.flag, on)
                }
            }
            Button {
                text: qsTr("Fare izinlerini sıfırla"); font.pixelSize: 11; flat: true; padding: 2
                onClicked: panel.resetInputApprovals()
                contentItem: Label { text: parent.text; font: parent.font; color: S.accent }
                background: Item {}
                ToolTip.visible: hovered; ToolTip.delay: 600
                ToolTip.text: qsTr("Bu bilgisayarı kontrol etmesine izin verdiğin cihazlar bir dahaki sefere yeniden sorulur")
            }
            Label {
                visible: root.footer.updateNote !== ""
                text: root.footer.updateNote; font.pixelSize: 11; color: S.secondary; width: parent.width; wrapMode: Text.WordWrap
            }
            Repeater {
                model: panel ? panel.lateSettingsRows : null
                ToggleRow {
                    width: parent.width
                    icon: model.icon; title: model.title; checked: model.on
                    enabled: model.locked !== true
                    onToggled: (on) => panel.setFlag(model.flag, on)
                }
            }
        }

        // 7. Footer.
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Label { text: root.footer.version; font.pixelSize: 11; color: S.secondary; Layout.fillWidth: true }
            Button {
                flat: true; padding: 3
                onClicked: panel.openPermissions()
                contentItem: Row {
                    spacing: 4
                    Image {
                        source: root.footer.done ? S.icon("shield-check", S.secondary) : S.icon("shield-exclamation", S.orange)
                        sourceSize: Qt.size(14, 14); anchors.verticalCenter: parent.verticalCenter
                    }
                    Label { text: root.footer.label; font.pixelSize: 11; color: S.text; anchors.verticalCenter: parent.verticalCenter }
                }
                background: Item {}
            }
            Button {
                flat: true; padding: 3; text: qsTr("Diğer…"); font.pixelSize: 11
                onClicked: panel.openClassicMenu()
                contentItem: Label { text: parent.text; font: parent.font; color: S.text }
                background: Item {}
            }
            Button {
                flat: true; padding: 3; text: qsTr("Çık"); font.pixelSize: 11
                onClicked: panel.quit()
                contentItem: Label { text: parent.text; font: parent.font; color: S.text }
                background: Item {}
            }
        }
    }
    }
}
