// A delegate for ListView, TableView and TreeView over any QAbstractItemModel: the item's
// caption (the role captionRole, "display" by default) with its params editable in place;
// an edited caption is written back into the model through the same role.
//
//   ListView { model: orders; delegate: MarkupDelegate {} }
//   TreeView { model: order; delegate: MarkupDelegate {} }   // indentation, expand indicator
//
// Selection and current-row colours come from the view: TableView and TreeView set
// selected and current from their selection model; in a ListView the current item is shown
// selected.
import QtQuick
import QtQuick.Controls
import Corvela

Item {
    id: root
    // What the view shows of the item. TableView and TreeView are asked through the view
    // (the attached TableView.view), so the same delegate serves ListView too; revision
    // moves when the view expands, collapses, selects or moves the current item.
    readonly property TableView tableView: TableView.view
    readonly property TreeView treeView: tableView as TreeView
    property int revision: 0
    readonly property var modelIndex: { revision; return tableView ? tableView.modelIndex(Qt.point(column, row)) : null }
    readonly property bool isTreeNode: treeView !== null && column === 0
    readonly property int depth: { revision; return treeView ? treeView.depth(row) : 0 }
    readonly property bool expanded: { revision; return treeView ? treeView.isExpanded(row) : false }
    readonly property bool hasChildren: { revision; return treeView && modelIndex ? treeView.model.hasChildren(modelIndex) : false }
    readonly property var selectionModel: tableView ? tableView.selectionModel : null
    readonly property bool selected: { revision; return selectionModel && modelIndex ? selectionModel.isSelected(modelIndex) : false }
    readonly property bool current: { revision; return selectionModel && modelIndex ? selectionModel.currentIndex === modelIndex : false }
    Connections {
        target: root.treeView
        ignoreUnknownSignals: true
        function onExpanded() { root.revision++ }
        function onCollapsed() { root.revision++ }
    }
    Connections {
        target: root.selectionModel
        ignoreUnknownSignals: true
        function onSelectionChanged() { root.revision++ }
        function onCurrentChanged() { root.revision++ }
    }

    // Ours.
    property string captionRole: "display"
    property alias caption: text
    property alias paramColor: text.paramColor
    property alias hoverColor: text.hoverColor
    property alias undoStack: text.undoStack
    property alias editors: text.editors
    property alias wrapMode: text.wrapMode
    property alias font: text.font
    property real indentation: 18
    property real padding: 2
    property color textColor: palette.text
    property color highlightColor: palette.highlight
    property color highlightedTextColor: palette.highlightedText
    property color baseColor: palette.base
    readonly property bool shownSelected: selected || (ListView.view !== null && ListView.isCurrentItem)
    readonly property real indent: isTreeNode ? depth * indentation + indentation : 0
    // Right to left the row is mirrored: the indentation and the indicator on the right.
    property bool mirrored: Qt.application.layoutDirection === Qt.RightToLeft

    signal paramClicked(string href)
    signal paramChanging(string href, string oldValue, string newValue, var request)
    signal paramChanged(string href, string oldValue, string newValue)

    SystemPalette { id: palette }

    // A reader meets the row by its plain text, its params as its children.
    Accessible.role: tableView ? Accessible.Cell : Accessible.ListItem
    Accessible.name: text.plainText
    Accessible.selected: shownSelected

    implicitWidth: indent + text.implicitWidth + 2 * padding
    implicitHeight: Math.max(text.implicitHeight + 2 * padding, 18)
    width: ListView.view ? ListView.view.width : implicitWidth

    Rectangle {
        anchors.fill: parent
        visible: root.shownSelected || root.current
        color: root.shownSelected ? root.highlightColor : "transparent"
        border.color: root.current ? root.highlightColor : "transparent"
    }

    Text {
        id: indicator
        visible: root.isTreeNode && root.hasChildren
        readonly property real start: root.depth * root.indentation + (root.indentation - width) / 2
        x: root.mirrored ? root.width - start - width : start
        anchors.verticalCenter: parent.verticalCenter
        text: root.expanded ? "\u25be" : root.mirrored ? "\u25c2" : "\u25b8"
        color: root.shownSelected ? root.highlightedTextColor : root.textColor
        TapHandler { onTapped: if (root.treeView) root.treeView.toggleExpanded(row) }
    }

    MarkupText {
        id: text
        x: root.mirrored ? root.padding : root.indent + root.padding
        width: root.width - root.indent - 2 * root.padding
        rightToLeft: root.mirrored
        height: root.height
        markup: model[root.captionRole] ?? ""
        selected: root.shownSelected
        color: root.shownSelected ? root.highlightedTextColor : root.textColor
        backgroundColor: root.shownSelected ? root.highlightColor : root.baseColor
        onParamClicked: (href) => root.paramClicked(href)
        onParamChanging: (href, oldValue, newValue, request) => root.paramChanging(href, oldValue, newValue, request)
        onParamChanged: (href, oldValue, newValue) => root.paramChanged(href, oldValue, newValue)
        onMarkupEdited: (markup) => { model[root.captionRole] = markup }
    }

    // A click beside the params makes the row current, as in the views' own delegates.
    TapHandler {
        onTapped: {
            if (root.ListView.view) root.ListView.view.currentIndex = index
            else if (root.selectionModel)
                root.selectionModel.setCurrentIndex(root.modelIndex,
                                                             ItemSelectionModel.ClearAndSelect)
        }
    }
}
