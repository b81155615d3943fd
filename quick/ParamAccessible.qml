// One param of a MarkupText as an assistive technology sees it: its role by its class, its
// name from the text in front of it, its value; pressing it opens its editor.
import QtQuick

Item {
    property Item target
    property var info: ({})
    // What a reader reads as the value: the text (an editable text), the number (a spin box).
    readonly property string text: info.value ?? ""
    readonly property real value: Number(info.value ?? 0)
    Accessible.role: info.role ?? Accessible.Button
    Accessible.name: info.name ?? ""
    Accessible.description: info.value ?? ""
    Accessible.focusable: true
    Accessible.focused: target !== null && target.activeFocus && target.focusedParam === info.href
    Accessible.onPressAction: target.openParam(info.href)
}
