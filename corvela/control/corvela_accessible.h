// What assistive technology sees of a TCorvela: the control as a tree, its visible nodes as
// items named by their plain caption, and each param of a node as a child of its item:
//
//   tree (the control)
//    +- item "Brand : IBM"                  one per visible node, in reading order
//        +- combo box "Brand" = "IBM"       one per param, by its class:
//                                             MENU, LIST       combo box
//                                             DATE, EDIT       editable text
//                                             SPIN             spin box
//                                             anything else    button
//
// A param's name is the caption's plain text before it on its line, back to the param
// before it ("Brand : " gives "Brand"); its value the decoded stored value, read from the
// param as a number (SPIN) or as a text (all other classes); its rectangle the anchor as
// painted; and its actions (press; show menu for a combo box) activate it as a click would.
// Names are plain text: no tags, no entities.
//
// Focus: the control reports the focused param (or row) itself, once per move; the view's
// own reports about the control are turned into that report or dropped, as are focus
// reports of item views that do not have the keys (a date editor's hidden calendar).
#pragma once

#include <functional>
#include <string>

class QAccessibleEvent;

namespace corvela {

class TCorvela;
class TTreeNode;

// Makes every TCorvela answer with the interfaces above (once per process; the control's
// constructor calls it).
void InstallCorvelaAccessibility();

// Sees every event the control sends about its params, before the platform does. Qt hands
// events on only while a platform bridge is active (a screen reader listening), so this is
// how a script or a test without one follows them. Empty: none.
void SetParamEventObserver(std::function<void(QAccessibleEvent&)> observer);

// The anchor of node got the keyboard focus (anchor -1: the row of node, which has none).
void NotifyParamFocus(TCorvela& control, TTreeNode* node, int anchor);
// The param href of node now holds value (stored form).
void NotifyParamValue(TCorvela& control, TTreeNode* node, const std::string& href, const std::string& value);
// The editors and the value menu carry the name of the param they are about to edit.
void NameParamEditors(TCorvela& control, TTreeNode* node, const std::string& href);

} // namespace corvela
