// Tab walks the params of a caption, then goes on to the next caption with params, skipping
// one without; Shift+Tab comes back to the last param.
import QtQuick
import QtTest
import Corvela

Item {
    width: 400; height: 200
    MarkupText { id: first; y: 0; width: implicitWidth; height: implicitHeight; markup: 'A <A href="a1">x</A> <A href="a2">y</A>' }
    MarkupText { id: plain; y: 40; width: implicitWidth; height: implicitHeight; markup: 'No params here' }
    MarkupText { id: second; y: 80; width: implicitWidth; height: implicitHeight; markup: 'B <A href="b1">z</A>' }

    TestCase {
        name: "FocusChain"
        when: windowShown

        function test_tab_through_and_back() {
            first.forceActiveFocus(Qt.TabFocusReason)
            compare(first.focusedParam, "a1")
            keyClick(Qt.Key_Tab)
            compare(first.focusedParam, "a2")
            keyClick(Qt.Key_Tab)
            verify(second.activeFocus, "the caption without params is no tab stop")
            compare(second.focusedParam, "b1")
            keyClick(Qt.Key_Backtab)
            verify(first.activeFocus)
            compare(first.focusedParam, "a2")
        }
    }
}
