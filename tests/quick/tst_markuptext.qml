// MarkupText and MarkupDelegate driven as a user drives them: mouse, keys, editors, veto,
// undo and a model written back.
import QtQuick
import QtQuick.Controls
import QtTest
import Corvela

Item {
    id: top
    width: 400; height: 300

    readonly property string brand: 'Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A></U>'
    readonly property string order: 'Case <A href="case" class="MENU" props="Desktop,Tower">Tower</A> '
        + 'on <A href="day" class="DATE">17/07/2001</A>, <A href="n" class="SPIN">3</A> users, '
        + 'name <A href="name" class="EDIT">a &amp; b</A>'

    UndoStack { id: undo }

    MarkupText {
        id: caption
        x: 10; y: 10
        width: implicitWidth; height: implicitHeight
        undoStack: undo
        property var log: []
        property bool veto: false
        onParamClicked: (href) => log.push("click " + href)
        onParamChanging: (href, oldValue, newValue, request) => {
            log.push("changing " + href + " " + oldValue + " -> " + newValue)
            if (veto) request.refuse()
        }
        onParamChanged: (href, oldValue, newValue) => log.push("changed " + href + " " + oldValue + " -> " + newValue)
        onMarkupEdited: (markup) => log.push("edited")
    }

    // A class the host adds: its component opens and commits like a built-in editor.
    Component {
        id: colourEditor
        Item {
            property Item target
            property var request
            signal committed(string value)
            signal closed()
            function open(r) { request = r; committed(r.value === "red" ? "blue" : "red") }
            function close() { closed() }
        }
    }

    ListModel {
        id: rows
        ListElement { display: 'Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A>' }
        ListElement { display: 'Plain row' }
    }
    ListView {
        id: list
        x: 10; y: 150; width: 300; height: 100
        model: rows
        delegate: MarkupDelegate {}
    }

    // The editors a caption opened, by name: menu, list, date, spin, edit.
    function editorOf(text, name) {
        for (let i = 0; i < text.children.length; ++i)
            if (text.children[i].objectName === "paramEditors") return text.children[i][name]
        return null
    }
    function popupNamed(name, text) {
        const names = { paramList: "list", paramDate: "date", paramSpin: "spin", paramEdit: "edit" }
        return editorOf(text ?? caption, names[name])
    }
    function center(r) { return Qt.point(r.x + r.width / 2, r.y + r.height / 2) }

    TestCase {
        name: "MarkupText"
        when: windowShown

        function init() {
            caption.closeEditor()
            caption.markup = top.brand
            caption.log = []
            caption.veto = false
            undo.clear()
            wait(0)
        }

        function test_text_and_params() {
            compare(caption.plainText, "Brand : IBM")
            verify(caption.implicitWidth > 40)
            verify(caption.implicitHeight >= 13)
            compare(caption.paramCount, 1)
            const r = caption.paramRect("mm")
            verify(r.width > 10)
            compare(caption.paramAt(r.x + r.width / 2, r.y + r.height / 2), "mm")
            compare(caption.paramAt(2, r.y + r.height / 2), "")
            // Values are decoded both ways.
            caption.markup = top.order
            compare(caption.param("name"), "a & b")
            verify(caption.setParam("name", "<x> & \"y\""))
            compare(caption.param("name"), "<x> & \"y\"")
            verify(caption.markup.indexOf("&lt;x&gt; &amp; &quot;y&quot;") > 0)
            verify(!caption.setParam("none", "1"))
        }

        function test_right_to_left_ends_at_the_right_edge() {
            caption.markup = 'Brand <A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A>'
            const ltr = caption.paramRect("mm")
            caption.width = caption.implicitWidth + 100
            caption.rightToLeft = true
            const rtl = caption.paramRect("mm")
            // Moved right by the room to spare, and found there by the hit test.
            fuzzyCompare(rtl.x - ltr.x, 100, 2)
            compare(caption.paramAt(rtl.x + rtl.width / 2, rtl.y + rtl.height / 2), "mm")
            compare(caption.paramAt(ltr.x + 1, ltr.y + ltr.height / 2), "")
            caption.rightToLeft = false
            caption.width = Qt.binding(() => caption.implicitWidth)
        }

        function test_green_where_the_hit_test_finds_the_param() {
            const r = caption.paramRect("mm")
            const image = grabImage(caption)
            let green = 0, other = 0
            for (let x = Math.floor(r.x); x < r.x + r.width; ++x)
                for (let y = Math.floor(r.y); y < r.y + r.height; ++y) {
                    const c = image.pixel(x, y)
                    if (c.g > 0.3 && c.r < 0.2 && c.b < 0.2) ++green
                    else if (c.r < 0.3 && c.g < 0.3 && c.b < 0.3) ++other
                }
            verify(green > 10, "green pixels in the param: " + green)
            // The label in front of it is in the text colour, not green.
            let labelGreen = 0
            for (let x = 0; x < r.x - 2; ++x)
                for (let y = Math.floor(r.y); y < r.y + r.height; ++y) {
                    const c = image.pixel(x, y)
                    if (c.g > 0.3 && c.r < 0.2 && c.b < 0.2) ++labelGreen
                }
            compare(labelGreen, 0)
        }

        function test_click_opens_the_list_and_commits() {
            const p = center(caption.paramRect("mm"))
            mouseClick(caption, p.x, p.y, Qt.LeftButton, Qt.NoModifier, 500)
            const popup = popupNamed("paramList")
            verify(popup !== null)
            tryVerify(() => popup.opened)
            compare(caption.editing, true)
            // Placed below the param.
            const at = popup.contentItem.mapToItem(caption, 0, 0)
            const r = caption.paramRect("mm")
            fuzzyCompare(at.x, r.x, 2)
            verify(at.y >= r.y + r.height - 2)
            compare(popup.contentItem.currentIndex, 2) // IBM
            const dell = popup.contentItem.itemAtIndex(1)
            mouseClick(dell)
            tryVerify(() => !popup.visible)
            compare(caption.param("mm"), "Dell")
            compare(caption.log, ["click mm", "changing mm IBM -> Dell", "changed mm IBM -> Dell", "edited"])
            compare(caption.editing, false)
        }

        function test_list_keys() {
            caption.openParam("mm")
            const popup = popupNamed("paramList")
            tryVerify(() => popup.opened)
            keyClick(Qt.Key_Up) // from IBM to Dell
            keyClick(Qt.Key_Return)
            tryVerify(() => !popup.visible)
            compare(caption.param("mm"), "Dell")
            // Escape leaves the value.
            caption.openParam("mm")
            tryVerify(() => popup.opened)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popup.visible)
            compare(caption.param("mm"), "Dell")
        }

        function test_refused_change_leaves_the_caption() {
            caption.veto = true
            caption.openParam("mm")
            const popup = popupNamed("paramList")
            tryVerify(() => popup.opened)
            mouseClick(popup.contentItem.itemAtIndex(0))
            tryVerify(() => !popup.visible)
            compare(caption.param("mm"), "IBM")
            compare(caption.log, ["click mm", "changing mm IBM -> Compaq"])
            compare(undo.count, 0)
        }

        function test_keys_walk_and_open() {
            caption.markup = top.order
            caption.forceActiveFocus(Qt.TabFocusReason)
            compare(caption.focusedParam, "case")
            keyClick(Qt.Key_Tab)
            compare(caption.focusedParam, "day")
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Backtab)
            compare(caption.focusedParam, "day")
            keyClick(Qt.Key_Tab)
            compare(caption.focusedParam, "n")
            // Enter opens the spin box on the focused param; typing and Enter commit.
            keyClick(Qt.Key_Return)
            const spin = popupNamed("paramSpin")
            tryVerify(() => spin.opened)
            keyClick(Qt.Key_7)
            keyClick(Qt.Key_Return)
            tryVerify(() => !spin.visible)
            compare(caption.param("n"), "7")
            // F2 on the text field: Escape cancels.
            tryVerify(() => caption.activeFocus)
            keyClick(Qt.Key_Tab)
            compare(caption.focusedParam, "name")
            keyClick(Qt.Key_F2)
            const edit = popupNamed("paramEdit")
            tryVerify(() => edit.opened)
            keyClick(Qt.Key_Z)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !edit.visible)
            compare(caption.param("name"), "a & b")
        }

        function test_menu_and_date() {
            caption.markup = top.order
            caption.openParam("case")
            // The menu: choose its first item.
            const menu = editorOf(caption, "menu")
            tryVerify(() => menu.opened)
            const at = menu.contentItem.mapToItem(caption, 0, 0)
            const place = caption.paramRect("case")
            verify(Math.abs(at.x - place.x) < 12 && at.y >= place.y + place.height - 2, "menu below the param")
            // A click on its first item, a moment after it opened as a user's would be (a
            // press at once after the opening one is not taken for a choice).
            const first = menu.itemAt(0)
            mouseClick(first, first.width / 2, first.height / 2, Qt.LeftButton, Qt.NoModifier, 500)
            tryCompare(caption, "editing", false)
            compare(caption.param("case"), "Desktop")
            // The date picker: a day of the month shown, then Enter after moving a day on.
            caption.openParam("day")
            const date = popupNamed("paramDate")
            tryVerify(() => date.opened)
            const r = caption.paramRect("day")
            const dateAt = date.contentItem.mapToItem(caption, 0, 0)
            verify(Math.abs(dateAt.x - r.x) < 12, "date picker at the param")
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Return)
            tryVerify(() => !date.visible)
            compare(caption.param("day"), "18/07/2001")
        }

        // What the library's activation decides, seen from QML: a menu item's accelerator
        // mark is no part of the value; a start value the editor cannot show is reported and
        // opens nothing.
        function test_menu_accelerator_is_no_part_of_the_value() {
            caption.markup = 'Case <A href="case" class="MENU" props="&amp;Desktop,&amp;Tower">Tower</A>'
            caption.openParam("case")
            const menu = editorOf(caption, "menu")
            tryVerify(() => menu.opened)
            const first = menu.itemAt(0)
            mouseClick(first, first.width / 2, first.height / 2, Qt.LeftButton, Qt.NoModifier, 500)
            tryCompare(caption, "editing", false)
            compare(caption.param("case"), "Desktop")
            compare(caption.log, ["click case", "changing case Tower -> Desktop", "changed case Tower -> Desktop", "edited"])
        }

        function test_value_an_editor_cannot_show_opens_nothing() {
            const cases = [
                { markup: 'On <A href="day" class="DATE">soon</A>', warning: "'soon' is not a valid date" },
                { markup: 'Users <A href="n" class="SPIN">many</A>', warning: "'many' is not a valid integer value" },
            ]
            for (const c of cases) {
                caption.markup = c.markup
                caption.log = []
                ignoreWarning(c.warning)
                caption.openParam(caption.paramInfo(0).href)
                compare(caption.editing, false, c.markup)
                compare(caption.log, ["click " + caption.paramInfo(0).href], c.markup)
            }
        }

        function test_undo_and_redo() {
            caption.openParam("mm")
            const popup = popupNamed("paramList")
            tryVerify(() => popup.opened)
            mouseClick(popup.contentItem.itemAtIndex(1))
            tryVerify(() => !popup.visible)
            compare(undo.count, 1)
            compare(undo.undoText, "Change Brand to Dell")
            caption.log = []
            undo.undo()
            compare(caption.param("mm"), "IBM")
            undo.redo()
            compare(caption.param("mm"), "Dell")
            // Undo asks nothing: no changing, the change told and written back.
            compare(caption.log, ["changed mm Dell -> IBM", "edited", "changed mm IBM -> Dell", "edited"])
            // An item that shows another caption now (a view reused it for another row) is
            // left alone: the step belongs to the caption it was made in.
            caption.markup = 'Other row : <A href="mm" class="LIST" props="Dell,IBM">Dell</A>'
            undo.undo()
            compare(caption.param("mm"), "Dell")
            compare(caption.markup, 'Other row : <A href="mm" class="LIST" props="Dell,IBM">Dell</A>')
        }

        function test_host_class() {
            caption.markup = 'Colour : <A href="c" class="color">red</A>'
            caption.editors = { COLOR: colourEditor }
            caption.openParam("c")
            compare(caption.param("c"), "blue")
            compare(caption.editing, false)
            compare(caption.log, ["click c", "changing c red -> blue", "changed c red -> blue", "edited"])
            compare(undo.count, 1)
            caption.editors = {}
        }

        function test_hover_cursor() {
            const r = caption.paramRect("mm")
            mouseMove(caption, 1, 1)
            mouseMove(caption, r.x + r.width / 2, r.y + r.height / 2)
            tryCompare(caption, "hoveredParam", "mm")
            mouseMove(caption, 1, 1)
            tryCompare(caption, "hoveredParam", "")
        }
    }

    TestCase {
        name: "MarkupDelegate"
        when: windowShown

        function test_list_writes_back() {
            const row = list.itemAtIndex(0)
            verify(row !== null)
            compare(row.caption.plainText, "Brand : IBM")
            compare(list.itemAtIndex(1).caption.paramCount, 0)
            row.caption.openParam("mm")
            const popup = popupNamed("paramList", row.caption)
            tryVerify(() => popup.opened)
            mouseClick(popup.contentItem.itemAtIndex(1))
            tryVerify(() => !popup.visible)
            compare(rows.get(0).display, 'Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">Dell</A>')
        }
    }
}
