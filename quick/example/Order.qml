import QtQuick
import QtQuick.Controls
import Corvela

ApplicationWindow {
    id: window
    required property var orderModel
    required property var tableModel
    property bool showTable: false
    property string openHref: ""
    width: 420; height: 300
    visible: true
    title: "Order"
    // The application's palette (a dark one with --dark) under the captions.
    SystemPalette { id: system }
    color: system.base

    UndoStack { id: undo }

    TreeView {
        id: tree
        anchors.fill: parent
        visible: !window.showTable
        // The view not shown has no rows (a reader would meet them all the same).
        model: window.showTable ? null : window.orderModel
        selectionModel: ItemSelectionModel { model: tree.model }
        // One column as wide as the view: rows read from the right end there too.
        columnWidthProvider: (column) => tree.width
        delegate: MarkupDelegate { undoStack: undo }
        Component.onCompleted: expandRecursively()
    }

    TableView {
        id: table
        anchors.fill: parent
        visible: window.showTable
        model: window.showTable ? window.tableModel : null
        columnSpacing: 1; rowSpacing: 1
        columnWidthProvider: (column) => column === 0 ? 90 : width - 91
        delegate: MarkupDelegate { undoStack: undo }
    }

    Shortcut { sequences: [StandardKey.Undo]; onActivated: undo.undo() }
    Shortcut { sequences: [StandardKey.Redo]; onActivated: undo.redo() }

    // --open: a click on the param in the first row that has it.
    Timer {
        running: window.openHref !== ""
        interval: 300
        onTriggered: {
            const view = window.showTable ? table : tree
            const children = view.contentItem.children
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (child.caption && child.caption.param(window.openHref) !== "") {
                    child.caption.openParam(window.openHref)
                    return
                }
            }
        }
    }
}
