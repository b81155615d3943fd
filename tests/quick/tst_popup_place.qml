// Where a list and a date picker open: below the param when they fit there, above it when
// they do not and there is more room above, and never over the param while one side has
// the room.
import QtQuick
import QtQuick.Controls
import QtTest
import Corvela

Item {
    id: top
    width: 400; height: 300

    MarkupText {
        id: caption
        x: 10
        width: implicitWidth; height: implicitHeight
    }

    function editorOf(name) {
        for (let i = 0; i < caption.children.length; ++i)
            if (caption.children[i].objectName === "paramEditors") return caption.children[i][name]
        return null
    }
    function items(n) {
        const out = []
        for (let i = 0; i < n; ++i) out.push("item" + i)
        return out.join(",")
    }

    TestCase {
        name: "PopupPlace"
        when: windowShown

        function cleanup() { caption.closeEditor(); wait(0) }

        function test_opens_on_the_side_with_room_data() {
            const list3 = '<A href="p" class="LIST" props="Compaq,Dell,IBM">IBM</A>'
            const list30 = '<A href="p" class="LIST" props="' + top.items(30) + '">item29</A>'
            const date = '<A href="p" class="DATE">17/07/2001</A>'
            return [
                { tag: "list, room below", y: 10, markup: list3, editor: "list", side: "below" },
                { tag: "list at the window's bottom", y: 280, markup: list3, editor: "list", side: "above" },
                // Eight rows high fit on neither side: the larger one, shortened and scrolled
                // to the current item.
                { tag: "long list, more room above", y: 150, markup: list30, editor: "list", side: "above" },
                { tag: "long list, more room below", y: 135, markup: list30, editor: "list", side: "below" },
                // The date picker's place is over the param's line (its class's placement), going down.
                { tag: "date, room below", y: 10, markup: date, editor: "date", side: "down" },
                { tag: "date at the window's bottom", y: 280, markup: date, editor: "date", side: "above" },
            ]
        }
        function test_opens_on_the_side_with_room(data) {
            caption.y = data.y
            caption.markup = 'Pick : ' + data.markup
            caption.openParam("p")
            const popup = top.editorOf(data.editor)
            tryVerify(() => popup.opened)
            const r = caption.paramRect("p")
            const frame = popup.background
            const at = frame.mapToItem(caption, 0, 0)
            const inWindow = frame.mapToItem(null, 0, 0)
            // Inside the window, at the param's left and clear of it.
            verify(inWindow.y >= 0 && inWindow.y + frame.height <= top.height + 0.5,
                   "in the window: " + inWindow.y + " + " + frame.height)
            fuzzyCompare(at.x, r.x, 2)
            if (data.side === "down")
                fuzzyCompare(at.y, r.y, 3)
            else if (data.side === "below")
                verify(at.y >= r.y + r.height - 1, "below: " + at.y + " vs " + (r.y + r.height))
            else
                verify(at.y + frame.height <= r.y + 1, "above: " + (at.y + frame.height) + " vs " + r.y)
            if (data.editor === "list") {
                // The current item is where it can be seen and clicked.
                const list = popup.contentItem
                const current = list.itemAtIndex(list.currentIndex)
                const shown = current.mapToItem(list, 0, 0)
                verify(shown.y >= -0.5 && shown.y + current.height <= list.height + 0.5,
                       "current item in view: " + shown.y + " of " + list.height)
                mouseClick(current)
                tryVerify(() => !popup.visible)
                compare(caption.param("p"), current.modelData)
            }
        }
    }
}
