// The editors a MarkupText opens at a param: a menu, a list, a date picker, a spin box and
// a text field. The item asks open(request) with the param's kind, value and where the
// library places the popup (left, top, width: in the item's coordinates, which are these);
// a chosen value comes back through committed(value), and closed() follows every edit,
// chosen or cancelled.
//
// Enter (or a click on an item or a day) commits; Escape cancels. A click outside commits
// the date, spin and text editors, as leaving them does, and cancels a menu or a list.
import QtQuick
import QtQuick.Controls

Item {
    id: root
    objectName: "paramEditors"
    property Item target
    // The popups, for a host or a test that looks at them.
    readonly property alias menu: menu
    readonly property alias list: list
    readonly property alias date: date
    readonly property alias spin: spin
    readonly property alias edit: edit
    property var request: ({})
    property bool done: false
    // The room in the window below the place the library gives and above the param's top,
    // taken when an editor opens.
    property var room: ({ below: Infinity, above: 0 })
    signal committed(string value)
    signal closed()

    function open(r) {
        request = r
        done = false
        room = roomAround(r)
        colour(r.palette ?? {})
        switch (r.kind) {
        case "menu": menu.popup(r.left, r.top); break
        case "list": list.open(); break
        case "date":
            date.selected = new Date(r.year, r.month - 1, r.day)
            grid.month = r.month - 1
            grid.year = r.year
            date.open()
            break
        case "spin": spin.open(); break
        case "edit": edit.open(); break
        }
    }
    function close() {
        done = true
        menu.close(); list.close(); date.close(); spin.close(); edit.close()
    }
    function finish(value) {
        if (done) return
        done = true
        committed(value)
    }
    function cancel() {
        done = true
        closed()
    }
    // The window's height left below r.top and above r.anchorTop, in the window's coordinates.
    function roomAround(r) {
        const w = root.Window.window
        if (!w) return { below: Infinity, above: 0 }
        const top = root.mapToItem(null, 0, r.top ?? 0).y
        const anchorTop = root.mapToItem(null, 0, r.anchorTop ?? r.top ?? 0).y
        return { below: w.height - top, above: anchorTop }
    }
    // A popup of this height goes below the param when it fits there or there is no more
    // room above, else above it: the style keeps a popup inside the window, which would
    // otherwise push it up over the param.
    function opensDown(height) {
        return height <= room.below || room.below >= room.above
    }
    function placedY(height) {
        return opensDown(height) ? (request.top ?? 0) : (request.anchorTop ?? 0) - height
    }
    // The popups take the caption's palette (the window's over the application's), as the
    // widget editors do, not the style's own.
    function colour(colours) {
        for (const popup of [menu, list, date, spin, edit])
            for (const role in colours)
                popup.palette[role] = colours[role]
    }
    function popupClosed() {
        if (!menu.visible && !list.visible && !date.visible && !spin.visible && !edit.visible) closed()
    }

    Menu {
        id: menu
        font: root.request.font ?? font
        onClosed: root.popupClosed()
        Instantiator {
            model: root.request.kind === "menu" ? root.request.values : []
            delegate: MenuItem {
                required property string modelData
                text: modelData
                // Menus mark their accelerator with "&": the library takes it out.
                onTriggered: root.finish(modelData)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }

    Popup {
        id: list
        objectName: "paramList"
        x: root.request.left ?? 0
        // Shorter, and scrolled, when the side it opens on has less room than its items.
        height: Math.min(implicitHeight, root.opensDown(implicitHeight) ? root.room.below : root.room.above)
        y: root.placedY(height)
        padding: 1
        margins: 0
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: root.popupClosed()
        onOpened: {
            column.forceLayout() // in place before the first frame: a click at once finds its item
            listView.currentIndex = -1
            if ((root.request.index ?? -1) >= 0) listView.move(root.request.index + 1) // shown when it scrolls
        }
        background: Rectangle { color: list.palette.base; border.color: list.palette.mid }
        // The items in a column, made in their order: a reader meets them in the order
        // they are shown. Up and Down move the current item, Enter chooses it.
        contentItem: Flickable {
            id: listView
            property int currentIndex: -1
            readonly property var model: root.request.kind === "list" ? root.request.values : []
            readonly property int count: model.length
            function itemAtIndex(i) { return items.itemAt(i) }
            function move(by) {
                currentIndex = Math.max(0, Math.min(count - 1, currentIndex + by))
                const item = items.itemAt(currentIndex)
                if (item.y < contentY) contentY = item.y
                else if (item.y + item.height > contentY + height) contentY = item.y + item.height - height
            }
            focus: true
            clip: true
            Accessible.role: Accessible.List
            // As wide as the widest item (and the param), as the widget list is; eight
            // items high at most.
            implicitWidth: Math.max(root.request.width ?? 0, ...model.map((v) => fontInfo.advanceWidth(v) + 8))
            implicitHeight: Math.min(count, 8) * (fontInfo.height + 4)
            contentWidth: width
            contentHeight: column.height
            boundsBehavior: Flickable.StopAtBounds
            FontMetrics { id: fontInfo; font: root.request.font ?? Qt.application.font }
            Column {
                id: column
                width: listView.width
                Repeater {
                    id: items
                    model: listView.model
                    delegate: Text {
                        required property string modelData
                        required property int index
                        readonly property bool current: index === listView.currentIndex
                        text: modelData
                        Accessible.role: Accessible.ListItem
                        Accessible.name: modelData
                        Accessible.selected: current
                        font: root.request.font ?? Qt.application.font
                        leftPadding: 3; rightPadding: 3
                        height: implicitHeight + 4
                        width: column.width
                        verticalAlignment: Text.AlignVCenter
                        color: current ? list.palette.highlightedText : list.palette.text
                        Rectangle { anchors.fill: parent; z: -1; visible: parent.current; color: list.palette.highlight }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.finish(parent.modelData)
                        }
                    }
                }
            }
            Keys.onUpPressed: move(-1)
            Keys.onDownPressed: move(1)
            Keys.onReturnPressed: if (currentIndex >= 0) root.finish(model[currentIndex])
            Keys.onEnterPressed: if (currentIndex >= 0) root.finish(model[currentIndex])
        }
    }

    Popup {
        id: date
        objectName: "paramDate"
        property date selected: new Date()
        x: root.request.left ?? 0
        y: root.placedY(height)
        margins: 0
        padding: 4
        focus: true
        closePolicy: Popup.CloseOnPressOutside
        function value() {
            return root.target.formatDate(selected.getFullYear(), selected.getMonth() + 1, selected.getDate())
        }
        function move(days) {
            const d = new Date(selected.getFullYear(), selected.getMonth(), selected.getDate() + days)
            selected = d
            grid.month = d.getMonth()
            grid.year = d.getFullYear()
        }
        onClosed: {
            if (!root.done) root.finish(value()) // left: commits, as the widget does
            root.popupClosed()
        }
        contentItem: Column {
            focus: true
            spacing: 2
            Keys.onEscapePressed: { root.cancel(); date.close() }
            Keys.onReturnPressed: root.finish(date.value())
            Keys.onEnterPressed: root.finish(date.value())
            Keys.onLeftPressed: date.move(-1)
            Keys.onRightPressed: date.move(1)
            Keys.onUpPressed: date.move(-7)
            Keys.onDownPressed: date.move(7)
            Row {
                spacing: 4
                ToolButton { text: "\u2039"; onClicked: date.move(-date.selected.getDate()) ; focusPolicy: Qt.NoFocus }
                Label {
                    width: grid.width - 2 * 44
                    horizontalAlignment: Text.AlignHCenter
                    anchors.verticalCenter: parent.verticalCenter
                    text: grid.title
                }
                ToolButton {
                    text: "\u203a"
                    focusPolicy: Qt.NoFocus
                    onClicked: {
                        const s = date.selected
                        date.move(new Date(s.getFullYear(), s.getMonth() + 1, 0).getDate() - s.getDate() + 1)
                    }
                }
            }
            DayOfWeekRow {
                width: grid.width
                locale: grid.locale
                // The style's names ignore the palette: black on a dark one.
                delegate: Text {
                    required property var model
                    text: model.shortName
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: date.palette.windowText
                }
            }
            MonthGrid {
                id: grid
                objectName: "paramMonthGrid"
                width: 7 * 30
                delegate: Text {
                    required property var model
                    readonly property bool chosen: model.year === date.selected.getFullYear()
                                                   && model.month === date.selected.getMonth()
                                                   && model.day === date.selected.getDate()
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    opacity: model.month === grid.month ? 1 : 0.5
                    text: model.day
                    color: chosen ? date.palette.highlightedText : date.palette.text
                    Rectangle { anchors.fill: parent; z: -1; visible: parent.chosen; color: date.palette.highlight }
                }
                onClicked: (day) => {
                    date.selected = new Date(day.getUTCFullYear(), day.getUTCMonth(), day.getUTCDate())
                    root.finish(date.value())
                }
            }
        }
    }

    Popup {
        id: spin
        objectName: "paramSpin"
        x: root.request.left ?? 0
        y: root.request.top ?? 0
        margins: 0
        padding: 0
        focus: true
        closePolicy: Popup.CloseOnPressOutside
        function value() { return String(spinBox.valueFromText(spinBox.contentItem.text, spinBox.locale)) }
        onOpened: { spinBox.value = root.request.number; spinBox.contentItem.selectAll() }
        onClosed: {
            if (!root.done) root.finish(value())
            root.popupClosed()
        }
        contentItem: SpinBox {
            id: spinBox
            focus: true
            editable: true
            from: -2147483647 - 1
            to: 2147483647
            font: root.request.font ?? font
            width: Math.max(implicitWidth, (root.request.width ?? 0) + 16)
            textFromValue: (v) => String(v)
            valueFromText: (t) => parseInt(t, 10) || 0
            Keys.onEscapePressed: { root.cancel(); spin.close() }
            Keys.onReturnPressed: root.finish(spin.value())
            Keys.onEnterPressed: root.finish(spin.value())
        }
    }

    Popup {
        id: edit
        objectName: "paramEdit"
        x: root.request.left ?? 0
        y: root.request.top ?? 0
        margins: 0
        padding: 0
        focus: true
        closePolicy: Popup.CloseOnPressOutside
        onOpened: { field.text = root.request.value; field.selectAll() }
        onClosed: {
            if (!root.done) root.finish(field.text)
            root.popupClosed()
        }
        contentItem: TextField {
            id: field
            focus: true
            font: root.request.font ?? font
            implicitWidth: Math.max(64, (root.request.width ?? 0) + 16)
            Keys.onEscapePressed: { root.cancel(); edit.close() }
            onAccepted: root.finish(text)
        }
    }
}
